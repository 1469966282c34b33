// PSF fonts on the font selection list: which files are listed and how, and the file actions
// on them (Tab converts to the other height keeping the table and the compression, Ins
// copies, Del deletes).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "dialog_text.h"
#include "e2e_util.h"
#include "kalvoset/formats/font_file.h"
#include "kalvoset/formats/gzip.h"
#include "kalvoset/formats/psf.h"

namespace kalvoset {
namespace {

using testing::box_words;
using testing::fixture_font;
using testing::read_file;
using testing::run_app;
using testing::RunResult;
using testing::TempDir;
using testing::write_file;

// A PSF font of the formats library's making: glyphs from fixture_font, a table that maps
// each glyph to a character of its own (and some to a sequence).
FontFile psf_font(FontFormat format, int glyphs, int height, bool table, bool gzip) {
  FontFile font;
  font.format = format;
  font.gzipped = gzip;
  font.height = height;
  font.glyph_count = glyphs;
  font.glyphs = fixture_font(height, 51);
  if (glyphs == 512) font.glyphs += fixture_font(height, 52);
  if (format == FontFormat::Psf2) font.psf.psf2_flags = table ? 1 : 0;
  if (table) {
    font.unicode = UnicodeTable(static_cast<std::size_t>(glyphs));
    for (int g = 0; g < glyphs; ++g) {
      GlyphChars& chars = (*font.unicode)[static_cast<std::size_t>(g)];
      chars.singles.push_back(static_cast<char32_t>(0x100 + g));
      if (g % 7 == 0) chars.sequences.push_back(U"A\u0301");
    }
  }
  return font;
}

std::string file_of(const FontFile& font) {
  return write_font_file(font).value();
}

// The list line's name, type and size; a name longer than 12 characters is cut with "~".
std::string list_start(const std::string& name, const char* type, std::size_t size) {
  const std::string shown = name.size() > 12 ? name.substr(0, 11) + "~" : name;
  char line[64];
  std::snprintf(line, sizeof line, "%-12s [%s] %8zu", shown.c_str(), type, size);
  return line;
}

class PsfList : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(dir.file("A.FNT"), fixture_font(16, 1));
    write_file(dir.file("lat.psf.gz"), lat);
    write_file(dir.file("e.PSFU"), ega);
  }
  TempDir dir;
  const std::string lat = file_of(psf_font(FontFormat::Psf2, 512, 16, true, true));
  const std::string ega = file_of(psf_font(FontFormat::Psf1, 256, 14, true, false));
  // The fonts as read from their files (the PSF1 mode as the file has it).
  const FontFile lat_font = read_font_file(lat, "lat.psf.gz").value();
  const FontFile ega_font = read_font_file(ega, "e.PSFU").value();
};

TEST_F(PsfList, PsfFontsTheEditorEditsAreListedWithTheirSizeOnDisk) {
  // Left out: a PSF font of another size, one whose header lies, a file with a PSF name that
  // is none, a PSF font under another name. Listed as ever: a raw font's size under a PSF name.
  FontFile narrow = psf_font(FontFormat::Psf2, 256, 8, false, false);
  write_file(dir.file("small.psf"), file_of(narrow));
  write_file(dir.file("cut.psf"), file_of(lat_font).substr(0, 4000));
  write_file(dir.file("words.psf"), "not a font at all\n");
  write_file(dir.file("plain.gz"), lat);
  write_file(dir.file("RAW.PSF"), fixture_font(16, 2));
  const RunResult r = run_app(dir.path(), "");
  for (const std::string& line :
       {list_start("A.FNT", "VGA", 4096), list_start("RAW.PSF", "VGA", 4096),
        list_start("e.PSFU", "PSF", ega.size()), list_start("lat.psf.gz", "PSF", lat.size())}) {
    EXPECT_TRUE(r.screen.shows(line)) << line << "\n" << r.screen.all();
  }
  for (const char* name : {"small.psf", "cut.psf", "words.psf", "plain.gz"}) {
    EXPECT_FALSE(r.screen.shows(name)) << name;
  }
  // Chosen from the list, the font opens as PSF.
  const RunResult opened = run_app(dir.path(), "<Down><Down><Down><Enter>");
  EXPECT_TRUE(opened.screen.shows("lat.psf.gz   - 8 x 16 - PSF2+U")) << opened.screen.all();
}

