// Safe replacement of files: new files, kept permissions, symlinks, refused folders, and a
// failure injected at every step of every write path leaving the target as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <tuple>

#include "../shared/result_text.h"
#include "files_test_util.h"
#include "kalvoset/console/files.h"

namespace kalvoset {
namespace {

using testing::all_entries;
using testing::failure_text;
using testing::mode_of;
using testing::put_file;
using testing::read_file;
using testing::sample_bytes;
using testing::TempDir;

// Gives each test a private folder and a Files that resolves relative names against it. Members
// are destroyed in reverse order, so files_ goes before the folder it works in.
class FilesWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    // The umask belongs to the whole process. It is fixed here so that the expected modes do not
    // depend on the shell that started the tests, and TearDown restores it for the tests that
    // follow.
    old_umask_ = ::umask(022);
    files_.set_base(dir_.path());
  }
  void TearDown() override { ::umask(old_umask_); }

  TempDir dir_;
  Files files_;
  mode_t old_umask_ = 0;
};

TEST_F(FilesWrite, NewFileGetsContentsAndDefaultMode) {
  const std::string bytes = sample_bytes(4096, 1);
  const FileStatus written = files_.write("NEW.FNT", bytes);
  ASSERT_TRUE(written) << failure_text(written);
  EXPECT_EQ(read_file(dir_ / "NEW.FNT"), bytes);
  EXPECT_EQ(mode_of(dir_ / "NEW.FNT"), 0644u);  // 0666 & ~022
  EXPECT_EQ(all_entries(dir_.path()), std::vector<std::string>{"NEW.FNT"});
  EXPECT_TRUE(files_.temporaries().empty());
}

TEST_F(FilesWrite, EmptyContentsMakeAnEmptyFile) {
  ASSERT_TRUE(files_.write("E", ""));
  EXPECT_EQ(read_file(dir_ / "E"), "");
}

// A temporary's name is a dot, the target's name, ".kvs-" and six characters, 12 more than the
// target's own. A name of 243 gives 255, the longest Linux file systems usually take, while 244
// would give 256. The lengths therefore stand on both sides of that edge and at the limit itself.
TEST_F(FilesWrite, NamesUpToTheLongestAFolderTakesAreWrittenAndCopied) {
  // The temporary beside such a name must not be longer than the name may be.
  for (std::size_t length : {243u, 244u, 250u, 255u}) {
    SCOPED_TRACE(length);
    const std::string name = std::string(length - 4, 'L') + ".F16";
    const std::string bytes = sample_bytes(4096, static_cast<unsigned>(length));
    // The first write makes the file and the second replaces it, so both ways are tried with each
    // length.
    ASSERT_TRUE(files_.write(name, "old")) << length;
    const FileStatus written = files_.write(name, bytes);
    ASSERT_TRUE(written) << failure_text(written);
    EXPECT_EQ(read_file(dir_ / name), bytes);
    const std::string copy_name = std::string(length - 4, 'C') + ".F16";
    const FileStatus copied = files_.copy(name, copy_name);
    ASSERT_TRUE(copied) << copied.error().reason();
    EXPECT_EQ(read_file(dir_ / copy_name), bytes);
    EXPECT_EQ(all_entries(dir_.path()), (std::vector<std::string>{copy_name, name}));
    ::unlink((dir_ / name).c_str());
    ::unlink((dir_ / copy_name).c_str());
  }
  EXPECT_TRUE(files_.temporaries().empty());
}

TEST_F(FilesWrite, ReplacementKeepsTheTargetsMode) {
  put_file(dir_ / "A.FNT", "old contents");
  ASSERT_EQ(::chmod((dir_ / "A.FNT").c_str(), 0640), 0);
  const std::string bytes = sample_bytes(3584, 2);
  ASSERT_TRUE(files_.write("A.FNT", bytes));
  EXPECT_EQ(read_file(dir_ / "A.FNT"), bytes);
  // 0640 is not the 0644 that a new file gets under this umask, so a replacement that took the
  // default mode would be noticed.
  EXPECT_EQ(mode_of(dir_ / "A.FNT"), 0640u);
  EXPECT_EQ(all_entries(dir_.path()), std::vector<std::string>{"A.FNT"});
}

