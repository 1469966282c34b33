// The glyph edit commands on the editing screen: what each stores and loads, where the
// cursor goes, the clipboard and its messages, and the copy sources of F8.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "edit_rig.h"
#include "glyph_edits.h"
#include "glyph_pictures.h"

namespace kalvoset {
namespace {

using testing::EditRig;
using testing::numbered;
using testing::patterned_image;

// The code edited throughout these tests. It is neither 0, where copy selection starts, nor 2,
// which one test copies from.
constexpr int kCode = 65;

// Looks at the 25 rows one at a time, so a text that wraps from one row to the next is not found.
bool screen_has(const EditRig& rig, const std::string& text) {
  for (int r = 0; r < 25; ++r) {
    if (rig.text(r, 0, 80).find(text) != std::string::npos) return true;
  }
  return false;
}

// The expected glyph is a function and not a fixed picture, because the original comes from the
// rig and differs with its height.
struct WholeCase {
  const char* name;
  const char* key;
  // The expected glyph from the original one; the cursor stands on row 2, element 7.
  std::function<Glyph(const Glyph&, int)> expect;
};

// The test parameter is a tuple, and GoogleTest prints its elements one by one, using this
// overload for the case.
void PrintTo(const WholeCase& c, std::ostream* os) {
  *os << c.name;
}

class WholeGlyphCommand : public ::testing::TestWithParam<std::tuple<WholeCase, int>> {};

// The script ends with the command key and nothing after it, so the screen, the stored glyph and
// the adapter are examined as that key left them.
TEST_P(WholeGlyphCommand, RedrawsStoresAndLoadsWhateverTheSwitch) {
  const auto& [c, h] = GetParam();
  // The two moves take the cursor from home, screen row 5 and column 57, to row 6 and column 58.
  // That is pixel row 2, element 7, the position the line and dot cases below pass to glyph_ops.
  EditRig rig(h, std::string("<Down><Right>") + c.key);
  // Read before edit() runs, since the command replaces the stored glyph.
  const Glyph original = rig.stored(kCode);
  ASSERT_FALSE(rig.edit(kCode));
  const Glyph expected = c.expect(original, h);
  ASSERT_NE(expected, original) << "the case must change the glyph";
  EXPECT_EQ(rig.stored(kCode), expected);
  // The grid at column 57 shows the glyph being edited; the one at column 70 must go on showing
  // the original.
  EXPECT_EQ(rig.grid(57), expected);
  EXPECT_EQ(rig.grid(70), original);
  EXPECT_EQ(rig.shown(kCode), expected) << "loaded although the switch is off";
  // The one load belongs to the command; moving the cursor loads nothing.
  EXPECT_EQ(rig.loads(), 1);
  EXPECT_EQ(rig.adapter.cursor_row(), 6) << "the cursor stays";
  EXPECT_EQ(rig.adapter.cursor_col(), 58);
}

// Combine runs the eight commands at both heights, 16 tests in all. The 2 and 7 in the lambdas
// must be kept in step with the moves at the start of the key script.
INSTANTIATE_TEST_SUITE_P(
    Commands, WholeGlyphCommand,
    ::testing::Combine(
        ::testing::Values(
            WholeCase{"DeleteLine", "<C-Y>",
                      [](const Glyph& g, int h) { return glyph_ops::delete_line(g, h, 2); }},
            WholeCase{"InsertLine", "<C-N>",
                      [](const Glyph& g, int h) { return glyph_ops::insert_line(g, h, 2); }},
            WholeCase{"DeleteDot", "<Del>",
                      [](const Glyph& g, int) { return glyph_ops::delete_dot(g, 2, 7); }},
            WholeCase{"InsertDot", "<Ins>",
                      [](const Glyph& g, int) { return glyph_ops::insert_dot(g, 2, 7); }},
            WholeCase{"MirrorH", "<F5>",
                      [](const Glyph& g, int h) { return glyph_ops::mirror_horizontal(g, h); }},
            WholeCase{"MirrorV", "<F6>",
                      [](const Glyph& g, int h) { return glyph_ops::mirror_vertical(g, h); }},
            WholeCase{"Invert", "<F9>",
                      [](const Glyph& g, int h) { return glyph_ops::invert(g, h); }},
            WholeCase{"Clear", "<F10>",
                      [](const Glyph& g, int h) { return glyph_ops::clear(g, h); }}),
        ::testing::Values(16, 14)),
    [](const auto& param_info) {
      // Gives names such as DeleteLineH16. GoogleTest needs unique names, and the case name alone
      // would occur once for each height.
      return std::string(std::get<0>(param_info.param).name) + "H" +
             std::to_string(std::get<1>(param_info.param));
    });

TEST(GlyphScreen, RestoreOriginalAfterSeveralCommandsLoadsAtOnceAndGoesHome) {
  EditRig rig(16, "<F9><F5><C-Y><Down><Right><C-O>");
  const Glyph original = rig.stored(kCode);
  ASSERT_FALSE(rig.edit(kCode));
  EXPECT_EQ(rig.stored(kCode), original);
  EXPECT_EQ(rig.grid(57), original);
  EXPECT_EQ(rig.shown(kCode), original);
  // Three commands load once each and the restore loads a fourth time; the two moves add nothing.
  EXPECT_EQ(rig.loads(), 4);
  EXPECT_EQ(rig.adapter.cursor_row(), 5);
  EXPECT_EQ(rig.adapter.cursor_col(), 57);
}

// The moves before Ctrl-R put the cursor at row 6, column 58, so finding it at 5, 57 shows that
// the command sent it home.
TEST(GlyphScreen, CtrlRTakesTheRomGlyphOfTheSameHeight) {
  for (int h : {16, 14}) {
    EditRig rig(h, "<Down><Right><C-R>");
    ASSERT_FALSE(rig.edit(kCode));
    const Glyph rom = glyph_from_image(kCode, h, rig.lib.rom_image(rig.session.height()));
    // Makes sure the ROM image is the one for this height: 256 glyphs of h bytes, 4096 for 16 rows
    // and 3584 for 14.
    ASSERT_EQ(static_cast<int>(rig.lib.rom_image(rig.session.height()).size()), 256 * h);
    EXPECT_EQ(rig.stored(kCode), rom) << h;
    EXPECT_EQ(rig.grid(57), rom) << h;
    EXPECT_EQ(rig.shown(kCode), rom) << h;
    EXPECT_EQ(rig.adapter.cursor_row(), 5);
    EXPECT_EQ(rig.adapter.cursor_col(), 57);
  }
}

TEST(GlyphClipboard, F3CopiesAndSays) {
  // Space changes the glyph before the copy, so the clipboard has to match the glyph as it now
  // stands. With the switch off that change loads nothing either, which is why the count below is
  // 0.
  EditRig rig(16, "<Space><F3>");
  ASSERT_FALSE(rig.edit(kCode));
  EXPECT_TRUE(screen_has(rig, "Character copied to CLIPBOARD. <F4>=Paste"));
  EXPECT_TRUE(screen_has(rig, " Ok "));
  // Asserted because the next lines dereference the optional, which is undefined when it is empty.
  ASSERT_TRUE(rig.run.clipboard.has_value());
  EXPECT_EQ(*rig.run.clipboard, rig.stored(kCode));
  EXPECT_EQ(rig.run.clipboard->height(), 16);
  EXPECT_EQ(rig.loads(), 0) << "copying touches neither image nor adapter";
}

TEST(GlyphClipboard, F4OnAnEmptyClipboardSaysSoAndChangesNothing) {
  // Two runs are needed: this one stops while the message box is open, the next closes it with
  // Enter to see what lies beneath.
  EditRig says(16, "<F4>");
  ASSERT_FALSE(says.edit(kCode));
  EXPECT_TRUE(screen_has(says, "Empty clipboard."));

  EditRig after(16, "<F4><Enter>");
  ASSERT_FALSE(after.edit(kCode));
  EXPECT_EQ(after.session.working(), patterned_image(16));
  EXPECT_EQ(after.text(3, 58, 6), "EDITED") << "the box has put back what it covered";
  EXPECT_EQ(after.loads(), 0);
}

TEST(GlyphClipboard, PasteStoresButLoadsOnlyWithTheSwitchOn) {
  // F10 clears the glyph and causes the single load. Without it the paste would put back the same
  // glyph, and a missing load could not be told from a present one.
  EditRig off(16, "<F3><Enter><F10><Down><F4>");
  const Glyph original = off.stored(kCode);
  ASSERT_FALSE(off.edit(kCode));
  EXPECT_EQ(off.stored(kCode), original);
  EXPECT_EQ(off.grid(57), original);
  EXPECT_EQ(off.shown(kCode), blank_glyph(16)) << "the adapter still has the cleared glyph";
  EXPECT_EQ(off.loads(), 1);
  EXPECT_EQ(off.adapter.cursor_row(), 6) << "the cursor stays";

  // Tab turns the switch on, so here the pasted glyph has to replace the cleared one in the
  // adapter too. Both rigs start from the same glyph, which lets original serve for this one.
  EditRig on(16, "<Tab><F3><Enter><F10><F4>");
  ASSERT_FALSE(on.edit(kCode));
  EXPECT_EQ(on.shown(kCode), original);
}

TEST(GlyphClipboard, ChangesAfterAPasteNeverReachTheClipboard) {
  // Space alters the glyph between two pastes. If the first paste shared its pixels with the
  // clipboard, the second would bring back the altered glyph and not the original.
  EditRig rig(16, "<F3><Enter><F4><Space><F4>");
  const Glyph original = rig.stored(kCode);
  ASSERT_FALSE(rig.edit(kCode));
  EXPECT_EQ(*rig.run.clipboard, original);
  EXPECT_EQ(rig.stored(kCode), original);
}

TEST(GlyphClipboard, PasteAcrossHeights) {
  EditRig into14(14, "<F4>");
  // The clipboard is filled directly before the edit, because copying with F3 inside this rig
  // would give a glyph of the rig's own height.
  into14.run.clipboard = numbered(16);
  ASSERT_FALSE(into14.edit(kCode));
  EXPECT_EQ(into14.stored(kCode), glyph_ops::paste(numbered(16), 14));
  EXPECT_EQ(into14.grid(57), glyph_ops::paste(numbered(16), 14));

  EditRig into16(16, "<F4>");
  into16.run.clipboard = numbered(14);
  ASSERT_FALSE(into16.edit(kCode));
  EXPECT_EQ(into16.stored(kCode), glyph_ops::paste(numbered(14), 16));
  EXPECT_EQ(into16.run.clipboard->height(), 14) << "the clipboard keeps its own rows";
}

TEST(GlyphCopy, F8OffersTheFourSources) {
  EditRig rig(16, "<F8>");
  ASSERT_FALSE(rig.edit(kCode));
  EXPECT_TRUE(screen_has(rig, "-+- COPY CHARACTER FROM : -+-"));
  for (const char* option : {" CHARACTER MAP ", " ORIGINAL ", " DEFAULT ROM FONT ", " CANCEL "}) {
    EXPECT_TRUE(screen_has(rig, option)) << option;
  }
}

TEST(GlyphCopy, CancelOrEscChangesAndStoresNothingButGoesHome) {
  // Three Rights go from the first option past ORIGINAL and DEFAULT ROM FONT to CANCEL. F9 comes
  // first so that the current glyph differs from the original: a cancel that restored the original
  // would then fail the check.
  for (const char* keys :
       {"<F9><Down><Right><F8><Right><Right><Right><Enter>", "<F9><Down><Right><F8><Esc>"}) {
    EditRig rig(16, keys);
    const Glyph inverted = glyph_ops::invert(rig.stored(kCode), 16);
    ASSERT_FALSE(rig.edit(kCode)) << keys;
    EXPECT_EQ(rig.stored(kCode), inverted) << keys;
    EXPECT_EQ(rig.loads(), 1) << keys << ": only F9 loaded";
    EXPECT_EQ(rig.adapter.cursor_row(), 5) << keys;
    EXPECT_EQ(rig.adapter.cursor_col(), 57) << keys;
    EXPECT_EQ(rig.adapter.cursor_shape(), 3) << keys;
  }
}

TEST(GlyphCopy, OriginalAndRomSources) {
  // One Right selects ORIGINAL, two select the ROM font in the second half. Both sources must also
  // reach the adapter although the switch is off.
  EditRig original(16, "<F9><F8><Right><Enter>");
  const Glyph first = original.stored(kCode);
  ASSERT_FALSE(original.edit(kCode));
  EXPECT_EQ(original.stored(kCode), first);
  EXPECT_EQ(original.shown(kCode), first);

  EditRig rom(14, "<Down><F8><Right><Right><Enter>");
  ASSERT_FALSE(rom.edit(kCode));
  EXPECT_EQ(rom.stored(kCode),
            glyph_from_image(kCode, 14, rom.lib.rom_image(rom.session.height())));
  EXPECT_EQ(rom.shown(kCode), rom.stored(kCode));
  EXPECT_EQ(rom.adapter.cursor_row(), 5);
}

TEST(GlyphCopy, CharacterMapCopiesTheChosenCodeAndLeavesAnUnderlineCursor) {
  // Copy selection starts at code 0; two Rights pick code 2.
  EditRig rig(16, "<Down><F8><Enter><Right><Right><Enter>");
  // Code 2 is read before the edit as the expected source. The checks after the edit expect its
  // glyph at code 65, in the grid and in the adapter.
  const Glyph two = rig.stored(2);
  ASSERT_FALSE(rig.edit(kCode));
  EXPECT_EQ(rig.stored(kCode), two);
  EXPECT_EQ(rig.grid(57), two);
  EXPECT_EQ(rig.shown(kCode), two);
  EXPECT_EQ(rig.loads(), 1);
  // The shape is 1 after the character map, where the cancelled copies above leave 3.
  EXPECT_EQ(rig.adapter.cursor_shape(), 1);
  EXPECT_EQ(rig.adapter.cursor_row(), 5);
  EXPECT_EQ(rig.adapter.cursor_col(), 57);
  EXPECT_EQ(rig.text(17, 0, 9), "<F1> Help") << "the legend is back after copy selection";
}

TEST(GlyphCopy, CharacterMapEscKeepsTheGlyphAndTheUnderlineStaysForTheVisit) {
  // After Esc in the map, F9 must still work on the unchanged glyph. Help is then opened and
  // closed, to show that drawing another screen does not bring the old cursor shape back.
  EditRig rig(16, "<Down><F8><Enter><Esc><F9><F1><Enter>");
  const Glyph original = rig.stored(kCode);
  ASSERT_FALSE(rig.edit(kCode));
  EXPECT_EQ(rig.stored(kCode), glyph_ops::invert(original, 16));
  EXPECT_EQ(rig.adapter.cursor_shape(), 1);
  EXPECT_EQ(rig.adapter.cursor_row(), 5);
}

TEST(GlyphCopy, CharacterMapOnTheCurrentCodeGivesTheWorkingGlyphBack) {
  // Code 65 is row 7, column 2 of the map.
  EditRig rig(16, "<F9><F8><Enter><Down><Down><Right><Enter>");
  const Glyph inverted = glyph_ops::invert(rig.stored(kCode), 16);
  ASSERT_FALSE(rig.edit(kCode));
  EXPECT_EQ(rig.stored(kCode), inverted);
}

}  // namespace
}  // namespace kalvoset
