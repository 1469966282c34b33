// The safe writer under attack: links planted by another user in a shared sticky folder,
// files of other owners, setuid files, hard links, extended attributes, a change made in the
// last moment before the rename, and temporaries left behind by an earlier run. Real files,
// real links, and (as root) a second user made for the purpose.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "../shared/result_text.h"
#include "../shared/second_user.h"
#include "files_test_util.h"
#include "kalvoset/console/files.h"

namespace kalvoset {
namespace {

using testing::ActingAs;
using testing::all_entries;
using testing::failure_text;
using testing::mode_of;
using testing::no_second_user_reason;
using testing::put_file;
using testing::read_file;
using testing::second_user;
using testing::TempDir;
using testing::User;

// Declares an optional User under the given name in the calling test and ends the test as skipped
// when there is none. It has to be a macro, because GTEST_SKIP returns from the function it stands
// in; inside a helper function the test itself would run on. After it, the test may dereference
// the optional without another check.
#define NEED_SECOND_USER(user)                    \
  const std::optional<User> user = second_user(); \
  if (!user) {                                    \
    GTEST_SKIP() << no_second_user_reason();      \
  }

// Reports on the name itself, so a symlink shows its own type and owner and not those of the file
// it points to. The struct starts zeroed, so for a missing path the mode is 0, S_ISLNK is false
// and the inode number is 0, which a caller can compare without a separate error path.
struct stat lstat_of(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) st.st_ino = 0;
  return st;
}

// Temporaries of the program's naming in a folder.
std::vector<std::string> temporaries_in(const std::string& dir) {
  std::vector<std::string> out;
  for (const std::string& name : all_entries(dir)) {
    // The text may stand anywhere in the name, which is wider than the pattern the cleanup test at
    // the end uses. A copy such as ".A.F16.kvs-old-Ab12Cd" counts too, so an empty result rules
    // out both kinds of leftover.
    if (name.find(".kvs-") != std::string::npos) out.push_back(name);
  }
  return out;
}

// ---- links in a shared sticky folder ----

enum class Who { Root, Other, Nobody };

// One row of the table below: who writes, who owns the link, what the folder is like, and what
// must come of it. The last two fields have to agree: refusal is None exactly in the rows where
// followed is true.
struct LinkCase {
  const char* name;
  Who writer;
  Who link_owner;
  bool sticky;    // the link's folder is mode 1777 (else 0777)
  bool dangling;  // the link names a file that does not exist
  bool followed;  // the write goes through to the file the link names
  FileRefusal refusal;
};

// Turns a role of the table into a number that chown and ActingAs can use. The switch covers each
// enumerator, so the last return serves only a value outside the enum.
uid_t uid_of(Who who, const User& other) {
  switch (who) {
    case Who::Root:
      return 0;
    case Who::Other:
      return other.uid;
    case Who::Nobody:
      return 65534;
  }
  return 0;
}

// On Linux the protected-links rule lets a link in a sticky, world-writable folder be followed
// only if the link belongs to the one who follows it or to the folder's owner. In the first row
// root writes, the link is the other user's and the folder is root's, so neither holds and the
// link is refused. In the fourth row the link is root's, like the folder, so the user's write goes
// through.
TEST(FilesSharedFolder, LinksAreFollowedOnlyAsTheProtectedLinksRuleAllows) {
  NEED_SECOND_USER(other);
  // The shared folder belongs to root; the file a link names belongs to the writer.
  const LinkCase cases[] = {
      {"another user's link, root writing", Who::Root, Who::Other, true, false, false,
       FileRefusal::ForeignLink},
      {"a third user's link, the user writing", Who::Other, Who::Nobody, true, false, false,
       FileRefusal::ForeignLink},
      {"the writer's own link", Who::Other, Who::Other, true, false, true, FileRefusal::None},
      {"the folder owner's link", Who::Other, Who::Root, true, false, true, FileRefusal::None},
      {"another user's link outside a sticky folder", Who::Root, Who::Other, false, false, true,
       FileRefusal::None},
      {"the writer's own dangling link", Who::Other, Who::Other, true, true, false,
       FileRefusal::DanglingLink},
      {"a dangling link outside a sticky folder", Who::Root, Who::Root, false, true, false,
       FileRefusal::DanglingLink},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // The second user must be able to pass through the private folder to reach the two folders
    // inside it. Without search permission here each of that user's rows would fail for the wrong
    // reason.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const User writer{uid_of(c.writer, *other), c.writer == Who::Root ? 0 : other->gid, ""};
    const std::string shared = dir / "shared";
    const std::string real = dir / "real";
    ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
    // The mode is set by chmod and not by mkdir, since the umask would take bits away from the
    // mode given to mkdir. With the usual 022 a requested 0777 would end as 0755, and the folder
    // would no longer be shared.
    ASSERT_EQ(::chmod(shared.c_str(), c.sticky ? 01777 : 0777), 0);
    ASSERT_EQ(::mkdir(real.c_str(), 0755), 0);
    ASSERT_EQ(::chown(real.c_str(), writer.uid, writer.gid), 0);
    const std::string target = real + "/MINE.F16";
    if (!c.dangling) {
      put_file(target, "old");
      ASSERT_EQ(::chown(target.c_str(), writer.uid, writer.gid), 0);
    }
    const std::string link = shared + "/OUT.F16";
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    // lchown changes the owner of the link. A plain chown would follow it and change the target,
    // or fail where the link dangles.
    ASSERT_EQ(::lchown(link.c_str(), uid_of(c.link_owner, *other), 0), 0);

    FileStatus written;
    {
      // The identity is taken only inside this block, so the checks below run as root again. Files
      // is declared after it and therefore destroyed before it, while the writer's identity still
      // holds. The rows where root writes leave the optional empty.
      std::optional<ActingAs> as;
      if (c.writer != Who::Root) as.emplace(writer);
      Files files;
      written = files.write(link, "new");
    }
    // A successful status has no error to ask for, so a default FileError stands in for it. The
    // rows that are followed expect its refusal to be None.
    const FileError err = written ? FileError{} : written.error();
    EXPECT_EQ(written.has_value(), c.followed) << err.reason();
    EXPECT_EQ(err.refusal, c.refusal) << err.reason();
    if (!c.followed) {
      EXPECT_NE(err.reason().find("not followed"), std::string::npos);
    }
    EXPECT_TRUE(S_ISLNK(lstat_of(link).st_mode)) << "the link stays a link";
    if (c.dangling) {
      EXPECT_FALSE(read_file(target).has_value()) << "no file is made where the link points";
    } else {
      EXPECT_EQ(read_file(target), std::string(c.followed ? "new" : "old"));
      EXPECT_EQ(lstat_of(target).st_uid, writer.uid);
    }
    EXPECT_TRUE(temporaries_in(shared).empty());
    EXPECT_TRUE(temporaries_in(real).empty());
  }
}

// ---- owner, group, setuid ----

TEST(FilesOwnership, RootKeepsTheOwnerGroupAndModeOfAnotherUsersFile) {
  NEED_SECOND_USER(other);
  TempDir dir;
  // A plain mode, one with setuid and one with setgid. The trace prints them in decimal, so 0640
  // appears as 416 in a failure message.
  for (const unsigned mode : {0640u, 04755u, 02775u}) {
    SCOPED_TRACE(mode);
    const std::string path = dir / "THEIRS.F16";
    put_file(path, "old");
    ASSERT_EQ(::chown(path.c_str(), other->uid, other->gid), 0);
    // The mode comes after the owner because chown may clear setuid and setgid. In the other order
    // 04755 could already be 0755 before the write begins, and the test would prove nothing about
    // those bits.
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    Files files;
    const FileStatus written = files.write(path, "new");
    ASSERT_TRUE(written) << failure_text(written);
    const struct stat st = lstat_of(path);
    EXPECT_EQ(st.st_uid, other->uid);
    EXPECT_EQ(st.st_gid, other->gid);
    EXPECT_EQ(st.st_mode & 07777, mode) << "the owner is kept, and so are its bits";
    EXPECT_EQ(read_file(path), std::string("new"));
  }
}

// The same user writes the same file twice, first without and then with allow_owner_change. A
// replacement made by an ordinary user creates a file owned by that user, so the first call must
// refuse and the second may go on. A carried-over setuid bit would then make the file run with the
// new owner's rights.
TEST(FilesOwnership, AUserIsAskedBeforeAFileBecomesTheirsAndSetuidIsNeverCarriedOver) {
  NEED_SECOND_USER(other);
  TempDir dir;
  // The folder is writable for all but not sticky. In a sticky folder the kernel would not let
  // this user rename over root's file, and the second write could not succeed.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  const std::string path = dir / "ROOTS.F16";
  put_file(path, "old");
  ASSERT_EQ(::chmod(path.c_str(), 06666), 0);  // anyone may write it; setuid and setgid root

  // The second status starts as a failure, so the assertion after the block can hold only through
  // the result of the second write.
  FileStatus first, second = file_failure(FileError{});
  {
    ActingAs as(*other);
    Files files;
    first = files.write(path, "new");
    Files::WriteOptions agreed;
    agreed.allow_owner_change = true;
    second = files.write(path, "new", agreed);
    EXPECT_TRUE(second) << failure_text(second);
  }
  ASSERT_FALSE(first);
  const FileError& refused = first.error();
  EXPECT_EQ(refused.refusal, FileRefusal::OwnerWouldChange);
  EXPECT_NE(refused.reason().find("belongs to another user"), std::string::npos);
  ASSERT_TRUE(second);
  const struct stat st = lstat_of(path);
  EXPECT_EQ(st.st_uid, other->uid) << "the file is now the user's";
  EXPECT_EQ(st.st_mode & 07777, 0666u) << "setuid and setgid are dropped with the owner";
  EXPECT_EQ(read_file(path), std::string("new"));
  EXPECT_TRUE(temporaries_in(dir.path()).empty());
}

// ---- hard links ----

TEST(FilesHardLinks, EveryNameOfAHardLinkedFileShowsTheNewContents) {
  TempDir dir;
  put_file(dir / "A.F16", "old contents");
  ASSERT_EQ(::link((dir / "A.F16").c_str(), (dir / "B.F16").c_str()), 0);
  ASSERT_EQ(::chmod((dir / "A.F16").c_str(), 0604), 0);
  // A rename over A.F16 would give that name a new inode and leave B.F16 with the old contents.
  // The inode is noted so that the test can tell a rewrite in place from a replacement.
  const ino_t ino = lstat_of(dir / "A.F16").st_ino;
  Files files;
  files.set_base(dir.path());
  const FileStatus written = files.write("A.F16", "new");
  ASSERT_TRUE(written) << failure_text(written);
  EXPECT_EQ(read_file(dir / "A.F16"), std::string("new"));
  EXPECT_EQ(read_file(dir / "B.F16"), std::string("new"));
  EXPECT_EQ(lstat_of(dir / "A.F16").st_ino, ino) << "rewritten in place";
  EXPECT_EQ(lstat_of(dir / "B.F16").st_nlink, 2u);
  EXPECT_EQ(mode_of(dir / "A.F16"), 0604u);
  EXPECT_EQ(all_entries(dir.path()), (std::vector<std::string>{"A.F16", "B.F16"}));
}

TEST(FilesHardLinks, AFailureWhileRewritingInPlacePutsTheOldContentsBack) {
  for (const FileOp op : {FileOp::Write, FileOp::Flush}) {
    SCOPED_TRACE(static_cast<int>(op));
    TempDir dir;
    put_file(dir / "A.F16", "old contents");
    ASSERT_EQ(::link((dir / "A.F16").c_str(), (dir / "B.F16").c_str()), 0);
    Files files;
    files.set_base(dir.path());
    // The first call of op is the temporary's; the second the rewrite's.
    files.inject_fault(op, EIO, op == FileOp::Write ? 1 : 0);
    // The new text has 20 bytes and the old one 12. If the whole new text had reached the file,
    // putting back only the old bytes would leave 8 extra bytes at the end, and the comparisons
    // below would fail.
    const FileStatus written = files.write("A.F16", "a longer new version");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().code, EIO);
    EXPECT_EQ(read_file(dir / "A.F16"), std::string("old contents"));
    EXPECT_EQ(read_file(dir / "B.F16"), std::string("old contents"));
    EXPECT_EQ(all_entries(dir.path()), (std::vector<std::string>{"A.F16", "B.F16"}));
  }
}