TEST_F(FilesWrite, ShorterContentsLeaveNothingOfTheOldFile) {
  put_file(dir_ / "A", sample_bytes(4096, 3));
  // Three bytes replace 4096. Writing over the old file without cutting it would leave 4093 old
  // bytes behind.
  ASSERT_TRUE(files_.write("A", "xyz"));
  EXPECT_EQ(read_file(dir_ / "A"), "xyz");
}

TEST_F(FilesWrite, SymlinkIsWrittenThroughAndStaysASymlink) {
  ASSERT_EQ(::mkdir((dir_ / "real").c_str(), 0755), 0);
  put_file(dir_ / "real/font.bin", "old");
  ASSERT_EQ(::chmod((dir_ / "real/font.bin").c_str(), 0600), 0);
  // The link's text is relative, so it counts from the folder the link is in and not from the
  // current folder of the process.
  ASSERT_EQ(::symlink("real/font.bin", (dir_ / "LINK.FNT").c_str()), 0);

  const std::string bytes = sample_bytes(4096, 4);
  const FileStatus written = files_.write("LINK.FNT", bytes);
  ASSERT_TRUE(written) << failure_text(written);
  struct stat st {};
  ASSERT_EQ(::lstat((dir_ / "LINK.FNT").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(read_file(dir_ / "real/font.bin"), bytes);
  EXPECT_EQ(mode_of(dir_ / "real/font.bin"), 0600u);
  // The temporary file was made beside the real file, and is gone.
  EXPECT_EQ(all_entries(dir_ / "real"), std::vector<std::string>{"font.bin"});
}

TEST_F(FilesWrite, ChainOfSymlinksAndDanglingSymlink) {
  put_file(dir_ / "target", "old");
  ASSERT_EQ(::symlink("target", (dir_ / "l1").c_str()), 0);
  // The second link holds an absolute path and the first a relative one, so following the chain
  // has to deal with both forms.
  ASSERT_EQ(::symlink((dir_ / "l1").c_str(), (dir_ / "l2").c_str()), 0);
  ASSERT_TRUE(files_.write("l2", "via two links"));
  EXPECT_EQ(read_file(dir_ / "target"), "via two links");

  // A link to a file that does not exist is never followed to create one: it is refused,
  // and the link stays as it was.
  ASSERT_EQ(::symlink("later", (dir_ / "dangling").c_str()), 0);
  const FileStatus written = files_.write("dangling", "made");
  ASSERT_FALSE(written);
  const FileError& err = written.error();
  EXPECT_EQ(err.refusal, FileRefusal::DanglingLink);
  EXPECT_NE(err.reason().find("not followed"), std::string::npos) << err.reason();
  EXPECT_FALSE(read_file(dir_ / "later").has_value());
  struct stat st {};
  ASSERT_EQ(::lstat((dir_ / "dangling").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(all_entries(dir_.path()), (std::vector<std::string>{"dangling", "l1", "l2", "target"}));
}

// A file the listing marks "R" is neither replaced nor erased, although the folder would
// allow both (root included).
TEST_F(FilesWrite, ReadOnlyFileIsNotReplacedOrErased) {
  put_file(dir_ / "RO.FNT", "read-only");
  ASSERT_EQ(::chmod((dir_ / "RO.FNT").c_str(), 0444), 0);
  put_file(dir_ / "SRC", "new");
  const FileStatus written = files_.write("RO.FNT", "new");
  ASSERT_FALSE(written);
  // Renaming over a file and unlinking it need rights on the folder and not on the file, so the
  // kernel would allow both here. The EACCES must therefore come from a check of the file's own
  // mode in the code under test.
  EXPECT_EQ(written.error().code, EACCES);
  const FileStatus copied = files_.copy("SRC", "RO.FNT");
  ASSERT_FALSE(copied);
  EXPECT_EQ(copied.error().code, EACCES);
  const FileStatus erased = files_.erase("RO.FNT");
  ASSERT_FALSE(erased);
  EXPECT_EQ(erased.error().op, FileOp::Erase);
  EXPECT_EQ(erased.error().code, EACCES);
  EXPECT_EQ(read_file(dir_ / "RO.FNT"), "read-only");
  EXPECT_EQ(mode_of(dir_ / "RO.FNT"), 0444u);
  EXPECT_EQ(all_entries(dir_.path()), (std::vector<std::string>{"RO.FNT", "SRC"}));
}

TEST_F(FilesWrite, DirectoryAndMissingFolderAreRefused) {
  ASSERT_EQ(::mkdir((dir_ / "sub").c_str(), 0755), 0);
  const FileStatus onto_folder = files_.write("sub", "x");
  ASSERT_FALSE(onto_folder);
  EXPECT_EQ(onto_folder.error().code, EISDIR);
  EXPECT_EQ(all_entries(dir_ / "sub"), std::vector<std::string>{});

  const FileStatus into_nowhere = files_.write("nowhere/A.FNT", "x");
  ASSERT_FALSE(into_nowhere);
  const FileError& err = into_nowhere.error();
  EXPECT_EQ(err.code, ENOENT);
  // The step named is Create: with no folder, there is no place where the new file could be made.
  EXPECT_EQ(err.op, FileOp::Create);
  EXPECT_FALSE(err.reason().empty());
}

// Opening a pipe for writing waits until somebody reads from it. Nobody does here, so an attempt
// to open it in the plain way would hang the test instead of failing it.
TEST_F(FilesWrite, FifoTargetIsRefusedWithoutBlocking) {
  ASSERT_EQ(::mkfifo((dir_ / "pipe").c_str(), 0644), 0);
  const FileStatus written = files_.write("pipe", "x");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().code, EINVAL);
  EXPECT_TRUE(files_.temporaries().empty());
}

// The write is made by an unprivileged process (root may write anywhere), into a folder that
// is not writable; the file itself is writable, which must not matter.
TEST_F(FilesWrite, ReadOnlyFolderFailsWithEaccesAndLeavesNothing) {
  // The child may run as another user and must be able to pass through the private folder to reach
  // "ro". Otherwise EACCES would come from the wrong folder.
  ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
  const std::string ro = dir_ / "ro";
  ASSERT_EQ(::mkdir(ro.c_str(), 0755), 0);
  put_file(ro + "/A.FNT", "keep me");
  ASSERT_EQ(::chmod((ro + "/A.FNT").c_str(), 0666), 0);
  ASSERT_EQ(::chmod(ro.c_str(), 0555), 0);

  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // The rights are given up in a child process because a root process that has called setuid
  // cannot take them back, and the later tests would have to run without them. The result comes
  // back through the pipe.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(fds[0]);
    // The group goes first, since after setuid the process no longer has the right to change it. A
    // run that is not root skips this and keeps its own user, for whom the folder is read-only as
    // well. Exit status 3 tells the parent that the change failed.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
    Files f;
    const FileStatus written = f.write(ro + "/A.FNT", "new");
    const FileError e = written ? FileError{} : written.error();
    // The status cannot cross to the parent as an object, so it is sent as three numbers: success,
    // error code and operation. The child then leaves by _exit, which runs no destructors; a
    // normal return would let its copy of the fixture remove the folder the parent still needs.
    const int report[3] = {written ? 1 : 0, e.code, static_cast<int>(e.op)};
    if (::write(fds[1], report, sizeof report) != static_cast<ssize_t>(sizeof report)) ::_exit(4);
    ::_exit(0);
  }
  ::close(fds[1]);
  int report[3] = {-1, -1, -1};
  // The parent has closed its own writing end, so this read ends even if the child dies without
  // reporting. It then returns 0, and the check of n further down fails instead of the test
  // hanging.
  const ssize_t n = ::read(fds[0], report, sizeof report);
  ::close(fds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  ASSERT_EQ(n, static_cast<ssize_t>(sizeof report));
  EXPECT_EQ(report[0], 0) << "the write into a read-only folder was reported as done";
  EXPECT_EQ(report[1], EACCES);
  // The file is writable for all, but its replacement has to be created beside it, and the folder
  // does not permit that.
  EXPECT_EQ(report[2], static_cast<int>(FileOp::Create));
  EXPECT_EQ(read_file(ro + "/A.FNT"), "keep me");
  EXPECT_EQ(all_entries(ro), std::vector<std::string>{"A.FNT"});
}

// ---- a failure at every step of every write path ----

enum class WritePath { Write, Copy, Writer };

// One combination of the table built by all_fault_cases: the way of writing, the step that fails,
// the error it fails with, and whether there is an old file to preserve.
struct FaultCase {
  WritePath path;
  FileOp op;
  int err_no;
  bool target_exists;
};

// The result becomes part of a test name, where GoogleTest takes only letters, digits and
// underscores. The "?" at the end would not be accepted there, so a new FileOp used in the table
// needs its own case.
std::string op_name(FileOp op) {
  switch (op) {
    case FileOp::Open:
      return "Open";
    case FileOp::Read:
      return "Read";
    case FileOp::Create:
      return "Create";
    case FileOp::Write:
      return "Write";
    case FileOp::Flush:
      return "Flush";
    case FileOp::Rename:
      return "Rename";
    case FileOp::Close:
      return "Close";
    case FileOp::Erase:
      return "Erase";
    case FileOp::SyncFolder:
      return "SyncFolder";
  }
  return "?";
}

class FilesFault : public ::testing::TestWithParam<FaultCase> {
 protected:
  TempDir dir_;
  Files files_;
};

// Each case prepares the files, arms one fault, writes in one of three ways and then compares the
// folder with its state before. A last write without a fault shows that the failure has left
// nothing behind that blocks the next one.
TEST_P(FilesFault, TargetUnchangedNoTemporaryErrorReported) {
  const FaultCase c = GetParam();
  files_.set_base(dir_.path());
  const std::string old_bytes = sample_bytes(4096, 10);
  // The new contents have 7680 bytes against the old 4096 and come from another seed, so a partly
  // written target cannot pass for either version.
  const std::string new_bytes = sample_bytes(4096 + 3584, 11);
  put_file(dir_ / "SOURCE.FNT", new_bytes);
  if (c.target_exists) {
    put_file(dir_ / "TARGET.FNT", old_bytes);
    ASSERT_EQ(::chmod((dir_ / "TARGET.FNT").c_str(), 0640), 0);
  }
  // Taken after all files are in place, so the comparison at the end finds a leftover temporary as
  // well as a target that should not have been made.
  const auto before = all_entries(dir_.path());

  files_.inject_fault(c.op, c.err_no);
  FileStatus outcome;
  // Kept alive until the checks: a failed writer must clean up at once, not when destroyed.
  std::optional<Files::Writer> w;
  switch (c.path) {
    case WritePath::Write:
      outcome = files_.write("TARGET.FNT", new_bytes);
      break;
    case WritePath::Copy:
      outcome = files_.copy("SOURCE.FNT", "TARGET.FNT");
      break;
    case WritePath::Writer: {
      FileResult<Files::Writer> begun = files_.begin_write("TARGET.FNT");
      // A Create fault strikes already in begin_write, so there is no writer to carry on with and
      // its error becomes the outcome.
      if (!begun) {
        outcome = file_failure(begun.error());
        break;
      }
      w = std::move(*begun);
      // Filled in pieces, as the map file is.
      const std::string_view all = new_bytes;
      // The pieces have 100, 1000 and 6580 bytes. Each later step runs only while the outcome is
      // good, so the first failure is the one that is checked and no later call can replace it.
      outcome = w->append(all.substr(0, 100));
      if (outcome) outcome = w->append(all.substr(100, 1000));
      if (outcome) outcome = w->append(all.substr(1100));
      if (outcome) outcome = w->commit();
      break;
    }
  }

  ASSERT_FALSE(outcome) << "an injected failure was reported as success";
  const FileError err = outcome.error();
  EXPECT_EQ(err.op, c.op) << op_name(err.op);
  EXPECT_EQ(err.code, c.err_no);
  // Only the file name is looked for, since the path in the error need not be spelled as the
  // caller gave it. For a copy this also shows that the error speaks of the target side and not of
  // SOURCE.FNT.
  EXPECT_NE(err.path.find("TARGET.FNT"), std::string::npos) << err.path;
  if (c.target_exists) {
    EXPECT_EQ(read_file(dir_ / "TARGET.FNT"), old_bytes);
    EXPECT_EQ(mode_of(dir_ / "TARGET.FNT"), 0640u);
  } else {
    EXPECT_FALSE(read_file(dir_ / "TARGET.FNT").has_value());
  }
  EXPECT_EQ(all_entries(dir_.path()), before);
  EXPECT_TRUE(files_.temporaries().empty());

  // The fault is used up: the same call now succeeds.
  const FileStatus again = files_.write("TARGET.FNT", new_bytes);
  ASSERT_TRUE(again) << failure_text(again);
  EXPECT_EQ(read_file(dir_ / "TARGET.FNT"), new_bytes);
}

// Three paths, five steps, three errors and two states of the target make 90 cases. Open, Read and
// Erase have a test of their own below. SyncFolder cannot be added here: it fails after the
// rename, when the target already has its new contents, and this test demands the old ones.
std::vector<FaultCase> all_fault_cases() {
  std::vector<FaultCase> cases;
  for (WritePath p : {WritePath::Write, WritePath::Copy, WritePath::Writer}) {
    for (FileOp op :
         {FileOp::Create, FileOp::Write, FileOp::Flush, FileOp::Rename, FileOp::Close}) {
      for (int e : {ENOSPC, EIO, EACCES}) {
        for (bool exists : {true, false}) cases.push_back({p, op, e, exists});
      }
    }
  }
  return cases;
}

// Builds names such as "Write_Create_ENOSPC_Replace". They must be unique within the suite, so all
// four fields of the case go into the name; a new field in FaultCase that varies would have to be
// added too.
INSTANTIATE_TEST_SUITE_P(EveryStep, FilesFault, ::testing::ValuesIn(all_fault_cases()),
                         [](const ::testing::TestParamInfo<FaultCase>& param_info) {
                           const FaultCase& c = param_info.param;
                           const char* path = c.path == WritePath::Write  ? "Write"
                                              : c.path == WritePath::Copy ? "Copy"
                                                                          : "Writer";
                           const char* e = c.err_no == ENOSPC ? "ENOSPC"
                                           : c.err_no == EIO  ? "EIO"
                                                              : "EACCES";
                           return std::string(path) + "_" + op_name(c.op) + "_" + e +
                                  (c.target_exists ? "_Replace" : "_New");
                         });

TEST_F(FilesWrite, SkipCountPicksTheCallThatFails) {
  // A count of 1 lets one write pass and makes the next one fail, so "first" is accepted and
  // "second" meets the fault.
  files_.inject_fault(FileOp::Write, EIO, 1);
  auto w = files_.begin_write("MAP.MAP");
  ASSERT_TRUE(w);
  EXPECT_TRUE(w->append("first"));
  const FileStatus second = w->append("second");
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().code, EIO);
  // Once failed, the writer stays failed and commit reports the first failure.
  EXPECT_FALSE(w->append("third"));
  const FileStatus committed = w->commit();
  ASSERT_FALSE(committed);
  EXPECT_EQ(committed.error().op, FileOp::Write);
  EXPECT_EQ(committed.error().code, EIO);
  // The writer is still alive at this point, so the temporary was removed by the failure and not
  // by the destructor.
  EXPECT_EQ(all_entries(dir_.path()), std::vector<std::string>{});
}

TEST_F(FilesWrite, FaultsOfOtherOperationsDoNotFire) {
  files_.inject_fault(FileOp::Erase, EIO);
  files_.inject_fault(FileOp::Read, EIO);
  ASSERT_TRUE(files_.write("A", "bytes"));
  // The Erase fault has not fired and is still waiting. Without this call the erase below would
  // use it up and fail.
  files_.clear_faults();
  EXPECT_TRUE(files_.erase("A"));
}

TEST_F(FilesWrite, ReadAndEraseFaults) {
  put_file(dir_ / "A", sample_bytes(4096, 5));
  // Each fault serves one call, so the two rounds do not disturb each other, and the read after
  // the loop gets the whole contents.
  for (FileOp op : {FileOp::Open, FileOp::Read}) {
    files_.inject_fault(op, EIO);
    const FileResult<std::string> read = files_.read("A", 10000);
    ASSERT_FALSE(read.has_value()) << op_name(op);
    EXPECT_EQ(read.error().op, op);
    EXPECT_EQ(read.error().code, EIO);
  }
  EXPECT_EQ(files_.read("A", 10000), sample_bytes(4096, 5));

  files_.inject_fault(FileOp::Erase, EACCES);
  const FileStatus erased = files_.erase("A");
  ASSERT_FALSE(erased);
  EXPECT_EQ(erased.error().op, FileOp::Erase);
  EXPECT_EQ(erased.error().code, EACCES);
  EXPECT_TRUE(files_.exists("A"));
}

// ---- the writer ----

TEST_F(FilesWrite, WriterReplacesOnlyOnCommit) {
  put_file(dir_ / "FONT.MAP", "old map");
  auto w = files_.begin_write("FONT.MAP");
  ASSERT_TRUE(w);
  ASSERT_TRUE(w->is_open());
  ASSERT_EQ(files_.temporaries().size(), 1u);
  const std::string temp = files_.temporaries()[0];
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  // The temporary has to be in the target's own folder because a rename works only within one file
  // system.
  EXPECT_EQ(temp.rfind(dir_.path() + "/.FONT.MAP.kvs-", 0), 0u) << temp;
  EXPECT_TRUE(w->append("Char #   0 -   7"));
  EXPECT_TRUE(w->append("\r\n"));
  EXPECT_EQ(read_file(dir_ / "FONT.MAP"), "old map");
  // A listing made meanwhile does not show the temporary file.
  for (const auto& e : files_.list().entries) EXPECT_EQ(e.name, "FONT.MAP");

  ASSERT_TRUE(w->commit());
  EXPECT_FALSE(w->is_open());
  EXPECT_EQ(read_file(dir_ / "FONT.MAP"), "Char #   0 -   7\r\n");
  EXPECT_TRUE(files_.temporaries().empty());
  EXPECT_EQ(all_entries(dir_.path()), std::vector<std::string>{"FONT.MAP"});
}

// The first block ends the writer by abort and checks the folder while the object still exists.
// The second leaves the work to the destructor, as happens when a caller returns early.
TEST_F(FilesWrite, WriterAbortAndDestructionRemoveTheTemporary) {
  put_file(dir_ / "A.MAP", "old");
  {
    auto w = files_.begin_write("A.MAP");
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->append("partial"));
    w->abort();
    EXPECT_FALSE(w->is_open());
    EXPECT_TRUE(files_.temporaries().empty());
    EXPECT_EQ(all_entries(dir_.path()), std::vector<std::string>{"A.MAP"});
  }
  {
    auto w = files_.begin_write("B.MAP");
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->append("partial"));
    // The two entries are A.MAP and the temporary; B.MAP itself does not exist before a commit.
    EXPECT_EQ(all_entries(dir_.path()).size(), 2u);
  }
  EXPECT_TRUE(files_.temporaries().empty());
  EXPECT_EQ(all_entries(dir_.path()), std::vector<std::string>{"A.MAP"});
  EXPECT_EQ(read_file(dir_ / "A.MAP"), "old");
}

