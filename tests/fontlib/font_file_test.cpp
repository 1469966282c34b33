// K_FNTFILE: loading a font file through open, read and close.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <ostream>
#include <string>

#include "fontlib_support.h"

namespace kalvoset {
namespace {

namespace fs = std::filesystem;
using test::compare_font;
using test::filled_image;
using test::font_memory;
using test::pattern_image;
using test::Rig;

// Loads fonts from real files, links, devices and pipes, and checks the result code, the stored
// name, the source number and the adapter's glyph memory after each attempt. The fixture makes a
// private directory and inks the whole font memory through one library, then hands the tests a
// second library that is still in its initial state on the same BIOS. Tests of a refused load take
// a snapshot of the memory first and pass it to expect_failed. The results seen are 0 for loaded,
// 1 for wrong arguments, 2 for no buffer, 3 for not opened and 4 for not read.
class FontFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "kalvoset-fontfile-XXXXXX").string();
    // mkdtemp replaces the X characters inside templ itself, so the path may be copied to dir_
    // only after this call.
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    dir_ = templ;
    // Every slot row inked, so rows that load blank are told from rows left alone.
    ASSERT_EQ(rig_.lib.K_FNTSTR({filled_image(4096, 0xFF)}), Value(0));
    // A library in its initial state on the same adapter, as a fresh program would have.
    lib_ = std::make_unique<FontLib>(rig_.bios);
  }
  void TearDown() override {
    std::error_code ec;
    // The overload with an error code is used so that a failed cleanup does not throw out of
    // TearDown.
    fs::remove_all(dir_, ec);
  }

  // The stream is a temporary, so the content is on file and the handle closed before the path is
  // returned. Binary mode keeps the byte count exact, which matters because the count decides the
  // glyph height.
  std::string write_file(const std::string& name, const std::string& content) {
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  // The count includes the descriptor that the directory iterator itself holds, so only the
  // difference between two calls means anything.
  int open_fds() const {
    int n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
    return n;
  }

  // The call failed: the result, the name is the file name, source and adapter untouched.
  void expect_failed(const Value& result, int code, const std::string& name, int source,
                     const std::vector<std::uint8_t>& memory) {
    EXPECT_EQ(result, Value(code));
    EXPECT_EQ(lib_->K_FNTNAME(), Value(name));
    EXPECT_EQ(lib_->K_FNTSRC(), Value(source));
    EXPECT_EQ(font_memory(rig_.adapter), memory);
  }

  fs::path dir_;
  Rig rig_;
  // Declared after rig_ and therefore destroyed before it, since it was built on the rig's BIOS.
  std::unique_ptr<FontLib> lib_;
};

struct FileSizeCase {
  const char* label;
  std::size_t size;
  int height;
};

void PrintTo(const FileSizeCase& c, std::ostream* os) {
  *os << c.label;
}

// Takes the parameter through WithParamInterface because FontFile already derives from Test;
// TestWithParam would bring in a second Test base.
class FontFileSize : public FontFile, public ::testing::WithParamInterface<FileSizeCase> {};

TEST_P(FontFileSize, LoadsTheFirst4096BytesWithTheHeightOfTheCount) {
  const FileSizeCase& p = GetParam();
  const std::string content = pattern_image(p.size, 9);
  const std::string path = write_file("font.bin", content);
  // The fixture's own load was recorded too, and it must not count toward the single call expected
  // below.
  rig_.bios.calls.clear();

  EXPECT_EQ(lib_->K_FNTFILE({path}), Value(0));
  EXPECT_EQ(lib_->K_FNTNAME(), Value(path));
  EXPECT_EQ(lib_->K_FNTSRC(), Value(0));
  // What the file supplies, up to 256 glyphs of the height; blank rows after its end.
  std::string expect = content.substr(0, std::min<std::size_t>(content.size(), 4096));
  // This both cuts and pads. At height 14 the image is 256 * 14 = 3584 bytes: a 4000-byte file
  // loses its last 416, and a 100-byte file gains 3484 zeros.
  expect.resize(256u * static_cast<std::size_t>(p.height), '\0');
  EXPECT_EQ(compare_font(rig_.adapter, expect, p.height), "");
  ASSERT_EQ(rig_.bios.calls.size(), 1u);
  EXPECT_EQ(rig_.bios.calls[0].regs.ax, 0x1100);
  EXPECT_EQ(rig_.bios.calls[0].regs.bh(), p.height);
  EXPECT_EQ(rig_.bios.calls[0].regs.bl(), 0);
  EXPECT_EQ(rig_.bios.calls[0].regs.cx, 256);
  EXPECT_EQ(rig_.bios.calls[0].regs.dx, 0);
}

