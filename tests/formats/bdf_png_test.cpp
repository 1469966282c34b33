// BDF and PNG sheets written from a font: read back, they hold every glyph as it is.
#include <gtest/gtest.h>

#include <set>

#include "formats_support.h"

namespace kalvoset {
namespace {

using testing::decode_png;
using testing::fixture_font;
using testing::parse_bdf;
using testing::rom_image;

// Writes font models out as BDF text and as PNG sheets, reads the result back with the test
// helpers and compares it with the model. font_of builds those models, setting only the glyph
// bytes, the height and the table. A BDF goes through write_bdf and parse_bdf; a sheet goes
// through write_png_sheet, decode_png and image_from_sheet, which packs the pixels back into the
// byte layout of FontFile::glyphs: 256 glyphs in code order, one byte for each row.
FontFile font_of(std::string image, int height, std::optional<UnicodeTable> table) {
  FontFile f;
  f.glyphs = std::move(image);
  f.height = height;
  f.unicode = std::move(table);
  return f;
}

TEST(FormatsBdf, EveryGlyphIsWrittenInCodeOrderWithItsRows) {
  for (int height : {14, 16}) {
    const FontFile font = font_of(fixture_font(height, 21), height, cp437_unicode_table());
    testing::BdfFont bdf = parse_bdf(write_bdf(font, "myfont").value());
    EXPECT_TRUE(bdf.ended);
    EXPECT_EQ(bdf.header["STARTFONT"], "2.1");
    EXPECT_EQ(bdf.header["CHARS"], "256");
    EXPECT_EQ(bdf.header["AVERAGE_WIDTH"], "80");
    EXPECT_EQ(bdf.header["CHARSET_REGISTRY"], "\"ISO10646\"");
    EXPECT_EQ(bdf.header["CHARSET_ENCODING"], "\"1\"");
    // The cell is split at the baseline: 12 rows above and 4 below for height 16, 11 and 3 for
    // height 14.
    const int descent = height == 16 ? 4 : 3;
    EXPECT_EQ(bdf.header["FONT_ASCENT"], std::to_string(height - descent));
    EXPECT_EQ(bdf.header["FONT_DESCENT"], std::to_string(descent));
    EXPECT_EQ(bdf.header["FONTBOUNDINGBOX"],
              "8 " + std::to_string(height) + " 0 -" + std::to_string(descent));
    EXPECT_EQ(bdf.header["FONT"], "-Kalvoset-myfont-Medium-R-Normal--" + std::to_string(height) +
                                      "-" + std::to_string(height * 10) + "-75-75-C-80-ISO10646-1");
    ASSERT_EQ(bdf.glyphs.size(), 256u);
    std::string rows;
    for (const testing::BdfGlyph& g : bdf.glyphs) {
      EXPECT_EQ(g.bbx, "8 " + std::to_string(height) + " 0 -" + std::to_string(descent));
      rows += g.rows;
    }
    // The rows were joined in file order, so this also fails on a swapped, missing or doubled
    // glyph.
    EXPECT_EQ(rows, font.glyphs) << height;
  }
}

TEST(FormatsBdf, GlyphsAreEncodedAndNamedByTheirUnicodeCharacters) {
  const FontFile font = font_of(rom_image(16), 16, cp437_unicode_table());
  testing::BdfFont bdf = parse_bdf(write_bdf(font, "rom").value());
  ASSERT_EQ(bdf.glyphs.size(), 256u);
  struct Case {
    int code;
    const char* name;
    const char* encoding;
  };
  // A character of up to four hex digits gives uniXXXX, and the encoding is the same value in
  // decimal: code 0xC4 is U+2500, which is 9472. A glyph left without a character gets -1 and a
  // name made from its code.
  const Case cases[] = {
      {0, "cp437_00", "-1"},  // the space belongs to code 32
      {1, "uni263A", "9786"},   {32, "uni0020", "32"},    {65, "uni0041", "65"},
      {127, "uni2302", "8962"}, {0x80, "uni00C7", "199"}, {0xC4, "uni2500", "9472"},
      {0xE1, "uni00DF", "223"}, {0xFF, "uni00A0", "160"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bdf.glyphs[static_cast<std::size_t>(c.code)].name, c.name) << c.code;
    EXPECT_EQ(bdf.glyphs[static_cast<std::size_t>(c.code)].encoding, c.encoding) << c.code;
  }
  // No two glyphs share an encoding.
  std::set<std::string> seen;
  for (const testing::BdfGlyph& g : bdf.glyphs) {
    if (g.encoding != "-1") {
      EXPECT_TRUE(seen.insert(g.encoding).second) << g.encoding;
    }
  }
}

TEST(FormatsBdf, TablesOfOtherFontsAndNoTable) {
  UnicodeTable table(256);
  // The first character names the glyph: 0x1F600 is 128512 in decimal, and its five digits give
  // the prefix u in place of uni.
  table[5].singles = {0x1F600, 0x41};
  table[6].singles = {0x41};             // also listed for glyph 5: glyph 6, the later one, gets it
  table[7].sequences = {{0x65, 0x301}};  // only a sequence: unencoded
  testing::BdfFont bdf = parse_bdf(write_bdf(font_of(fixture_font(14), 14, table), "x").value());
  EXPECT_EQ(bdf.glyphs[5].name, "u1F600");
  EXPECT_EQ(bdf.glyphs[5].encoding, "128512");
  EXPECT_EQ(bdf.glyphs[6].encoding, "65");
  EXPECT_EQ(bdf.glyphs[7].encoding, "-1");
  EXPECT_EQ(bdf.glyphs[7].name, "cp437_07");
  testing::BdfFont bare =
      parse_bdf(write_bdf(font_of(fixture_font(14), 14, std::nullopt), "x").value());
  ASSERT_EQ(bare.glyphs.size(), 256u);
  for (const testing::BdfGlyph& g : bare.glyphs) EXPECT_EQ(g.encoding, "-1");
  EXPECT_EQ(bare.glyphs[0xAB].name, "cp437_AB");
}

// A hyphen separates the fields of FONT, a quote ends a property value and a line feed ends the
// line, so each of them must come out as an underscore.
TEST(FormatsBdf, FamilyNameCannotBreakTheFontName) {
  testing::BdfFont bdf =
      parse_bdf(write_bdf(font_of(fixture_font(16), 16, std::nullopt), "my-font\"x\n").value());
  EXPECT_EQ(bdf.header["FAMILY_NAME"], "\"my_font_x_\"");
  EXPECT_EQ(bdf.header["FONT"].find("-Kalvoset-my_font_x_-"), 0u);
}

// The glyph bits read back from a sheet: glyph g's pixel (x, y) at 1 + 9 * (g % 16) + x,
// 1 + (h + 1) * (g / 16) + y.
std::string image_from_sheet(const testing::Picture& p, int h) {
  std::string image;
  for (int g = 0; g < 256; ++g) {
    for (int y = 0; y < h; ++y) {
      int row = 0;
      for (int x = 0; x < 8; ++x) {
        // With h = 16, glyph 17 stands in column 1 of row 1, so its first pixel is at (10, 18).
        const std::uint32_t px = p.at(1 + 9 * (g % 16) + x, 1 + (h + 1) * (g / 16) + y);
        if (px == 0x000000) {
          // The leftmost pixel is the highest bit: x = 0 sets 0x80 and x = 7 sets 0x01.
          row |= 0x80 >> x;
        } else {
          EXPECT_EQ(px, 0xFFFFFFu);
        }
      }
      image.push_back(static_cast<char>(row));
    }
  }
  return image;
}

TEST(FormatsPng, SheetHoldsEveryGlyphInAGrid) {
  for (int height : {14, 16}) {
    const FontFile font = font_of(fixture_font(height, 33), height, std::nullopt);
    std::string error;
    const std::optional<std::string> png = value_or_reason(write_png_sheet(font), &error);
    ASSERT_TRUE(png) << error;
    const std::optional<testing::Picture> p = decode_png(*png);
    ASSERT_TRUE(p);
    // 16 cells of 9 pixels and a closing line make 145; 16 cells of height + 1 and a closing line
    // make 273 for height 16 and 241 for 14.
    EXPECT_EQ(p->width, 145);
    EXPECT_EQ(p->height, 16 * height + 17);
    EXPECT_EQ(image_from_sheet(*p, height), font.glyphs) << height;
    // The grid lines, and nothing else grey.
    int grey = 0;
    for (int y = 0; y < p->height; ++y) {
      for (int x = 0; x < p->width; ++x) {
        const bool line = x % 9 == 0 || y % (height + 1) == 0;
        if (line) {
          EXPECT_EQ(p->at(x, y), 0x808080u) << x << "," << y;
        }
        grey += p->at(x, y) == 0x808080u;
      }
    }
    // 17 upright and 17 level lines, less the 17 * 17 crossings counted twice: 6817 for height 16.
    // A grey pixel inside a cell would push the count above this.
    EXPECT_EQ(grey, 17 * p->height + 17 * p->width - 17 * 17);
  }
}

TEST(FormatsPng, EncoderRefusesAPictureWithoutPixels) {
  Frame empty;
  EXPECT_FALSE(encode_png(empty));
  Frame wrong;
  wrong.width = 2;
  wrong.height = 2;
  // A 2 x 2 picture needs 16 bytes at four per pixel, so 3 do not match its size.
  wrong.rgba.resize(3);
  EXPECT_FALSE(encode_png(wrong));
  Frame one;
  one.width = 1;
  one.height = 1;
  one.rgba = {0x12, 0x34, 0x56, 0xFF};
  const auto p = decode_png(encode_png(one).value());
  ASSERT_TRUE(p);
  EXPECT_EQ(p->at(0, 0), 0x123456u);
}

}  // namespace
}  // namespace kalvoset