// A little-endian 32-bit header field of a PSF2 file set to value.
std::string with_field(std::string file, std::size_t at, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) file[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return file;
}

TEST_F(PsfList, TheListReadsTheHeaderAndStillLeavesOutWhatTheEditorDoesNotEdit) {
  const std::string psf2 = file_of(psf_font(FontFormat::Psf2, 256, 16, false, false));
  const std::string psf1 = file_of(psf_font(FontFormat::Psf1, 256, 14, false, false));
  const std::string tabled = file_of(psf_font(FontFormat::Psf2, 256, 16, true, false));
  std::string damaged = file_of(psf_font(FontFormat::Psf2, 256, 16, true, true));
  damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x55);
  std::string bdf = "STARTFONT 2.1\n";
  bdf.resize(4096, ' ');
  const struct {
    const char* name;
    std::string bytes;
  } left_out[] = {
      // 9 pixels wide, with room for its glyphs of two bytes a row
      {"wide.psf", with_field(with_field(psf2, 28, 9), 20, 32) + std::string(4096, '\0')},
      {"tall.psf", with_field(with_field(psf2, 24, 15), 20, 15)},  // 15 pixels high
      {"few.psf", with_field(psf2, 16, 128)},                      // 128 glyphs
      {"more.psf", with_field(psf2, 16, 512)},                     // 512 glyphs in the room of 256
      {"header.psf", with_field(psf2, 8, 16)},                     // a header size below 32
      {"glyph.psf", with_field(psf2, 20, 14)},                     // a glyph size that is not 16
      {"short.psf", psf2.substr(0, psf2.size() - 1)},  // the last glyph's last row missing
      {"short1.psfu", psf1.substr(0, psf1.size() - 1)},
      {"tall1.psfu", psf1.substr(0, 3) + '\x0f' + psf1.substr(4)},
      {"head.psf", psf2.substr(0, 31)},  // not even a whole header
      {"bdf.psf", bdf},                  // a BDF file of a raw font's size
      {"raw.psf.gz", gzip_compress(fixture_font(16, 3)).value()},  // no PSF inside
      {"damaged.psf.gz", damaged},                                 // fails its check sum
      {"cut.psfu.gz", lat.substr(0, lat.size() - 9)},              // its end cut off
  };
  for (const auto& f : left_out) write_file(dir.file(f.name), f.bytes);
  // A table cut short is found when the font is opened: the list reads only the header.
  write_file(dir.file("table.psf"), tabled.substr(0, tabled.size() - 3));
  const RunResult r = run_app(dir.path(), "");
  for (const auto& f : left_out)
    EXPECT_FALSE(r.screen.shows(f.name)) << f.name << "\n" << r.screen.all();
  for (const std::string& line :
       {list_start("A.FNT", "VGA", 4096), list_start("e.PSFU", "PSF", ega.size()),
        list_start("lat.psf.gz", "PSF", lat.size()),
        list_start("table.psf", "PSF", tabled.size() - 3)}) {
    EXPECT_TRUE(r.screen.shows(line)) << line << "\n" << r.screen.all();
  }
  // A.FNT, e.PSFU, lat.psf.gz, table.psf
  const RunResult opened = run_app(dir.path(), "<Down><Down><Down><Enter>");
  EXPECT_TRUE(opened.screen.shows("Invalid Font File ...")) << opened.screen.all();
  EXPECT_TRUE(opened.screen.shows("the Unicode table is cut short")) << opened.screen.all();
}