// ---- extended attributes ----

// An access ACL as the system stores it: version 2, then (tag, permissions, id) entries.
std::string access_acl(uid_t extra_user) {
  std::string v;
  // Writes the low byte first, and u32 below sends its low half first, so the value is
  // little-endian on any machine: u32(2) gives the bytes 02 00 00 00. The whole list is 4 bytes of
  // version and five entries of 8 bytes, 44 in all.
  auto u16 = [&](unsigned x) { v += static_cast<char>(x & 0xFF), v += static_cast<char>(x >> 8); };
  auto u32 = [&](unsigned x) { u16(x & 0xFFFF), u16(x >> 16); };
  u32(2);
  u16(0x01), u16(6), u32(0xFFFFFFFFu);  // owner rw-
  // A list that names a user must also have a mask entry, and the kernel wants the entries in this
  // order of tags: owner, named users, group, mask, others. The id counts only for a named user;
  // the other entries carry the undefined id 0xFFFFFFFF.
  u16(0x02), u16(4), u32(extra_user);   // one more user r--
  u16(0x04), u16(4), u32(0xFFFFFFFFu);  // group r--
  u16(0x10), u16(4), u32(0xFFFFFFFFu);  // mask r--
  u16(0x20), u16(0), u32(0xFFFFFFFFu);  // others ---
  return v;
}

