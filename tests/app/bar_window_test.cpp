// The progress bar window: geometry, defaults and clamps, titles, the figure and the cells
// as updates come, the update swallowed for K_NTX, and closing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "e2e_util.h"
#include "screens/progress_bar.h"

namespace kalvoset {
namespace {

using testing::EditorRig;

// Attribute bytes hold the background in the high four bits and the foreground in the low four:
// 0x1F is bright white (F) on blue (1).
constexpr std::uint8_t kWindow = 0x1F;  // W+/B
constexpr std::uint8_t kRed = 0x4F;     // W+/R
constexpr std::uint8_t kBar = 0x1E;     // GR+/B
constexpr std::uint8_t kFull = 219;

// A screen that shows where every cell came from: code and colour change with the place.
void fill_pattern(EditorRig& rig) {
  // Letters repeat every 26 cells, and a row of 80 moves the pattern on by 80 % 26 = 2, so a cell
  // put back one row or one column off shows a wrong letter. The colours run from 0x20 to 0x26 and
  // cannot be taken for the window's own.
  for (int r = 0; r < 25; ++r) {
    for (int c = 0; c < 80; ++c) {
      rig.adapter.set_cell(r, c,
                           Cell{static_cast<std::uint8_t>('A' + (r * 80 + c) % 26),
                                static_cast<std::uint8_t>(0x20 + (r + c) % 7)});
    }
  }
}

// Row by row, so the cell at row r and column c has index r * 80 + c. The tests that compare two
// snapshots depend on this order.
std::vector<Cell> all_cells(const EditorRig& rig) {
  std::vector<Cell> cells;
  for (int r = 0; r < 25; ++r) {
    for (int c = 0; c < 80; ++c) cells.push_back(rig.adapter.cell(r, c));
  }
  return cells;
}

// Number of filled cells shown on the bar row, checking that they come first.
int filled_cells(const EditorRig& rig, const ProgressBar& bar) {
  // The bar's 50 cells start two rows below the top and two columns right of the left edge. As n
  // counts the filled cells so far, n equals i only while no empty cell has come before.
  int n = 0;
  for (int i = 0; i < 50; ++i) {
    const Cell cell = rig.adapter.cell(bar.top() + 2, bar.left() + 2 + i);
    if (cell.ch == kFull) {
      EXPECT_EQ(n, i) << "a filled cell after an empty one";
      EXPECT_EQ(cell.attr, kBar);
      ++n;
    } else {
      EXPECT_EQ(cell.ch, '.');
    }
  }
  return n;
}

// Four columns, enough for "100%". Smaller figures are padded on the left, so "  0%" includes two
// blanks.
std::string figure(const EditorRig& rig, const ProgressBar& bar) {
  return rig.text(bar.top() + 1, bar.left() + 25, 4);
}

TEST(BarOpen, DrawsTheWindowWithItsDefaults) {
  EditorRig rig;
  fill_pattern(rig);
  // A colour and cursor other than the window's own are set first. Opening puts the colour back,
  // but it hides the cursor and leaves it hidden.
  rig.con.set_colour("W+/RB");
  rig.con.set_cursor(CursorShape::Underline);
  const std::vector<Cell> before = all_cells(rig);
  ProgressBar bar = ProgressBar::open(rig.con);
  EXPECT_EQ(bar.top(), 10);
  EXPECT_EQ(bar.left(), 13);
  EXPECT_EQ(bar.cells(), 0);
  EXPECT_EQ(bar.window_colour(), "W+/B");
  EXPECT_EQ(bar.bar_colour(), "GR+/B");
  EXPECT_EQ(bar.saved().top, 10);
  EXPECT_EQ(bar.saved().left, 13);
  // The saved area is one row and one column larger than the frame, which ends at row 14 and
  // column 66. The extra column matters because the longest title writes into it.
  EXPECT_EQ(bar.saved().bottom, 15);
  EXPECT_EQ(bar.saved().right, 67);
  EXPECT_EQ(rig.con.colour(), "W+/RB");
  EXPECT_EQ(rig.con.cursor(), CursorShape::Hidden);

  // Frame rows 10-14, columns 13-66, all in the window colour.
  std::string top_line = "\xDA" + std::string(52, '\xC4') + "\xBF";
  std::string bottom_line = "\xC0" + std::string(52, '\xC4') + "\xD9";
  EXPECT_EQ(rig.text(10, 13, 54), top_line);
  EXPECT_EQ(rig.text(14, 13, 54), bottom_line);
  EXPECT_EQ(rig.text(11, 13, 54),
            "\xB3" + std::string(24, ' ') + "  0%" + std::string(24, ' ') + "\xB3");
  EXPECT_EQ(rig.text(12, 13, 54), "\xB3 " + std::string(50, '.') + " \xB3");
  // The scale: 16 under cell 1, 30 under cells 5, 10, ... 45, 17 under cell 50.
  std::string scale(54, ' ');
  // Offsets count from the left edge, and cell n stands at offset n + 1: cell 5 at 6, cell 45 at
  // 46, cell 50 at 51.
  scale[0] = scale[53] = '\xB3';
  scale[2] = '\x10';
  for (int col : {6, 11, 16, 21, 26, 31, 36, 41, 46}) scale[static_cast<std::size_t>(col)] = '\x1E';
  scale[51] = '\x11';
  EXPECT_EQ(rig.text(13, 13, 54), scale);
  for (int r = 10; r <= 14; ++r) {
    for (int c = 13; c <= 66; ++c) ASSERT_EQ(rig.attr(r, c), kWindow) << r << "," << c;
  }
  // Nothing outside the window changed.
  const std::vector<Cell> after = all_cells(rig);
  for (int r = 0; r < 25; ++r) {
    for (int c = 0; c < 80; ++c) {
      if (r >= 10 && r <= 14 && c >= 13 && c <= 66) continue;
      const std::size_t i = static_cast<std::size_t>(r * 80 + c);
      ASSERT_EQ(after[i].ch, before[i].ch) << r << "," << c;
      ASSERT_EQ(after[i].attr, before[i].attr) << r << "," << c;
    }
  }
}

struct PlaceCase {
  ProgressBarOptions options;
  int top, left;
  std::string window, bar;
};

class BarPlace : public ::testing::TestWithParam<PlaceCase> {};

// The saved area must always reach 5 rows below the top and 54 columns right of the left edge,
// wherever the window ends up.
TEST_P(BarPlace, DefaultsAndClamps) {
  const PlaceCase& p = GetParam();
  EditorRig rig;
  ProgressBar bar = ProgressBar::open(rig.con, p.options);
  EXPECT_EQ(bar.top(), p.top);
  EXPECT_EQ(bar.left(), p.left);
  EXPECT_EQ(bar.window_colour(), p.window);
  EXPECT_EQ(bar.bar_colour(), p.bar);
  EXPECT_EQ(bar.saved().top, p.top);
  EXPECT_EQ(bar.saved().bottom, p.top + 5);
  EXPECT_EQ(bar.saved().left, p.left);
  EXPECT_EQ(bar.saved().right, p.left + 54);
  EXPECT_EQ(rig.adapter.cell(p.top, p.left).ch, 0xDA);
  EXPECT_EQ(rig.adapter.cell(p.top + 4, p.left + 53).ch, 0xD9);
  EXPECT_EQ(figure(rig, bar), "  0%");
  EXPECT_EQ(rig.attr(p.top + 1, p.left + 1), *parse_colour(p.window));
}

// The limits keep the saved area on the screen: 19 + 5 = 24 is the last row and 25 + 54 = 79 the
// last column. Fractions are cut, so 3.7 gives 3. NaN and infinity fall back to the default, while
// a finite number out of range, such as 1e9 or -5, is moved to the nearest limit.
INSTANTIATE_TEST_SUITE_P(
    Table, BarPlace,
    ::testing::Values(PlaceCase{{}, 10, 13, "W+/B", "GR+/B"},
                      PlaceCase{{.top = 22, .left = 40}, 19, 25, "W+/B", "GR+/B"},
                      PlaceCase{{.top = 19, .left = 25}, 19, 25, "W+/B", "GR+/B"},
                      PlaceCase{{.top = 0, .left = 0}, 0, 0, "W+/B", "GR+/B"},
                      PlaceCase{{.top = 3.7, .left = 5.2}, 3, 5, "W+/B", "GR+/B"},
                      // Numbers that are no place: the default, or kept on the screen.
                      PlaceCase{{.top = std::nan(""), .left = -5}, 10, 0, "W+/B", "GR+/B"},
                      PlaceCase{{.top = 1e9, .left = HUGE_VAL}, 19, 13, "W+/B", "GR+/B"},
                      PlaceCase{{.title = "T",
                                 .subtitle = "S",
                                 .top = 2,
                                 .left = 20,
                                 .window_colour = "W+/R",
                                 .bar_colour = "R+/N"},
                                2,
                                20,
                                "W+/R",
                                "R+/N"}));

struct TitleCase {
  std::string title;
  int start;                 // first column of "> ", relative to left; -1: no title
  std::string top_frame_at;  // what stands from left + start on
};

class BarTitle : public ::testing::TestWithParam<TitleCase> {};

TEST_P(BarTitle, IsCutAndCentred) {
  const TitleCase& p = GetParam();
  EditorRig rig;
  fill_pattern(rig);
  // The same text serves as title and subtitle, so the top and bottom lines are checked against
  // one expected string.
  ProgressBar bar = ProgressBar::open(rig.con, {.title = p.title, .subtitle = p.title});
  const std::string plain_top = "\xDA" + std::string(52, '\xC4') + "\xBF";
  // A title of nothing but white space counts as none: both lines stay plain, without the angle
  // brackets.
  if (p.start < 0) {
    EXPECT_EQ(rig.text(bar.top(), bar.left(), 54), plain_top);
    EXPECT_EQ(rig.text(bar.top() + 4, bar.left(), 54), "\xC0" + std::string(52, '\xC4') + "\xD9");
    return;
  }
  for (int row : {bar.top(), bar.top() + 4}) {
    std::string expected = p.top_frame_at;
    // The frame's corner in place of the side: top right on the top line, bottom right below.
    if (!expected.empty() && expected.back() == '\xB3')
      expected.back() = row == bar.top() ? '\xBF' : '\xD9';
    const std::string shown =
        rig.text(row, bar.left() + p.start, static_cast<int>(expected.size()));
    EXPECT_EQ(shown, expected) << "row " << row;
    EXPECT_EQ(rig.attr(row, bar.left() + p.start), kWindow);
  }
}

// The alphabet repeats, so the cut shows by its last letter: 50 characters end in x.
std::string letters(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('a' + i % 26);
  return s;
}

// The ">" stands at (54 - n) / 2 - 1 for n characters after the cut, with the division rounded
// down: 50 gives 1, 48 gives 2 and 17 gives 17. The two short titles start one column earlier in
// the table so that the frame line on both sides is compared as well.
INSTANTIATE_TEST_SUITE_P(
    Table, BarTitle,
    ::testing::Values(
        // 60 characters are cut to 50: from left + 1 to left + 54, over the right frame.
        TitleCase{letters(60), 1, "> " + letters(50) + " <"},
        TitleCase{letters(49), 1, "> " + letters(49) + " <"},      // ends on left + 53
        TitleCase{letters(48), 2, "> " + letters(48) + " <"},      // ends on left + 53
        TitleCase{letters(47), 2, "> " + letters(47) + " <\xB3"},  // inside the frame
        TitleCase{"Printing Font Map", 16, "\xC4> Printing Font Map <\xC4"},
        TitleCase{"A", 24, "\xC4> A <\xC4"}, TitleCase{"   ", -1, ""},
        TitleCase{" \t\r\n ", -1, ""}, TitleCase{"", -1, ""}));

// Cut to 50 letters, the title with its marks fills 54 columns from left + 1, so the "<" falls on
// column 67, one past the frame. Closing must put that column back too.
TEST(BarTitle60, StandsOneColumnRightOfTheFrame) {
  EditorRig rig;
  fill_pattern(rig);
  const Cell outside = rig.adapter.cell(10, 67);
  ProgressBar bar = ProgressBar::open(rig.con, {.title = letters(60)});
  EXPECT_EQ(rig.adapter.cell(10, 67).ch, static_cast<std::uint8_t>('<'));
  bar.close();
  EXPECT_EQ(rig.adapter.cell(10, 67).ch, outside.ch);
  EXPECT_EQ(rig.adapter.cell(10, 67).attr, outside.attr);
}

struct Step {
  double percent;
  std::string figure;
  int cells;
};

struct UpdateCase {
  std::string name;
  std::vector<Step> steps;
};

class BarUpdate : public ::testing::TestWithParam<UpdateCase> {};

// The window gets a red background here while the bar keeps its default colour. The figure is
// checked against the window colour, and filled_cells checks the cells against the bar colour.
TEST_P(BarUpdate, FigureAndCellsGrowOnly) {
  EditorRig rig;
  ProgressBarOptions options;
  options.title = "Title";
  options.window_colour = "W+/R";
  ProgressBar bar = ProgressBar::open(rig.con, options);
  for (const Step& s : GetParam().steps) {
    bar.update(s.percent);
    EXPECT_EQ(figure(rig, bar), s.figure) << s.percent;
    EXPECT_EQ(filled_cells(rig, bar), s.cells) << s.percent;
    EXPECT_EQ(bar.cells(), s.cells) << s.percent;
    EXPECT_EQ(rig.attr(bar.top() + 1, bar.left() + 25), kRed);
  }
}

// An update fills one cell per full 2 percent, at most 50, and the figure changes only when that
// number grows. After 50 there are 25 cells. 51 still gives 25, so the figure stays at 50%, and 52
// gives 26 and is shown. The figure itself is rounded: 14.5 fills 7 cells but reads 15%.
INSTANTIATE_TEST_SUITE_P(
    Table, BarUpdate,
    ::testing::Values(
        UpdateCase{"Over100", {{150, "100%", 50}}},
        UpdateCase{"FiftyThenFiftyOneThenFiftyTwo",
                   {{50, " 50%", 25}, {51, " 50%", 25}, {52, " 52%", 26}}},
        UpdateCase{"RoundsHalfUp",
                   {{5, "  5%", 2}, {12.549, " 13%", 6}, {12.4, " 13%", 6}, {14.5, " 15%", 7}}},
        UpdateCase{"BelowOneCellDrawsNothing",
                   {{1.99, "  0%", 0}, {0.5, "  0%", 0}, {2, "  2%", 1}}},
        UpdateCase{"NegativeChangesNothing", {{-5, "  0%", 0}, {-150, "  0%", 0}, {3, "  3%", 1}}},
        UpdateCase{"ShrinkingChangesNothing",
                   {{80, " 80%", 40}, {20, " 80%", 40}, {100, "100%", 50}}},
        // The figures of the map printing: 100 x c0 / 255 for c0 = 0, 8, 16, ... 248.
        UpdateCase{"MapFigures",
                   {{0, "  0%", 0},
                    {100.0 * 8 / 255, "  3%", 1},
                    {100.0 * 16 / 255, "  6%", 3},
                    {100.0 * 32 / 255, " 13%", 6},
                    {100.0 * 240 / 255, " 94%", 47},
                    {100.0 * 248 / 255, " 97%", 48}}}),
    [](const ::testing::TestParamInfo<UpdateCase>& param_info) { return param_info.param.name; });

TEST(BarUpdate, RedrawsOnlyWhenTheCellsGrow) {
  EditorRig rig;
  ProgressBar bar = ProgressBar::open(rig.con);
  bar.update(30);
  // Something drawn over the window stays until the bar grows again.
  rig.adapter.set_cell(bar.top() + 1, bar.left() + 25, Cell{'#', 0x07});
  rig.adapter.set_cell(bar.top() + 2, bar.left() + 2, Cell{'#', 0x07});
  // 31.9 is still 15 cells, the number 30 already reached, so nothing is drawn and both marks
  // stay.
  bar.update(31.9);
  EXPECT_EQ(rig.adapter.cell(bar.top() + 1, bar.left() + 25).ch, '#');
  EXPECT_EQ(rig.adapter.cell(bar.top() + 2, bar.left() + 2).ch, '#');
  bar.update(32);
  EXPECT_EQ(figure(rig, bar), " 32%");
  // At 32 the bar has 16 cells and is drawn from its first cell on, not just the added one, which
  // removes the mark in the first cell.
  EXPECT_EQ(filled_cells(rig, bar), 16);
}

TEST(BarUpdate, ASkippedFirstUpdateDrawsNothing) {
  EditorRig rig;
  ProgressBarOptions skipping;
  skipping.skip_first_update = true;
  ProgressBar bar = ProgressBar::open(rig.con, skipping);
  // -1 marks an update still to be swallowed. The first call raises it to 0 whatever its
  // percentage, and the second, with the same 60, draws 30 cells.
  EXPECT_EQ(bar.cells(), -1);
  bar.update(60);
  EXPECT_EQ(bar.cells(), 0);
  EXPECT_EQ(figure(rig, bar), "  0%");
  EXPECT_EQ(filled_cells(rig, bar), 0);
  bar.update(60);
  EXPECT_EQ(figure(rig, bar), " 60%");
  EXPECT_EQ(filled_cells(rig, bar), 30);

  // Without the option the first update draws at once.
  EditorRig other;
  ProgressBar b2 = ProgressBar::open(other.con);
  b2.update(60);
  EXPECT_EQ(filled_cells(other, b2), 30);
}

// A default-constructed bar has no window to draw in or area to put back, so update and close must
// both return without touching the screen.
TEST(BarNeverOpened, DrawsNothing) {
  EditorRig rig;
  fill_pattern(rig);
  const std::vector<Cell> before = all_cells(rig);
  ProgressBar none;
  none.update(50);
  none.close();
  const std::vector<Cell> after = all_cells(rig);
  for (std::size_t i = 0; i < before.size(); ++i) {
    ASSERT_EQ(after[i].ch, before[i].ch);
    ASSERT_EQ(after[i].attr, before[i].attr);
  }
}

TEST(BarClose, PutsBackTheAreaAndLeavesTheCursorHidden) {
  // The second place is the lowest and rightmost allowed: the saved area then ends exactly on row
  // 24 and column 79.
  for (int top : {10, 19}) {
    EditorRig rig;
    fill_pattern(rig);
    rig.con.set_cursor(CursorShape::Block);
    const std::vector<Cell> before = all_cells(rig);
    ProgressBar bar =
        ProgressBar::open(rig.con, {.title = "Title", .subtitle = "Sub", .top = top, .left = 25});
    bar.update(77);
    // Drawn over the saved area (the row below and the column right of the frame included).
    rig.con.write_at(bar.top() + 5, bar.left(), std::string(55, '#'));
    // Column left + 54 lies right of the frame but inside the saved area, so closing has to clear
    // this mark as well.
    rig.con.write_at(bar.top() + 2, bar.left() + 54, "#");
    bar.close();
    const std::vector<Cell> after = all_cells(rig);
    for (std::size_t i = 0; i < before.size(); ++i) {
      ASSERT_EQ(after[i].ch, before[i].ch) << "top " << top << " cell " << i;
      ASSERT_EQ(after[i].attr, before[i].attr) << "top " << top << " cell " << i;
    }
    // The cursor was a block before opening, so a caller that wants it back must set it after
    // closing the bar.
    EXPECT_EQ(rig.con.cursor(), CursorShape::Hidden);
    // 77 percent is 38 full cells, the odd percent being dropped.
    EXPECT_EQ(bar.cells(), 38);  // closing does not change the record
  }
}

TEST(BarOutput, DrawsOnTheScreenWhenPositionedOutputGoesToThePrinter) {
  testing::TempDir dir;
  EditorRig rig;
  rig.con.files().set_base(dir.path());
  ASSERT_TRUE(rig.con.printer().to_file("OUT.PRN"));
  rig.con.set_device_printer(true);
  ProgressBar bar = ProgressBar::open(rig.con, {.title = "Title"});
  // set_device_printer returns the setting it replaces. Passing true again therefore reads the
  // current state without changing it, and shows that opening the bar restored the printer as
  // destination after drawing on the screen.
  EXPECT_TRUE(rig.con.set_device_printer(true)) << "the destination was not put back";
  bar.update(40);
  EXPECT_TRUE(rig.con.set_device_printer(true));
  EXPECT_EQ(figure(rig, bar), " 40%");
  EXPECT_EQ(filled_cells(rig, bar), 20);
  bar.close();
  EXPECT_TRUE(rig.con.set_device_printer(false));
  EXPECT_EQ(rig.text(bar.top() + 2, 0, 80), std::string(80, ' '));  // closed: the area is back
  // Output is switched from the file back to the printer before OUT.PRN is read, so anything sent
  // to it by then would be part of the comparison.
  ASSERT_TRUE(rig.con.printer().to_printer());
  // Nothing of the window reached the printer.
  EXPECT_EQ(testing::read_file(dir.file("OUT.PRN")), std::string());
}

}  // namespace
}  // namespace kalvoset
