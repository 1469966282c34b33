// The copy's stored form (every field back as written; damage of any kind refused), the
// folder (where it is, its mode and the copies' mode, names per font) and the lock files.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>

#include "kalvoset/formats/gzip.h"
#include "recovery_util.h"

namespace kalvoset {
namespace {

using namespace kalvoset::testing;

// Checks recovery copies on three levels: the byte form that serialise_copy writes and parse_copy
// reads, the store that names, writes, lists and removes copies in a folder, and the lock that
// tells which process owns one. The first two levels start from the filled copy built here, whose
// seed varies the image and the time so that copies can be told apart; tests then replace single
// fields. Store and lock tests work in temporary folders. The lock tests also fork real processes,
// because whether a lock counts depends on its holder being alive.
RecoveryCopy sample_copy(const std::string& path, int height, unsigned seed) {
  RecoveryCopy c;
  c.font_path = path;
  c.stamp =
      FileStamp{true, 2049, 1234567, static_cast<std::uint64_t>(256 * height), 1614834367123456789};
  c.time = 1766232000 + seed;
  c.pid = 4242;
  c.image = fixture_font(height, seed);
  return c;
}

TEST(RecoveryCopyFormat, EveryFieldComesBackAsWritten) {
  struct Case {
    const char* what;
    RecoveryCopy copy;
  };
  RecoveryCopy with_parts = sample_copy("/fonts/a.psf", 16, 3);
  with_parts.format = "psf2+gzip";
  // The explicit length keeps the four zero bytes, which would otherwise end the string after its
  // first four characters. The stored form has to carry zeros unharmed.
  with_parts.header = std::string("\x72\xb5\x4a\x86\0\0\0\0", 8);
  // Seven bytes with a newline and a zero in the middle, so a reader that stops at a line end or
  // at a zero would lose the rest.
  with_parts.unicode_table = std::string("\xff\n\xff\0end", 7);
  RecoveryCopy no_stamp = sample_copy("/fonts/NEW.F14", 14, 4);
  // A default stamp has to come back equal as well, so a missing file is stored as a state of its
  // own and not as an error.
  no_stamp.stamp = FileStamp{};
  const std::vector<Case> cases = {
      {"8x16 raw", sample_copy("/home/u/FONTS/VGA.F16", 16, 1)},
      {"8x14 raw", sample_copy("/home/u/FONTS/EGA.F14", 14, 2)},
      {"a path with blanks, a newline and a tab",
       sample_copy("/tmp/odd name\nwith\tcontrols end ", 16, 5)},
      {"header and Unicode table parts", with_parts},
      {"a file that had no stamp", no_stamp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string bytes = serialise_copy(c.copy);
    Result<RecoveryCopy> back = parse_copy(bytes);
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(back->font_path, c.copy.font_path);
    EXPECT_EQ(back->stamp, c.copy.stamp);
    EXPECT_EQ(back->time, c.copy.time);
    EXPECT_EQ(back->pid, c.copy.pid);
    EXPECT_EQ(back->format, c.copy.format);
    EXPECT_EQ(back->image, c.copy.image);
    EXPECT_EQ(back->header, c.copy.header);
    EXPECT_EQ(back->unicode_table, c.copy.unicode_table);
  }
}

TEST(RecoveryCopyFormat, DamagedCopiesAreRefusedNeverMisread) {
  const std::string good = serialise_copy(sample_copy("/f/VGA.F16", 16, 7));
  // Cut at every length: no prefix of a copy reads as a copy.
  for (std::size_t n = 0; n < good.size(); n += (n < 200 ? 1 : 97)) {
    // Lengths up to 200 are tried one by one and later ones in steps of 97 (200, 297, 394), which
    // keeps the run short across the long image.
    EXPECT_FALSE(parse_copy(good.substr(0, n))) << "cut at " << n;
  }
  // One byte changed anywhere (header, image, checksum) is noticed.
  for (std::size_t at :
       {std::size_t{0}, std::size_t{25}, std::size_t{200}, good.size() / 2, good.size() - 3}) {
    std::string bad = good;
    // Flipping the lowest bit always changes the byte, whatever it was, and is the smallest damage
    // there can be.
    bad[at] = static_cast<char>(bad[at] ^ 0x01);
    EXPECT_FALSE(parse_copy(bad)) << "byte " << at;
  }
  EXPECT_FALSE(parse_copy(good + "x"));
  EXPECT_FALSE(parse_copy(""));
  // 4096 bytes is the size of a raw 8x16 font, so a plain font file lying in the folder must not
  // read as a copy.
  EXPECT_FALSE(parse_copy(std::string(4096, 'A')));
}

TEST(RecoveryCopyFormat, OnlyARawImageOfAFontSizeIsWrittenBack) {
  RecoveryCopy c = sample_copy("/f/X", 16, 1);
  EXPECT_EQ(font_file_bytes(c).value_or(""), c.image);
  c.image = fixture_font(14, 2);
  EXPECT_EQ(font_file_bytes(c).value_or(""), c.image);
  // 4000 lies between the 3584 bytes of an 8x14 font (256 * 14) and the 4096 of an 8x16 one, so
  // the size matches neither.
  c.image.resize(4000);
  EXPECT_FALSE(font_file_bytes(c));
  // Back to a valid image, so that the next refusal can come only from the format name.
  c = sample_copy("/f/X", 16, 1);
  c.format = "bdf";
  EXPECT_FALSE(font_file_bytes(c));
}

TEST(RecoveryCopyFormat, APsfCopyIsWrittenBackAsItsFileCompressedWhenItWas) {
  RecoveryCopy c = sample_copy("/f/X.psf", 16, 1);
  c.format = "psf2";
  // 4 + 28 bytes make 32, the length of a PSF2 header.
  c.header = std::string("\x72\xb5\x4a\x86", 4) + std::string(28, '\x01');
  c.unicode_table = "A\xff";
  EXPECT_EQ(font_file_bytes(c).value_or(""), c.header + c.image + c.unicode_table);
  // Only the format name changes here. The parts must come out exactly as stored, and the suffix
  // alone decides that they are compressed.
  c.format = "psf1+gzip";
  const Result<std::string> packed = font_file_bytes(c);
  ASSERT_TRUE(packed);
  // The unpacked bytes are compared, since the same content can be compressed in more than one
  // way. The second argument caps the output at 1 MiB.
  EXPECT_EQ(gzip_decompress(*packed, 1 << 20).value_or(""), c.header + c.image + c.unicode_table);
  // A copy written and read back keeps its parts.
  const Result<RecoveryCopy> back = parse_copy(serialise_copy(c));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->format, "psf1+gzip");
  EXPECT_EQ(back->header, c.header);
  EXPECT_EQ(back->unicode_table, c.unicode_table);
}

TEST(RecoveryStore, FolderFollowsXdgStateHomeThenHome) {
  struct Case {
    std::map<std::string, std::string> env;
    std::string folder;
  };
  const std::vector<Case> cases = {
      {{{"XDG_STATE_HOME", "/s"}, {"HOME", "/h"}}, "/s/kalvoset/recovery"},
      {{{"HOME", "/h"}}, "/h/.local/state/kalvoset/recovery"},
      {{{"XDG_STATE_HOME", "relative"}, {"HOME", "/h"}}, "/h/.local/state/kalvoset/recovery"},
      {{{"XDG_STATE_HOME", ""}, {"HOME", "/h"}}, "/h/.local/state/kalvoset/recovery"},
      {{}, ""},
  };
  for (const Case& c : cases) {
    // The variables come through a lookup function, so the cases never touch the environment of
    // the test process. An unset name gives nullopt, which keeps it distinct from one set to an
    // empty text; both fall back to HOME, as does a relative path.
    const std::string got = RecoveryStore::folder_from([&](const std::string& name) {
      const auto it = c.env.find(name);
      return it == c.env.end() ? std::nullopt : std::optional<std::string>(it->second);
    });
    EXPECT_EQ(got, c.folder);
  }
}

TEST(RecoveryStore, FolderIsPrivateAndCopiesAre0600) {
  TempDir state;
  // Under this mask ordinary modes would end up as 0755 and 0644, so the checks below pass only if
  // the store asks for private modes itself. The mask belongs to the whole process and is put back
  // after the write.
  const mode_t old_mask = ::umask(022);
  RecoveryStore store(state / "a/kalvoset/recovery");
  const RecoveryCopy c = sample_copy("/fonts/VGA.F16", 16, 1);
  ASSERT_TRUE(store.write(c));
  ::umask(old_mask);
  EXPECT_EQ(mode_of(state / "a"), 0700);
  EXPECT_EQ(mode_of(state / "a/kalvoset"), 0700);
  EXPECT_EQ(mode_of(store.folder()), 0700);
  EXPECT_EQ(mode_of(store.copy_path(c.font_path)), 0600);
  // A rewrite keeps the mode and leaves no temporary behind.
  RecoveryCopy newer = c;
  newer.image = fixture_font(16, 9);
  ASSERT_TRUE(store.write(newer));
  EXPECT_EQ(mode_of(store.copy_path(c.font_path)), 0600);
  EXPECT_EQ(stored_copy(store, c.font_path)->image, newer.image);
  std::size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(store.folder())) {
    ++files;
    // Temporary files have names that start with a dot, so one left over from the rewrite would
    // show here.
    EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
  }
  EXPECT_EQ(files, 1u);
  // A folder someone opened up is made private again.
  ASSERT_EQ(::chmod(store.folder().c_str(), 0755), 0);
  ASSERT_TRUE(store.prepare());
  EXPECT_EQ(mode_of(store.folder()), 0700);
}

TEST(RecoveryStore, EachFontHasItsOwnCopyFoundByItsFullPath) {
  TempDir state, fonts;
  put_file(fonts / "VGA.F16", fixture_font(16, 1));
  std::filesystem::create_directory(fonts / "sub");
  put_file(fonts / "sub/VGA.F16", fixture_font(16, 2));
  std::filesystem::create_symlink(fonts / "VGA.F16", fonts / "link.F16");
  RecoveryStore store(state / "recovery");

  const std::string a = RecoveryStore::canonical_path(fonts / "VGA.F16");
  const std::string b = RecoveryStore::canonical_path(fonts / "sub/VGA.F16");
  // A link and a path with ".." must lead to the same name as the file itself, or one font could
  // end up with two copies and two locks.
  EXPECT_EQ(RecoveryStore::canonical_path(fonts / "link.F16"), a);
  EXPECT_EQ(RecoveryStore::canonical_path(fonts / "sub/../VGA.F16"), a);
  // A font that does not exist (any more) is named by its folder's full path.
  EXPECT_EQ(RecoveryStore::canonical_path(fonts / "sub/../GONE.F16"),
            RecoveryStore::canonical_path(fonts.path()) + "/GONE.F16");
  EXPECT_NE(store.copy_path(a), store.copy_path(b));
  // Both endings are 5 characters long. With them cut off the paths must be equal, so a lock can
  // be matched to its copy by name.
  EXPECT_EQ(store.lock_path(a).substr(0, store.lock_path(a).size() - 5),
            store.copy_path(a).substr(0, store.copy_path(a).size() - 5));

  ASSERT_TRUE(store.write(sample_copy(a, 16, 11)));
  ASSERT_TRUE(store.write(sample_copy(b, 16, 12)));
  EXPECT_EQ(stored_copy(store, a)->image, fixture_font(16, 11));
  EXPECT_EQ(stored_copy(store, b)->image, fixture_font(16, 12));
  Result<std::optional<RecoveryCopy>> none = store.read(fonts / "OTHER.F16");
  // Having no copy is a successful read with an empty value, which leaves the error state free for
  // real failures.
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->has_value());

