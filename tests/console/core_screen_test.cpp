/*
 * These tests drive a Console wired to a real Adapter and a fake front end, and check two separate
 * results. Writes, clears, boxes, restores and cursor calls are read back from the adapter's cells
 * and cursor, with no front end involved. Presentation is judged by the fake's count of presents
 * and by the screens it kept. The screen is 25 rows by 80 columns, and a new fixture for each test
 * means it starts blank with attribute 0x07.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "core_fake_frontend.h"
#include "kalvoset/console/console.h"

namespace kalvoset {
namespace {

class ConsoleScreen : public ::testing::Test {
 protected:
  // The text of row r, columns c0..c1, as glyph codes.
  std::string row_text(int r, int c0, int c1) const {
    // Both ends are inclusive, so columns 9 to 15 give seven characters.
    std::string s;
    for (int c = c0; c <= c1; ++c) s += static_cast<char>(adapter.cell(r, c).ch);
    return s;
  }

  // The adapter and front end stand before con because members are built in declaration order and
  // con is constructed from both.
  Adapter adapter;
  test::FakeFrontEnd fe;
  Console con{adapter, &fe};
};

TEST_F(ConsoleScreen, WriteAtPlacesTextAndLeavesCursorAfterIt) {
  // The attribute byte holds the background in its high four bits and the foreground in the low
  // four: W+ is 15 and B is 1, giving 0x1F.
  con.set_colour("W+/B");
  con.write_at(5, 10, "Hello");
  EXPECT_EQ(row_text(5, 9, 15), " Hello ");
  for (int c = 10; c < 15; ++c) EXPECT_EQ(adapter.cell(5, c).attr, 0x1F);
  EXPECT_EQ(adapter.cell(5, 9).attr, 0x07);
  EXPECT_EQ(adapter.cursor_row(), 5);
  EXPECT_EQ(adapter.cursor_col(), 15);
}

TEST_F(ConsoleScreen, WriteAtKeepsControlCodesAsGlyphs) {
  // The explicit length of 9 is needed because the first byte is NUL; built from the bare literal,
  // the string would be empty.
  const std::string text{"\x00\x01\r\n\x07\x08\x1b\x7f\xff", 9};
  con.write_at(2, 0, text);
  for (int i = 0; i < 9; ++i) {
    // The cast matters for 0xFF: where char is signed, text[8] is -1 and would not equal the
    // stored 255.
    EXPECT_EQ(adapter.cell(2, i).ch, static_cast<std::uint8_t>(text[i])) << i;
  }
  // Nothing moved to another row.
  EXPECT_EQ(adapter.cell(3, 0).ch, ' ');
  EXPECT_EQ(adapter.cursor_row(), 2);
  EXPECT_EQ(adapter.cursor_col(), 9);
}

TEST_F(ConsoleScreen, WriteAtClipsAtLastColumn) {
  // Only columns 76 to 79 are left, so four of the seven letters fit, and the cursor stops at 79
  // instead of going on to 83.
  con.write_at(7, 76, "ABCDEFG");
  EXPECT_EQ(row_text(7, 76, 79), "ABCD");
  EXPECT_EQ(adapter.cell(8, 0).ch, ' ');  // no wrap onto the next row
  EXPECT_EQ(adapter.cursor_row(), 7);
  EXPECT_EQ(adapter.cursor_col(), 79);
  con.write_at(9, 79, "XY");
  EXPECT_EQ(adapter.cell(9, 79).ch, 'X');
  EXPECT_EQ(adapter.cell(10, 0).ch, ' ');
}

TEST_F(ConsoleScreen, WriteAtOffScreenWritesNothingElsewhere) {
  const auto before = adapter.text();
  con.write_at(25, 0, "ZZZ");
  con.write_at(-1, 0, "ZZZ");
  con.write_at(3, 80, "ZZZ");
  EXPECT_EQ(adapter.text(), before);
  con.write_at(3, -2, "abcd");  // the part left of column 0 is dropped
  EXPECT_EQ(row_text(3, 0, 2), "cd ");
}

TEST_F(ConsoleScreen, ClearForms) {
  con.set_colour("W+/B");
  for (int r = 0; r < 25; ++r) con.write_at(r, 0, std::string(80, 'x'));
  con.set_colour("N/W");
  // Both corners belong to the rectangle: rows 2 to 4 by columns 3 to 6 makes 12 cells.
  con.clear(2, 3, 4, 6);
  for (int r = 0; r < 25; ++r) {
    for (int c = 0; c < 80; ++c) {
      const bool inside = r >= 2 && r <= 4 && c >= 3 && c <= 6;
      // The parentheses around each Cell keep the macro from splitting its arguments at the commas
      // inside the braces.
      EXPECT_EQ(adapter.cell(r, c), inside ? (Cell{' ', 0x70}) : (Cell{'x', 0x1F}))
          << r << "," << c;
    }
  }
  con.set_colour("W+/R");
  con.clear(23, 10);  // to the bottom-right corner: a rectangle, not the rest of the text
  EXPECT_EQ(adapter.cell(23, 9), (Cell{'x', 0x1F}));
  EXPECT_EQ(adapter.cell(24, 9), (Cell{'x', 0x1F}));
  EXPECT_EQ(adapter.cell(23, 10), (Cell{' ', 0x4F}));
  EXPECT_EQ(adapter.cell(24, 79), (Cell{' ', 0x4F}));
  EXPECT_EQ(adapter.cell(22, 79), (Cell{'x', 0x1F}));
  con.set_colour("W+/BG");
  con.clear();
  for (const Cell& cell : adapter.text()) EXPECT_EQ(cell, (Cell{' ', 0x3F}));
}

TEST_F(ConsoleScreen, ClearClipsToScreen) {
  con.set_colour("N/W");
  // Negative corners are cut to 0, so this clears the four cells from (0,0) to (1,1).
  con.clear(-5, -5, 1, 1);
  con.clear(24, 78, 40, 200);
  EXPECT_EQ(adapter.cell(0, 0).attr, 0x70);
  EXPECT_EQ(adapter.cell(1, 1).attr, 0x70);
  EXPECT_EQ(adapter.cell(2, 2).attr, 0x07);
  EXPECT_EQ(adapter.cell(24, 78).attr, 0x70);
  EXPECT_EQ(adapter.cell(23, 79).attr, 0x07);
}

// The unnamed namespace keeps this type apart from the different BoxCase in
// dialogs_mouse_test.cpp, which also lives in kalvoset.
struct BoxCase {
  bool double_line;
  std::uint8_t tl, h, tr, v, bl, br;
};

// GoogleTest finds this by argument-dependent lookup and uses it to print the parameter of a
// failing case.
std::ostream& operator<<(std::ostream& os, const BoxCase& c) {
  return os << (c.double_line ? "double" : "single");
}

// The screen fixture already derives from Test, so only the parameter interface is added;
// TestWithParam would bring in Test a second time.
class ConsoleBox : public ConsoleScreen, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(ConsoleBox, DrawsFrameOnly) {
  const BoxCase& b = GetParam();
  // Written before the colour changes, in columns 21 to 26 right beside the left edge, so a box
  // that filled its inside would alter both text and attribute.
  con.write_at(11, 21, "inside");
  con.set_colour("W+/R");
  con.box(10, 20, 14, 30, b.double_line);
  auto at = [&](int r, int c) { return adapter.cell(r, c); };
  EXPECT_EQ(at(10, 20), (Cell{b.tl, 0x4F}));
  EXPECT_EQ(at(10, 30), (Cell{b.tr, 0x4F}));
  EXPECT_EQ(at(14, 20), (Cell{b.bl, 0x4F}));
  EXPECT_EQ(at(14, 30), (Cell{b.br, 0x4F}));
  // The edges run strictly between the corners, which have their own glyphs.
  for (int c = 21; c < 30; ++c) {
    EXPECT_EQ(at(10, c), (Cell{b.h, 0x4F}));
    EXPECT_EQ(at(14, c), (Cell{b.h, 0x4F}));
  }
  for (int r = 11; r < 14; ++r) {
    EXPECT_EQ(at(r, 20), (Cell{b.v, 0x4F}));
    EXPECT_EQ(at(r, 30), (Cell{b.v, 0x4F}));
  }
  // The inside is left as it was, and nothing outside the frame changed.
  EXPECT_EQ(row_text(11, 21, 26), "inside");
  EXPECT_EQ(at(11, 21).attr, 0x07);
  EXPECT_EQ(at(12, 25), (Cell{' ', 0x07}));
  EXPECT_EQ(at(9, 20), (Cell{' ', 0x07}));
  EXPECT_EQ(at(15, 30), (Cell{' ', 0x07}));
  EXPECT_EQ(at(12, 31), (Cell{' ', 0x07}));
}

INSTANTIATE_TEST_SUITE_P(Lines, ConsoleBox,
                         ::testing::Values(BoxCase{false, 218, 196, 191, 179, 192, 217},
                                           BoxCase{true, 201, 205, 187, 186, 200, 188}));

TEST_F(ConsoleScreen, BoxIsSingleLineByDefault) {
  con.box(0, 0, 24, 79);
  EXPECT_EQ(adapter.cell(0, 0).ch, 218);
  EXPECT_EQ(adapter.cell(24, 79).ch, 217);
  EXPECT_EQ(adapter.cell(12, 79).ch, 179);
}

TEST_F(ConsoleScreen, SaveRestoreRoundTripWithColours) {
  con.set_colour("W+/B");
  con.write_at(3, 3, "abc");
  con.set_colour("GR+/B");
  con.write_at(4, 3, "def");
  const ScreenSave whole = con.save();
  // Two rows of three columns, hence the six cells expected below.
  const ScreenSave part = con.save(3, 3, 4, 5);
  EXPECT_EQ(part.cells.size(), 6u);

  con.set_colour("N/W");
  con.clear();
  con.restore(part);
  EXPECT_EQ(row_text(3, 3, 5), "abc");
  EXPECT_EQ(adapter.cell(3, 4).attr, 0x1F);
  EXPECT_EQ(row_text(4, 3, 5), "def");
  EXPECT_EQ(adapter.cell(4, 5).attr, 0x1E);
  // Outside the rectangle the cleared screen stays.
  EXPECT_EQ(adapter.cell(3, 6), (Cell{' ', 0x70}));
  EXPECT_EQ(adapter.cell(2, 3), (Cell{' ', 0x70}));

  con.restore(whole);
  // A fresh adapter equals the screen before the two writes, so setting those six cells rebuilds
  // what was saved.
  Adapter expected;
  expected.set_cell(3, 3, Cell{'a', 0x1F});
  expected.set_cell(3, 4, Cell{'b', 0x1F});
  expected.set_cell(3, 5, Cell{'c', 0x1F});
  expected.set_cell(4, 3, Cell{'d', 0x1E});
  expected.set_cell(4, 4, Cell{'e', 0x1E});
  expected.set_cell(4, 5, Cell{'f', 0x1E});
  EXPECT_EQ(adapter.text(), expected.text());
  // Restoring does not touch the colour setting.
  EXPECT_EQ(con.colour(), "N/W");
}

TEST_F(ConsoleScreen, SaveRestoreOfEdgeRectangles) {
  con.write_at(24, 79, "Z");
  const ScreenSave corner = con.save(24, 79, 24, 79);
  ASSERT_EQ(corner.cells.size(), 1u);
  const ScreenSave clipped = con.save(20, 70, 30, 90);  // clipped to the screen
  con.clear();
  con.restore(corner);
  EXPECT_EQ(adapter.cell(24, 79).ch, 'Z');
  con.clear();
  con.restore(clipped);
  EXPECT_EQ(adapter.cell(24, 79).ch, 'Z');
  // An empty or short record changes nothing it does not hold.
  con.restore(ScreenSave{});
  // The rectangle covers 2 x 80 = 160 cells, but the resize leaves only three for restore to work
  // from.
  ScreenSave short_rec = con.save(0, 0, 1, 79);
  short_rec.cells.resize(3);
  con.restore(short_rec);
  EXPECT_EQ(adapter.cell(24, 79).ch, 'Z');
}

TEST_F(ConsoleScreen, BatchPresentsOnlyWhenOutermostEnds) {
  con.begin_batch();
  con.write_at(0, 0, "A");
  con.refresh();
  con.begin_batch();
  con.write_at(0, 1, "B");
  // This closes only the inner batch; the outer one is still open, so the refresh after it shows
  // nothing.
  con.end_batch();
  con.refresh();
  EXPECT_EQ(fe.presents, 0);
  con.write_at(0, 2, "C");
  con.end_batch();
  ASSERT_EQ(fe.presents, 1);
  // Each kept screen is a flat list of cells indexed by row * 80 + column.
  EXPECT_EQ(fe.shown[0][0].ch, 'A');
  EXPECT_EQ(fe.shown[0][2].ch, 'C');
  con.refresh();
  EXPECT_EQ(fe.presents, 2);
  // An end without a begin changes nothing and shows nothing.
  con.end_batch();
  EXPECT_EQ(fe.presents, 2);
  // This checks that the stray end left no debt: had a depth count dropped to -1, this begin would
  // bring it to 0 and the refresh would present.
  con.begin_batch();
  con.refresh();
  EXPECT_EQ(fe.presents, 2);
  con.end_batch();
  EXPECT_EQ(fe.presents, 3);
}

TEST_F(ConsoleScreen, PollInsideBatchDoesNotPresentButWaitDoes) {
  fe.keys = {65};
  con.begin_batch();
  con.write_at(0, 0, "X");
  EXPECT_EQ(con.key_poll(), 65);
  EXPECT_EQ(con.key_poll(), 0);
  EXPECT_EQ(fe.presents, 0);
  con.push_keys({66});
  EXPECT_EQ(con.key_wait(), 66);  // served from the queue: no wait for the user
  EXPECT_EQ(fe.presents, 0);
  fe.keys = {67};
  EXPECT_EQ(con.key_wait(), 67);  // the user is about to look: the screen is shown
  ASSERT_EQ(fe.presents, 1);
  EXPECT_EQ(fe.shown[0][0].ch, 'X');
  // Ending the batch presents even though the wait inside it has already shown the screen.
  con.end_batch();
  EXPECT_EQ(fe.presents, 2);
}

TEST_F(ConsoleScreen, KeyReadsOutsideBatchPresentFirst) {
  fe.keys = {65, 66};
  con.write_at(1, 1, "Q");
  EXPECT_EQ(con.key_wait(), 65);
  ASSERT_EQ(fe.presents, 1);
  // Row 1, column 1 is index 1 * 80 + 1 = 81.
  EXPECT_EQ(fe.shown[0][81].ch, 'Q');
  EXPECT_EQ(con.key_poll(), 66);
  EXPECT_EQ(fe.presents, 2);
}

TEST_F(ConsoleScreen, CursorShapes) {
  // set_cursor returns the shape it replaces, so each expected value here is the argument of the
  // call before.
  EXPECT_EQ(con.set_cursor(CursorShape::Hidden),
            CursorShape::Underline);  // the adapter starts with an underline
  EXPECT_EQ(con.cursor(), CursorShape::Hidden);
  EXPECT_EQ(adapter.cursor_shape(), 0);
  EXPECT_EQ(con.set_cursor(CursorShape::Block), CursorShape::Hidden);
  EXPECT_EQ(con.set_cursor(CursorShape::Underline), CursorShape::Block);
  EXPECT_EQ(con.cursor(), CursorShape::Underline);
  // Shapes the screen has not are refused and leave the shape.
  for (int bad : {2, 4, -1, 99}) {
    EXPECT_EQ(con.set_cursor(static_cast<CursorShape>(bad)), CursorShape::Underline) << bad;
    EXPECT_EQ(con.cursor(), CursorShape::Underline) << bad;
  }
}

TEST_F(ConsoleScreen, CursorPositionClampsToScreen) {
  con.set_cursor_pos(12, 40);
  EXPECT_EQ(adapter.cursor_row(), 12);
  EXPECT_EQ(adapter.cursor_col(), 40);
  // Unlike write_at, which drops text that is off the screen, a cursor position is pulled to the
  // nearest edge: 30 becomes 24 and 100 becomes 79.
  con.set_cursor_pos(30, 100);
  EXPECT_EQ(adapter.cursor_row(), 24);
  EXPECT_EQ(adapter.cursor_col(), 79);
}

}  // namespace
}  // namespace kalvoset
