// The character editing screen in-process: its layout, the grid cursor, Space, Tab, Enter
// and Esc, and when the working image is stored and loaded.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "edit_rig.h"
#include "glyph_edits.h"
#include "glyph_pictures.h"

namespace kalvoset {
namespace {

using testing::EditRig;
using testing::patterned_image;

// Code 65 is the letter the layout test finds as "A" in the sample cell, with " 65" below it.
constexpr int kCode = 65;
// In a text attribute the high four bits are the background and the low four the foreground, so
// 0x3F is bright white on cyan and 0x5F below is bright white on magenta.
constexpr std::uint8_t kEditAttr = 0x3F;    // W+/BG
constexpr std::uint8_t kLegendAttr = 0x5F;  // W+/RB

// Each string is padded with blanks to 54 characters, the full width of the legend (columns 0 to
// 53), so the comparison also fails if leftovers from the screen beneath show at the end of a row.
const char* const kLegend[5] = {
    "<F1> Help                   <F7>  Scroll Character    ",
    "<F3> Copy to Clipboard      <F8>  Copy Character      ",
    "<F4> Paste from Clipboard   <F9>  Invert Character    ",
    "<F5> Mirror Horizontally    <F10> Clear Character     ",
    "<F6> Mirror Vertically      Space Flip Dot            ",
};

// Looks at one row at a time, so a text broken over two rows is not found. It serves where the
// test does not want to fix the position of a box.
bool screen_has(const EditRig& rig, const std::string& text) {
  for (int r = 0; r < 25; ++r) {
    if (rig.text(r, 0, 80).find(text) != std::string::npos) return true;
  }
  return false;
}

// The parameter is the glyph height in rows.
class EditScreenLayout : public ::testing::TestWithParam<int> {};

TEST_P(EditScreenLayout, OpensWithLegendGridsAndStatus) {
  const int h = GetParam();
  EditRig rig(h, "");
  // With an empty script the input runs out at the first wait for a key. run() then returns no
  // value, edit() gives false, and the freshly drawn screen stays in the adapter to be read.
  ASSERT_FALSE(rig.edit(kCode)) << "the screen waits for a key";

  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(rig.text(17 + i, 0, 54), kLegend[i]) << "legend row " << 17 + i;
    EXPECT_EQ(rig.attr(17 + i, 0), kLegendAttr);
    EXPECT_EQ(rig.attr(17 + i, 53), kLegendAttr);
  }
  EXPECT_EQ(rig.text(23, 30, 18), "EDIT the character");
  EXPECT_EQ(rig.text(24, 10, 58), "<Return> = Exit,Keep Changes  <Esc> = Exit,Discard Changes");
  EXPECT_EQ(rig.attr(23, 0), kLegendAttr);
  EXPECT_EQ(rig.attr(24, 79), kLegendAttr);

  EXPECT_EQ(rig.text(3, 58, 6), "EDITED");
  EXPECT_EQ(rig.text(3, 70, 8), "ORIGINAL");
  EXPECT_EQ(rig.text(9, 37, 15), "Auto-Update=OFF");
  EXPECT_EQ(rig.text(10, 37, 15), "<Tab> To Change");
  EXPECT_EQ(rig.attr(3, 58), kEditAttr);
  // Single-line boxes: the two grids and the auto-update box.
  EXPECT_EQ(rig.text(4, 55, 12), "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF");
  // The frame rows are 4 and 21 for both heights, which leaves rows 5 to 20 for dots.
  EXPECT_EQ(rig.text(21, 55, 1), "\xC0");
  EXPECT_EQ(rig.text(21, 66, 1), "\xD9");
  EXPECT_EQ(rig.text(4, 68, 1), "\xDA");
  EXPECT_EQ(rig.text(21, 79, 1), "\xD9");
  EXPECT_EQ(rig.text(8, 35, 1), "\xDA");
  EXPECT_EQ(rig.text(11, 53, 1), "\xD9");