  ASSERT_TRUE(store.remove(a));
  EXPECT_FALSE(std::filesystem::exists(store.copy_path(a)));
  EXPECT_TRUE(stored_copy(store, b));
  EXPECT_TRUE(store.remove(a)) << "removing what is gone is no error";
}

TEST(RecoveryStore, ListShowsEveryCopyAndTheDamagedOnes) {
  TempDir state;
  RecoveryStore store(state / "recovery");
  ASSERT_TRUE(store.write(sample_copy("/f/B.F16", 16, 1)));
  ASSERT_TRUE(store.write(sample_copy("/f/A.F14", 14, 2)));
  // It has the ending of a copy but stops early, so it must be listed without a parsed copy
  // instead of being dropped. The next two files are skipped, one for its leading dot, the other
  // for its ending.
  put_file(store.folder() + "/broken-0000000000000000.copy", "KALVOSET-RECOVERY 1\nfont 3\n/f");
  put_file(store.folder() + "/.hidden.copy.kvs-123456", "temporary");
  put_file(store.folder() + "/notes.txt", "not a copy");
  const std::vector<RecoveryStore::Entry> entries = store.list();
  ASSERT_EQ(entries.size(), 3u);
  // Keyed by font path because the test does not rely on the order of the list.
  std::map<std::string, std::string> by_path;
  int damaged = 0;
  for (const auto& e : entries) {
    if (e.copy) {
      by_path[e.copy->font_path] = e.copy->image;
    } else {
      ++damaged;
      EXPECT_EQ(e.file, "broken-0000000000000000.copy");
    }
    // 0 stands for no owner, as no lock is held on these copies.
    EXPECT_EQ(e.owner_pid, 0);
  }
  EXPECT_EQ(damaged, 1);
  EXPECT_EQ(by_path["/f/B.F16"], fixture_font(16, 1));
  EXPECT_EQ(by_path["/f/A.F14"], fixture_font(14, 2));
}

