// Inputs that used to be taken wrongly: UTF-16 surrogates in Unicode tables and texts, raw
// fonts whose first bytes look like another format, compressed data made to fill the memory.
#include <gtest/gtest.h>

#include <filesystem>

#include "formats_support.h"
#include "map_stream.h"

namespace kalvoset {
namespace {

using testing::bytes_of;
using testing::fixture_font;
using testing::read_file;
using testing::run_tool;
using testing::TempDir;
using testing::ToolRun;
using testing::write_file;

FontFile font_with_table(int height, UnicodeTable table) {
  FontFile font;
  font.height = height;
  font.glyphs = fixture_font(height, 7);
  font.unicode = std::move(table);
  return font;
}

// A PSF1 file of 256 8x16 glyphs whose table maps glyph 65 to value.
std::string psf1_mapping(std::uint16_t value) {
  std::string psf = bytes_of({0x36, 0x04, 0x02, 16}) + fixture_font(16, 3);
  for (int g = 0; g < 256; ++g) {
    if (g == 65) psf += bytes_of({value & 0xFF, value >> 8});
    psf += bytes_of({0xFF, 0xFF});
  }
  return psf;
}

TEST(SurrogateCodePoints, Psf1TablesHoldingThemAreRefusedNamingTheValue) {
  for (std::uint16_t v : {std::uint16_t{0xD800}, std::uint16_t{0xDBFF}, std::uint16_t{0xDC00},
                          std::uint16_t{0xDFFF}}) {
    std::string why;
    EXPECT_FALSE(read_font(psf1_mapping(v), &why)) << v;
    EXPECT_NE(why.find(unicode_name(v)), std::string::npos) << why;
    EXPECT_NE(why.find("surrogate"), std::string::npos) << why;
    EXPECT_FALSE(value_or_reason(read_psf_unicode_table(psf1_mapping(v), 256), &why));
  }
  std::string why;
  EXPECT_FALSE(read_font(psf1_mapping(0xD800), &why));
  EXPECT_EQ(why, "the Unicode table holds U+D800, a UTF-16 surrogate, which is no character");
  // The values beside them are characters.
  for (std::uint16_t v : {std::uint16_t{0xD7FF}, std::uint16_t{0xE000}, std::uint16_t{0xFFFD}}) {
    const std::optional<FontFile> font = read_font(psf1_mapping(v), &why);
    ASSERT_TRUE(font) << v << ": " << why;
    EXPECT_EQ(font->unicode->at(65).singles, std::vector<char32_t>{v});
  }
}

TEST(SurrogateCodePoints, PsfTablesInUtf8AndSequencesRefuseThemToo) {
  // PSF2: the UTF-8 form of U+D800 (ED A0 80) in the table.
  FontFile font = font_with_table(16, cp437_unicode_table());
  std::string v2 = write_psf2(font).value();
  const std::size_t table_at = 32 + 4096;
  v2.replace(table_at, 1, bytes_of({0xED, 0xA0, 0x80}));  // glyph 0's space
  std::string why;
  EXPECT_FALSE(read_font(v2, &why));
  EXPECT_NE(why.find("not UTF-8"), std::string::npos) << why;
  // PSF1: a surrogate inside a sequence.
  std::string v1 = bytes_of({0x36, 0x04, 0x06, 16}) + fixture_font(16, 3);
  for (int g = 0; g < 256; ++g) {
    if (g == 2) v1 += bytes_of({0xFE, 0xFF, 0x41, 0x00, 0x00, 0xDC});
    v1 += bytes_of({0xFF, 0xFF});
  }
  EXPECT_FALSE(read_font(v1, &why));
  EXPECT_NE(why.find("U+DC00"), std::string::npos) << why;
}

TEST(SurrogateCodePoints, NoWriterPutsOneInAFile) {
  UnicodeTable table = cp437_unicode_table();
  table[200].singles.push_back(0xD800);
  const FontFile font = font_with_table(16, table);
  std::string why;
  EXPECT_FALSE(value_or_reason(write_psf1(font), &why));
  EXPECT_NE(why.find("U+D800"), std::string::npos) << why;
  EXPECT_FALSE(value_or_reason(write_psf2(font), &why));
  EXPECT_NE(why.find("U+D800"), std::string::npos) << why;
  // Before, BDF got "ENCODING 55296" and PSF2 a U+FFFD in its place.
  EXPECT_FALSE(value_or_reason(write_bdf(font, "x"), &why));
  EXPECT_NE(why.find("surrogate"), std::string::npos) << why;
  table[200].singles.back() = 0x110000;
  EXPECT_FALSE(value_or_reason(write_psf2(font_with_table(16, table)), &why));
  EXPECT_NE(why.find("U+110000"), std::string::npos) << why;
}

TEST(SurrogateCodePoints, ConvertRefusesATableThatHoldsThem) {
  TempDir dir;
  write_file(dir.file("bad.psfu"), psf1_mapping(0xDABC));
  write_file(dir.file("font.f16"), fixture_font(16, 2));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"convert", "bad.psfu", "out.bdf"},
        std::vector<std::string>{"convert", "font.f16", "out.bdf", "--unicode", "bad.psfu"}}) {
    const ToolRun r = run_tool(args, dir.path());
    EXPECT_EQ(r.status, 1) << args[1];
    EXPECT_EQ(r.err,
              "kalvoset convert: bad.psfu: the Unicode table holds U+DABC, a UTF-16 surrogate, "
              "which is no character\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.bdf")));
  }
}

