// Writing a rendered screen as a PNG file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "../shared/result_text.h"
#include "../shared/temp_dir.h"
#include "kalvoset/platform/adapter.h"
#include "kalvoset/platform/renderer.h"

namespace kalvoset {
namespace {

namespace fs = std::filesystem;

using kalvoset::testing::failure_text;
using kalvoset::testing::TempDir;

// A screen with every colour pair and some glyphs, so the picture is not uniform.
Frame sample_frame() {
  Adapter a(AdapterKind::Vga);
  for (int row = 0; row < Adapter::kRows; ++row) {
    for (int col = 0; col < Adapter::kCols; ++col) {
      // The cell's index, row * 80 + col, runs from 0 to 1999 and is cut to eight bits for the
      // code; seven times the index, cut likewise, is the colour. As 7 is odd, 256 successive
      // cells go through every colour byte once, then the pattern repeats: cell 256 (row 3, column
      // 16) equals cell 0.
      a.set_cell(row, col,
                 Cell{static_cast<std::uint8_t>(row * 80 + col),
                      static_cast<std::uint8_t>((row * 80 + col) * 7)});
    }
  }
  a.set_cursor_pos(10, 10);
  a.set_cursor_shape(1);
  Frame f;
  render_frame(a, f);
  return f;
}

// Decodes with libpng's simplified API into the four-bytes-a-pixel layout of Frame::rgba, so that
// a test can compare the vectors directly. When the header cannot be read, out is left as it was;
// when the pixels cannot, out already has its new size.
bool read_png(const std::string& path, Frame& out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGBA;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  // PNG_IMAGE_SIZE works from image.format, so the format has to be set first. For a 640x400
  // picture it gives 640 * 400 * 4 = 1024000 bytes; the row stride of 0 below means rows without
  // padding.
  out.rgba.assign(PNG_IMAGE_SIZE(image), 0);
  const bool ok = png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return ok;
}

// A file that cannot be opened gives an empty string, so comparing with the old contents also
// fails when the file is gone.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(WritePng, ReadsBackWithTheSamePixels) {
  TempDir dir;
  const Frame f = sample_frame();
  const std::string path = (fs::path(dir.path()) / "screen.png").string();
  const Status written = write_png(path, f);
  ASSERT_TRUE(written) << failure_text(written);
  EXPECT_EQ(dir.entries(), std::set<std::string>{"screen.png"}) << "no temporary file is left";
  Frame back;
  ASSERT_TRUE(read_png(path, back));
  EXPECT_EQ(back.width, 640);
  EXPECT_EQ(back.height, 400);
  EXPECT_TRUE(back.rgba == f.rgba) << "pixels differ";
}

TEST(WritePng, ReplacesAnExistingFileKeepingItsPermissions) {
  TempDir dir;
  const fs::path path = fs::path(dir.path()) / "shot.png";
  { std::ofstream(path) << "old"; }
  // Mode 0640 is set explicitly: under the common umask 022 a newly created file would not
  // normally get it, so finding it afterwards shows that it was carried over.
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const Frame f = sample_frame();
  const Status written = write_png(path.string(), f);
  ASSERT_TRUE(written) << failure_text(written);
  Frame back;
  ASSERT_TRUE(read_png(path.string(), back));
  EXPECT_TRUE(back.rgba == f.rgba);
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(dir.entries(), std::set<std::string>{"shot.png"});
}

TEST(WritePng, WritesThroughASymbolicLink) {
  TempDir dir;
  fs::create_directory(fs::path(dir.path()) / "real");
  const fs::path target = fs::path(dir.path()) / "real" / "target.png";
  { std::ofstream(target) << "old"; }
  const fs::path link = fs::path(dir.path()) / "link.png";
  fs::create_symlink(target, link);
  const Frame f = sample_frame();
  const Status written = write_png(link.string(), f);
  ASSERT_TRUE(written) << failure_text(written);
  EXPECT_TRUE(fs::is_symlink(link)) << "the link stays a link";
  Frame back;
  // Read through the target's own path: had the link been replaced or the picture put beside it,
  // this file would still hold "old" and would not decode.
  ASSERT_TRUE(read_png(target.string(), back));
  EXPECT_TRUE(back.rgba == f.rgba);
}

TEST(WritePng, RelativeNameWritesIntoTheCurrentFolder) {
  TempDir dir;
  const fs::path old = fs::current_path();
  fs::current_path(fs::path(dir.path()));
  const Status written = write_png("rel.png", sample_frame());
  // The current folder belongs to the whole process, so it is put back before the first ASSERT,
  // which returns from the test on failure and would leave later tests in this folder.
  fs::current_path(old);
  ASSERT_TRUE(written) << failure_text(written);
  EXPECT_EQ(dir.entries(), std::set<std::string>{"rel.png"});
}

TEST(WritePng, NamesUpToTheLongestAFolderTakesAreWritten) {
  // The temporary beside such a name must not be longer than the name may be.
  TempDir dir;
  // 255 bytes is the usual limit for one file name on Linux. There the name is 251 letters and
  // ".png", so a temporary made by appending even one character to it could not be created.
  for (std::size_t length : {230u, 245u, 255u}) {
    SCOPED_TRACE(length);
    const std::string name = std::string(length - 4, 'S') + ".png";
    const Status written = write_png((fs::path(dir.path()) / name).string(), sample_frame());
    ASSERT_TRUE(written) << failure_text(written);
    EXPECT_EQ(dir.entries(), std::set<std::string>{name});
    fs::remove(fs::path(dir.path()) / name);
  }
}

// One way for a target to be unusable. make may also create files or folders the case needs, so it
// is run once per fresh test folder.
struct BadTarget {
  const char* name;
  // Builds the target path inside the test folder.
  std::string (*make)(const fs::path& dir);
};

const BadTarget kBadTargets[] = {
    {"missing folder", [](const fs::path& d) { return (d / "no" / "such" / "x.png").string(); }},
    {"parent is a file",
     [](const fs::path& d) {
       std::ofstream(d / "file") << "x";
       return (d / "file" / "x.png").string();
     }},
    {"target is a folder",
     [](const fs::path& d) {
       fs::create_directory(d / "sub.png");
       return (d / "sub.png").string();
     }},
    {"folder name only", [](const fs::path& d) { return (d.string() + "/"); }},
};

TEST(WritePng, FailsWithAReasonAndLeavesNothingBehind) {
  for (const BadTarget& bad : kBadTargets) {
    TempDir dir;
    const std::string path = bad.make(fs::path(dir.path()));
    // Listed after make has run, so that what the case itself created, such as "sub.png", does not
    // count as something left behind.
    const auto before = dir.entries();
    const Status written = write_png(path, sample_frame());
    ASSERT_FALSE(written) << bad.name;
    const std::string& error = written.error().message;
    EXPECT_FALSE(error.empty()) << bad.name;
    EXPECT_NE(error.find(path), std::string::npos) << bad.name << ": " << error;
    EXPECT_EQ(dir.entries(), before) << bad.name;
  }
}

TEST(WritePng, MalformedFrameIsRefused) {
  TempDir dir;
  Frame f = sample_frame();
  // The size still says 640x400 while the pixels are one byte short, 1023999 instead of 1024000.
  f.rgba.pop_back();
  const Status short_pixels = write_png((fs::path(dir.path()) / "x.png").string(), f);
  ASSERT_FALSE(short_pixels);
  EXPECT_FALSE(short_pixels.error().message.empty());
  EXPECT_FALSE(write_png((fs::path(dir.path()) / "y.png").string(), Frame{}));
  EXPECT_TRUE(dir.entries().empty());
}

// Runs fn in a child process, so that limits and user changes stay there; with
// drop_root, as an unprivileged user when the tests run as root (root writes into
// read-only folders). The child sends back whether it succeeded and its text.
struct ChildResult {
  bool ok = false;
  std::string error;
};

// For a child's fn: true when written, else false and the reason in error.
bool passed(const Status& written, std::string& error) {
  error = failure_text(written);
  return written.has_value();
}

// The child's message is one character, '1' or '0', followed by the text: "0no space" comes back
// as {false, "no space"}. Trouble with the pipe or the child also gives ok == false, so a test
// expecting failure must check the text too, as the callers do by looking for the path.
template <typename Fn>
ChildResult run_in_child(bool drop_root, Fn fn) {
  int fds[2];
  if (::pipe(fds) != 0) return {false, "pipe failed"};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    // The group goes first: once the user is no longer root, setgid would be refused.
    if (drop_root && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
    std::string error;
    const bool ok = fn(error);
    const std::string msg = (ok ? "1" : "0") + error;
    // Leaving by _exit skips the destructors and exit handlers the child inherited from the test
    // process, which must run in the parent alone.
    if (::write(fds[1], msg.data(), msg.size()) < 0) ::_exit(3);
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string msg;
  char buf[512];
  // read returns 0 only when no write end is open, hence the parent closed its own above. Reading
  // comes before waitpid because a child with more text than the pipe holds would block in write
  // and never exit.
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
    msg.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // The message is never empty after a normal run, and this check keeps msg[0] below valid. The
  // status shown is the raw wait status, not the exit code: on Linux, exit code 2 appears as 512.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || msg.empty()) {
    return {false, "child failed, status " + std::to_string(status)};
  }
  return {msg[0] == '1', msg.substr(1)};
}

TEST(WritePng, UnwritableFolderFailsWithAReason) {
  TempDir dir;
  const fs::path ro = fs::path(dir.path()) / "ro";
  fs::create_directory(ro);
  { std::ofstream(ro / "keep.png") << "old"; }
  // Everyone may enter and read, nobody may write.
  fs::permissions(dir.path(), fs::perms::all);
  fs::permissions(ro, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                          fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  const Frame f = sample_frame();
  // A new name and an existing one: replacing a file by renaming another over it needs write
  // permission on the folder, whatever the file's own mode is.
  for (const char* name : {"new.png", "keep.png"}) {
    const std::string path = (ro / name).string();
    const ChildResult r =
        run_in_child(true, [&](std::string& error) { return passed(write_png(path, f), error); });
    EXPECT_FALSE(r.ok) << name;
    EXPECT_NE(r.error.find(path), std::string::npos) << r.error;
    // Without its first letter, the word matches with either a capital or a small "p".
    EXPECT_NE(r.error.find("ermission"), std::string::npos) << r.error;
    EXPECT_EQ(fs::directory_entry(ro).exists(), true);
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(ro)) left.insert(e.path().filename().string());
    EXPECT_EQ(left, std::set<std::string>{"keep.png"}) << name;
    EXPECT_EQ(slurp(ro / "keep.png"), "old");
  }
}

TEST(WritePng, FailedWriteKeepsTheOldFileAndRemovesTheTemporary) {
  TempDir dir;
  const fs::path path = fs::path(dir.path()) / "keep.png";
  { std::ofstream(path) << "old contents"; }
  const Frame f = sample_frame();
  // A file size limit makes the write fail part way through the picture.
  const ChildResult r = run_in_child(false, [&](std::string& error) {
    ::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, a write past 512 bytes returns an error instead of killing the child.
    // The limit applies to root too, so no change of user is needed, and it does not affect the
    // pipe. An unprivileged process cannot raise the hard limit again, which is why this happens
    // in a child.
    rlimit lim{};
    lim.rlim_cur = lim.rlim_max = 512;
    if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) {
      error = "setrlimit failed";
      // Reporting success here is deliberate: the test expects failure, so it fails and prints
      // this text when the limit could not be set.
      return true;
    }
    return passed(write_png(path.string(), f), error);
  });
  EXPECT_FALSE(r.ok) << r.error;
  EXPECT_NE(r.error.find(path.string()), std::string::npos) << r.error;
  EXPECT_EQ(dir.entries(), std::set<std::string>{"keep.png"});
  EXPECT_EQ(slurp(path), "old contents");
}

}  // namespace
}  // namespace kalvoset