TEST_F(PsfList, TabConvertsToTheOtherHeightKeepingTableAndCompression) {
  struct Case {
    const char* keys;
    const char* question;
    const char* output;
    const FontFile* input;
  };
  const std::vector<Case> cases = {
      {"<Down><Down><Tab>Y<Enter><Enter>", "Do you want to convert lat.psf.gz to 8x14 PSF ?",
       "LATKSE.PSF.GZ", &lat_font},
      {"<Down><Tab>Y<Enter><Enter>", "Do you want to convert e.PSFU to 8x16 PSF ?", "EKSV.PSFU",
       &ega_font},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    const std::string keys = c.keys;
    const RunResult asked = run_app(dir.path(), keys.substr(0, keys.find('Y')));
    EXPECT_EQ(box_words(asked.screen), std::string(c.question) + " NO   YES") << asked.screen.all();
    const RunResult r = run_app(dir.path(), keys);
    const std::optional<std::string> written = read_file(dir.file(c.output));
    ASSERT_TRUE(written) << r.screen.all();
    EXPECT_EQ(is_gzip(*written), c.input->gzipped);
    const Result<FontFile> out = read_font_file(*written, c.output);
    ASSERT_TRUE(out) << out.error().message;
    const int from = c.input->height;
    const int to = 30 - from;
    EXPECT_EQ(out->format, c.input->format);
    EXPECT_EQ(out->height, to);
    EXPECT_EQ(out->glyph_count, c.input->glyph_count);
    EXPECT_EQ(out->unicode, c.input->unicode);
    EXPECT_EQ(out->psf, c.input->psf);
    for (int g = 0; g < c.input->glyph_count; ++g) {
      const std::string in(c.input->glyph(g));
      const std::string expected = from == 16 ? in.substr(0, 14) : '\0' + in + '\0';
      ASSERT_EQ(std::string(out->glyph(g)), expected) << "glyph " << g;
    }
    // The new font is listed with the others.
    EXPECT_TRUE(r.screen.shows(list_start(c.output, "PSF", written->size()))) << r.screen.all();
    std::filesystem::remove(dir.file(c.output));
  }
  EXPECT_EQ(read_file(dir.file("lat.psf.gz")), lat);
  EXPECT_EQ(read_file(dir.file("e.PSFU")), ega);
}

TEST_F(PsfList, CopyAndDeleteWorkOnPsfFonts) {
  const RunResult copied = run_app(dir.path(), "<Down><Down><Ins>COPY.PSF.GZ<Enter>");
  EXPECT_EQ(read_file(dir.file("COPY.PSF.GZ")), lat) << copied.screen.all();
  // A.FNT, COPY.PSF.GZ, e.PSFU, lat.psf.gz
  const RunResult r = run_app(dir.path(), "<Down><Down><Del>Y");
  EXPECT_FALSE(read_file(dir.file("e.PSFU")));
  EXPECT_TRUE(r.screen.shows(list_start("COPY.PSF.GZ", "PSF", lat.size()))) << r.screen.all();
}

TEST(PsfName, IsOneOfTheFourEndingsInAnyCase) {
  const struct {
    const char* name;
    bool psf;
  } cases[] = {
      {"A.psf", true},      {"A.PSF", true},        {"a.PsFu", true},  {"x.psf.gz", true},
      {"X.PSFU.GZ", true},  {".psf", true},         {"A.psfx", false}, {"A.gz", false},
      {"A.psf.g", false},   {"Apsf", false},        {"psf", false},    {"", false},
      {"A.psf.gz.", false}, {"A.psfu.gzip", false}, {"A.ps", false},   {"A.FNT", false},
  };
  for (const auto& c : cases) EXPECT_EQ(has_psf_name(c.name), c.psf) << c.name;
}

TEST(PsfOutputName, TheRawRuleOnTheNameWithoutItsPsfEnding) {
  const struct {
    const char* input;
    int height;
    const char* output;
  } cases[] = {
      {"Lat15-Fixed16.psf.gz", 16, "Lat15-Fixed16KSE.psf.gz"},
      {"my.font.psfu", 14, "my.KSV.psfu"},
      {"UNI.PSFU.GZ", 16, "UNIKSE.PSFU.GZ"},
      {"x.Psf", 14, "xKSV.Psf"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(suggested_psf_output_name(c.input, c.height), c.output) << c.input;
  }
}

}  // namespace
}  // namespace kalvoset
