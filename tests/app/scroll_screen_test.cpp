// Scroll mode on the editing screen: its message rows, wrap, keep and discard, and what it
// puts back.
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

// Plays key scripts into the editing screen through EditRig, each entering scroll mode with F7,
// then reads back the text, colours, grids, stored glyph and cursor shape. Arrows change only the
// picture on the screen; the font's glyph is written when scroll mode ends with the change kept. A
// script that runs out while a screen still waits makes edit() return false, which is how most
// tests here stop at the state they want to inspect.
constexpr int kCode = 65;
constexpr std::uint8_t kScrollAttr = 0x4F;  // W+/R
constexpr std::uint8_t kClearAttr = 0x1F;   // W+/B
// ON is padded to the width of OFF, so the state fills columns 77 to 79 and the row stays 80 wide.
const std::string kRow23 =
    "SCROLL - Use arrow keys to scroll the character                       WRAP =  ON";
const std::string kRow24 =
    "<Tab>=Change WRAP Status  <Return>=Exit,Keep Changes  <Esc>=Exit,Discard Changes";

TEST(ScrollScreen, EntryClearsTheLegendAndAutoBoxAndShowsItsRows) {
  EditRig rig(16, "<F7>");
  ASSERT_FALSE(rig.edit(kCode));
  EXPECT_EQ(rig.text(23, 0, 80), kRow23);
  EXPECT_EQ(rig.text(24, 0, 80), kRow24);
  EXPECT_EQ(rig.attr(23, 0), kScrollAttr);
  EXPECT_EQ(rig.attr(24, 79), kScrollAttr);
  for (int r = 17; r <= 21; ++r) {
    EXPECT_EQ(rig.text(r, 0, 54), std::string(54, ' ')) << r;
    EXPECT_EQ(rig.attr(r, 0), kClearAttr);
    EXPECT_EQ(rig.attr(r, 53), kClearAttr);
  }
  // The Auto box covers columns 35 to 53 of these rows; it comes back when scroll mode is left.
  for (int r = 8; r <= 11; ++r) EXPECT_EQ(rig.text(r, 35, 19), std::string(19, ' ')) << r;
  EXPECT_EQ(rig.adapter.cursor_shape(), 0);
  EXPECT_EQ(rig.text(3, 58, 6), "EDITED");
}

TEST(ScrollScreen, TabWritesTheWrapStateOnly) {
  EditRig once(16, "<F7><Tab>");
  ASSERT_FALSE(once.edit(kCode));
  // The first 77 columns must stay as they were; only the three of the state change.
  EXPECT_EQ(once.text(23, 0, 80), kRow23.substr(0, 77) + "OFF");
  EXPECT_EQ(once.attr(23, 78), kScrollAttr);

  EditRig twice(16, "<F7><Tab><Tab>");
  ASSERT_FALSE(twice.edit(kCode));
  EXPECT_EQ(twice.text(23, 0, 80), kRow23);
}

TEST(ScrollScreen, EachArrowRedrawsTheEditedGridOnly) {
  EditRig rig(16, "<F7><Left>");
  const Glyph original = rig.stored(kCode);
  ASSERT_FALSE(rig.edit(kCode));
  // The grid at column 57 holds the picture being edited, and the one at column 70 keeps the
  // original for comparison.
  EXPECT_EQ(rig.grid(57), scroll_ops::left(original, 16, true));
  EXPECT_EQ(rig.grid(70), original);
  EXPECT_EQ(rig.stored(kCode), original) << "stored only when scroll mode ends";
}

// The expected glyph is computed from the one stored before the run and the cell height, so a case
// needs no picture of its own.
struct KeepCase {
  const char* name;
  int height;
  const char* keys;
  std::function<Glyph(const Glyph&, int)> expect;
};

void PrintTo(const KeepCase& c, std::ostream* os) {
  *os << c.name;
}

class ScrollKeep : public ::testing::TestWithParam<KeepCase> {};

TEST_P(ScrollKeep, StoresLoadsAndPutsTheEditingScreenBack) {
  const KeepCase& c = GetParam();
  EditRig rig(c.height, c.keys);
  // Read before the script runs, because keeping the change overwrites the stored glyph.
  const Glyph original = rig.stored(kCode);
  ASSERT_FALSE(rig.edit(kCode));
  const Glyph expected = c.expect(original, c.height);
  EXPECT_EQ(rig.stored(kCode), expected);
  EXPECT_EQ(rig.grid(57), expected);
  EXPECT_EQ(rig.shown(kCode), expected) << "loaded although the switch is off";
  // One load for the whole stay in scroll mode, however many arrows were typed. Eight lefts with
  // wrap end on the entry picture, and Enter still loads it once.
  EXPECT_EQ(rig.loads(), 1);
  EXPECT_EQ(rig.text(17, 0, 9), "<F1> Help");
  EXPECT_EQ(rig.text(23, 30, 18), "EDIT the character");
  EXPECT_EQ(rig.text(9, 37, 15), "Auto-Update=OFF");
  EXPECT_EQ(rig.adapter.cursor_shape(), 3);
}