// Gives nothing when the attribute is missing, and also when its value is longer than the buffer,
// since the call then fails. The string is built from the returned length because the access list
// contains zero bytes.
std::optional<std::string> attribute(const std::string& path, const char* name) {
  char buf[4096];
  const ssize_t n = ::lgetxattr(path.c_str(), name, buf, sizeof buf);
  if (n < 0) return std::nullopt;
  return std::string(buf, static_cast<std::size_t>(n));
}

TEST(FilesAttributes, ExtendedAttributesAndTheAccessListAreCarriedToTheNewFile) {
  TempDir dir;
  const std::string path = dir / "A.F16";
  put_file(path, "old");
  const std::string acl = access_acl(65534);
  ASSERT_EQ(::lsetxattr(path.c_str(), "user.kalvoset.note", "kept", 4, 0), 0)
      << std::strerror(errno);
  ASSERT_EQ(::lsetxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0), 0)
      << std::strerror(errno);
  const ino_t before = lstat_of(path).st_ino;
  Files files;
  const FileStatus written = files.write(path, "new");
  ASSERT_TRUE(written) << failure_text(written);
  // This check gives the next ones their meaning. Had the file been rewritten in place, its
  // attributes would simply have stayed; with a new inode they must have been copied.
  EXPECT_NE(lstat_of(path).st_ino, before) << "a new file was renamed in";
  EXPECT_EQ(attribute(path, "user.kalvoset.note"), std::string("kept"));
  EXPECT_EQ(attribute(path, "system.posix_acl_access"), acl);
  // The owner entry gives 6, the mask 4 and the others 0, hence 0640. With a mask present, the
  // group digit of the mode is the mask and not the group entry.
  EXPECT_EQ(mode_of(path), 0640u) << "the ACL's mask shows as the group bits";
}

