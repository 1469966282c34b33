// PSF1 and PSF2 fonts read and written with their Unicode tables; gzip; the code page 437
// table; refusals of fonts the editor cannot hold.
#include <gtest/gtest.h>

#include "formats_support.h"

namespace kalvoset {
namespace {

using testing::bytes_of;
using testing::fixture_font;
using testing::le32_at;
using testing::rom_image;

// Only the glyph bytes and the height are set here. Width, glyph count and the absent table stay
// at the FontFile defaults, which the layout tests below see written as 8 pixels and 256 glyphs. A
// test that needs a table assigns font.unicode itself.
FontFile raw_font(int height, unsigned seed = 1) {
  FontFile f;
  f.glyphs = fixture_font(height, seed);
  f.height = height;
  return f;
}

// A table with what real fonts hold: several characters for a glyph, sequences, glyphs
// without any, characters beyond the BMP where the format can hold them.
UnicodeTable rich_table(bool astral) {
  UnicodeTable t(256);
  for (int g = 0; g < 256; ++g) {
    // This skips glyphs 3, 10, 17 and so on up to 255, so the last glyph is among those with no
    // character and the written table ends in an entry that is a bare terminator.
    if (g % 7 == 3) continue;  // no character
    // The values run from U+0100 to U+03FA (glyph 254), so each fits PSF1's 16 bits and none can
    // be taken for a terminator or a sequence mark.
    t[static_cast<std::size_t>(g)].singles.push_back(static_cast<char32_t>(0x100 + g * 3));
    if (g % 5 == 0)
      t[static_cast<std::size_t>(g)].singles.push_back(static_cast<char32_t>(0x2500 + g));
    // Two sequences of different lengths on one glyph show that a reader ends the first where the
    // second begins. Glyph 0 gets "a" with U+0301 and then the three characters below, and the
    // tests compare their order too.
    if (g % 11 == 0) {
      t[static_cast<std::size_t>(g)].sequences.push_back(
          {static_cast<char32_t>('a' + g % 26), 0x0301});
      t[static_cast<std::size_t>(g)].sequences.push_back({0x0041, 0x0308, 0x0304});
    }
  }
  t[200].sequences.push_back({0x0065, 0x0301});  // a sequence on a glyph that has singles
  // Glyph 77 is not skipped by the loop (77 % 7 is 0) and has U+01E7 already, so U+1F600 becomes
  // its last single. The test of characters beyond the BMP relies on that when it looks at
  // singles.back().
  if (astral) t[77].singles.push_back(0x1F600);
  return t;
}

TEST(FormatsPsf, RawToPsfAndBackKeepsEveryByteBothHeightsBothVersions) {
  for (int height : {14, 16}) {
    for (int version : {1, 2}) {
      FontFile font = raw_font(height, static_cast<unsigned>(height + version));
      // The seeds come out as 15, 16, 17 and 18 over the four rounds, so no two rounds ask for the
      // same glyph image.
      font.unicode = cp437_unicode_table();
      std::string psf;
      if (version == 1) {
        std::string error;
        const auto written = value_or_reason(write_psf1(font), &error);
        ASSERT_TRUE(written) << error;
        psf = *written;
      } else {
        psf = write_psf2(font).value();
      }
      std::string error;
      const std::optional<FontFile> back = read_font(psf, &error);
      ASSERT_TRUE(back) << error;
      EXPECT_EQ(back->glyphs, font.glyphs) << height << " v" << version;
      EXPECT_EQ(back->height, height);
      EXPECT_EQ(back->format, version == 1 ? FontFormat::Psf1 : FontFormat::Psf2);
      ASSERT_TRUE(back->unicode);
      EXPECT_EQ(*back->unicode, cp437_unicode_table());
    }
  }
}

TEST(FormatsPsf, Psf2LayoutHeaderGlyphsAndUtf8Table) {
  FontFile font = raw_font(14);
  font.unicode = cp437_unicode_table();
  const std::string psf = write_psf2(font).value();
  // The numbers after the magic are 32-bit little-endian fields, four bytes apart, and the glyphs
  // start where the header size at offset 8 says. A glyph of 14 rows, one byte each, makes 256 *
  // 14 = 3584 bytes, so the table starts at 32 + 3584.
  EXPECT_EQ(psf.substr(0, 4), bytes_of({0x72, 0xB5, 0x4A, 0x86}));
  EXPECT_EQ(le32_at(psf, 4), 0u);   // version
  EXPECT_EQ(le32_at(psf, 8), 32u);  // header size
  EXPECT_EQ(le32_at(psf, 12), 1u);  // has a Unicode table
  EXPECT_EQ(le32_at(psf, 16), 256u);
  EXPECT_EQ(le32_at(psf, 20), 14u);  // bytes per glyph
  EXPECT_EQ(le32_at(psf, 24), 14u);
  EXPECT_EQ(le32_at(psf, 28), 8u);
  EXPECT_EQ(psf.substr(32, 3584), font.glyphs);
  const std::string table = psf.substr(32 + 3584);
  // Glyph 0: the blank (U+0020); glyph 1: U+263A; glyph 2: U+263B.
  EXPECT_EQ(table.substr(0, 6), bytes_of({0x20, 0xFF, 0xE2, 0x98, 0xBA, 0xFF}));
  // 256 terminators, one per glyph.
  EXPECT_EQ(std::count(table.begin(), table.end(), '\xFF'), 256);
  // Glyph 0xE1 stands for sharp s and beta.
  EXPECT_NE(table.find(bytes_of({0xFF, 0xC3, 0x9F, 0xCE, 0xB2, 0xFF})), std::string::npos);
  // The last glyph: the no-break space.
  EXPECT_EQ(table.substr(table.size() - 3), bytes_of({0xC2, 0xA0, 0xFF}));
}

TEST(FormatsPsf, Psf1LayoutHeaderGlyphsAndTable) {
  FontFile font = raw_font(16);
  font.unicode = cp437_unicode_table();
  std::string error;
  const std::string psf = value_or_reason(write_psf1(font), &error).value();
  // After the two magic bytes comes the mode, where 0x02 announces a table without sequences, and
  // then the height, 0x10 for 16 rows.
  EXPECT_EQ(psf.substr(0, 4), bytes_of({0x36, 0x04, 0x02, 0x10}));
  EXPECT_EQ(psf.substr(4, 4096), font.glyphs);
  const std::string table = psf.substr(4 + 4096);
  // Each value is stored low byte first: U+0020 is 20 00, U+263A is 3A 26, and the terminator
  // after each glyph is FF FF.
  EXPECT_EQ(table.substr(0, 8), bytes_of({0x20, 0x00, 0xFF, 0xFF, 0x3A, 0x26, 0xFF, 0xFF}));
  // 256 glyphs + 5 second meanings, each a 16-bit value, and 256 terminators.
  EXPECT_EQ(table.size(), (256u + 5u + 256u) * 2u);
}

TEST(FormatsPsf, NoTableWritesNoTableAndReadsBackWithout) {
  FontFile font = raw_font(16);
  std::string error;
  const std::string v1 = value_or_reason(write_psf1(font), &error).value();
  const std::string v2 = write_psf2(font).value();
  // Without a table the file ends right after the glyphs, so its length is header plus 256 * 16
  // bytes: 4100 for PSF1 and 4128 for PSF2. Neither equals the 4096 bytes of a raw font of this
  // height.
  EXPECT_EQ(v1.size(), 4u + 4096u);
  EXPECT_EQ(static_cast<int>(v1[2]), 0);  // mode: no table
  EXPECT_EQ(v2.size(), 32u + 4096u);
  EXPECT_EQ(le32_at(v2, 12), 0u);
  for (const std::string& psf : {v1, v2}) {
    const auto back = read_font(psf, &error);
    ASSERT_TRUE(back) << error;
    EXPECT_FALSE(back->unicode);
    EXPECT_EQ(back->glyphs, font.glyphs);
  }
}

TEST(FormatsPsf, SequencesAndSeveralCharactersPerGlyphSurviveBothVersions) {
  FontFile font = raw_font(16, 9);
  font.unicode = rich_table(false);
  std::string error;
  const std::string v1 = value_or_reason(write_psf1(font), &error).value();
  // 0x02 for the table plus 0x04 for sequences. The writer derives both from the table the font
  // holds, as raw_font sets no mode.
  EXPECT_EQ(static_cast<int>(v1[2]), 0x06);  // a table with sequences
  const std::string v2 = write_psf2(font).value();
  for (const std::string& psf : {v1, v2}) {
    const auto back = read_font(psf, &error);
    ASSERT_TRUE(back) << error;
    ASSERT_TRUE(back->unicode);
    EXPECT_EQ(*back->unicode, *font.unicode);
  }
  // Written again from what was read, the bytes are the same.
  EXPECT_EQ(value_or_reason(write_psf1(*read_font(v1, &error)), &error).value(), v1);
  EXPECT_EQ(write_psf2(*read_font(v2, &error)).value(), v2);
}

TEST(FormatsPsf, CharactersBeyondTheBmpGoInPsf2AndAreRefusedByPsf1) {
  FontFile font = raw_font(14, 4);
  font.unicode = rich_table(true);
  std::string error;
  // PSF2 keeps its table in UTF-8, which has a form for U+1F600. PSF1 has only 16 bits for a
  // value, so its writer below must refuse the same font, naming the character and the format that
  // can hold it.
  const auto back = read_font(write_psf2(font).value(), &error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(back->unicode->at(77).singles.back(), U'\U0001F600');
  EXPECT_FALSE(value_or_reason(write_psf1(font), &error));
  EXPECT_NE(error.find("U+1F600"), std::string::npos) << error;
  EXPECT_NE(error.find("PSF2"), std::string::npos) << error;
}

TEST(FormatsPsf, ReadsWhatTheFormatAllowsBeyondWhatWeWrite) {
  // PSF2 with a longer header (a later version may add fields) and PSF1 whose table is
  // announced by the sequence bit alone.
  FontFile font = raw_font(16, 3);
  font.unicode = cp437_unicode_table();
  std::string v2 = write_psf2(font).value();
  // This is the low byte of the little-endian header size, raised from 32 to 40. It goes together
  // with the insertion below: the glyphs then really start at offset 40, and with only one of the
  // two edits they would be read eight bytes off.
  v2[8] = 40;                             // header size 40
  v2.insert(32, std::string(8, '\x55'));  // 8 bytes of header we do not know
  std::string error;
  auto back = read_font(v2, &error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(back->glyphs, font.glyphs);
  EXPECT_EQ(*back->unicode, *font.unicode);

  std::string v1 = value_or_reason(write_psf1(font), &error).value();
  // The mode changes from 0x02 to 0x04 while the table bytes stay as they are, so a reader that
  // tests only the table bit would return no table here.
  v1[2] = 0x04;
  back = read_font(v1, &error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(*back->unicode, *font.unicode);
}

TEST(FormatsPsf, FontsTheEditorCannotHoldAreRefusedWithTheReason) {
  FontFile font = raw_font(16);
  font.unicode = cp437_unicode_table();
  std::string error;
  const std::string v1 = value_or_reason(write_psf1(font), &error).value();
  const std::string v2 = write_psf2(font).value();
  // The string is taken by value, so v1 and v2 stay whole for the other cases. As many bytes are
  // replaced as are put in, which keeps every later offset where it was.
  auto patched = [](std::string s, std::size_t at, std::string bytes) {
    s.replace(at, bytes.size(), bytes);
    return s;
  };
  // Spells a number as a PSF2 header field, lowest byte first: le(512) gives 00 02 00 00.
  auto le = [](std::uint32_t v) {
    return bytes_of({static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                     static_cast<int>((v >> 16) & 0xFF), static_cast<int>(v >> 24)});
  };
  struct Case {
    const char* what;
    std::string bytes;
    const char* reason;
  };
  // The table's first byte, the space of glyph 0, sits at 32 + 4096. 0xC3 needs a continuation
  // byte after it but finds the terminator 0xFF, so the text is malformed.
  std::string bad_utf8 = v2;
  bad_utf8[32 + 4096] = '\xC3';  // a lead byte followed by the terminator
  // Some cases need a second edit to reach the check they name. Nine pixels take two bytes a row,
  // so the glyph size must become 2 * 16 = 32, or the size mismatch would be reported instead. The
  // PSF1 font of 512 glyphs gets 4096 more bytes so that its 8192 glyph bytes are there. The PSF2
  // one is not lengthened, so its count has to be reported ahead of its missing glyph bytes.
  const std::vector<Case> cases = {
      {"PSF1 of 512 glyphs", patched(v1, 2, bytes_of({0x03})) + std::string(4096, '\0'),
       "it holds 512 glyphs"},
      {"PSF1 8 rows high", patched(v1, 3, bytes_of({8})), "its glyphs are 8 pixels high"},
      {"PSF2 of 512 glyphs", patched(v2, 16, le(512)), "it holds 512 glyphs"},
      {"PSF2 9 wide", patched(patched(v2, 28, le(9)), 20, le(32)), "its glyphs are 9 pixels wide"},
      {"PSF2 15 high", patched(patched(v2, 24, le(15)), 20, le(15)),
       "its glyphs are 15 pixels high"},
      {"PSF2 glyph size wrong", patched(v2, 20, le(17)), "glyph size 17"},
      {"PSF2 header size past the end", patched(v2, 8, le(1u << 30)), "header size"},
      {"PSF2 header cut", v2.substr(0, 20), "header is cut short"},
      {"PSF1 header cut", v1.substr(0, 3), "header is cut short"},
      {"PSF1 glyphs cut", v1.substr(0, 2000), "glyphs are cut short"},
      {"PSF2 glyphs cut", v2.substr(0, 4000), "glyphs are cut short"},
      {"PSF1 table cut", v1.substr(0, v1.size() - 3), "Unicode table is cut short"},
      {"PSF2 table cut", v2.substr(0, v2.size() - 1), "Unicode table is cut short"},
      {"PSF2 table not UTF-8", bad_utf8, "not UTF-8"},
      {"PSF2 empty sequence", patched(v2, 32 + 4096, bytes_of({0x20, 0xFE, 0xFF})),
       "empty sequence"},
      {"neither raw nor PSF", std::string(100, 'x'), "not a font: 100 bytes"},
      {"empty", "", "not a font: 0 bytes"},
      {"raw of a wrong size", std::string(4095, '\0'), "4095 bytes"},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_FALSE(read_font(c.bytes, &why)) << c.what;
    EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
  }
}

TEST(FormatsPsf, EveryCutOfAFontIsRefusedAndDamageNeverReadsPastTheEnd) {
  FontFile font = raw_font(14, 6);
  font.unicode = rich_table(false);
  std::string error;
  const std::string v1 = value_or_reason(write_psf1(font), &error).value();
  const std::string v2 = write_psf2(font).value();
  for (const std::string& psf : {v1, v2}) {
    // Named as a PSF font: a cut of a raw font's size is no raw font either.
    for (std::size_t n = 0; n < psf.size(); ++n) {
      // The name matters at n = 3584 and n = 4096, the sizes of raw fonts of 14 and 16 rows.
      // Without a name those two cuts would be taken as raw fonts and the loop would fail.
      std::string why;
      EXPECT_FALSE(read_font(psf.substr(0, n), &why, "CUT.PSF")) << n;
      EXPECT_FALSE(why.empty()) << n;
    }
    EXPECT_TRUE(read_font(psf, &error));
    // Bytes changed all over (the sanitizer builds watch the reads).
    std::uint32_t x = 12345;
    // The generator starts from a fixed value and its unsigned arithmetic wraps in a defined way,
    // so a failing round comes back the same on the next run. Position and new value come from
    // different shifts of one number, and up to four bytes change per round.
    for (int round = 0; round < 2000; ++round) {
      std::string damaged = psf;
      for (int k = 0; k < 4; ++k) {
        x = x * 1103515245u + 12345u;
        const std::size_t at = (x >> 8) % damaged.size();
        damaged[at] = static_cast<char>(x >> 3);
      }
      std::string why;
      const auto got = read_font(damaged, &why);
      // Damage that hits only glyph rows leaves a valid font, so a refusal cannot be demanded.
      // What must hold for an accepted font is that its glyph bytes match its height.
      if (got) {
        EXPECT_EQ(got->glyphs.size(), static_cast<std::size_t>(256 * got->height));
      }
    }
  }
}

TEST(FormatsPsf, RawFontsAreKnownBySize) {
  std::string error;
  for (int height : {14, 16}) {
    const std::string image = fixture_font(height, 5);
    // No name is passed, so the length alone decides: 3584 bytes mean 14 rows and 4096 mean 16.
    const auto font = read_font(image, &error);
    ASSERT_TRUE(font) << error;
    EXPECT_EQ(font->format, FontFormat::Raw);
    EXPECT_EQ(font->height, height);
    EXPECT_EQ(font->glyphs, image);
    EXPECT_FALSE(font->unicode);
  }
}

TEST(FormatsPsf, GzipCompressedFontsAreReadAndTheDataComesBackWhole) {
  FontFile font = raw_font(14, 8);
  font.unicode = rich_table(true);
  const std::string psf = write_psf2(font).value();
  std::string error;
  const std::string packed = value_or_reason(gzip_compress(psf), &error).value();
  EXPECT_TRUE(is_gzip(packed));
  EXPECT_LT(packed.size(), psf.size());
  EXPECT_EQ(value_or_reason(gzip_decompress(packed, 1 << 20), &error).value(), psf);
  // The reader unpacks the data itself and notes it in gzipped, while format tells what was
  // inside. The raw font below is therefore Raw, although it came compressed.
  const auto back = read_font(packed, &error);
  ASSERT_TRUE(back) << error;
  EXPECT_TRUE(back->gzipped);
  EXPECT_EQ(back->glyphs, font.glyphs);
  EXPECT_EQ(*back->unicode, *font.unicode);
  // A compressed raw font is read as well.
  const auto raw = read_font(value_or_reason(gzip_compress(font.glyphs), &error).value(), &error);
  ASSERT_TRUE(raw) << error;
  EXPECT_EQ(raw->format, FontFormat::Raw);
  // The same bytes compress to the same file (no time stamp in it).
  EXPECT_EQ(value_or_reason(gzip_compress(psf), &error).value(), packed);
}

TEST(FormatsPsf, DamagedOrOversizedCompressedDataIsRefused) {
  std::string error;
  const std::string packed =
      value_or_reason(gzip_compress(std::string(100000, 'a')), &error).value();
  EXPECT_FALSE(
      value_or_reason(gzip_decompress(packed.substr(0, packed.size() / 2), 1 << 20), &error));
  EXPECT_NE(error.find("cut short"), std::string::npos) << error;
  std::string damaged = packed;
  // The fixed gzip header takes the first ten bytes, so these two lie behind it and is_gzip's mark
  // stays intact. No message is checked, only the refusal, unlike for the cut before and the limit
  // after.
  damaged[12] = static_cast<char>(damaged[12] ^ 0x5A);
  damaged[13] = static_cast<char>(damaged[13] ^ 0x33);
  EXPECT_FALSE(value_or_reason(gzip_decompress(damaged, 1 << 20), &error));
  EXPECT_FALSE(value_or_reason(gzip_decompress(packed, 50000), &error));
  EXPECT_NE(error.find("more than 50000 bytes"), std::string::npos) << error;
  EXPECT_FALSE(read_font(packed.substr(0, 30), &error));
}

TEST(FormatsPsf, Cp437TableGivesEveryGlyphItsCharacter) {
  const UnicodeTable t = cp437_unicode_table();
  ASSERT_EQ(t.size(), 256u);
  EXPECT_EQ(t[0].singles, std::vector<char32_t>{0x20});
  EXPECT_EQ(t[32].singles, std::vector<char32_t>{0x20});
  EXPECT_EQ(t[1].singles, std::vector<char32_t>{0x263A});
  EXPECT_EQ(t[10].singles, std::vector<char32_t>{0x25D9});
  EXPECT_EQ(t['A'].singles, std::vector<char32_t>{'A'});
  EXPECT_EQ(t[127].singles, std::vector<char32_t>{0x2302});
  EXPECT_EQ(t[0x80].singles, std::vector<char32_t>{0x00C7});
  EXPECT_EQ(t[0xC4].singles, std::vector<char32_t>{0x2500});
  EXPECT_EQ(t[0xE1].singles, (std::vector<char32_t>{0x00DF, 0x03B2}));
  EXPECT_EQ(t[0xE6].singles, (std::vector<char32_t>{0x00B5, 0x03BC}));
  EXPECT_EQ(t[255].singles, std::vector<char32_t>{0x00A0});
  // With no sequences in this table, a PSF1 font that carries it gets mode 0x02 and not 0x06,
  // which the PSF1 layout test expects.
  for (const GlyphChars& g : t) EXPECT_TRUE(g.sequences.empty());
}

TEST(FormatsPsf, HeightChangeFollowsTheConversionRuleAndKeepsTheTable) {
  FontFile font;
  font.height = 14;
  for (int g = 0; g < 256; ++g) {
    // Each row holds its own number, so the expected bytes below show directly where every row
    // went.
    for (int r = 1; r <= 14; ++r) font.glyphs.push_back(static_cast<char>(r));
  }
  font.unicode = cp437_unicode_table();
  const FontFile tall = with_height(font, 16);
  EXPECT_EQ(tall.height, 16);
  // Glyph 65 starts at 16 * 65 = 1040. Going from 14 to 16 rows puts one blank row above and one
  // below.
  EXPECT_EQ(tall.glyphs.substr(16 * 65, 16),
            bytes_of({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0}));
  EXPECT_EQ(tall.glyphs, convert_font(font.glyphs, 14));
  EXPECT_EQ(*tall.unicode, *font.unicode);
  const FontFile back = with_height(tall, 14);
  // Going back is not the inverse: the first 14 of the 16 rows stay, so the blank top row remains
  // and row 14 is lost.
  EXPECT_EQ(back.glyphs.substr(14 * 65, 14),
            bytes_of({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
  EXPECT_EQ(with_height(font, 14).glyphs, font.glyphs);
}

TEST(FormatsPsf, UnicodeTableOfAnotherFontWhateverItsGlyphSize) {
  // The table donor may be a font the converter would refuse (another width or height).
  FontFile font = raw_font(16);
  font.unicode = rich_table(false);
  std::string psf = write_psf2(font).value();
  // Made a font of 16 x 16 glyphs: 32 bytes a glyph.
  psf[28] = 16;
  // A row of 16 pixels takes two bytes, so 16 rows make 32 bytes a glyph and 8192 in all. The font
  // has 4096, and the insertion below adds the rest ahead of the table. Without it the table would
  // be looked for past its real start.
  psf[20] = 32;
  psf.insert(32, std::string(4096, '\x5A'));
  std::string error;
  EXPECT_FALSE(read_font(psf, &error));
  const auto table = value_or_reason(read_psf_unicode_table(psf, 256), &error);
  ASSERT_TRUE(table) << error;
  EXPECT_EQ(*table, *font.unicode);
  EXPECT_EQ(
      *value_or_reason(
          read_psf_unicode_table(value_or_reason(gzip_compress(psf), &error).value(), 256), &error),
      *font.unicode);
  // A raw font has no place for a table, so it is refused as no PSF font. The PSF2 font written
  // after the reset is a valid one and gets a different reason, that it has no table.
  EXPECT_FALSE(value_or_reason(read_psf_unicode_table(fixture_font(16), 256), &error));
  EXPECT_NE(error.find("not a PSF font"), std::string::npos);
  font.unicode.reset();
  EXPECT_FALSE(value_or_reason(read_psf_unicode_table(write_psf2(font).value(), 256), &error));
  EXPECT_NE(error.find("no Unicode table"), std::string::npos);
}

}  // namespace
}  // namespace kalvoset
