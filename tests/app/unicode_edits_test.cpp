// The Unicode table edits of the character selection screen: values as text, as typed, and
// added, moved and removed.
#include "unicode_edits.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kalvoset {
namespace {

// Checks the text form of a glyph's Unicode values, the parsing of typed ones, and the edits that
// add, move or remove them in a font's table. A value is a single character or a whole sequence,
// and adding one takes it away from any glyph that had it. Each edit returns a message for the
// user or an error, and the tests check that refused edits leave the table as it was.
TEST(UnicodeValueText, SinglesThenSequences) {
  GlyphChars chars;
  EXPECT_EQ(glyph_values_text(chars), "");
  chars.singles = {0xC4, 0x1F600};
  chars.sequences = {U"\u0041\u0308"};
  EXPECT_EQ(glyph_values_text(chars), "U+00C4 U+1F600 U+0041+0308");
  EXPECT_EQ(unicode_value_text(U"\u0041\u030A\u0301"), "U+0041+030A+0301");
}

TEST(UnicodeValueParse, TypedForms) {
  struct Case {
    const char* typed;
    std::u32string value;  // empty: refused
    const char* reason;    // part of the refusal
  };
  // Blanks around the value, lower case and a missing U+ are accepted, and a plus sign joins the
  // characters of a sequence with or without a further U+. Nine digits are refused as no value at
  // all, while 110000 is read as a number and refused for its range.
  const Case cases[] = {
      {"U+00C4", U"\u00C4", ""},
      {"  u+c4 ", U"\u00C4", ""},
      {"c4", U"\u00C4", ""},
      {"U+1F600", U"\U0001F600", ""},
      {"U+0041+0308", U"\u0041\u0308", ""},
      {"U+0041+U+0308", U"\u0041\u0308", ""},
      {"41+30A+301", U"\u0041\u030A\u0301", ""},
      {"", U"", "Not a Unicode value"},
      {"U+", U"", "Not a Unicode value"},
      {"U+00G4", U"", "Not a Unicode value: [U+00G4]"},
      {"U+0041+", U"", "Not a Unicode value"},
      {"U+D800", U"", "U+D800 is a UTF-16 surrogate"},
      {"U+110000", U"", "U+110000 is past U+10FFFF"},
      {"123456789", U"", "Not a Unicode value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const Result<std::u32string> got = parse_unicode_value(c.typed);
    // An empty value marks a refused case, where only a part of the message is compared.
    if (c.value.empty()) {
      ASSERT_FALSE(got);
      EXPECT_NE(got.error().message.find(c.reason), std::string::npos) << got.error().message;
    } else {
      ASSERT_TRUE(got) << got.error().message;
      EXPECT_EQ(*got, c.value);
    }
  }
}

TEST(UnicodeTableEdit, AddMovesAValueFromTheGlyphThatHadIt) {
  // The table is optional because adding a value may have to create it.
  std::optional<UnicodeTable> table = UnicodeTable(512);
  (*table)[65].singles = {0x41, 0xC4};
  (*table)[300].sequences = {U"\u0041\u0308"};

  Result<TableEdit> added = add_unicode_value(table, 512, 300, U"\u00C5");
  ASSERT_TRUE(added);
  EXPECT_EQ(added->message, "U+00C5 added to glyph 300");

  Result<TableEdit> moved = add_unicode_value(table, 512, 300, U"\u00C4");
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->message, "U+00C4 moved from glyph 65 to glyph 300");
  EXPECT_EQ((*table)[65].singles, std::vector<char32_t>{0x41});
  // The moved value goes after those the glyph already has, so U+00C5, added first, stays in
  // front; sequences come after the singles.
  EXPECT_EQ(glyph_values_text((*table)[300]), "U+00C5 U+00C4 U+0041+0308");

  // A sequence moves as a whole value, never as its first character.
  Result<TableEdit> seq = add_unicode_value(table, 512, 7, U"\u0041\u0308");
  ASSERT_TRUE(seq);
  EXPECT_EQ(seq->message, "U+0041+0308 moved from glyph 300 to glyph 7");
  EXPECT_TRUE((*table)[300].sequences.empty());
  // Glyph 65 holds U+0041 as a single, which is also the first character of the moved sequence,
  // and must keep it.
  EXPECT_EQ((*table)[65].singles, std::vector<char32_t>{0x41});

  // A value the glyph has already is refused and changes nothing.
  const UnicodeTable before = *table;
  Result<TableEdit> again = add_unicode_value(table, 512, 7, U"\u0041\u0308");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message, "U+0041+0308 is a value of glyph 7 already");
  EXPECT_EQ(*table, before);
}

// U+263A is held by glyphs 1 and 2 and leaves both, while U+263B stays in glyph 2. The message
// names both former holders.
TEST(UnicodeTableEdit, AValueSeveralGlyphsHadIsTakenFromEach) {
  std::optional<UnicodeTable> table = UnicodeTable(256);
  (*table)[1].singles = {0x263A};
  (*table)[2].singles = {0x263A, 0x263B};
  Result<TableEdit> moved = add_unicode_value(table, 256, 3, U"\u263A");
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->message, "U+263A moved from glyph 1 and 2 to glyph 3");
  EXPECT_TRUE((*table)[1].empty());
  EXPECT_EQ((*table)[2].singles, std::vector<char32_t>{0x263B});
}

TEST(UnicodeTableEdit, AFontWithoutATableGetsOne) {
  std::optional<UnicodeTable> table;
  Result<TableEdit> added = add_unicode_value(table, 512, 400, U"\u20AC");
  ASSERT_TRUE(added);
  EXPECT_EQ(added->message, "New Unicode table: U+20AC added to glyph 400");
  ASSERT_TRUE(table.has_value());
  ASSERT_EQ(table->size(), 512u);
  // The new table has one entry for each glyph of the font, and only glyph 400 has a value.
  for (std::size_t g = 0; g < table->size(); ++g) {
    EXPECT_EQ((*table)[g].empty(), g != 400) << g;
  }
  EXPECT_TRUE(check_unicode_table(*table));
  // A glyph past the font is refused, and makes no table.
  std::optional<UnicodeTable> none;
  // Glyph numbers start at 0, so 256 is one past the end of a 256-glyph font. The refusal has to
  // come before the table is created.
  EXPECT_FALSE(add_unicode_value(none, 256, 256, U"A"));
  EXPECT_FALSE(none.has_value());
}

TEST(UnicodeTableEdit, RemoveTakesOnlyThatValue) {
  UnicodeTable table(256);
  table[142].singles = {0xC4, 0x41};
  table[142].sequences = {U"\u0041\u0308"};
  // The sequence begins with U+0041, which the glyph also has as a single; removing the sequence
  // must leave that single in place.
  Result<TableEdit> removed = remove_unicode_value(table, 142, U"\u0041\u0308");
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->message, "U+0041+0308 removed from glyph 142");
  EXPECT_EQ(glyph_values_text(table[142]), "U+00C4 U+0041");
  // Removing a value that the glyph lacks is an error, not a silent success, and changes nothing.
  Result<TableEdit> absent = remove_unicode_value(table, 142, U"\u00C5");
  ASSERT_FALSE(absent);
  EXPECT_EQ(absent.error().message, "U+00C5 is no value of glyph 142");
  EXPECT_EQ(glyph_values_text(table[142]), "U+00C4 U+0041");
}

}  // namespace
}  // namespace kalvoset