// ---- a change in the last moment ----

TEST(FilesLastMoment, AChangeMadeJustBeforeTheRenameIsNotOverwritten) {
  struct Case {
    const char* name;
    bool exists;  // the target exists when the write begins
  };
  for (const Case c : {Case{"the file is rewritten", true}, Case{"the file appears", false}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (c.exists) put_file(dir / "A.F16", "read by us");
    Files files;
    files.set_base(dir.path());
    // The hook runs inside the write call, so the other program's version lands after the write
    // has begun. It serves one replacement only, which is why the second write below meets no
    // change.
    files.before_next_replace([&] { put_file(dir / "A.F16", "another program's version"); });
    const FileStatus refused = files.write("A.F16", "ours");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().refusal, FileRefusal::ChangedMeanwhile);
    EXPECT_EQ(read_file(dir / "A.F16"), std::string("another program's version"));
    EXPECT_EQ(all_entries(dir.path()), std::vector<std::string>{"A.F16"});
    // Without a change the next write goes through.
    const FileStatus written = files.write("A.F16", "ours");
    EXPECT_TRUE(written) << failure_text(written);
    EXPECT_EQ(read_file(dir / "A.F16"), std::string("ours"));
  }
}

TEST(FilesLastMoment, AVersionOtherThanTheOneReadIsRefusedFromTheStart) {
  TempDir dir;
  put_file(dir / "A.F16", "read by us");
  Files files;
  files.set_base(dir.path());
  Files::WriteOptions options;
  // The stamp describes the version the caller has seen. Handing it over as expected extends the
  // protection back to that moment, before the write call starts.
  options.expected = files.stamp("A.F16");
  // The new text is longer than the first, so the two versions differ in size even if both are
  // written within one tick of the file system's clock.
  put_file(dir / "A.F16", "changed since, and longer");
  const FileStatus refused = files.write("A.F16", "ours", options);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().refusal, FileRefusal::ChangedMeanwhile);
  EXPECT_EQ(read_file(dir / "A.F16"), std::string("changed since, and longer"));
  // Taking a fresh stamp means accepting the version that is there now, so the same options let
  // the write pass.
  options.expected = files.stamp("A.F16");
  const FileStatus written = files.write("A.F16", "ours", options);
  EXPECT_TRUE(written) << failure_text(written);
}