// The duty to remove the temporary must pass on with the move. If the moved-from writer kept it,
// the end of the block would delete the file that the new owner is still filling.
TEST_F(FilesWrite, MovedWriterKeepsItsTemporary) {
  std::optional<Files::Writer> moved;
  {
    auto w = files_.begin_write("M.MAP");
    ASSERT_TRUE(w);
    moved.emplace(std::move(*w));
    EXPECT_FALSE(w->is_open());
  }  // the moved-from writer removes nothing
  ASSERT_EQ(files_.temporaries().size(), 1u);
  ASSERT_TRUE(moved->append("ok"));
  // Starts without a temporary and receives one by move assignment, so this covers the second way
  // of handing a writer over after the move construction above.
  Files::Writer other;
  other = std::move(*moved);
  ASSERT_TRUE(other.commit());
  EXPECT_EQ(read_file(dir_ / "M.MAP"), "ok");
  EXPECT_EQ(all_entries(dir_.path()), std::vector<std::string>{"M.MAP"});
}

// The missing folder is reported by begin_write itself, before the caller has produced any
// contents to append.
TEST_F(FilesWrite, WriterThatCannotBeCreatedFailsAtOnce) {
  const FileResult<Files::Writer> begun = files_.begin_write("missing/FONT.MAP");
  ASSERT_FALSE(begun.has_value());
  EXPECT_EQ(begun.error().op, FileOp::Create);
  EXPECT_EQ(begun.error().code, ENOENT);
  EXPECT_TRUE(files_.temporaries().empty());
}