// The height turns on one byte: 4096 bytes or more give 16 rows, 4095 give 14. An empty file is no
// error; it loads a wholly blank 14-row font.
INSTANTIATE_TEST_SUITE_P(
    Sizes, FontFileSize,
    ::testing::Values(FileSizeCase{"Vga4096", 4096, 16}, FileSizeCase{"Ega3584", 3584, 14},
                      FileSizeCase{"Longer4097", 4097, 16}, FileSizeCase{"Longer10000", 10000, 16},
                      FileSizeCase{"Odd4000", 4000, 14}, FileSizeCase{"Short4095", 4095, 14},
                      FileSizeCase{"Short100", 100, 14}, FileSizeCase{"Empty", 0, 14}),
    [](const auto& tp) { return std::string(tp.param.label); });

TEST_F(FontFile, ShortFileLeavesTheMissingRowsBlank) {
  // 1000 bytes: codes 0-70 and 6 rows of code 71 from the file, the rest blank.
  const std::string path = write_file("short.f14", filled_image(1000, 0xAA));
  ASSERT_EQ(lib_->K_FNTFILE({path}), Value(0));
  EXPECT_EQ(rig_.adapter.glyph(70)[13], 0xAA);
  // 71 * 14 = 994, so the last 6 bytes of the file are rows 0 to 5 of code 71, and row 6 is the
  // first one that must be blank.
  EXPECT_EQ(rig_.adapter.glyph(71)[5], 0xAA);
  EXPECT_EQ(rig_.adapter.glyph(71)[6], 0x00);
  for (int c = 72; c < 256; ++c)
    for (int r = 0; r < 14; ++r) ASSERT_EQ(rig_.adapter.glyph(c)[r], 0) << c << "/" << r;
}

TEST_F(FontFile, MissingFileIsCannotBeOpened) {
  // Loads a built-in font first so that the source is 1; the failed call must keep that number
  // even though the name changes to the path.
  ASSERT_EQ(lib_->K_VGAFNT({1}), Value(0));
  const auto memory = font_memory(rig_.adapter);
  const std::string path = (dir_ / "NOFONT.F16").string();
  expect_failed(lib_->K_FNTFILE({path}), 3, path, 1, memory);
}

// Linux lets a directory be opened for reading, and /dev/zero would deliver a full 4096 bytes, so
// a successful open alone must not be taken for a font file. The link shows that the target's type
// decides.
TEST_F(FontFile, DirectoryAndDevicesAreCannotBeOpened) {
  fs::create_directory(dir_ / "sub");
  fs::create_directory_symlink(dir_ / "sub", dir_ / "link-to-dir");
  const auto memory = font_memory(rig_.adapter);
  for (const std::string& path : {(dir_ / "sub").string(), (dir_ / "link-to-dir").string(),
                                  std::string("/dev/null"), std::string("/dev/zero")}) {
    SCOPED_TRACE(path);
    expect_failed(lib_->K_FNTFILE({path}), 3, path, -1, memory);
  }
}

TEST_F(FontFile, FifoIsCannotBeOpenedAndNeverBlocks) {
  const std::string path = (dir_ / "pipe.f16").string();
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  const auto memory = font_memory(rig_.adapter);
  // Runs on another thread because a plain open of a FIFO for reading waits until a writer
  // appears, which would hang the whole test program.
  auto result = std::async(std::launch::async, [&] { return lib_->K_FNTFILE({path}); });
  if (result.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    // Free the blocked open with a writer, then fail.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
    // The thread uses lib_ and path, so it must finish before the test returns and they are
    // destroyed.
    result.wait();
    FAIL() << "K_FNTFILE waited on a FIFO";
  }
  expect_failed(result.get(), 3, path, -1, memory);
}

TEST_F(FontFile, SymlinkToAFontFileLoadsIt) {
  const std::string content = pattern_image(3584, 4);
  const std::string target = write_file("real.f14", content);
  fs::create_symlink(target, dir_ / "alias.f14");
  ASSERT_EQ(lib_->K_FNTFILE({(dir_ / "alias.f14").string()}), Value(0));
  EXPECT_EQ(compare_font(rig_.adapter, content, 14), "");
}

TEST_F(FontFile, ReadErrorIsCannotBeRead) {
  // A regular file that opens but whose read fails at offset 0 (EIO).
  const std::string path = "/proc/self/mem";
  struct stat st {};
  // Confirms that the path counts as a regular file, so the expected result 4 comes from the read
  // and not from the check that turns devices away with 3.
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  ASSERT_TRUE(S_ISREG(st.st_mode));
  ASSERT_EQ(lib_->K_VGAFNT({2}), Value(0));
  const auto memory = font_memory(rig_.adapter);
  expect_failed(lib_->K_FNTFILE({path}), 4, path, 2, memory);
}

TEST_F(FontFile, FileWithoutReadPermissionIsCannotBeOpened) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads any file";
  const std::string path = write_file("locked.f16", pattern_image(4096));
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  const auto memory = font_memory(rig_.adapter);
  expect_failed(lib_->K_FNTFILE({path}), 3, path, -1, memory);
}