TEST(RecoveryStore, AFolderThatCannotBeMadeIsTold) {
  TempDir state;
  put_file(state / "file", "a file where a folder should be");
  // The path runs through a regular file, so creating the folders fails and the system's own text
  // has to reach the message.
  RecoveryStore store(state / "file/kalvoset/recovery");
  const Status s = store.write(sample_copy("/f/A.F16", 16, 1));
  ASSERT_FALSE(s);
  EXPECT_NE(s.error().message.find("Not a directory"), std::string::npos) << s.error().message;
  // An empty folder is what folder_from returns when neither variable is set; writing must then
  // fail.
  RecoveryStore nowhere("");
  EXPECT_FALSE(nowhere.write(sample_copy("/f/A.F16", 16, 1)));
}

// A process that has ended: its pid is free (for the moment of the test).
std::int64_t dead_pid() {
  const pid_t pid = ::fork();
  // _exit skips the exit handlers and buffered output inherited from the test process, which would
  // otherwise run or appear twice.
  if (pid == 0) ::_exit(0);
  // Until it is waited for, an ended child still occupies its pid and would look alive to a check
  // by pid.
  int status = 0;
  ::waitpid(pid, &status, 0);
  return pid;
}

TEST(RecoveryLock, HeldByTheLivingTakenOverFromTheDead) {
  TempDir dir;
  const std::string path = dir / "F-1.lock";
  RecoveryLock first;
  std::int64_t other = 0;
  Error error;
  ASSERT_EQ(first.take(path, &other, &error), RecoveryLock::Take::Owned) << error.message;
  EXPECT_EQ(read_file(path), std::to_string(::getpid()) + "\n");
  EXPECT_EQ(mode_of(path), 0600);
  EXPECT_EQ(RecoveryLock::holder(path), ::getpid());

  // A second holder, as another instance would be, is refused and told whose it is.
  RecoveryLock second;
  // Both objects live in one process, so finding one's own pid in the file must not count as
  // owning the lock.
  EXPECT_EQ(second.take(path, &other, &error), RecoveryLock::Take::Busy);
  EXPECT_EQ(other, ::getpid());
  EXPECT_FALSE(second.owned());

  first.release();
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(RecoveryLock::holder(path), 0);

  // A lock file left by a process that died (its pid in it, nobody holding it) is stale.
  const std::int64_t dead = dead_pid();
  // The file alone proves nothing: without a process holding it, holder gives 0 and take succeeds,
  // replacing the old pid with its own.
  put_file(path, std::to_string(dead) + "\n");
  EXPECT_EQ(RecoveryLock::holder(path), 0);
  ASSERT_EQ(second.take(path, &other, &error), RecoveryLock::Take::Owned);
  EXPECT_EQ(read_file(path), std::to_string(::getpid()) + "\n");
}