// ---- erase and copy ----

TEST_F(FilesWrite, EraseRemovesFilesAndRefusesFolders) {
  put_file(dir_ / "A", "x");
  EXPECT_TRUE(files_.erase("A"));
  EXPECT_FALSE(files_.exists("A"));
  const FileStatus missing = files_.erase("A");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, ENOENT);

  ASSERT_EQ(::mkdir((dir_ / "sub").c_str(), 0755), 0);
  const FileStatus folder = files_.erase("sub");
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().code, EISDIR);
  EXPECT_TRUE(files_.exists("sub"));
}

// Adds a parameter to the FilesWrite fixture, so the folder, the umask and files_ are set up in
// the same way for each spelling.
class FilesCopySelf : public FilesWrite, public ::testing::WithParamInterface<const char*> {};

// Each parameter is another way to name the file "a": the same name, a detour through a folder, a
// hard link and a symlink. Comparing the names as text would miss four of the five, so the copy
// must recognise the file itself.
TEST_P(FilesCopySelf, CopyOntoItselfLeavesTheFileUntouched) {
  const std::string bytes = sample_bytes(4096, 6);
  put_file(dir_ / "a", bytes);
  ASSERT_EQ(::link((dir_ / "a").c_str(), (dir_ / "hard").c_str()), 0);
  ASSERT_EQ(::symlink("a", (dir_ / "soft").c_str()), 0);
  // Needed for the spelling "sub/../a", which the system can resolve only if "sub" exists.
  ASSERT_EQ(::mkdir((dir_ / "sub").c_str(), 0755), 0);
  struct stat before {};
  ASSERT_EQ(::stat((dir_ / "a").c_str(), &before), 0);

  const FileStatus copied = files_.copy("a", GetParam());
  EXPECT_TRUE(copied) << (copied ? "" : copied.error().reason());
  struct stat after {};
  ASSERT_EQ(::stat((dir_ / "a").c_str(), &after), 0);
  // The same inode rules out a replacement by rename, and the unchanged modification time below
  // rules out a rewrite in place. Equal contents alone would show neither.
  EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced";
  // After a rename over "a" the hard link would still name the old inode, while the symlink would
  // lead to the new one. Comparing both with the inode from before finds a break on either side.
  for (const char* other : {"hard", "soft"}) {
    struct stat st {};
    ASSERT_EQ(::stat((dir_ / other).c_str(), &st), 0);
    EXPECT_EQ(st.st_ino, before.st_ino) << other << " no longer names the file";
  }
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(read_file(dir_ / "a"), bytes);
  EXPECT_EQ(all_entries(dir_.path()), (std::vector<std::string>{"a", "hard", "soft", "sub"}));
}