TEST_F(FontFile, NameWithAZeroByteNamesNoFile) {
  // The file named by the part before the zero byte really exists. If the name were cut there, as
  // a C string is, the load would succeed instead of giving 3.
  const std::string real = write_file("a", pattern_image(4096));
  const std::string name = real + std::string(1, '\0') + "junk";
  const auto memory = font_memory(rig_.adapter);
  expect_failed(lib_->K_FNTFILE({name}), 3, name, -1, memory);
}

TEST_F(FontFile, WrongArgumentsChangeNothing) {
  const std::string path = write_file("good.f16", pattern_image(4096));
  const auto memory = font_memory(rig_.adapter);
  // No argument, a number, a missing value, a logical, and two arguments even when the first is a
  // good path. In contrast to a file that cannot be opened, the name stays at its default.
  const Args cases[] = {{}, {42}, {Value()}, {true}, {path, path}, {path, 1}};
  for (const Args& args : cases) {
    SCOPED_TRACE(args.size());
    expect_failed(lib_->K_FNTFILE(args), 1, "Default ROM font", -1, memory);
  }
}

TEST_F(FontFile, NoReadBufferIsResult2EvenBeforeTheArgumentsAreLookedAt) {
  const std::string path = write_file("good.f16", pattern_image(4096));
  std::size_t asked = 0;
  lib_->set_buffer_source([&](std::size_t size) {
    asked = size;
    return std::unique_ptr<std::uint8_t[]>();
  });
  const auto memory = font_memory(rig_.adapter);
  expect_failed(lib_->K_FNTFILE({path}), 2, "Default ROM font", -1, memory);
  EXPECT_EQ(asked, 4096u);
  // An empty argument list would give 1 by itself; getting 2 shows that the buffer is requested
  // first.
  expect_failed(lib_->K_FNTFILE({}), 2, "Default ROM font", -1, memory);
}

TEST_F(FontFile, UnclearedBufferStillLoadsBlankRowsAfterAShortFile) {
  // A buffer source that hands out dirty memory: rows past the file's end load blank anyway.
  lib_->set_buffer_source([](std::size_t size) {
    std::unique_ptr<std::uint8_t[]> p(new std::uint8_t[size]);
    std::fill_n(p.get(), size, std::uint8_t{0x5A});
    return p;
  });
  // 14 bytes are exactly one glyph at height 14, so code 0 is complete and everything from code 1
  // on must be zero, not 0x5A.
  const std::string path = write_file("tiny", std::string(14, '\x81'));
  ASSERT_EQ(lib_->K_FNTFILE({path}), Value(0));
  EXPECT_EQ(rig_.adapter.glyph(0)[13], 0x81);
  EXPECT_EQ(rig_.adapter.glyph(1)[0], 0x00);
  EXPECT_EQ(rig_.adapter.glyph(255)[13], 0x00);
}

TEST_F(FontFile, LongFileNameIsKeptTo79Characters) {
  const std::string name = std::string(120, 'n') + ".f16";
  const std::string path = write_file(name, pattern_image(4096));
  ASSERT_GT(path.size(), 79u);
  // Success shows that the full path was used to open the file; only the stored name is shortened.
  ASSERT_EQ(lib_->K_FNTFILE({path}), Value(0));
  EXPECT_EQ(lib_->K_FNTNAME(), Value(path.substr(0, 79)));
}

TEST_F(FontFile, EveryWayOutClosesTheFile) {
  fs::create_directory(dir_ / "sub");
  const std::string fifo = (dir_ / "pipe").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string good = write_file("good.f16", pattern_image(4096));
  const std::string shorter = write_file("short.f14", pattern_image(77));
  const int before = open_fds();
  // Each round takes six routes: full load, short load, directory, FIFO, read error and missing
  // file. Twenty rounds turn a single descriptor left open per round into a difference of 20.
  for (int i = 0; i < 20; ++i) {
    lib_->K_FNTFILE({good});
    lib_->K_FNTFILE({shorter});
    lib_->K_FNTFILE({(dir_ / "sub").string()});
    lib_->K_FNTFILE({fifo});
    lib_->K_FNTFILE({std::string("/proc/self/mem")});
    lib_->K_FNTFILE({(dir_ / "missing").string()});
  }
  EXPECT_EQ(open_fds(), before);
}

TEST_F(FontFile, RelativeNameIsOpenedFromTheCurrentDirectory) {
  const std::string content = pattern_image(4096, 12);
  write_file("REL.F16", content);
  const fs::path old = fs::current_path();
  fs::current_path(dir_);
  const Value result = lib_->K_FNTFILE({"REL.F16"});
  // The current directory belongs to the whole process, so it is restored before anything is
  // checked and before TearDown removes dir_.
  fs::current_path(old);
  EXPECT_EQ(result, Value(0));
  EXPECT_EQ(lib_->K_FNTNAME(), Value("REL.F16"));
  EXPECT_EQ(compare_font(rig_.adapter, content, 16), "");
}

}  // namespace
}  // namespace kalvoset
