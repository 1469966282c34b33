// Reading, probing and listing files: only regular files are read or listed, nothing blocks
// on a FIFO, and dates and times follow the local time zone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <future>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "files_test_util.h"
#include "kalvoset/console/files.h"

namespace kalvoset {
namespace {

using testing::put_file;
using testing::read_file;
using testing::sample_bytes;
using testing::TempDir;

class FilesRead : public ::testing::Test {
 protected:
  void SetUp() override { files_.set_base(dir_.path()); }
  TempDir dir_;
  Files files_;
};

TEST_F(FilesRead, ResolveJoinsTheBaseFolder) {
  Files f;
  EXPECT_EQ(f.resolve("A.FNT"), "A.FNT");
  f.set_base("/x/y");
  EXPECT_EQ(f.resolve("A.FNT"), "/x/y/A.FNT");
  EXPECT_EQ(f.resolve("/abs/B"), "/abs/B");
  f.set_base("/x/y/");
  EXPECT_EQ(f.resolve("A.FNT"), "/x/y/A.FNT");
}

TEST_F(FilesRead, ReadsWholeFileOrAtMostMaxBytes) {
  const std::string bytes = sample_bytes(100000, 1);
  put_file(dir_ / "BIG", bytes);
  EXPECT_EQ(files_.read("BIG", 1000000), bytes);
  EXPECT_EQ(files_.read("BIG", 4096), bytes.substr(0, 4096));
  EXPECT_EQ(files_.read("BIG", 0), "");
  put_file(dir_ / "EMPTY", "");
  EXPECT_EQ(files_.read("EMPTY", 4096), "");
  EXPECT_EQ(files_.size("BIG"), 100000u);
  EXPECT_EQ(files_.size("EMPTY"), 0u);
}

TEST_F(FilesRead, MissingFileIsAnOpenError) {
  const FileResult<std::string> read = files_.read("NOPE", 10);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().op, FileOp::Open);
  EXPECT_EQ(read.error().code, ENOENT);
  EXPECT_EQ(read.error().path, dir_ / "NOPE");
  EXPECT_FALSE(files_.size("NOPE"));
}

TEST_F(FilesRead, DirectoryAndDeviceAreRefused) {
  ASSERT_EQ(::mkdir((dir_ / "sub").c_str(), 0755), 0);
  const FileResult<std::string> dir_read = files_.read("sub", 4096);
  ASSERT_FALSE(dir_read);
  EXPECT_EQ(dir_read.error().code, EISDIR);
  const FileResult<std::uint64_t> dir_size = files_.size("sub");
  ASSERT_FALSE(dir_size);
  EXPECT_EQ(dir_size.error().code, EISDIR);
  const FileResult<std::string> device_read = files_.read("/dev/zero", 4096);
  ASSERT_FALSE(device_read);
  EXPECT_EQ(device_read.error().code, EINVAL);
  const FileResult<std::uint64_t> device_size = files_.size("/dev/zero");
  ASSERT_FALSE(device_size);
  EXPECT_EQ(device_size.error().code, EINVAL);
}

TEST_F(FilesRead, FifoIsRefusedWithoutBlocking) {
  const std::string fifo = dir_ / "FIFO.FNT";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  auto reader = std::async(std::launch::async, [&] {
    const FileResult<std::string> read = files_.read("FIFO.FNT", 4096);
    return std::make_pair(read.has_value(), read ? 0 : read.error().code);
  });
  const bool finished = reader.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  if (!finished) {
    // Let a blocked open go on so that the test can end and report.
    const int fd = ::open(fifo.c_str(), O_RDWR);
    if (fd >= 0) ::close(fd);
  }
  ASSERT_TRUE(finished) << "reading a FIFO blocked";
  const auto [got, code] = reader.get();
  EXPECT_FALSE(got);
  EXPECT_EQ(code, EINVAL);
}

TEST_F(FilesRead, ExistsRegularAndSymlinks) {
  put_file(dir_ / "A", "x");
  ASSERT_EQ(::mkdir((dir_ / "sub").c_str(), 0755), 0);
  ASSERT_EQ(::symlink("A", (dir_ / "good").c_str()), 0);
  ASSERT_EQ(::symlink("none", (dir_ / "bad").c_str()), 0);
  EXPECT_TRUE(files_.exists("A"));
  EXPECT_TRUE(files_.exists("sub"));
  EXPECT_TRUE(files_.exists("bad"));  // the entry is there, even if it names nothing
  EXPECT_FALSE(files_.exists("none"));
  EXPECT_TRUE(files_.is_regular("A"));
  EXPECT_TRUE(files_.is_regular("good"));
  EXPECT_FALSE(files_.is_regular("bad"));
  EXPECT_FALSE(files_.is_regular("sub"));
}

TEST_F(FilesRead, StampNoticesAnotherProgramsChange) {
  put_file(dir_ / "A", "one");
  const FileStamp s1 = files_.stamp("A");
  ASSERT_TRUE(s1.valid);
  EXPECT_EQ(s1.size, 3u);
  EXPECT_EQ(files_.stamp("A"), s1);
  // Replaced by another program (a new inode), even with the same size and time.
  put_file(dir_ / "B", "two");
  ASSERT_EQ(::rename((dir_ / "B").c_str(), (dir_ / "A").c_str()), 0);
  EXPECT_NE(files_.stamp("A"), s1);
  EXPECT_FALSE(files_.stamp("missing").valid);
}

TEST_F(FilesRead, SameFileWhateverTheSpelling) {
  put_file(dir_ / "a", "x");
  put_file(dir_ / "b", "x");
  ASSERT_EQ(::link((dir_ / "a").c_str(), (dir_ / "h").c_str()), 0);
  EXPECT_TRUE(files_.same_file("a", "./a"));
  EXPECT_TRUE(files_.same_file("a", dir_ / "a"));
  EXPECT_TRUE(files_.same_file("a", "h"));
  EXPECT_FALSE(files_.same_file("a", "b"));
  EXPECT_FALSE(files_.same_file("a", "missing"));
}

TEST_F(FilesRead, FindCaseBlind) {
  put_file(dir_ / "Font.Ega", "x");
  put_file(dir_ / "twin", "x");
  put_file(dir_ / "TWIN", "x");
  ASSERT_EQ(::mkdir((dir_ / "sub").c_str(), 0755), 0);
  put_file(dir_ / "sub/Inner.Fnt", "x");
  EXPECT_EQ(files_.find_case_blind("FONT.EGA"), "Font.Ega");
  EXPECT_EQ(files_.find_case_blind("font.ega"), "Font.Ega");
  EXPECT_EQ(files_.find_case_blind("sub/INNER.FNT"), "sub/Inner.Fnt");
  EXPECT_EQ(files_.find_case_blind("Twin"), std::nullopt);  // two candidates: no guess
  EXPECT_EQ(files_.find_case_blind("FONT.EG"), std::nullopt);
  EXPECT_EQ(files_.find_case_blind("missing/x"), std::nullopt);
}

// ---- directory listing ----

class ScopedTz {
 public:
  explicit ScopedTz(const char* tz) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  ~ScopedTz() {
    if (old_) {
      ::setenv("TZ", old_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  std::optional<std::string> old_;
};

void set_mtime(const std::string& path, std::time_t t) {
  const timespec times[2] = {{t, 0}, {t, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

std::map<std::string, DirEntry> by_name(const std::vector<DirEntry>& entries) {
  std::map<std::string, DirEntry> m;
  for (const auto& e : entries) m[e.name] = e;
  return m;
}

TEST_F(FilesRead, ListShowsRegularFilesOnly) {
  put_file(dir_ / "VGA.FNT", sample_bytes(4096, 1));
  put_file(dir_ / "a long lower-case name.f14", sample_bytes(3584, 2));
  put_file(dir_ / ".hidden", "x");
  put_file(dir_ / ".A.FNT.kvs-abcdef", "x");
  ASSERT_EQ(::mkdir((dir_ / "SUBDIR").c_str(), 0755), 0);
  ASSERT_EQ(::mkfifo((dir_ / "PIPE").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("VGA.FNT", (dir_ / "LINK.FNT").c_str()), 0);
  ASSERT_EQ(::symlink("gone", (dir_ / "DANGLING").c_str()), 0);
  ASSERT_EQ(::symlink("SUBDIR", (dir_ / "DIRLINK").c_str()), 0);

  const FolderListing listing = files_.list("");
  EXPECT_FALSE(listing.error.has_value()) << listing.error->reason();
  const auto m = by_name(listing.entries);
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m.at("VGA.FNT").size, 4096u);
  EXPECT_EQ(m.at("a long lower-case name.f14").size, 3584u);
  EXPECT_EQ(m.at("LINK.FNT").size, 4096u);  // a link to a file is listed as that file
}

TEST_F(FilesRead, ListDateTimeAndAttributes) {
  ScopedTz tz("UTC");
  put_file(dir_ / "A.FNT", "a");
  put_file(dir_ / "B.FNT", "bb");
  ASSERT_EQ(::chmod((dir_ / "B.FNT").c_str(), 0444), 0);
  set_mtime(dir_ / "A.FNT", 1709210096);  // 2024-02-29 12:34:56 UTC
  set_mtime(dir_ / "B.FNT", 946684799);   // 1999-12-31 23:59:59 UTC

  auto m = by_name(files_.list().entries);
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m["A.FNT"].date, "02/29/24");
  EXPECT_EQ(m["A.FNT"].time, "12:34:56");
  EXPECT_EQ(m["A.FNT"].attributes, "A");
  EXPECT_EQ(m["B.FNT"].date, "12/31/99");
  EXPECT_EQ(m["B.FNT"].time, "23:59:59");
  EXPECT_EQ(m["B.FNT"].attributes, "R");
  EXPECT_EQ(m["B.FNT"].size, 2u);

  {
    // Local time: five hours west of UTC the same moments fall earlier.
    ScopedTz west("EST5");
    m = by_name(files_.list().entries);
    EXPECT_EQ(m["A.FNT"].date, "02/29/24");
    EXPECT_EQ(m["A.FNT"].time, "07:34:56");
    EXPECT_EQ(m["B.FNT"].date, "12/31/99");
    EXPECT_EQ(m["B.FNT"].time, "18:59:59");
  }
}

// The list converts most times without asking the system (a day of one offset is converted
// by arithmetic): every time, around changes of clock, leap seconds, before 1970 and far
// ahead, reads as the system's own conversion has it, in zones of whole, half and
// three-quarter hours, with and without leap seconds.
TEST_F(FilesRead, ListDateTimeIsTheSystemsLocalTimeAroundClockChanges) {
  const std::time_t times[] = {
      1616893199, 1616893200, 1616893201,  // Europe: 2021-03-28 01:00 UTC, clocks forward
      1635641999, 1635642000, 1635645600,  // 2021-10-31 01:00 UTC, clocks back
      1617465600, 1617467400, 1617469200,  // Lord Howe: 2021-04-04, back half an hour
      1483228799, 1483228800, 1483228826,  // 2016-12-31 23:59:59 UTC, leap second after
      -14182940,  -1,         0,           // 1969-07-20 20:17:40, the second before 1970
      4102444799, 1709210096, 1709251199,  // 2099-12-31 23:59:59; 2024-02-29
  };
  std::vector<std::string> names;
  for (std::size_t i = 0; i < std::size(times); ++i) {
    names.push_back("T" + std::to_string(i) + ".FNT");
    put_file(dir_ / names.back(), "x");
    set_mtime(dir_ / names.back(), times[i]);
  }
  for (const char* zone : {"UTC", "Europe/Berlin", "America/New_York", "Australia/Lord_Howe",
                           "Asia/Kathmandu", "right/Europe/London", "EST5EDT"}) {
    SCOPED_TRACE(zone);
    ScopedTz tz(zone);
    const auto m = by_name(files_.list().entries);
    ASSERT_EQ(m.size(), std::size(times));
    for (std::size_t i = 0; i < std::size(times); ++i) {
      std::tm tm{};
      ASSERT_NE(::localtime_r(&times[i], &tm), nullptr);
      char date[16];
      char time[16];
      std::strftime(date, sizeof date, "%m/%d/%y", &tm);
      std::strftime(time, sizeof time, "%H:%M:%S", &tm);
      EXPECT_EQ(m.at(names[i]).date, date) << times[i];
      EXPECT_EQ(m.at(names[i]).time, time) << times[i];
    }
  }
}

// A file of this user with the owner's write bit that the system still refuses to change
// (immutable, append-only) is listed read-only, as the access check says; setting the flags
// takes the right to (root on a file system that keeps them).
TEST_F(FilesRead, ListShowsImmutableAndAppendOnlyFilesReadOnly) {
  struct Flagged {
    const char* name;
    int flag;
  };
  int set = 0;
  for (const Flagged& f :
       {Flagged{"FIXED.FNT", FS_IMMUTABLE_FL}, Flagged{"GROWS.FNT", FS_APPEND_FL}}) {
    put_file(dir_ / f.name, "x");
    const int fd = ::open((dir_ / f.name).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags |= f.flag;
      if (::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0) ++set;
    }
    ::close(fd);
  }
  put_file(dir_ / "PLAIN.FNT", "x");
  const auto m = by_name(files_.list().entries);
  EXPECT_EQ(m.at("PLAIN.FNT").attributes, "A");
  // The flags are taken off again, so that the folder can be removed.
  for (const char* name : {"FIXED.FNT", "GROWS.FNT"}) {
    const int fd = ::open((dir_ / name).c_str(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags &= ~(FS_IMMUTABLE_FL | FS_APPEND_FL);
      ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    if (fd >= 0) ::close(fd);
  }
  if (set < 2) GTEST_SKIP() << "the immutable and append-only flags cannot be set here";
  EXPECT_EQ(m.at("FIXED.FNT").attributes, "R");
  EXPECT_EQ(m.at("GROWS.FNT").attributes, "R");
}

TEST_F(FilesRead, ListOfMissingFolderReportsError) {
  const FolderListing listing = files_.list("missing");
  EXPECT_TRUE(listing.entries.empty());
  ASSERT_TRUE(listing.error.has_value());
  EXPECT_EQ(listing.error->code, ENOENT);
  EXPECT_EQ(listing.error->op, FileOp::Open);
}

TEST_F(FilesRead, ListOfFiveThousandFilesIsQuick) {
  ASSERT_EQ(::mkdir((dir_ / "many").c_str(), 0755), 0);
  for (int i = 0; i < 5000; ++i) {
    const std::string p = dir_ / ("many/F" + std::to_string(i) + ".FNT");
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  const auto start = std::chrono::steady_clock::now();
  const auto entries = files_.list("many").entries;
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(entries.size(), 5000u);
  // Generous, for sanitizer builds.
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 2000);
}

}  // namespace
}  // namespace kalvoset
