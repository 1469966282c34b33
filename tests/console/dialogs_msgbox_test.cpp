// Message box: layout, options and their keys, and the screen put back.
#include <string>
#include <vector>

#include "dialogs_support.h"

namespace kalvoset::dialogs_test {
namespace {

using namespace kalvoset::key;

// Drives the console's modal message box with scripted keys and checks the number it returns, the
// cells it draws and the state it leaves behind. Options count from 1, Esc gives 0, and a script
// that runs out gives no value. The layout tests rely on that last case: with no key to answer it,
// the box is still on the screen when the call returns and its cells can be read, whereas a choice
// or Esc puts the old screen back.
constexpr std::uint8_t kBoxAttr = 0x4F;  // "W+/R"

using MessageBoxTest = DialogTest;

TEST_F(MessageBoxTest, LayoutOfLinesFrameAndDefaultOption) {
  console.set_cursor(CursorShape::Underline);
  // Three lines (";;" gives an empty one); the widest is 10, so the box is 14 x 7, centred.
  EXPECT_FALSE(console.message_box("First line;;Third").has_value());
  // Centred on 25 rows and 80 columns: (25 - 7) / 2 = 9 and (80 - 14) / 2 = 33. The 14 columns are
  // 10 of text plus a blank and a frame column on each side.
  const int top = 9, left = 33, bottom = 15, right = 46;
  EXPECT_EQ(adapter.cell(top, left).ch, 201);
  EXPECT_EQ(adapter.cell(top, right).ch, 187);
  EXPECT_EQ(adapter.cell(bottom, left).ch, 200);
  EXPECT_EQ(adapter.cell(bottom, right).ch, 188);
  EXPECT_EQ(adapter.cell(top, left + 1).ch, 205);
  EXPECT_EQ(adapter.cell(top + 1, left).ch, 186);
  EXPECT_EQ(text(top + 1, left + 1, 12), " First line ");
  EXPECT_EQ(text(top + 2, left + 1, 12), std::string(12, ' '));
  // An odd blank goes to the right: 5 letters in 10 columns leave 2 before and 3 after, then the
  // margin adds one on each side.
  EXPECT_EQ(text(top + 3, left + 1, 12), "   Third    ");
  EXPECT_EQ(text(top + 4, left + 1, 12), std::string(12, ' '));
  EXPECT_EQ(text(top + 5, left + 1, 12), "     Ok     ");
  // The box in "W+/R" except the selected option.
  for (int r = top; r <= bottom; ++r) {
    for (int c = left; c <= right; ++c) {
      const bool option = r == top + 5 && c >= left + 5 && c <= left + 8;
      EXPECT_EQ(adapter.cell(r, c).attr, option ? kHighlightAttr : kBoxAttr) << r << "," << c;
    }
  }
  EXPECT_EQ(text(top + 5, left + 5, 4), " Ok ");
  EXPECT_EQ(adapter.cursor_shape(), 0);  // hidden while the box shows
}

TEST_F(MessageBoxTest, TheDefaultOptionIsChosenWithEnter) {
  press({kEnter});
  EXPECT_EQ(console.message_box("Done"), 1);
  // The first letter matches without regard to case even for the built-in "Ok" option.
  type("o");
  EXPECT_EQ(console.message_box("Done"), 1);
  press({kEsc});
  EXPECT_EQ(console.message_box("Done"), 0);
}

TEST_F(MessageBoxTest, OptionKeys) {
  struct Case {
    std::vector<int> keys;
    int expected;
  };
  const std::vector<Case> cases = {
      {{kEnter}, 1},
      {{kRight, kEnter}, 2},
      {{kLeft, kEnter}, 3},  // wraps to the last
      {{kRight, kRight, kRight, kEnter}, 1},
      {{kTab, kEnter}, 2},
      {{kShiftTab, kEnter}, 3},
      {{kTab, kTab, kShiftTab, kEnter}, 2},
      {{'y'}, 2},
      {{'Y'}, 2},
      {{'c'}, 3},
      {{kRight, 'n'}, 1},  // a first letter chooses at once, wherever the selection is
      {{'x', kDown, kUp, kF1, 'N'}, 1},  // other keys do nothing
      {{kEsc}, 0},
      {{kRight, kRight, kEsc}, 0},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(::testing::PrintToString(tc.keys));
    // Replaces the whole script, so keys left over from a failed case cannot answer the next box.
    fe.keys.assign(tc.keys.begin(), tc.keys.end());
    EXPECT_EQ(console.message_box("File exists ! Overwrite ?", {"NO", "YES", "CANCEL"}),
              tc.expected);
    // Shows that ignored keys were read and dropped, and that the box did not close before the
    // last key of the case.
    EXPECT_TRUE(fe.keys.empty());
  }
}

TEST_F(MessageBoxTest, AFirstLetterSharedByTwoOptionsChoosesTheFirst) {
  type("y");
  EXPECT_EQ(console.message_box("?", {"No", "Yes", "yesterday"}), 2);
}

TEST_F(MessageBoxTest, TheSelectionIsShownInTheHighlightColour) {
  press({kRight});
  EXPECT_FALSE(console.message_box("Export ?", {"YES", "NO"}).has_value());
  // Inner width 10 (" YES " + blank + " NO "), box 14 x 5 at rows 10-14, columns 33-46.
  EXPECT_EQ(text(13, 35, 10), " YES   NO ");
  // Five cells of " YES " and the blank between the options; the highlight starts at column 35 + 6
  // = 41.
  EXPECT_TRUE(attrs_are(13, 35, 6, kBoxAttr));
  EXPECT_TRUE(attrs_are(13, 41, 4, kHighlightAttr));
  EXPECT_EQ(text(11, 35, 10), " Export ? ");
}

TEST_F(MessageBoxTest, KeyRedirectionsDoNotApply) {
  int runs = 0;
  // If the binding were obeyed, Right would run the action and Enter would then choose 1 instead
  // of 2.
  console.bind_key(kRight, [&] { ++runs; });
  console.bind_key(kLeft, [] {});
  press({kRight, kEnter});
  EXPECT_EQ(console.message_box("?", {"NO", "YES"}), 2);
  // Left from the first of two options wraps to the second, so the expected result is 2 again.
  press({kLeft, kEnter});
  EXPECT_EQ(console.message_box("?", {"NO", "YES"}), 2);
  EXPECT_EQ(runs, 0);
}

TEST_F(MessageBoxTest, TheScreenColourAndCursorArePutBack) {
  // A blank screen would hide a missing restore; the pattern makes a cell left over from the box
  // show up.
  fill_pattern();
  const auto before = adapter.text();
  console.set_colour("GR+/B");
  console.set_cursor(CursorShape::Block);
  console.set_cursor_pos(4, 7);
  for (const std::vector<int>& keys : std::vector<std::vector<int>>{{kEsc}, {kEnter}, {'y'}}) {
    fe.keys.assign(keys.begin(), keys.end());
    EXPECT_TRUE(console
                    .message_box("Character(s) Exported !;;Do you want to Export more characters ?",
                                 {"NO", "YES"})
                    .has_value());
    EXPECT_EQ(adapter.text(), before);
    EXPECT_EQ(console.colour(), "GR+/B");
    EXPECT_EQ(console.attr(), 0x1E);
    EXPECT_EQ(adapter.cursor_shape(), 3);
    EXPECT_EQ(adapter.cursor_row(), 4);
    EXPECT_EQ(adapter.cursor_col(), 7);
  }
}

TEST_F(MessageBoxTest, ControlBytesAreDrawnAsGlyphs) {
  EXPECT_FALSE(
      console.message_box(std::string("File [A\x01\x07\x0d\x1b\xff] not found !")).has_value());
  // One line of 25 characters: box 29 x 5 at rows 10-14, columns 25-53.
  const std::string expected = std::string("File [A\x01\x07\x0d\x1b\xff] not found !");
  ASSERT_EQ(expected.size(), 25u);
  // The text starts two columns inside the box, after the frame and the margin: 25 + 2 = 27.
  EXPECT_EQ(text(11, 27, 25), expected);
  EXPECT_EQ(adapter.cell(10, 25).ch, 201);
}

TEST_F(MessageBoxTest, LongLinesAreCutTo76Columns) {
  EXPECT_FALSE(console.message_box(std::string(100, 'x') + ";short").has_value());
  // The widest box: all 80 columns, rows 9-14.
  EXPECT_EQ(adapter.cell(9, 0).ch, 201);
  EXPECT_EQ(adapter.cell(9, 79).ch, 187);
  // 76 is what 80 columns leave after two frame columns and two margins.
  EXPECT_EQ(text(10, 1, 78), " " + std::string(76, 'x') + " ");
  EXPECT_EQ(adapter.cell(10, 79).ch, 186);
  EXPECT_EQ(text(11, 36, 7), " short ");
}

TEST_F(MessageBoxTest, AtMostTwentyLines) {
  std::string message;
  for (int i = 0; i < 30; ++i) message += (i ? ";L" : "L") + std::to_string(i);
  fill_pattern();
  // Taken before the box is drawn, as the reference for the one row it must not touch.
  const Cell below = adapter.cell(24, 36);
  EXPECT_FALSE(console.message_box(message).has_value());
  // 20 lines + frame + blank row + options row = 24 rows, from row 0.
  EXPECT_EQ(adapter.cell(0, 36).ch, 201);
  EXPECT_EQ(text(1, 38, 4), " L0 ");
  EXPECT_EQ(text(20, 38, 3), "L19");
  EXPECT_EQ(text(21, 38, 3), "   ");
  EXPECT_EQ(text(22, 38, 4), " Ok ");
  EXPECT_EQ(adapter.cell(23, 36).ch, 200);
  EXPECT_EQ(adapter.cell(24, 36), below);  // the row below is left alone
  // The pattern uses only glyphs from 128 up, so a match could come only from a line that should
  // have been dropped.
  for (int r = 0; r < Adapter::kRows; ++r) EXPECT_EQ(text(r, 0, 80).find("L20"), std::string::npos);
}

TEST_F(MessageBoxTest, AtMostFourOptions) {
  // Were the fifth option kept, this key would return 5 at once; as it is dropped, Left wraps from
  // 1 to 4.
  type("e");  // the fifth option's letter does nothing
  press({kLeft, kEnter});
  EXPECT_EQ(console.message_box("?", {"A", "B", "C", "D", "Extra"}), 4);
}

}  // namespace
}  // namespace kalvoset::dialogs_test