// Enter keeps the change without asking. After Esc the question appears, and both Y and a second
// Esc keep the change, so Esc at the question is not a way to discard. Tab comes before the arrow
// in the cases without wrap, since scroll mode starts with wrap on.
INSTANTIATE_TEST_SUITE_P(
    Ways, ScrollKeep,
    ::testing::Values(
        KeepCase{"LeftEnter", 16, "<F7><Left><Enter>",
                 [](const Glyph& g, int h) { return scroll_ops::left(g, h, true); }},
        KeepCase{"NoWrapUpEnter", 16, "<F7><Tab><Up><Enter>",
                 [](const Glyph& g, int h) { return scroll_ops::up(g, h, false); }},
        KeepCase{"DownRight14", 14, "<F7><Down><Right><Enter>",
                 [](const Glyph& g, int h) {
                   return scroll_ops::right(scroll_ops::down(g, h, true), h, true);
                 }},
        KeepCase{"UpWraps14", 14, "<F7><Up><Enter>",
                 [](const Glyph& g, int h) { return scroll_ops::up(g, h, true); }},
        KeepCase{"EscYes", 16, "<F7><Right><Esc>Y",
                 [](const Glyph& g, int h) { return scroll_ops::right(g, h, true); }},
        KeepCase{"EscEsc", 16, "<F7><Right><Esc><Esc>",
                 [](const Glyph& g, int h) { return scroll_ops::right(g, h, true); }},
        KeepCase{"EightLeftsWrap", 16,
                 "<F7><Left><Left><Left><Left><Left><Left><Left><Left><Enter>",
                 [](const Glyph& g, int) { return g; }},
        KeepCase{"EightRightsNoWrap", 16,
                 "<F7><Tab><Right><Right><Right><Right><Right><Right><Right><Right><Enter>",
                 [](const Glyph&, int h) { return blank_glyph(h); }}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The script stops with the question still open, so its text can be found on the screen; the row
// it stands on is left free.
TEST(ScrollScreen, EscAsksAboutChanges) {
  EditRig rig(16, "<F7><Up><Esc>");
  ASSERT_FALSE(rig.edit(kCode));
  bool found = false;
  for (int r = 0; r < 25; ++r)
    found = found || rig.text(r, 0, 80).find("Save the Changed Character ?") != std::string::npos;
  EXPECT_TRUE(found);
}

// Two different shifts are undone by one N: what returns is the glyph as it was on entering scroll
// mode, not the one before the last arrow.
TEST(ScrollScreen, EscAnsweredNoGivesTheEntryGlyphBack) {
  EditRig rig(16, "<F7><Up><Left><Esc>N");
  const Glyph original = rig.stored(kCode);
  ASSERT_FALSE(rig.edit(kCode));
  EXPECT_EQ(rig.stored(kCode), original);
  EXPECT_EQ(rig.grid(57), original);
  EXPECT_EQ(rig.text(17, 0, 9), "<F1> Help");
  EXPECT_EQ(rig.adapter.cursor_shape(), 3);
}

TEST(ScrollScreen, ScrolledBackToTheEntryPictureEscAsksNothing) {
  // Were a question asked, Enter would answer it and the screen would wait on.
  EditRig rig(16, "<F7><Up><Down><Esc><Enter>");
  // True means that the editing screen itself ended: Esc left scroll mode at once and Enter then
  // closed the editor. Up followed by Down with wrap restores each row, so the decision to ask
  // rests on comparing pictures, not on whether an arrow was typed.
  ASSERT_TRUE(rig.edit(kCode));
  EXPECT_EQ(rig.session.working(), patterned_image(16));
}

TEST(ScrollScreen, PutsTheCallersCursorShapeBack) {
  // After copy selection the editing screen shows an underline; scroll mode keeps it.
  EditRig rig(16, "<F8><Enter><Esc><F7><Enter>");
  ASSERT_FALSE(rig.edit(kCode));
  // The other tests get shape 3 back; 1 here shows that the shape is saved on entry rather than
  // reset to a fixed one.
  EXPECT_EQ(rig.adapter.cursor_shape(), 1);
}

}  // namespace
}  // namespace kalvoset
