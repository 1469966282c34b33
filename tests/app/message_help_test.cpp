// The message line, the help pages and the glyph drawing routines.
#include <gtest/gtest.h>

#include "e2e_util.h"
#include "kalvoset/console/keys.h"
#include "screens/glyph_view.h"
#include "screens/help_screen.h"
#include "screens/message_line.h"

namespace kalvoset {
namespace {

using testing::EditorRig;

// The start column is 39 minus half the length, rounded down, and never below 0. Length 35 gives
// 39 - 17 = 22 and 34 gives the same, while 80 would give -1 and is held at 0. Even lengths
// therefore sit one column left of the exact middle.
TEST(Message, CentresTheTextOnAClearedRow) {
  const struct {
    int length;
    int column;
  } cases[] = {{80, 0}, {79, 0}, {78, 0}, {35, 22}, {34, 22}, {29, 25}, {26, 26}, {2, 38}, {1, 39}};
  for (const auto& c : cases) {
    EditorRig rig;
    rig.con.set_colour("GR/N");
    rig.con.clear();
    rig.con.write_at(7, 0, std::string(80, '#'));  // an older, longer text
    // The end marks differ from the filling, so a text that is shifted or cut at either side fails
    // the comparison. At length 1 both writes hit the same character and ">" remains.
    std::string text(static_cast<std::size_t>(c.length), 'x');
    text.front() = '<';
    text.back() = '>';
    show_message(rig.con, 7, text, "W+/RB");
    std::string expected(80, ' ');
    expected.replace(static_cast<std::size_t>(c.column), text.size(), text);
    EXPECT_EQ(rig.text(7, 0, 80), expected) << "length " << c.length;
    // The colour must cover all 80 columns, blanks included: W+/RB is 0x5F, while the cleared
    // screen around it is GR/N, 0x06.
    for (int col = 0; col < 80; ++col) ASSERT_EQ(rig.attr(7, col), 0x5F) << col;
    EXPECT_EQ(rig.attr(6, 0), 0x06);  // the rows around it are not touched
    EXPECT_EQ(rig.attr(8, 0), 0x06);
    EXPECT_EQ(rig.con.colour(), "GR/N");
    // The cursor stays after the text.
    EXPECT_EQ(rig.adapter.cursor_row(), 7);
    // A text that reaches the right edge leaves the cursor on the last column: 0 + 80 is held at
    // 79, but 0 + 78 stays 78.
    EXPECT_EQ(rig.adapter.cursor_col(), std::min(c.column + c.length, 79));
  }
}

// The current colour is set to W+/RB (0x5F) first, so 0x1F can only come from the default argument
// and not from the console's own state.
TEST(Message, DefaultColourIsBrightWhiteOnBlue) {
  EditorRig rig;
  rig.con.set_colour("W+/RB");
  show_message(rig.con, 23, "Select a Font File to EDIT");
  EXPECT_EQ(rig.text(23, 26, 26), "Select a Font File to EDIT");
  EXPECT_EQ(rig.attr(23, 0), 0x1F);
  EXPECT_EQ(rig.attr(23, 79), 0x1F);
  EXPECT_EQ(rig.con.colour(), "W+/RB");
}

TEST(Help, PagesShowTheirLinesAtColumnSix) {
  // Each pair is a screen row and the text expected there from column 6. Rows left out of the
  // table must be blank, and HelpPage::None expects nothing but the heading on row 4.
  const std::vector<std::pair<HelpPage, std::vector<std::pair<int, std::string>>>> pages = {
      {HelpPage::Selection,
       {{6, "CHARACTER SELECTION SCREEN"},
        {8, "<^Home> : Upper Left Corner            <^End> : Lower Right Corner"},
        {9, "<Home>  : Begin of Line                <End>  : End of Line"},
        {11, "<^Z>    : Undo Last Kept Edit          <^U>   : Redo Kept Edit"}}},
      {HelpPage::Editing,
       {{6, "CHARACTER EDITING SCREEN"},
        {8, "<^Home> : Upper Left Corner            <^End> : Lower Right Corner"},
        {9, "<Home>  : Begin of Line                <End>  : End of Line"},
        {10, "<^N>    : Insert Line                  <^Y>   : Delete Line"},
        {11, "<Ins>   : Insert Character             <Del>  : Delete Character"},
        {12, "<^Z>    : Undo Last Change             <^U>   : Redo Change"},
        {13, "<^O>    : Restore Original Character"},
        {14, "<^R>    : Copy Char from ROM Font"}}},
      {HelpPage::None, {}},
  };
  for (const auto& [page, lines] : pages) {
    EditorRig rig;  // no keys: the page stays on the screen when the run ends at its key wait
    rig.con.set_colour("W+/RB");
    rig.con.write_at(0, 0, "title bar");
    rig.con.write_at(1, 0, "screen title");
    // Old text in the area the page takes over: it must vanish on all three pages, while rows 0
    // and 1 must survive.
    rig.con.write_at(12, 0, std::string(80, '#'));
    EXPECT_FALSE(show_help(rig.con, page).has_value());
    EXPECT_EQ(rig.text(0, 0, 9), "title bar");
    EXPECT_EQ(rig.text(1, 0, 12), "screen title");
    EXPECT_EQ(rig.text(4, 0, 80), "      KALVOSET HELP SCREEN" + std::string(54, ' '));
    EXPECT_EQ(rig.adapter.cursor_shape(), 0);
    for (int row = 2; row < 25; ++row) {
      if (row == 4) continue;
      std::string expected(80, ' ');
      for (const auto& [r, text] : lines) {
        if (r == row) expected.replace(6, text.size(), text);
      }
      EXPECT_EQ(rig.text(row, 0, 80), expected)
          << "page " << static_cast<int>(page) << " row " << row;
      // The last column is checked because no help text reaches it: 0x1F there shows that the page
      // clears whole rows in its own colour, not in the W+/RB set above.
      EXPECT_EQ(rig.attr(row, 79), 0x1F);
    }
  }
}

TEST(Help, PutsEverythingBackAfterOneKey) {
  // Two keys are queued so the test can tell one read from two: Esc closes the page and "q" must
  // still be waiting.
  EditorRig rig({key::kEsc, 'q'});
  rig.con.set_colour("W+/BG");
  rig.con.clear();
  rig.con.write_at(10, 3, "underneath");
  rig.con.set_cursor(CursorShape::Block);
  const ScreenSave before = rig.con.save();
  EXPECT_TRUE(show_help(rig.con, HelpPage::Selection).has_value());
  // The comparison covers the whole saved screen, so the rows that the page cleared must return
  // along with the text at row 10.
  EXPECT_EQ(rig.con.save().cells, before.cells);
  EXPECT_EQ(rig.con.colour(), "W+/BG");
  EXPECT_EQ(rig.adapter.cursor_shape(), 3);
  // One key closed it (Esc too); the next one is still there.
  EXPECT_EQ(rig.con.last_key(), key::kEsc);
  EXPECT_EQ(rig.con.key_wait(), 'q');
}

TEST(GlyphDraw, GridShowsTheGlyphUnmirrored) {
  for (int height : {16, 14}) {
    EditorRig rig;
    rig.con.set_colour("W+/B");
    rig.con.clear();
    rig.con.set_colour("GR+/N");
    // The glyph has 16 rows even when the height is 14, so it is the height argument that must
    // stop the drawing.
    Glyph g = blank_glyph(16);
    g.at(1, 8) = kInkPixel;  // element 8: the leftmost pixel
    // Element e lands at column 57 + 8 - e, so element 1 is column 64, the rightmost. Pixel row r
    // lands on screen row 4 + r, which puts the last one on row 20 or 18.
    g.at(height, 1) = kInkPixel;
    draw_glyph_grid(rig.con, height, g, 5, 57);
    EXPECT_EQ(rig.text(5, 57, 8), "\xB1.......");
    EXPECT_EQ(rig.text(4 + height, 57, 8), ".......\xB1");
    for (int r = 6; r < 4 + height; ++r) EXPECT_EQ(rig.text(r, 57, 8), "........");
    EXPECT_EQ(rig.attr(5, 57), 0x0E);  // the current colour
    EXPECT_EQ(rig.text(5, 56, 1), " ");
    EXPECT_EQ(rig.text(5, 65, 1), " ");
    // A 14-row grid leaves the two rows below it alone.
    if (height == 14) {
      EXPECT_EQ(rig.text(19, 57, 8), std::string(8, ' '));
      EXPECT_EQ(rig.text(20, 57, 8), std::string(8, ' '));
    }
  }
}

// The reverse of the 14-row case above: height 16 with a 14-row glyph. The smaller of the two
// counts decides, so drawing ends at row 4 + 14 = 18 and no row beyond the glyph's own is read.
TEST(GlyphDraw, AGlyphShorterThanTheHeightDrawsOnlyItsOwnRows) {
  EditorRig rig;
  rig.con.set_colour("W+/B");
  rig.con.clear();
  Glyph g = blank_glyph(14);
  g.at(14, 8) = kInkPixel;
  draw_glyph_grid(rig.con, 16, g, 5, 57);
  EXPECT_EQ(rig.text(5, 57, 8), "........");
  EXPECT_EQ(rig.text(18, 57, 8), "\xB1.......");
  EXPECT_EQ(rig.text(19, 57, 8), std::string(8, ' '));
  EXPECT_EQ(rig.text(20, 57, 8), std::string(8, ' '));

  // Column 70 is still untouched after the first call, so a single stray dot would show.
  draw_glyph_grid(rig.con, 16, Glyph{}, 5, 70);
  EXPECT_EQ(rig.text(5, 70, 8), std::string(8, ' ')) << "no rows, nothing drawn";
}

TEST(GlyphDraw, SampleShowsCodeAndKeepsColourAndCursor) {
  const struct {
    int code;
    const char* number;
  } cases[] = {{0, "  0"}, {7, "  7"}, {10, " 10"}, {13, " 13"}, {65, " 65"}, {255, "255"}};
  for (const auto& c : cases) {
    EditorRig rig;
    rig.con.set_colour("W/N");
    rig.con.set_cursor(CursorShape::Block);
    rig.con.set_cursor_pos(12, 12);
    draw_sample_character(rig.con, c.code);
    EXPECT_EQ(rig.adapter.cell(5, 51).ch, c.code);
    // The number is right-aligned in three columns, so a shorter one also overwrites the digits of
    // a longer one drawn before it.
    EXPECT_EQ(rig.text(6, 49, 3), c.number);
    // The sample has a fixed colour: 0x3F appears although the current colour is W/N, 0x07.
    EXPECT_EQ(rig.attr(5, 51), 0x3F);
    EXPECT_EQ(rig.attr(6, 49), 0x3F);
    EXPECT_EQ(rig.text(5, 50, 1), " ");  // nothing else moved or written
    EXPECT_EQ(rig.text(5, 52, 1), " ");
    EXPECT_EQ(rig.con.colour(), "W/N");
    EXPECT_EQ(rig.adapter.cursor_shape(), 3);
  }
}

TEST(GlyphDraw, AutoUpdateIndicator) {
  EditorRig rig;
  rig.con.set_colour("R/W");
  rig.con.set_cursor(CursorShape::Underline);
  // Both words fill three columns, so drawing one over the other leaves no letter behind. Unlike
  // the sample character, the indicator takes the current colour: R/W is 0x74.
  draw_auto_update(rig.con, true);
  EXPECT_EQ(rig.text(9, 49, 3), " ON");
  draw_auto_update(rig.con, false);
  EXPECT_EQ(rig.text(9, 49, 3), "OFF");
  EXPECT_EQ(rig.attr(9, 49), 0x74);
  EXPECT_EQ(rig.con.colour(), "R/W");
  EXPECT_EQ(rig.adapter.cursor_shape(), 1);
}

}  // namespace
}  // namespace kalvoset