  const Glyph stored = rig.stored(kCode);
  // grid() turns screen columns back into dots, the leftmost cell becoming dot 8, so this
  // comparison checks the bit order as well as the rows.
  EXPECT_EQ(rig.grid(57), stored);
  EXPECT_EQ(rig.grid(70), stored);
  EXPECT_EQ(rig.attr(5, 57), kEditAttr);
  // Inside the 16-row boxes the rows below a 14-row glyph stay empty.
  for (int r = h + 5; r <= 20; ++r) {
    // For height 14 the loop checks rows 19 and 20; for height 16 it starts at 21 and checks
    // nothing. Columns 56 to 65 are the whole inside of the box, including the blank margin on
    // either side of the dots.
    EXPECT_EQ(rig.text(r, 56, 10), std::string(10, ' ')) << "row " << r;
  }
  EXPECT_EQ(rig.text(5, 51, 1), "A");
  EXPECT_EQ(rig.text(6, 49, 3), " 65");

  EXPECT_EQ(rig.adapter.cursor_row(), 5);
  EXPECT_EQ(rig.adapter.cursor_col(), 57);
  EXPECT_EQ(rig.adapter.cursor_shape(), 3);
  // The rig takes its load count after its own first load, so 0 means that opening the screen
  // loads nothing.
  EXPECT_EQ(rig.loads(), 0);
}

INSTANTIATE_TEST_SUITE_P(Heights, EditScreenLayout, ::testing::Values(16, 14));

// row and col are the expected screen position, not the dot number. The top-left dot is at 5,57;
// the last dot is at 20,64 for 16 rows and at 18,64 for 14.
struct MoveCase {
  const char* name;
  int height;
  const char* keys;
  int row, col;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// MoveCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const MoveCase& c, std::ostream* os) {
  *os << c.name;
}

class GridCursor : public ::testing::TestWithParam<MoveCase> {};

TEST_P(GridCursor, MovesAndWraps) {
  const MoveCase& c = GetParam();
  EditRig rig(c.height, c.keys);
  ASSERT_FALSE(rig.edit(kCode));
  EXPECT_EQ(rig.adapter.cursor_row(), c.row);
  EXPECT_EQ(rig.adapter.cursor_col(), c.col);
  // The rig was built without an image and so started from this same pattern; a single stored flip
  // would make the two differ.
  EXPECT_EQ(rig.session.working(), patterned_image(c.height)) << "moving changes nothing";
}

// Up and Down wrap within a column, while Left and Right run on through the rows and stop at the
// first and last dot. For example, Down then Left goes from 6,57 to 5,64. The names become test
// names, so they must be unique and hold no blanks or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Keys, GridCursor,
    ::testing::Values(MoveCase{"LeftOnTopLeftStays", 16, "<Left>", 5, 57},
                      MoveCase{"RightOnBottomRightStays", 16, "<C-End><Right>", 20, 64},
                      MoveCase{"CtrlEndHeight14", 14, "<C-End>", 18, 64},
                      MoveCase{"UpOnTopRowHeight16", 16, "<Right><Up>", 20, 58},
                      MoveCase{"UpOnTopRowHeight14", 14, "<Right><Up>", 18, 58},
                      MoveCase{"DownOnBottomRow", 14, "<Up><Down>", 5, 57},
                      MoveCase{"RightAtRowEndGoesToNextRow", 16, "<End><Right>", 6, 57},
                      MoveCase{"LeftAtRowStartGoesToRowAbove", 16, "<Down><Left>", 5, 64},
                      MoveCase{"Home", 16, "<Down><Right><Right><Home>", 6, 57},
                      MoveCase{"End", 16, "<Down><End>", 6, 64},
                      MoveCase{"CtrlHome", 16, "<C-End><C-Home>", 5, 57},
                      MoveCase{"OtherKeysIgnored", 16, "<Right>x<F2><PgUp>", 5, 58}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(EditSpace, FlipsTheDotStoresItAndMovesRightButLoadsOnlyWithAutoUpdate) {
  EditRig rig(16, "<Space>");
  const Glyph original = rig.stored(kCode);
  ASSERT_FALSE(rig.edit(kCode));
  Glyph expected = original;
  // Dots count from the right, so at(1, 8) is the top-left one under the opening cursor. The
  // pattern byte there is (1040 * 7 + 3) & 0xFF = 0x73, whose bit 7 is clear, so the flip sets it.
  expected.at(1, 8) = glyph_ops::flipped(expected.at(1, 8));
  EXPECT_EQ(rig.stored(kCode), expected) << "stored at once";
  EXPECT_EQ(rig.grid(57), expected);
  EXPECT_EQ(rig.grid(70), original) << "the ORIGINAL grid never changes";
  EXPECT_EQ(rig.shown(kCode), original) << "switch off: the adapter keeps the old glyph";
  EXPECT_EQ(rig.loads(), 0);
  // The script holds nothing but the Space, so the step from column 57 to 58 can only come from
  // the handling of Space itself.
  EXPECT_EQ(rig.adapter.cursor_col(), 58) << "the pushed Right moved the cursor";
  EXPECT_EQ(rig.adapter.cursor_row(), 5);
}

TEST(EditSpace, WithAutoUpdateTheAdapterShowsTheFlipAtOnce) {
  EditRig rig(14, "<Tab><Space>");
  ASSERT_FALSE(rig.edit(kCode));
  // Shows that the flip took place; without this the next comparison would also pass if nothing
  // had changed anywhere.
  EXPECT_NE(rig.stored(kCode), glyph_from_image(kCode, 14, patterned_image(14)));
  EXPECT_EQ(rig.shown(kCode), rig.stored(kCode));
  // One load comes from the Tab that turns the switch on and one from the flip.
  EXPECT_EQ(rig.loads(), 2);
}

TEST(EditSpace, OnTheRightmostDotGoesOnToTheNextRowAndOnTheLastDotStays) {
  EditRig next(16, "<End><Space>");
  ASSERT_FALSE(next.edit(kCode));
  // End puts the cursor on column 64, which is dot 1 of the row.
  EXPECT_NE(next.stored(kCode).at(1, 1), glyph_from_image(kCode, 16, patterned_image(16)).at(1, 1));
  EXPECT_EQ(next.adapter.cursor_row(), 6);
  EXPECT_EQ(next.adapter.cursor_col(), 57);

  EditRig last(14, "<C-End><Space>");
  ASSERT_FALSE(last.edit(kCode));
  // Height 14 makes row 14 the last, at screen row 18. The move after the flip has nowhere to go,
  // so the cursor stays.
  EXPECT_NE(last.stored(kCode).at(14, 1),
            glyph_from_image(kCode, 14, patterned_image(14)).at(14, 1));
  EXPECT_EQ(last.adapter.cursor_row(), 18);
  EXPECT_EQ(last.adapter.cursor_col(), 64);
}

TEST(EditTab, TurningOnStoresAndLoadsTurningOffLoadsNothing) {
  EditRig on(16, "<Space><Tab>");
  ASSERT_FALSE(on.edit(kCode));
  EXPECT_TRUE(on.session.auto_update());
  // "Auto-Update=" takes columns 37 to 48, so the state is the three characters from column 49.
  EXPECT_EQ(on.text(9, 49, 3), " ON");
  EXPECT_EQ(on.shown(kCode), on.stored(kCode)) << "the earlier flip reaches the adapter";
  EXPECT_EQ(on.loads(), 1);

  EditRig off(16, "<Tab><Tab><Space>");
  ASSERT_FALSE(off.edit(kCode));
  EXPECT_FALSE(off.session.auto_update());
  EXPECT_EQ(off.text(9, 49, 3), "OFF");
  // The flip made after the second Tab is stored but not loaded, which is why shown and stored
  // differ below.
  EXPECT_EQ(off.loads(), 1) << "only the Tab that turned the switch on loaded";
  EXPECT_NE(off.shown(kCode), off.stored(kCode));
}

TEST(EditLeave, EnterKeepsTheChangesAndPutsTheScreenBack) {
  EditRig rig(16, "<Space><Space><Enter>");
  // This text lies in the legend area (rows 17 to 21), so the comparison after leaving fails
  // unless the screen restores what it covered. It must be written before the snapshot is taken.
  rig.con.write_at(18, 2, "under the legend");
  const auto before = rig.adapter.text();
  ASSERT_TRUE(rig.edit(kCode));
  EXPECT_EQ(rig.adapter.text(), before);
  EXPECT_EQ(rig.adapter.cursor_shape(), 0);
  const Glyph original = glyph_from_image(kCode, 16, patterned_image(16));
  // The first Space flips dot 8 and moves right, so the second flips dot 7.
  EXPECT_NE(rig.stored(kCode).at(1, 8), original.at(1, 8));
  EXPECT_NE(rig.stored(kCode).at(1, 7), original.at(1, 7));
  EXPECT_EQ(rig.con.colour(), "W+/BG");
}

TEST(EditLeave, EnterWithoutChangesLeavesTheImage) {
  EditRig rig(14, "<Enter>");
  ASSERT_TRUE(rig.edit(kCode));
  EXPECT_EQ(rig.session.working(), patterned_image(14));
  EXPECT_EQ(rig.loads(), 0);
}

TEST(EditLeave, EscWithoutChangesOrWithChangesUndoneAsksNothing) {
  // In the second script Space moves on to column 58, Left returns to 57 and the second Space
  // restores the dot. The question therefore has to depend on whether the glyph differs, not on
  // whether a key has edited it.
  for (const char* keys : {"<Esc>", "<Space><Left><Space><Esc>"}) {
    EditRig rig(16, keys);
    const auto before = rig.adapter.text();
    EXPECT_TRUE(rig.edit(kCode)) << keys << ": no message box waits for a key";
    EXPECT_EQ(rig.session.working(), patterned_image(16)) << keys;
    EXPECT_EQ(rig.adapter.text(), before) << keys;
    EXPECT_EQ(rig.adapter.cursor_shape(), 0);
  }
}

TEST(EditLeave, EscAsksAboutChanges) {
  EditRig rig(16, "<Space><Esc>");
  // The script ends while the message box waits for its answer, so edit() is false and the box is
  // still on the screen.
  ASSERT_FALSE(rig.edit(kCode));
  EXPECT_TRUE(screen_has(rig, "Save the changed character ?"));
  EXPECT_TRUE(screen_has(rig, " Yes "));
  EXPECT_TRUE(screen_has(rig, " No "));
}

TEST(EditLeave, EscAnsweredNoPutsTheOriginalBackIntoImageAndAdapter) {
  // F9 loads the inverted glyph at once; "No" must load the original again.
  EditRig rig(16, "<F9><Space><Esc>N");
  ASSERT_TRUE(rig.edit(kCode));
  EXPECT_EQ(rig.session.working(), patterned_image(16));
  EXPECT_EQ(rig.shown(kCode), rig.stored(kCode));
  // F9 loads once and "No" once; the Space between them loads nothing because the switch is off.
  EXPECT_EQ(rig.loads(), 2);
}

TEST(EditLeave, EscAnsweredYesOrEscKeepsTheChanges) {
  // Esc inside the question counts as Yes, so pressing Esc twice keeps the edit rather than
  // dropping it.
  for (const char* keys : {"<Space><Esc>Y", "<Space><Esc><Esc>"}) {
    EditRig rig(16, keys);
    ASSERT_TRUE(rig.edit(kCode)) << keys;
    EXPECT_NE(rig.session.working(), patterned_image(16)) << keys;
    // The flip was made with the switch off, so after leaving the adapter still holds the old
    // glyph until something else loads the image.
    EXPECT_EQ(rig.loads(), 0) << keys << ": keeping loads nothing";
  }
}

TEST(EditHelp, F1ShowsTheEditingPageAndTheKeyClosesIt) {
  EditRig shown(16, "<F1>");
  // The script ends while the help page waits for a key, so the page can still be read from the
  // screen.
  ASSERT_FALSE(shown.edit(kCode));
  EXPECT_EQ(shown.text(6, 6, 24), "CHARACTER EDITING SCREEN");

  EditRig closed(16, "<F1><Space>");
  ASSERT_FALSE(closed.edit(kCode));
  EXPECT_EQ(closed.text(3, 58, 6), "EDITED");
  // Had the Space been passed on to the grid, it would have flipped the top-left dot and the image
  // would no longer equal the pattern.
  EXPECT_EQ(closed.session.working(), patterned_image(16))
      << "the key that closed help is thrown away";
}

}  // namespace
}  // namespace kalvoset