// ---- what is told when the temporary cannot be removed ----

TEST(FilesLeftovers, ATemporaryThatCannotBeRemovedIsNamedInTheError) {
  TempDir dir;
  Files files;
  files.set_base(dir.path());
  auto writer = files.begin_write("A.F16");
  ASSERT_TRUE(writer);
  ASSERT_TRUE(writer->append("half"));
  // An append-only folder refuses every removal, to root as well.
  const int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  int flags = 0;
  if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
    ::close(fd);
    GTEST_SKIP() << "the file system has no append-only folders: " << std::strerror(errno);
  }
  // The plain flags are put back right after the commit and before the first assertion. A failed
  // ASSERT leaves the test at once, and a folder still append-only could not be emptied or removed
  // afterwards.
  const int plain = flags;
  flags |= FS_APPEND_FL;
  if (::ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0) {
    ::close(fd);
    GTEST_SKIP() << "cannot make the folder append-only (needs root): " << std::strerror(errno);
  }
  // The failing flush makes commit give up and try to remove the temporary, which the folder then
  // refuses.
  files.inject_fault(FileOp::Flush, EIO);
  const FileStatus committed = writer->commit();
  ::ioctl(fd, FS_IOC_SETFLAGS, &plain);
  ::close(fd);
  ASSERT_FALSE(committed);
  const FileError& err = committed.error();
  // The code stays that of the first failure. The refused removal, EPERM, appears only in the text
  // of the reason.
  EXPECT_EQ(err.code, EIO);
  const std::vector<std::string> left = temporaries_in(dir.path());
  ASSERT_EQ(left.size(), 1u);
  EXPECT_NE(err.reason().find("the temporary file " + dir.path() + "/" + left[0] +
                              " could not be removed: Operation not permitted"),
            std::string::npos)
      << err.reason();
}

// ---- the folder's flush after the rename ----

