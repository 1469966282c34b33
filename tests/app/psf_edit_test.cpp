// Whole runs of the program on PSF fonts named on the command line: opened, a dot flipped,
// saved, and the file compared byte for byte with what it must hold (only the glyph's bytes
// differ; the header, the Unicode table, the glyphs past 255, the compression and the file's
// mode stay); fonts the editor does not edit are refused with a message and nothing written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "e2e_util.h"
#include "kalvoset/formats/gzip.h"
#include "kalvoset/formats/psf.h"

namespace kalvoset {
namespace {

using testing::fixture_font;
using testing::read_file;
using testing::run_app;
using testing::RunResult;
using testing::TempDir;
using testing::write_file;

// On the character map code 65 is row 7, column 2; from code 0 that is two Downs and a Right.
constexpr const char* kFlip65 = "<Down><Down><Right><Enter><Space><Enter>";
constexpr int kCode = 65;

std::string le32(std::uint32_t v) {
  std::string out;
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return out;
}

std::string psf2_header(std::uint32_t flags, std::uint32_t count, std::uint32_t height,
                        std::uint32_t width, std::uint32_t char_size) {
  return std::string("\x72\xb5\x4a\x86", 4) + le32(0) + le32(32) + le32(flags) + le32(count) +
         le32(char_size) + le32(height) + le32(width);
}

// A PSF2 table entry in UTF-8: singles, then FE and a sequence, then FF.
std::string psf2_entry(int glyph) {
  std::string out;
  if (glyph % 3 == 0)
    out +=
        "\xfe"
        "A\xcc\x88";  // a sequence first: U+0041 U+0308
  out += static_cast<char>(0x21 + glyph % 90);
  if (glyph % 5 == 0) out += "\xc3\x84";  // U+00C4
  out += '\xff';
  return out;
}

// A PSF1 table entry: 16-bit values, FFFE before a sequence, FFFF at the end.
std::string psf1_entry(int glyph) {
  auto le16 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
  };
  std::string out;
  if (glyph % 4 == 0) out += le16(0xFFFE) + le16(0x41) + le16(0x308);
  out += le16(0x100 + static_cast<std::uint32_t>(glyph));
  out += le16(0xFFFF);
  return out;
}

struct PsfCase {
  const char* label;
  const char* name;
  int version;  // 1 or 2
  int glyphs;   // 256 or 512
  int height;   // 14 or 16
  bool table;
  bool gzip;
  const char* font_line;  // the format named on the font line
};

// The uncompressed file of the case; glyph data from fixture_font, tables in file order
// that a writer of its own would not choose (sequences before singles).
std::string plain_file(const PsfCase& c, std::size_t* glyph_offset) {
  std::string glyphs = fixture_font(c.height, 31);
  if (c.glyphs == 512) glyphs += fixture_font(c.height, 32);
  std::string table;
  if (c.table) {
    for (int g = 0; g < c.glyphs; ++g) table += c.version == 1 ? psf1_entry(g) : psf2_entry(g);
  }
  std::string header;
  if (c.version == 1) {
    const int mode = (c.glyphs == 512 ? 1 : 0) | (c.table ? 2 : 0);
    header = std::string{'\x36', '\x04', static_cast<char>(mode), static_cast<char>(c.height)};
  } else {
    header =
        psf2_header(c.table ? 1 : 0, static_cast<std::uint32_t>(c.glyphs),
                    static_cast<std::uint32_t>(c.height), 8, static_cast<std::uint32_t>(c.height));
  }
  *glyph_offset = header.size();
  return header + glyphs + table;
}

const std::vector<PsfCase> kCases = {
    {"psf1_256", "plain.psf", 1, 256, 16, false, false, "PSF1"},
    {"psf1_256_14_table", "ega.psfu", 1, 256, 14, true, false, "PSF1+U"},
    {"psf1_512_table", "big.psf", 1, 512, 16, true, false, "PSF1+U"},
    {"psf2_256_table_gzip", "Lat.psf.gz", 2, 256, 16, true, true, "PSF2+U"},
    {"psf2_512_table_gzip", "Uni.PSFU.GZ", 2, 512, 16, true, true, "PSF2+U"},
    {"psf2_256_14", "e.psf", 2, 256, 14, false, false, "PSF2"},
};

TEST(PsfEdit, FlippedDotIsTheOnlyChangeAndEverythingElseStays) {
  for (const PsfCase& c : kCases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    std::size_t offset = 0;
    const std::string plain = plain_file(c, &offset);
    const std::string path = dir.file(c.name);
    write_file(path, c.gzip ? gzip_compress(plain).value() : plain);
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);

    // Opened by name: the font line names the format; the dot is flipped and saved on leaving.
    const RunResult shown = run_app(dir.path(), "", {c.name});
    const std::string font_line =
        std::string(c.name) + " - 8 x " + std::to_string(c.height) + " - " + c.font_line;
    EXPECT_TRUE(shown.screen.shows(font_line)) << shown.screen.all();
    const RunResult r = run_app(dir.path(), std::string(kFlip65) + "<Esc>Y<Esc>", {c.name});
    EXPECT_EQ(r.status, 0) << r.screen.all();

    std::string expected = plain;
    const std::size_t at = offset + static_cast<std::size_t>(kCode * c.height);
    expected[at] = static_cast<char>(expected[at] ^ 0x80);
    const std::string saved = read_file(path).value_or("");
    if (c.gzip) {
      ASSERT_TRUE(is_gzip(saved)) << "the saved font is not compressed";
      EXPECT_EQ(gzip_decompress(saved, 1 << 20).value_or(""), expected);
    } else {
      EXPECT_EQ(saved, expected);
    }
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
  }
}