TEST(SurrogateCodePoints, ATextWithOneIsNoUtf8ForRender) {
  // Its bytes are then the glyph codes, as for any text that is no UTF-8.
  const UnicodeTable table = cp437_unicode_table();
  EXPECT_EQ(screen_text_rows("A\xED\xA0\x80", table), std::vector<std::string>{"A\xED\xA0\x80"});
  // The same text with a real character beyond ASCII is read as UTF-8.
  EXPECT_EQ(screen_text_rows("A\xE2\x98\xBA", table), std::vector<std::string>{"A\x01"});
}

// ---- raw fonts that look like another format ----

struct LookAlike {
  const char* what;
  std::string bytes;
};

std::vector<LookAlike> look_alikes() {
  return {
      {"gzip magic, 16 rows", bytes_of({0x1F, 0x8B, 0x08, 0x00}) + std::string(4092, '\x3C')},
      {"gzip magic, 14 rows", bytes_of({0x1F, 0x8B}) + std::string(3582, '\x42')},
      {"PSF1 magic, 16 rows", bytes_of({0x36, 0x04, 0x02, 0x10}) + fixture_font(16, 5).substr(4)},
      {"PSF1 magic, 14 rows", bytes_of({0x36, 0x04, 0x00, 0x0E}) + fixture_font(14, 5).substr(4)},
      {"PSF2 magic", bytes_of({0x72, 0xB5, 0x4A, 0x86}) + fixture_font(16, 6).substr(4)},
  };
}

TEST(RawLookAlikes, AreRawFontsUnderARawNameAndWhatTheyClaimUnderAFormatsName) {
  for (const LookAlike& c : look_alikes()) {
    for (const char* name : {"", "FONT.F16", "FONT.EGA", "FONT", "psf.raw", "GZ.F14"}) {
      std::string why;
      const std::optional<FontFile> font = read_font(c.bytes, &why, name);
      ASSERT_TRUE(font) << c.what << " as '" << name << "': " << why;
      EXPECT_EQ(font->format, FontFormat::Raw) << c.what;
      EXPECT_EQ(font->glyphs, c.bytes) << c.what;
      EXPECT_EQ(font->height, c.bytes.size() == 4096 ? 16 : 14) << c.what;
      EXPECT_FALSE(font->gzipped) << c.what;
    }
    // Named as another format, the content decides, and these are none.
    for (const char* name : {"FONT.PSF", "font.psfu", "FONT.PSF.GZ", "font.gz", "F.BDF"}) {
      std::string why;
      EXPECT_FALSE(read_font(c.bytes, &why, name)) << c.what << " as " << name;
      EXPECT_FALSE(why.empty());
    }
  }
  // A real PSF font is read as PSF whatever its name: its size is no raw font's.
  const std::string psf = write_psf2(font_with_table(16, cp437_unicode_table())).value();
  std::string why;
  EXPECT_EQ(read_font(psf, &why, "FONT.F16").value().format, FontFormat::Psf2);
}

