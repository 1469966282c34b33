// The FontFile model: a font read and written again in its own format loses nothing (header
// fields, bytes after the data, 512 glyphs, other sizes, compression), and readers given
// requirements refuse other fonts with what they hold.
#include <gtest/gtest.h>

#include <tuple>

#include "formats_support.h"

namespace kalvoset {
namespace {

using testing::bytes_of;
using testing::fixture_font;
using testing::le32_at;

FontFile psf_font(FontFormat format, int width, int height, int count, bool table) {
  FontFile font;
  font.format = format;
  font.width = width;
  font.height = height;
  font.glyph_count = count;
  for (std::size_t i = 0; i < static_cast<std::size_t>(count) * font.glyph_bytes(); ++i)
    font.glyphs.push_back(static_cast<char>(i * 31 + 7));
  if (table) {
    font.unicode = UnicodeTable(static_cast<std::size_t>(count));
    for (int g = 0; g < count; g += 3) {
      (*font.unicode)[static_cast<std::size_t>(g)].singles.push_back(
          static_cast<char32_t>(0x400 + g));
    }
    (*font.unicode)[1].sequences.push_back({U'a', 0x0301});
  }
  return font;
}

TEST(FontFileModel, EveryKindOfPsfFontRoundTripsWholeAndByteForByte) {
  struct Case {
    const char* what;
    FontFile font;
  };
  std::vector<Case> cases = {
      {"PSF1 256 8x16 table", psf_font(FontFormat::Psf1, 8, 16, 256, true)},
      {"PSF1 512 8x14 table", psf_font(FontFormat::Psf1, 8, 14, 512, true)},
      {"PSF1 512 8x8", psf_font(FontFormat::Psf1, 8, 8, 512, false)},
      {"PSF2 512 8x16 table", psf_font(FontFormat::Psf2, 8, 16, 512, true)},
      {"PSF2 100 12x24 table", psf_font(FontFormat::Psf2, 12, 24, 100, true)},
      {"PSF2 256 32x32", psf_font(FontFormat::Psf2, 32, 32, 256, false)},
  };
  // Fields this program does not use, kept as they were.
  FontFile odd1 = psf_font(FontFormat::Psf1, 8, 16, 256, true);
  odd1.psf.psf1_mode = 0x06 | 0x40;
  odd1.trailing = "padding";
  cases.push_back({"PSF1 with other mode bits and bytes after the table", odd1});
  FontFile odd2 = psf_font(FontFormat::Psf2, 8, 14, 256, true);
  odd2.psf.psf2_version = 3;
  odd2.psf.psf2_flags = 0x100 | 0x01;
  odd2.psf.psf2_header_extra = bytes_of({1, 2, 3, 4, 5, 6, 7, 8});
  odd2.trailing = std::string(5, '\0');
  cases.push_back({"PSF2 of a later version with a longer header", odd2});
  for (Case& c : cases) {
    for (bool gz : {false, true}) {
      c.font.gzipped = gz;
      const char* name = gz ? "F.PSF.GZ" : "F.PSF";
      const Result<std::string> bytes = write_font_file(c.font);
      ASSERT_TRUE(bytes) << c.what << ": " << bytes.error().message;
      const Result<FontFile> read = read_font_file(*bytes, name);
      ASSERT_TRUE(read) << c.what << ": " << read.error().message;
      // What was written is what the model held (the header's table bits now set) ...
      EXPECT_EQ(read->format, c.font.format) << c.what;
      EXPECT_EQ(read->gzipped, gz) << c.what;
      EXPECT_EQ(std::tie(read->width, read->height, read->glyph_count),
                std::tie(c.font.width, c.font.height, c.font.glyph_count))
          << c.what;
      EXPECT_EQ(read->glyphs, c.font.glyphs) << c.what;
      EXPECT_EQ(read->unicode, c.font.unicode) << c.what;
      EXPECT_EQ(read->trailing, c.font.trailing) << c.what;
      EXPECT_EQ(read->psf.psf2_version, c.font.psf.psf2_version) << c.what;
      EXPECT_EQ(read->psf.psf2_header_extra, c.font.psf.psf2_header_extra) << c.what;
      // ... and from there on, a round trip changes nothing, down to the bytes.
      const std::string again = write_font_file(*read).value();
      EXPECT_EQ(again, *bytes) << c.what;
      EXPECT_EQ(read_font_file(again, name).value(), *read) << c.what;
    }
  }
  // The header as written: PSF2's longer header and its flags.
  const std::string v2 = write_psf2(odd2).value();
  EXPECT_EQ(le32_at(v2, 4), 3u);
  EXPECT_EQ(le32_at(v2, 8), 40u);
  EXPECT_EQ(le32_at(v2, 12), 0x101u);
  EXPECT_EQ(v2.substr(v2.size() - 5), std::string(5, '\0'));
  EXPECT_EQ(static_cast<std::uint8_t>(write_psf1(odd1).value()[2]), 0x46);
}

TEST(FontFileModel, TableAndModeBitsFollowWhatTheFontHolds) {
  FontFile font = psf_font(FontFormat::Psf1, 8, 16, 512, false);
  EXPECT_EQ(write_psf1(font).value()[2], 0x01);  // 512 glyphs, no table
  font.unicode = UnicodeTable(512);
  EXPECT_EQ(write_psf1(font).value()[2], 0x03);  // a table
  (*font.unicode)[300].sequences.push_back({U'A', 0x030A});
  EXPECT_EQ(write_psf1(font).value()[2], 0x07);  // with sequences
  font.psf.psf1_mode = 0x06;                     // as read from a 256-glyph file with a table
  font.unicode.reset();
  EXPECT_EQ(write_psf1(font).value()[2], 0x01);  // the table dropped: its bits go
  FontFile v2 = psf_font(FontFormat::Psf2, 8, 16, 256, false);
  v2.psf.psf2_flags = 0x01;
  EXPECT_EQ(le32_at(write_psf2(v2).value(), 12), 0u);
  // A PSF1 file whose mode lacks the sequence bit reads with it, so a save marks it.
  std::string v1 = write_psf1(psf_font(FontFormat::Psf1, 8, 16, 256, true)).value();
  ASSERT_EQ(v1[2], 0x06);
  v1[2] = 0x02;
  EXPECT_EQ(read_font_file(v1, "F.PSFU").value().psf.psf1_mode, 0x06);
}

TEST(FontFileModel, WritersRefuseWhatTheirFormatCannotHold) {
  struct Case {
    const char* what;
    Result<std::string> written;
    const char* reason;
  };
  const FontFile wide = psf_font(FontFormat::Psf2, 12, 24, 100, false);
  FontFile bad = psf_font(FontFormat::Psf2, 8, 16, 256, false);
  bad.glyphs.pop_back();
  const Case cases[] = {
      {"PSF1 of 12 wide", write_psf1(wide), "PSF1 holds 256 or 512 glyphs 8 pixels wide"},
      {"raw of 12 wide", write_raw_font(wide), "8 pixels wide"},
      {"glyphs short of the count", write_psf2(bad), "do not match"},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(c.written) << c.what;
    EXPECT_NE(c.written.error().message.find(c.reason), std::string::npos)
        << c.what << ": " << c.written.error().message;
  }
  // A PNG sheet takes any size: 16 columns, as many rows as the glyphs need.
  const std::optional<testing::Picture> sheet = testing::decode_png(write_png_sheet(wide).value());
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->width, 16 * 13 + 1);
  EXPECT_EQ(sheet->height, 7 * 25 + 1);
}

TEST(FontFileModel, RequirementsRefuseOtherFontsNamingWhatTheyHold) {
  FontRequirements editable;
  editable.glyph_count = 256;
  editable.cell_8x14_or_8x16 = true;
  struct Case {
    FontFile font;
    const char* reason;
  };
  const Case cases[] = {
      {psf_font(FontFormat::Psf2, 8, 8, 256, false),
       "its glyphs are 8 pixels high (only heights 14 and 16 are handled)"},
      {psf_font(FontFormat::Psf1, 8, 16, 512, true),
       "it holds 512 glyphs (only fonts of 256 glyphs are handled)"},
      {psf_font(FontFormat::Psf2, 9, 16, 256, true),
       "its glyphs are 9 pixels wide (only a width of 8 is handled)"},
  };
  for (const Case& c : cases) {
    const std::string bytes = write_font_file(c.font).value();
    ASSERT_TRUE(read_font_file(bytes, "F.PSF")) << c.reason;  // the library reads them all
    const Result<FontFile> refused = read_font_file(bytes, "F.PSF", editable);
    ASSERT_FALSE(refused) << c.reason;
    EXPECT_EQ(refused.error().message, c.reason);
  }
  // Past what the library reads.
  std::string many = write_psf2(psf_font(FontFormat::Psf2, 8, 1, 512, false)).value();
  many[16] = 1, many[17] = 2;  // 513 glyphs
  many += std::string(1, '\0');
  const Result<FontFile> refused = read_font_file(many, "F.PSF");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "it holds 513 glyphs (at most 512 are read)");
}

}  // namespace
}  // namespace kalvoset