TEST(PsfEdit, SavedWithoutChangesTheFileKeepsItsBytesEvenCompressed) {
  // A compressed file of another compressor's making (a name and a time in its header): F10
  // with nothing changed writes it back as it was.
  TempDir dir;
  std::size_t offset = 0;
  const std::string plain = plain_file(kCases[3], &offset);
  std::string packed = gzip_compress(plain).value();
  packed[3] = '\x08';  // FNAME
  packed.insert(10, std::string("lat.psf\0", 8));
  ASSERT_EQ(gzip_decompress(packed, 1 << 20).value_or(""), plain);
  write_file(dir.file("L.psf.gz"), packed);
  const RunResult r = run_app(dir.path(), "<F10><Esc><Esc>", {"L.psf.gz"});
  EXPECT_EQ(r.status, 0) << r.screen.all();
  EXPECT_EQ(read_file(dir.file("L.psf.gz")), packed);
}

TEST(PsfEdit, FontsTheEditorDoesNotEditAreRefusedWithAMessageAndNothingIsWritten) {
  struct Refused {
    const char* label;
    std::string bytes;
    std::vector<std::string> message;  // lines of the message box
  };
  const std::string glyphs16 = fixture_font(16, 5);
  std::string table;
  for (int g = 0; g < 256; ++g) table += psf2_entry(g);
  const std::vector<Refused> cases = {
      {"8x8",
       psf2_header(0, 256, 8, 8, 8) + std::string(2048, '\x18'),
       {"8x8 PSF2 font: only 8x14 and 8x16 fonts can be edited"}},
      {"9x16",
       psf2_header(0, 256, 16, 9, 32) + std::string(8192, '\x18'),
       {"9x16 PSF2 font: only 8x14 and 8x16 fonts can be edited"}},
      {"count",
       psf2_header(0, 100, 16, 8, 16) + std::string(1600, '\x18'),
       {"8x16 PSF2 font of 100 glyphs: only fonts of 256 or 512", "glyphs can be edited"}},
      {"lying count",
       psf2_header(0, 512, 16, 8, 16) + glyphs16,
       {"Invalid Font File ...", "the glyphs are cut short"}},
      {"lying glyph size",
       psf2_header(0, 256, 16, 8, 14) + glyphs16,
       {"Invalid Font File ...", "the PSF2 glyph size 14 does not match"}},
      {"table cut",
       psf2_header(1, 256, 16, 8, 16) + glyphs16 + table.substr(0, table.size() - 9),
       {"Invalid Font File ...", "the Unicode table is cut short"}},
      {"psf1 table cut",
       std::string("\x36\x04\x02\x10", 4) + glyphs16 + "\x41",
       {"Invalid Font File ...", "the Unicode table is cut short"}},
      {"gzip cut",
       gzip_compress(psf2_header(0, 256, 16, 8, 16) + glyphs16).value().substr(0, 300),
       {"Invalid Font File ..."}},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    write_file(dir.file("f.psf"), c.bytes);
    // The script ends at the message; a second run closes it and ends normally.
    const RunResult r = run_app(dir.path(), "", {"f.psf"});
    EXPECT_EQ(run_app(dir.path(), "<Esc><Esc>", {"f.psf"}).status, 0);
    for (const std::string& line : c.message) {
      EXPECT_TRUE(r.screen.shows(line)) << line << "\n" << r.screen.all();
    }
    EXPECT_FALSE(r.screen.shows("CHARACTER MAP"));
    EXPECT_EQ(read_file(dir.file("f.psf")), c.bytes);
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      ++files;
    }
    EXPECT_EQ(files, 1u) << "something was written beside the font";
  }
}

TEST(PsfEdit, ARawFileIsStillReadAsBefore) {
  // A raw image whose first bytes look like a PSF header, under a raw font's name, and a
  // longer file without a header: both open as raw fonts ("VGA"), as ever.
  TempDir dir;
  std::string image = fixture_font(16, 9);
  image.replace(0, 4, "\x72\xb5\x4a\x86");
  write_file(dir.file("A.FNT"), image);
  write_file(dir.file("B.FNT"), fixture_font(16, 10) + "tail");
  for (const char* name : {"A.FNT", "B.FNT"}) {
    const RunResult r = run_app(dir.path(), "", {name});
    EXPECT_TRUE(r.screen.shows(std::string(name) + " - 8 x 16 - VGA")) << r.screen.all();
  }
}

}  // namespace
}  // namespace kalvoset