INSTANTIATE_TEST_SUITE_P(Spellings, FilesCopySelf,
                         ::testing::Values("a", "./a", "sub/../a", "hard", "soft"));

TEST_F(FilesWrite, CopyToNewAndExistingTargets) {
  const std::string bytes = sample_bytes(3584, 7);
  put_file(dir_ / "SRC.FNT", bytes);
  // 0604 is neither the 0644 of a new file nor the 0600 given to OLD.FNT below, so the mode found
  // after a copy tells where it was taken from.
  ASSERT_EQ(::chmod((dir_ / "SRC.FNT").c_str(), 0604), 0);

  ASSERT_TRUE(files_.copy("SRC.FNT", "NEW.FNT"));
  EXPECT_EQ(read_file(dir_ / "NEW.FNT"), bytes);
  EXPECT_EQ(mode_of(dir_ / "NEW.FNT"), 0604u);  // a new copy takes the source's mode

  put_file(dir_ / "OLD.FNT", "old");
  ASSERT_EQ(::chmod((dir_ / "OLD.FNT").c_str(), 0600), 0);
  ASSERT_TRUE(files_.copy("SRC.FNT", "OLD.FNT"));
  EXPECT_EQ(read_file(dir_ / "OLD.FNT"), bytes);
  EXPECT_EQ(mode_of(dir_ / "OLD.FNT"), 0600u);  // an existing target keeps its own
  EXPECT_EQ(read_file(dir_ / "SRC.FNT"), bytes);
}

// A source that cannot be read must be noticed before the target is touched. A missing one fails
// when it is opened, and a folder is refused with EISDIR.
TEST_F(FilesWrite, CopyFromMissingOrFolderFailsAndLeavesTarget) {
  put_file(dir_ / "T", "target");
  const FileStatus missing = files_.copy("missing", "T");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().op, FileOp::Open);
  EXPECT_EQ(missing.error().code, ENOENT);
  ASSERT_EQ(::mkdir((dir_ / "sub").c_str(), 0755), 0);
  const FileStatus folder = files_.copy("sub", "T");
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().code, EISDIR);
  EXPECT_EQ(read_file(dir_ / "T"), "target");
  // The order is that of the byte values, in which capitals come before small letters, so "T"
  // stands before "sub".
  EXPECT_EQ(all_entries(dir_.path()), (std::vector<std::string>{"T", "sub"}));
}

}  // namespace
}  // namespace kalvoset
