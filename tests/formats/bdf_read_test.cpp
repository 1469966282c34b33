// BDF fonts read into the model (and by kalvoset convert), and Unicode tables given as text
// as psfgettable writes them.
#include <gtest/gtest.h>

#include <filesystem>
#include <tuple>

#include "formats_support.h"

namespace kalvoset {
namespace {

using testing::fixture_font;
using testing::parse_bdf;
using testing::read_file;
using testing::run_tool;
using testing::TempDir;
using testing::ToolRun;
using testing::write_file;

// Feeds BDF fonts and text tables to the readers and checks the glyph rows, characters, comments,
// properties and error messages that come out. The BDF text is either two_glyph_bdf's hand-written
// font, whose parts a test can vary or damage, or what write_bdf makes of a raw_with model of 256
// glyphs. Several tests close the circle by writing what was read and reading it again, which must
// give an equal model or table. The convert tests take such inputs through run_tool in a temporary
// folder and look at the files and messages it leaves.
FontFile raw_with(int height, std::optional<UnicodeTable> table) {
  FontFile font;
  font.height = height;
  font.glyphs = fixture_font(height, 11);
  font.unicode = std::move(table);
  return font;
}

// A small BDF font of two glyphs in a cell of 8 x 16 (ascent 12), each given by its own
// bounding box.
std::string two_glyph_bdf(const std::string& registry, const std::string& glyph_b_bbx,
                          const std::string& glyph_b_code = "66") {
  // CHARS 2 and STARTPROPERTIES 4 count the glyphs and properties that follow and must change with
  // them. Glyph B has two bitmap rows, so glyph_b_bbx needs a height of 2 to match.
  // DamagedOrUnfittingFontsAreRefusedWithTheReason replaces the first A0 line and the first CHARS
  // 2 it finds, so neither text may appear earlier.
  return "STARTFONT 2.1\n"
         "COMMENT first comment\n"
         "COMMENT second\n"
         "FONT -Misc-Tiny-Medium-R-Normal--16-160-75-75-C-80-" +
         registry +
         "-1\n"
         "SIZE 16 75 75\n"
         "FONTBOUNDINGBOX 8 16 0 -4\n"
         "STARTPROPERTIES 4\n"
         "FAMILY_NAME \"Tiny Font\"\n"
         "CHARSET_REGISTRY \"" +
         registry +
         "\"\n"
         "FONT_ASCENT 12\n"
         "FONT_DESCENT 4\n"
         "ENDPROPERTIES\n"
         "CHARS 2\n"
         "STARTCHAR A\nENCODING 65\nSWIDTH 480 0\nDWIDTH 8 0\nBBX 3 2 2 "
         "0\nBITMAP\nE0\nA0\nENDCHAR\n"
         "STARTCHAR B\nENCODING " +
         glyph_b_code + "\nSWIDTH 480 0\nDWIDTH 8 0\nBBX " + glyph_b_bbx +
         "\nBITMAP\nFF\n81\nENDCHAR\n"
         "ENDFONT\n";
}

TEST(BdfRead, GlyphsArePlacedByTheirBoxesAndTheAscent) {
  const Result<FontFile> font = read_font_file(two_glyph_bdf("ISO10646", "8 2 0 -4"), "T.BDF");
  ASSERT_TRUE(font) << font.error().message;
  EXPECT_EQ(font->format, FontFormat::Bdf);
  EXPECT_EQ(std::tie(font->width, font->height, font->glyph_count), std::make_tuple(8, 16, 2));
  // Glyph A: 3 pixels wide from x = 2, its two rows just above the baseline (rows 10, 11).
  std::string a(16, '\0');
  // The box 3 2 2 0 has its top at ascent - (0 + 2) = 10. Its rows move right by two pixels: 0xE0
  // >> 2 is 0x38 and 0xA0 >> 2 is 0x28.
  a[10] = '\x38', a[11] = '\x28';
  EXPECT_EQ(font->glyph(0), a);
  // Glyph B: its box goes down to the bottom of the cell (rows 14, 15).
  std::string b(16, '\0');
  // An offset of -4 puts the top at 12 - (-4 + 2) = 14, and a box of full width needs no shift.
  b[14] = '\xFF', b[15] = '\x81';
  EXPECT_EQ(font->glyph(1), b);
  ASSERT_TRUE(font->unicode);
  EXPECT_EQ(font->unicode->at(0).singles, std::vector<char32_t>{U'A'});
  EXPECT_EQ(font->unicode->at(1).singles, std::vector<char32_t>{U'B'});
  EXPECT_EQ(font->comments, (std::vector<std::string>{"first comment", "second"}));
  ASSERT_EQ(font->properties.size(), 4u);
  EXPECT_EQ(font->properties[0], (FontProperty{"FAMILY_NAME", "\"Tiny Font\""}));
  // A font of another character set has no table: its codes are no Unicode values.
  const Result<FontFile> other = read_font_file(two_glyph_bdf("IBM", "8 2 0 -4"), "T.BDF");
  ASSERT_TRUE(other) << other.error().message;
  EXPECT_FALSE(other->unicode);
  // Written and read again, the font is the same: comments and properties kept.
  const std::string again = write_font_file(*font).value();
  EXPECT_EQ(read_font_file(again, "T.BDF").value(), *font);
  testing::BdfFont written = parse_bdf(again);
  EXPECT_EQ(written.header["COMMENT"], "second");
  EXPECT_EQ(written.header["FAMILY_NAME"], "\"Tiny Font\"");
  // The FONT line is made anew and not copied: the family comes from FAMILY_NAME, so Tiny becomes
  // Tiny Font, and Misc becomes Kalvoset.
  EXPECT_EQ(written.header["FONT"],
            "-Kalvoset-Tiny Font-Medium-R-Normal--16-160-75-75-C-80-ISO10646-1");
}

// Line ends of CR LF, and of several carriage returns before the LF (a damaged file), end the
// line: nothing of them stays in a comment or a property, and the font written again reads
// back the same (it once lost one carriage return a round trip).
TEST(BdfRead, CarriageReturnsEndingALineAreLineEnds) {
  const std::string plain = two_glyph_bdf("ISO10646", "8 2 0 -4");
  for (const char* ending : {"\r\n", "\r\r\r\n"}) {
    std::string text;
    for (char c : plain) text += c == '\n' ? std::string(ending) : std::string(1, c);
    const Result<FontFile> font = read_font_file(text, "T.BDF");
    ASSERT_TRUE(font) << font.error().message;
    EXPECT_EQ(font->comments, (std::vector<std::string>{"first comment", "second"}));
    EXPECT_EQ(font->properties[0], (FontProperty{"FAMILY_NAME", "\"Tiny Font\""}));
    EXPECT_EQ(*font, read_font_file(plain, "T.BDF").value());
    const std::string again = write_font_file(*font).value();
    EXPECT_EQ(read_font_file(again, "T.BDF").value(), *font);
  }
}

TEST(BdfRead, WhatTheProgramWritesReadsBackWithEveryGlyphAndItsCharacter) {
  for (int height : {14, 16}) {
    UnicodeTable own = cp437_unicode_table();
    // Glyph 65 would normally be A; a different character here shows that the table read back is
    // the one written and not a built-in one.
    own[65].singles = {0x391};
    const FontFile font = raw_with(height, own);
    const Result<FontFile> back = read_font_file(write_bdf(font, "f").value(), "F.BDF");
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(back->glyphs, font.glyphs) << height;
    EXPECT_EQ(back->height, height);
    // BDF holds one character per glyph: the first of each glyph's, code 0's space going to
    // code 32.
    EXPECT_EQ(back->unicode->at(65).singles, std::vector<char32_t>{0x391});
    EXPECT_TRUE(back->unicode->at(0).empty());
    EXPECT_EQ(back->unicode->at(32).singles, std::vector<char32_t>{U' '});
    EXPECT_EQ(back->unicode->at(0xE1).singles, std::vector<char32_t>{0xDF});
  }
}

TEST(BdfRead, DamagedOrUnfittingFontsAreRefusedWithTheReason) {
  const std::string good = two_glyph_bdf("ISO10646", "8 2 0 -4");
  // Changes the first match only. The text in from must occur in good: otherwise find gives npos
  // and replace throws out_of_range.
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string s = good;
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  struct Case {
    const char* what;
    std::string bytes;
    const char* reason;
  };
  // The boxes miss the cell by one pixel: 12 - (-5 + 2) = 15 puts the second row at 16, past the
  // last row 15, and width 8 from x = 1 reaches column 8, past 7. 56000 is 0xD800, the first
  // surrogate. Cutting 30 bytes removes everything after glyph B's box, so its bitmap never comes.
  const Case cases[] = {
      {"a pixel below the cell", two_glyph_bdf("ISO10646", "8 2 0 -5"),
       "does not fit the 8 x 16 cell"},
      {"a pixel right of the cell", two_glyph_bdf("ISO10646", "8 2 1 -4"), "does not fit"},
      {"a surrogate", two_glyph_bdf("ISO10646", "8 2 0 -4", "56000"), "UTF-16 surrogate"},
      {"fewer glyphs than CHARS", replaced("CHARS 2", "CHARS 3"), "not the 3 CHARS says"},
      {"more glyphs than CHARS", replaced("CHARS 2", "CHARS 1"), "more glyphs than CHARS"},
      {"a row not hex", replaced("A0\n", "G0\n"), "not hex"},
      {"more rows than the box", replaced("A0\n", "A0\nA0\n"), "more rows"},
      {"cut short", good.substr(0, good.size() - 30), "cut short"},
      {"no bounding box", replaced("FONTBOUNDINGBOX 8 16 0 -4\n", ""), "FONTBOUNDINGBOX"},
  };
  for (const Case& c : cases) {
    const Result<FontFile> font = read_font_file(c.bytes, "T.BDF");
    ASSERT_FALSE(font) << c.what;
    EXPECT_NE(font.error().message.find(c.reason), std::string::npos)
        << c.what << ": " << font.error().message;
  }
  // Every cut of a good font is refused (but the last line end, which may be missing), none
  // read past its end.
  EXPECT_TRUE(read_font_file(good.substr(0, good.size() - 1), "T.BDF"));
  // The last n is good.size() - 2, where the text ends in ENDFON; one byte more is the accepted
  // case above.
  for (std::size_t n = 0; n + 1 < good.size(); ++n) {
    EXPECT_FALSE(read_font_file(good.substr(0, n), "T.BDF")) << n;
  }
}

TEST(BdfRead, ConvertTakesABdfFontAndKeepsItsNameAndComments) {
  TempDir dir;
  UnicodeTable own = cp437_unicode_table();
  own[66].singles = {0x392};
  FontFile source = raw_with(16, own);
  write_file(dir.file("src.bdf"), write_bdf(source, "Source Face").value());
  ToolRun r = run_tool({"convert", "src.bdf", "out.psf"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  std::string why;
  const std::optional<FontFile> psf = read_font(read_file(dir.file("out.psf")).value(), &why);
  ASSERT_TRUE(psf) << why;
  EXPECT_EQ(psf->glyphs, source.glyphs);
  EXPECT_EQ(psf->unicode->at(66).singles, std::vector<char32_t>{0x392});
  r = run_tool({"convert", "src.bdf", "copy.bdf"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  testing::BdfFont copy = parse_bdf(read_file(dir.file("copy.bdf")).value());
  // The name comes from the source's FAMILY_NAME, not from the file name src or copy.
  EXPECT_EQ(copy.header["FAMILY_NAME"], "\"Source Face\"");
  EXPECT_EQ(copy.header["COMMENT"],
            "Written by Kalvoset from a screen font with its own Unicode table");
  // A font of 8 x 8 is refused with what it is.
  FontFile small = raw_with(16, std::nullopt);
  // The height and the byte count must change together: 256 glyphs of 8 rows take 2048 bytes.
  // write_bdf accepts this height; the refusal comes when convert is given the file.
  small.height = 8;
  small.glyphs.resize(256 * 8);
  write_file(dir.file("small.bdf"), write_bdf(small, "s").value());
  r = run_tool({"convert", "small.bdf", "x.psf"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "kalvoset convert: small.bdf: its glyphs are 8 pixels high (only heights 14 and 16 "
            "are handled)\n");
}

TEST(BdfWrite, TheCommentSaysWhoseTableItIs) {
  struct Case {
    std::optional<UnicodeTable> table;
    const char* comment;
  };
  UnicodeTable own = cp437_unicode_table();
  // One changed entry is enough to make the table the font's own; the standard table and no table
  // at all get the same comment.
  own[1].singles = {0x263B};
  const Case cases[] = {
      {cp437_unicode_table(), "Written by Kalvoset from a code page 437 screen font"},
      {std::nullopt, "Written by Kalvoset from a code page 437 screen font"},
      {own, "Written by Kalvoset from a screen font with its own Unicode table"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_bdf(write_bdf(raw_with(16, c.table), "f").value()).header["COMMENT"],
              c.comment);
  }
}

// ---- tables as text ----

TEST(TableText, ReadsWhatPsfgettableWritesAndWritesItTheSameWay) {
  // A space separates the entries of a glyph and a comma joins the characters of one sequence, so
  // the line for 0x041 holds three entries: the character U+0041 and two sequences of two
  // characters.
  const std::string text =
      "#\n# Character table extracted from font LAT.psf\n#\n"
      "0x000\t\n"
      "0x041\tU+0041 U+00c5, U+0301 U+0041, U+030a\n"
      "0x0c4\tU+00c4\n";
  const Result<UnicodeTable> table = parse_unicode_table_text(text, 256);
  ASSERT_TRUE(table) << table.error().message;
  EXPECT_TRUE(table->at(0).empty());
  EXPECT_EQ(table->at(0x41).singles, std::vector<char32_t>{U'A'});
  EXPECT_EQ(table->at(0x41).sequences, (std::vector<std::u32string>{{0xC5, 0x301}, {U'A', 0x30A}}));
  EXPECT_EQ(table->at(0xC4).singles, std::vector<char32_t>{0xC4});
  const std::string written = unicode_table_text(*table);
  // The table keeps singles and sequences apart, so a line comes back unchanged only if its
  // singles stand before its sequences, as here.
  EXPECT_NE(written.find("0x041\tU+0041 U+00c5, U+0301 U+0041, U+030a\n"), std::string::npos);
  EXPECT_EQ(parse_unicode_table_text(written, 256).value(), *table);
  EXPECT_EQ(parse_unicode_table_text(unicode_table_text(cp437_unicode_table()), 256).value(),
            cp437_unicode_table());
}

TEST(TableText, TakesRangesNumbersOfEveryBaseAndComments) {
  // The word idem gives each glyph the character of its own number, so 0x21 becomes U+0021. Ranges
  // pair up in order: 48-49 with U+0660-U+0661 gives glyph 49 U+0661. A leading 0 means octal, so
  // 0101 and 0x041 are both glyph 65, which collects 0x391 and then 0x410.
  const Result<UnicodeTable> table = parse_unicode_table_text(
      "0x20-0x22 idem   # the first three\n"
      "48-49 U+0660-U+0661\n"
      "0101 U+0391\n"
      "0x041 U+0410\n",  // a second line for the same glyph adds to it
      256);
  ASSERT_TRUE(table) << table.error().message;
  EXPECT_EQ(table->at(0x21).singles, std::vector<char32_t>{U'!'});
  EXPECT_EQ(table->at(49).singles, std::vector<char32_t>{0x661});
  EXPECT_EQ(table->at(65).singles, (std::vector<char32_t>{0x391, 0x410}));
  struct Case {
    const char* text;
    const char* reason;
  };
  // Lines count from 1 and glyphs from 0, so with 256 glyphs 255 is the last valid number. The
  // unequal ranges are three glyphs against four characters.
  const Case cases[] = {
      {"0x41 U+0041\nU+0042\n", "line 2: no glyph number"},
      {"0x100 U+0041\n", "line 1: glyph 256 is past the font's 256 glyphs"},
      {"0x41 U+D800\n", "line 1: U+D800 is a UTF-16 surrogate"},
      {"0x41 U+110000\n", "past U+10FFFF"},
      {"0x41 A\n", "is no U+ value"},
      {"0x20-0x22 U+0020-U+0023\n", "a range of glyphs needs a range of as many characters"},
      {"0x22-0x20 idem\n", "a wrong range"},
  };
  for (const Case& c : cases) {
    const Result<UnicodeTable> bad = parse_unicode_table_text(c.text, 256);
    ASSERT_FALSE(bad) << c.text;
    EXPECT_NE(bad.error().message.find(c.reason), std::string::npos)
        << c.text << ": " << bad.error().message;
  }
}

TEST(TableText, ConvertTakesATableTextForUnicode) {
  TempDir dir;
  write_file(dir.file("font.f16"), fixture_font(16, 4));
  // The other 254 glyphs have no characters, so the equality below also fails if convert fills in
  // characters of its own.
  UnicodeTable own(256);
  own[65].singles = {0x391};
  own[66].sequences = {{U'e', 0x301}};
  write_file(dir.file("table.txt"), "# mine\n" + unicode_table_text(own));
  ToolRun r = run_tool({"convert", "font.f16", "out.psf", "--unicode", "table.txt"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  std::string why;
  EXPECT_EQ(read_font(read_file(dir.file("out.psf")).value(), &why).value().unicode, own);
  write_file(dir.file("bad.txt"), "0x41 U+0041\n0x42 U+DFFF\n");
  r = run_tool({"convert", "font.f16", "bad.psf", "--unicode", "bad.txt"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "kalvoset convert: bad.txt: line 2: U+DFFF is a UTF-16 surrogate, no character\n");
  // A wrong table must stop the run before an output appears, even though its first line is valid.
  EXPECT_FALSE(std::filesystem::exists(dir.file("bad.psf")));
}

}  // namespace
}  // namespace kalvoset