TEST(FilesLastMoment, AFailedFlushOfTheFolderAfterTheRenameIsTold) {
  TempDir dir;
  put_file(dir / "A.F16", "old");
  Files files;
  files.set_base(dir.path());
  files.inject_fault(FileOp::SyncFolder, EIO);
  const FileStatus written = files.write("A.F16", "new");
  // A failed status does not always mean that the old contents are still there. Here the rename
  // has already taken place, so a caller has to look at the operation or the reason to tell the
  // two apart.
  ASSERT_FALSE(written);
  const FileError& err = written.error();
  EXPECT_EQ(err.op, FileOp::SyncFolder);
  EXPECT_EQ(err.code, EIO);
  EXPECT_NE(err.reason().find("Input/output error (the file has its new contents, but they may "
                              "not be on the disk yet)"),
            std::string::npos)
      << err.reason();
  EXPECT_EQ(read_file(dir / "A.F16"), std::string("new"));
  EXPECT_TRUE(files.temporaries().empty());
  EXPECT_EQ(all_entries(dir.path()), std::vector<std::string>{"A.F16"});
}

// ---- leftovers of earlier runs ----

void age(const std::string& path, std::time_t seconds) {
  // Sets both the access and the modification time back. The link itself is aged and not its
  // target, which matters for the test below, where the link names a file that does not exist.
  const timespec times[2] = {{std::time(nullptr) - seconds, 0}, {std::time(nullptr) - seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

TEST(FilesLeftovers, ListingRemovesOnlyOwnOldRegularTemporariesOfTheExactPattern) {
  TempDir dir;
  constexpr std::time_t kTwoDays = 2 * 24 * 60 * 60;
  const std::vector<std::string> removed = {".A.F16.kvs-Ab12Cd", ".x.kvs-ZZZZZZ"};
  // These are made as old as the ones to be removed, so nothing but the name can save them. Each
  // differs from the pattern in a single point.
  const std::vector<std::string> kept_old = {
      ".A.F16.kvs-Ab12C",      // five letters
      ".A.F16.kvs-Ab12Cde",    // seven
      ".A.F16.kvs-Ab_2Cd",     // not a letter or digit
      "A.F16.kvs-Ab12Cd",      // not hidden
      ".A.F16.kvs-old-Ab12Cd"  // a copy of a file's old contents
  };
  for (const auto& name : removed) put_file(dir / name, "left");
  for (const auto& name : kept_old) put_file(dir / name, "left");
  // This name fits the pattern, with six letters and digits at the end, but the file is not aged.
  // The link and the folder below also fit and are aged, so only their type protects them.
  put_file(dir / ".B.F16.kvs-Fresh1", "a write in progress");
  ASSERT_EQ(::symlink("A.F16", (dir / ".L.kvs-Link01").c_str()), 0);
  ASSERT_EQ(::mkdir((dir / ".D.kvs-Fold01").c_str(), 0700), 0);
  for (const auto& name : removed) age(dir / name, kTwoDays);
  for (const auto& name : kept_old) age(dir / name, kTwoDays);
  age(dir / ".L.kvs-Link01", kTwoDays);
  age(dir / ".D.kvs-Fold01", kTwoDays);
  std::vector<std::string> kept = kept_old;
  kept.insert(kept.end(), {".B.F16.kvs-Fresh1", ".L.kvs-Link01", ".D.kvs-Fold01"});
  // Without a second user the test leaves out this one entry and still checks the rest, instead of
  // being skipped as a whole.
  if (const std::optional<User> other = second_user()) {
    put_file(dir / ".T.kvs-Their1", "another user's");
    ASSERT_EQ(::chown((dir / ".T.kvs-Their1").c_str(), other->uid, other->gid), 0);
    age(dir / ".T.kvs-Their1", kTwoDays);
    kept.push_back(".T.kvs-Their1");
  }
  Files files;
  files.set_base(dir.path());
  // The listing is called for its side effect, the removal of old temporaries, and its result is
  // not needed.
  files.list();
  // all_entries returns sorted names, so the expected list must be sorted too before the two
  // vectors can be compared.
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(all_entries(dir.path()), kept);
}

}  // namespace
}  // namespace kalvoset
