// Field entry: drawing, editing keys, pictures, ranges and conditions, Esc, auto-advance.
#include <string>
#include <vector>

#include "dialogs_support.h"

namespace kalvoset::dialogs_test {
namespace {

using namespace kalvoset::key;

Field text_field(int row, int col, std::string label, std::string value, std::string picture = "") {
  Field f;
  f.row = row;
  f.col = col;
  f.label = std::move(label);
  f.name = "cText";
  f.value = std::move(value);
  f.picture = std::move(picture);
  return f;
}

Field number_field(int row, int col, std::string label, int value) {
  Field f;
  f.row = row;
  f.col = col;
  f.label = std::move(label);
  f.name = "nNumber";
  f.value = value;
  f.picture = "999";
  return f;
}

// The two range fields of the export: first code 0-255, last code >= first code.
std::vector<Field> range_fields(int first, int last) {
  std::vector<Field> fields = {number_field(19, 24, "First Character to Export", first),
                               number_field(20, 24, "Last  Character to Export", last)};
  fields[0].name = "nASCII1";
  fields[0].range = std::pair{0, 255};
  fields[1].name = "nASCII2";
  fields[1].valid = [](const std::vector<Field>& f, std::size_t i) {
    return f[i].number() >= f[0].number();
  };
  return fields;
}

class FieldEntryTest : public DialogTest {
 protected:
  FieldEntryTest() { console.set_field_status(false); }