TEST(RawLookAlikes, ConvertMapAndRenderTakeThemAsTheEditorDoes) {
  TempDir dir;
  write_file(dir.file("text.txt"), "Hi");
  for (const LookAlike& c : look_alikes()) {
    SCOPED_TRACE(c.what);
    write_file(dir.file("ODD.FNT"), c.bytes);
    ToolRun r = run_tool({"convert", "ODD.FNT", "copy.fnt"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir.file("copy.fnt")).value(), c.bytes);
    r = run_tool({"convert", "ODD.FNT", "odd.psf"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    std::string why;
    const std::optional<FontFile> psf = read_font(read_file(dir.file("odd.psf")).value(), &why);
    ASSERT_TRUE(psf) << why;
    EXPECT_EQ(psf->glyphs, c.bytes);
    EXPECT_EQ(psf->unicode, cp437_unicode_table());
    r = run_tool({"map", "ODD.FNT", "odd.map"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir.file("odd.map")).value(), map_stream(c.bytes));
    r = run_tool({"render", "ODD.FNT", "text.txt", "odd.png"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
  }
}

// ---- compressed data made to fill the memory ----

TEST(GzipBomb, UnpackingStopsAtTheLimitWithAMessage) {
  std::string why;
  const std::string data(100000, 'a');
  const std::string packed = value_or_reason(gzip_compress(data), &why).value();
  // Exactly the limit unpacks; one byte more is refused.
  EXPECT_EQ(value_or_reason(gzip_decompress(packed, data.size()), &why).value(), data);
  EXPECT_FALSE(value_or_reason(gzip_decompress(packed, data.size() - 1), &why));
  EXPECT_EQ(why, "the compressed data unpacks to more than 99999 bytes, far beyond any font");
  EXPECT_EQ(
      value_or_reason(gzip_decompress(value_or_reason(gzip_compress(""), &why).value(), 0), &why)
          .value(),
      "");
}

TEST(GzipBomb, AFontFileUnpackingToMoreThanAnyFontIsRefused) {
  TempDir dir;
  // 9 KB on disk that unpack to 9 MB behind a PSF2 magic number.
  const std::string bomb =
      gzip_compress(bytes_of({0x72, 0xB5, 0x4A, 0x86}) + std::string(9u << 20, '\0')).value();
  ASSERT_LT(bomb.size(), 16u << 10);
  write_file(dir.file("bomb.psf.gz"), bomb);
  write_file(dir.file("font.f16"), fixture_font(16, 2));
  const std::string expected = "the compressed data unpacks to more than " +
                               std::to_string(kMaxFontFileBytes) + " bytes, far beyond any font\n";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"convert", "bomb.psf.gz", "out.f16"},
        std::vector<std::string>{"map", "bomb.psf.gz", "out.map"},
        std::vector<std::string>{"convert", "font.f16", "out.psf", "--unicode", "bomb.psf.gz"}}) {
    const ToolRun r = run_tool(args, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kalvoset " + args[0] + ": bomb.psf.gz: " + expected);
  }
  EXPECT_FALSE(std::filesystem::exists(dir.file("out.f16")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("out.map")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("out.psf")));
  // The largest real fonts unpack well within the limit: 512 glyphs of 32 x 32 with a table.
  FontFile big;
  big.width = big.height = 32;
  big.glyph_count = 512;
  big.format = FontFormat::Psf2;
  big.gzipped = true;
  big.glyphs.assign(512 * 128, '\x5A');
  big.unicode = UnicodeTable(512, GlyphChars{{U'x', 0x1F600}, {{U'e', 0x301}}});
  const std::string packed = write_font_file(big).value();
  const Result<FontFile> back = read_font_file(packed, "BIG.PSF.GZ");
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(back->glyphs, big.glyphs);
  EXPECT_EQ(back->unicode, big.unicode);
}

}  // namespace
}  // namespace kalvoset