TEST(RecoveryLock, ALockHeldByAnotherLiveProcessIsBusy) {
  TempDir dir;
  const std::string path = dir / "F-2.lock";
  // Over ready the child reports that it has tried the lock; on done it then waits, which keeps it
  // alive and holding.
  int ready[2], done[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    RecoveryLock lock;
    std::int64_t other = 0;
    Error error;
    const bool owned = lock.take(path, &other, &error) == RecoveryLock::Take::Owned;
    // Sent as a byte because a failed expectation inside the child would not be counted by the
    // parent.
    char c = owned ? 'y' : 'n';
    (void)!::write(ready[1], &c, 1);
    (void)!::read(done[0], &c, 1);
    ::_exit(0);
  }
  char c = 0;
  // Blocks until the child has answered, so the checks below cannot run before the lock is taken.
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  EXPECT_EQ(RecoveryLock::holder(path), child);
  RecoveryLock mine;
  std::int64_t other = 0;
  Error error;
  EXPECT_EQ(mine.take(path, &other, &error), RecoveryLock::Take::Busy);
  EXPECT_EQ(other, child);
  // Killed without a chance to clean up: the file stays, the lock is stale.
  ::kill(child, SIGKILL);
  // Waiting makes sure the child is really gone, and its open files closed with it, before the
  // holder is asked for again.
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(RecoveryLock::holder(path), 0);
  EXPECT_EQ(mine.take(path, &other, &error), RecoveryLock::Take::Owned);
  // The child is dead by now, but this process still has the reading end open, so the write does
  // not raise SIGPIPE. It has to come before the closing loop.
  c = 'x';
  (void)!::write(done[1], &c, 1);
  for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
}

}  // namespace
}  // namespace kalvoset