  // Runs one text field of the given value and picture with the scripted keys.
  std::string edit_text(const std::string& value, const std::string& picture,
                        std::vector<int> keys) {
    fe.keys.assign(keys.begin(), keys.end());
    std::vector<Field> fields = {text_field(5, 2, "Name", value, picture)};
    EXPECT_EQ(console.field_entry(fields), kEnter);
    EXPECT_TRUE(fe.keys.empty());
    return fields[0].text();
  }
  int edit_number(int value, std::vector<int> keys) {
    fe.keys.assign(keys.begin(), keys.end());
    std::vector<Field> fields = {number_field(5, 2, "Code", value)};
    EXPECT_EQ(console.field_entry(fields), kEnter);
    EXPECT_TRUE(fe.keys.empty());
    return fields[0].number();
  }
};

std::vector<int> keys_of(const std::string& typed, std::vector<int> after = {kEnter}) {
  std::vector<int> k(typed.begin(), typed.end());
  k.insert(k.end(), after.begin(), after.end());
  return k;
}

TEST_F(FieldEntryTest, LabelsInTheCurrentColourFieldsHighlighted) {
  fill_pattern();
  console.set_colour("W+/B");
  std::vector<Field> fields = {text_field(17, 9, "Destination Font File", "MYFONT    ", "@!"),
                               number_field(19, 24, "First Character to Export", 7)};
  const Cell after_label = adapter.cell(17, 30);  // the column between label and field
  EXPECT_FALSE(console.field_entry(fields).has_value());
  EXPECT_EQ(text(17, 9, 21), "Destination Font File");
  EXPECT_TRUE(attrs_are(17, 9, 21, 0x1F));
  EXPECT_EQ(adapter.cell(17, 30), after_label);
  EXPECT_EQ(text(17, 31, 10), "MYFONT    ");
  EXPECT_TRUE(attrs_are(17, 31, 10, kHighlightAttr));
  EXPECT_NE(adapter.cell(17, 41).attr, kHighlightAttr);
  EXPECT_EQ(text(19, 50, 3), "  7");  // numbers right-aligned in 3
  EXPECT_TRUE(attrs_are(19, 50, 3, kHighlightAttr));
  EXPECT_NE(adapter.cell(19, 53).attr, kHighlightAttr);
  // The cursor on the first field, its shape untouched.
  EXPECT_EQ(adapter.cursor_row(), 17);
  EXPECT_EQ(adapter.cursor_col(), 31);
}

TEST_F(FieldEntryTest, EditingKeys) {
  struct Case {
    const char* name;
    std::string value;
    std::string picture;
    std::vector<int> keys;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"enter keeps", "abcd", "", {kEnter}, "abcd"},
      {"overwrite", "abcd", "", keys_of("xy"), "xycd"},
      {"no picture keeps the case", "    ", "", keys_of("aB"), "aB  "},
      {"right then type", "abcd", "", {kRight, kRight, 'x', kEnter}, "abxd"},
      {"left", "abcd", "", {kRight, kRight, kLeft, 'x', kEnter}, "axcd"},
      {"left at the start stays", "abcd", "", {kLeft, 'x', kEnter}, "xbcd"},
      {"end after the text", "ab    ", "", {kEnd, 'x', kEnter}, "abx   "},
      {"home", "abcd", "", {kRight, kRight, kHome, 'x', kEnter}, "xbcd"},
      {"backspace", "abcd", "", {kRight, kRight, kBackspace, kEnter}, "acd "},
      {"backspace at the start", "abcd", "", {kBackspace, kEnter}, "abcd"},
      {"del", "abcd", "", {kRight, kDel, kEnter}, "acd "},
      {"ctrl-y to the end", "abcd", "", {kRight, kCtrlY, kEnter}, "a   "},
      {"glyph codes above 127",
       "ab",
       "",
       {0xE9, kEnter},
       "\xE9"
       "b"},
      {"@! capitals", "     ", "@!", keys_of("ab1c"), "AB1C "},
      {"@! shows the value in capitals", "font.ksv", "@!", {kEnter}, "FONT.KSV"},
      {"@K! first character clears", "font.KSV  ", "@K!", keys_of("x"), "X         "},
      {"@K! a move first does not clear", "font.KSV  ", "@K!", {kRight, 'x', kEnter}, "FXNT.KSV  "},
      {"@K! end first appends", "font.KSV  ", "@K!", {kEnd, 'x', kEnter}, "FONT.KSVX "},
      {"@K! enter alone keeps the suggestion", "font.KSV  ", "@K!", {kEnter}, "FONT.KSV  "},
      {"@K! clears only once", "abcdef", "@K!", keys_of("xy"), "XY    "},
      // Space is a character like any other: typed first, it empties the field too.
      {"@K! a space first clears", "font.KSV  ", "@K!", {' ', kEnter}, "          "},
      {"@K! a space first clears, typing goes on", "font.KSV  ", "@K!", keys_of(" x"),
       " X        "},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    EXPECT_EQ(edit_text(tc.value, tc.picture, tc.keys), tc.expected);
  }
}

TEST_F(FieldEntryTest, InsertModeTogglesWithIns) {
  EXPECT_EQ(edit_text("abcd", "", {kIns, 'x', kEnter}), "xabc");
  // Insert mode stays on for the next entry until Ins again.
  EXPECT_EQ(edit_text("abcd", "", {kRight, 'x', kEnter}), "axbc");
  EXPECT_EQ(edit_text("abcd", "", {kIns, 'x', kEnter}), "xbcd");
}

TEST_F(FieldEntryTest, NumbersTakeDigitsOnly) {
  struct Case {
    const char* name;
    int value;
    std::vector<int> keys;
    int expected;
  };
  const std::vector<Case> cases = {
      {"enter keeps", 65, {kEnter}, 65},
      {"typed afresh", 65, keys_of("66"), 66},
      {"letters refused", 65, keys_of("a7b"), 7},
      {"a letter first does not clear", 65, {'x', kEnter}, 65},
      {"three digits end the entry", 65, keys_of("123", {}), 123},
      {"up to 999", 0, keys_of("999", {}), 999},
      {"blank", 65, keys_of(" "), 0},
      {"a move first edits in place", 65, {kEnd, '7'}, 67},
      {"backspace edits in place", 65, {kEnd, kBackspace, kEnter}, 5},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    EXPECT_EQ(edit_number(tc.value, tc.keys), tc.expected);
  }
}

TEST_F(FieldEntryTest, EnterAndEscAreTheLastKey) {
  std::vector<Field> fields = {text_field(5, 2, "A", "ab"), text_field(6, 2, "B", "cd")};
  press({kEnter, kEnter});
  EXPECT_EQ(console.field_entry(fields), kEnter);
  EXPECT_EQ(console.last_key(), kEnter);
  press({kEsc});
  EXPECT_EQ(console.field_entry(fields), kEsc);
  EXPECT_EQ(console.last_key(), kEsc);
  // Typing past the end of the last field ends the entry as Enter would.
  press({kEnter});
  type("xy");
  EXPECT_EQ(console.field_entry(fields), kEnter);
  EXPECT_EQ(console.last_key(), kEnter);
  EXPECT_EQ(fields[1].text(), "xy");
  EXPECT_TRUE(fe.keys.empty());
}

TEST_F(FieldEntryTest, EscKeepsTheValuesFromBeforeTheEntry) {
  std::vector<Field> fields = {text_field(5, 2, "A", "abc"), number_field(6, 2, "B", 12)};
  type("xyz");  // the first field, accepted by auto-advance
  type("34");
  press({kUp, 'q', kEsc});
  EXPECT_EQ(console.field_entry(fields), kEsc);
  EXPECT_EQ(fields[0].text(), "abc");
  EXPECT_EQ(fields[1].number(), 12);
}

TEST_F(FieldEntryTest, UpDownAndAutoAdvanceMoveBetweenFields) {
  std::vector<Field> fields = {text_field(5, 2, "A", "ab"), text_field(6, 2, "B", "cdef"),
                               text_field(7, 2, "C", "gh")};
  press({kDown, 'x', kUp, 'y', kDown, kDown, 'z', kUp, kUp, kUp, kEnter, kEnter, kEnter});
  EXPECT_EQ(console.field_entry(fields), kEnter);
  EXPECT_EQ(fields[0].text(), "yb");
  EXPECT_EQ(fields[1].text(), "xdef");
  EXPECT_EQ(fields[2].text(), "zh");

  // Typing past the end of a field goes on to the next; Down on the last does nothing.
  type("pqr");
  press({kEnter, kDown, kEnter});
  EXPECT_EQ(console.field_entry(fields), kEnter);
  EXPECT_EQ(fields[0].text(), "pq");
  EXPECT_EQ(fields[1].text(), "rdef");
  EXPECT_EQ(fields[2].text(), "zh");
  EXPECT_TRUE(fe.keys.empty());
}

TEST_F(FieldEntryTest, TheCursorStandsOnTheEditedPosition) {
  console.set_cursor(CursorShape::Block);
  std::vector<Field> fields = {text_field(5, 2, "Name", "abcdef"), text_field(7, 2, "Nr", "xy")};
  press({kRight, kRight});
  EXPECT_FALSE(console.field_entry(fields).has_value());
  EXPECT_EQ(adapter.cursor_row(), 5);
  EXPECT_EQ(adapter.cursor_col(), 9);
  EXPECT_EQ(adapter.cursor_shape(), 3);
  press({kDown});
  EXPECT_FALSE(console.field_entry(fields).has_value());
  EXPECT_EQ(adapter.cursor_row(), 7);
  EXPECT_EQ(adapter.cursor_col(), 5);
}

TEST_F(FieldEntryTest, RangeIsTestedOnlyWhenTheValueChanged) {
  // Out of range already, left unchanged: accepted.
  std::vector<Field> fields = range_fields(300, 400);
  press({kEnter, kEnter});
  EXPECT_EQ(console.field_entry(fields), kEnter);
  EXPECT_EQ(fields[0].number(), 300);

  // Changed to 256: refused (the field stays active), then corrected to 100.
  fields = range_fields(65, 65);
  type("256");             // auto-advance refused
  press({kEnter});         // refused again
  press({kHome, kCtrlY});  // the same field still: emptied
  type("1");
  // "1  " -> Enter: 1 is in range; the last field (65 >= 1) accepts Enter.
  press({kEnter, kEnter});
  EXPECT_EQ(console.field_entry(fields), kEnter);
  EXPECT_EQ(fields[0].number(), 1);
  EXPECT_EQ(fields[1].number(), 65);
  EXPECT_TRUE(fe.keys.empty());

  // Changed to a value in range: accepted at once by auto-advance.
  fields = range_fields(65, 65);
  type("255");
  type("255");
  EXPECT_EQ(console.field_entry(fields), kEnter);
  EXPECT_EQ(fields[0].number(), 255);
  EXPECT_EQ(fields[1].number(), 255);
}

TEST_F(FieldEntryTest, TheConditionRefusesSilently) {
  fill_pattern();
  const auto row0 = text(0, 0, 80);
  std::vector<Field> fields = range_fields(100, 100);
  press({kEnter});
  type("050");      // refused by auto-advance: 50 < 100
  press({kEnter});  // refused
  press({kEsc});
  EXPECT_EQ(console.field_entry(fields), kEsc);
  EXPECT_EQ(fields[0].number(), 100);
  EXPECT_EQ(fields[1].number(), 100);
  EXPECT_EQ(text(20, 50, 3), "050");  // what was typed stays in the field
  EXPECT_EQ(text(0, 0, 80), row0);    // no message with the status display off

  // A raised first code is seen by the condition of the last field.
  fields = range_fields(65, 70);
  type("080");
  press({kEnter});  // 70 < 80: refused
  type("090");      // accepted, ends the entry
  EXPECT_EQ(console.field_entry(fields), kEnter);
  EXPECT_EQ(fields[0].number(), 80);
  EXPECT_EQ(fields[1].number(), 90);

  // The condition is tested on Up as well.
  fields = range_fields(100, 100);
  press({kEnter});
  type("05");
  press({kUp, kEsc});
  EXPECT_EQ(console.field_entry(fields), kEsc);
  EXPECT_EQ(adapter.cursor_row(), 20);
}

TEST_F(FieldEntryTest, BoundLeftAndRightDoNothing) {
  console.bind_key(kLeft, [] {});
  console.bind_key(kRight, [] {});
  EXPECT_EQ(edit_text("abcd", "", {kRight, kRight, 'x', kEnter}), "xbcd");
  EXPECT_EQ(edit_text("abcd", "", {kEnd, kLeft, 'x'}), "abcx");
  // A bound key does not count as the first key of an "@K!" field.
  EXPECT_EQ(edit_text("abcd", "@K!", {kRight, 'x', kEnter}), "X   ");
  console.unbind_key(kLeft);
  console.unbind_key(kRight);
  EXPECT_EQ(edit_text("abcd", "", {kRight, kRight, 'x', kEnter}), "abxd");
}

TEST_F(FieldEntryTest, ABoundKeyRunsItsAction) {
  int runs = 0;
  console.bind_key(kEnter, [&] { ++runs; });
  std::vector<Field> fields = {text_field(5, 2, "A", "ab")};
  press({kEnter, kEnter, kEsc});
  EXPECT_EQ(console.field_entry(fields), kEsc);
  EXPECT_EQ(runs, 2);
}

TEST_F(FieldEntryTest, StatusDisplayOnRowZero) {
  fill_pattern();
  const auto row0 = text(0, 0, 80);
  // Off: row 0 never changes, whatever happens.
  std::vector<Field> fields = range_fields(65, 65);
  press({kIns});
  type("300");
  press({kIns, kEsc});
  EXPECT_EQ(console.field_entry(fields), kEsc);
  EXPECT_EQ(text(0, 0, 80), row0);

  // On: "Ins" while insert mode is on, and a range message for a refused value.
  console.set_field_status(true);
  fields = range_fields(65, 65);
  press({kIns});
  EXPECT_FALSE(console.field_entry(fields).has_value());
  EXPECT_EQ(text(0, 60, 3), "Ins");
  press({kIns});
  EXPECT_FALSE(console.field_entry(fields).has_value());
  EXPECT_EQ(text(0, 60, 3), "   ");
  type("300");
  EXPECT_FALSE(console.field_entry(fields).has_value());
  EXPECT_EQ(text(0, 64, 14), "Range: 0 - 255");
}

TEST_F(FieldEntryTest, NoFieldsEndsAtOnce) {
  std::vector<Field> none;
  EXPECT_EQ(console.field_entry(none), kEnter);
  EXPECT_EQ(console.last_key(), kEnter);
}

}  // namespace
}  // namespace kalvoset::dialogs_test
