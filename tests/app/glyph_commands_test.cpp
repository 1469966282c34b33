// The glyph edit commands as functions on glyphs: lines, dots, mirrors, invert, clear, paste.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "glyph_edits.h"
#include "glyph_pictures.h"

namespace kalvoset {
namespace {

using testing::numbered;
using testing::picture;
using testing::rows_of;
using Rows = std::vector<std::string>;

// A 4-row glyph is enough to see every line and dot move; the commands get height 4.
const Rows kFour = {"#......#", ".##.....", "...###..", "##....##"};

// One row of the table below. The row is counted from 1 at the top, and expected is the complete
// 4-row result, so rows that should stay are checked as well as those that move.
struct LineCase {
  const char* name;
  bool insert;
  int row;
  Rows expected;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of LineCase. Without it a failing case would print as raw bytes instead of its name.
void PrintTo(const LineCase& c, std::ostream* os) {
  *os << c.name;
}

class LineCommand : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineCommand, MovesRowsAndBlanks) {
  const LineCase& c = GetParam();
  const Glyph g = picture(kFour);
  const Glyph out =
      c.insert ? glyph_ops::insert_line(g, 4, c.row) : glyph_ops::delete_line(g, 4, c.row);
  EXPECT_EQ(rows_of(out), c.expected);
}

// InsertMiddle, traced: rows 1 and 2 stay, row 3 becomes blank, the old row 3 moves down to row 4
// and the old row 4 is lost. DeleteMiddle goes the other way: rows 3 and 4 move up to 2 and 3, and
// row 4 becomes blank.
INSTANTIATE_TEST_SUITE_P(
    Lines, LineCommand,
    ::testing::Values(
        // On the bottom row both commands only blank that row.
        LineCase{"DeleteBottom", false, 4, {"#......#", ".##.....", "...###..", "........"}},
        LineCase{"InsertBottom", true, 4, {"#......#", ".##.....", "...###..", "........"}},
        // On the top row the whole picture moves up (delete) or down, losing the bottom row.
        LineCase{"DeleteTop", false, 1, {".##.....", "...###..", "##....##", "........"}},
        LineCase{"InsertTop", true, 1, {"........", "#......#", ".##.....", "...###.."}},
        LineCase{"DeleteMiddle", false, 2, {"#......#", "...###..", "##....##", "........"}},
        LineCase{"InsertMiddle", true, 3, {"#......#", ".##.....", "........", "...###.."}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Runs both line commands on row 1, where all rows have to move. The rows of numbered() differ
// from one another, so a row taken from the wrong place cannot pass as the right one.
TEST(GlyphLines, FullHeightsKeepTheirRowCountAndUseEveryRow) {
  for (int h : {14, 16}) {
    const Glyph g = numbered(h);
    const Glyph del = glyph_ops::delete_line(g, h, 1);
    const Glyph ins = glyph_ops::insert_line(g, h, 1);
    // The heights are asserted first because the loop below indexes the rows up to h - 1.
    ASSERT_EQ(del.height(), h);
    ASSERT_EQ(ins.height(), h);
    // The vector is indexed from 0, so for h = 14 this compares 13 pairs: delete takes index r to
    // r - 1, insert takes r - 1 to r. The one row left over in each result is the blank one
    // checked after the loop.
    for (int r = 1; r < h; ++r) {
      EXPECT_EQ(del.rows[static_cast<std::size_t>(r - 1)], g.rows[static_cast<std::size_t>(r)])
          << h << " row " << r;
      EXPECT_EQ(ins.rows[static_cast<std::size_t>(r)], g.rows[static_cast<std::size_t>(r - 1)])
          << h << " row " << r;
    }
    EXPECT_EQ(rows_of(del).back(), "........");
    EXPECT_EQ(rows_of(ins).front(), "........");
  }
}

// The expected text covers the top row only; the test itself checks the second row.
struct DotCase {
  const char* name;
  bool insert;
  int element;  // 8 leftmost, 1 rightmost
  const char* expected;
};

void PrintTo(const DotCase& c, std::ostream* os) {
  *os << c.name;
}

class DotCommand : public ::testing::TestWithParam<DotCase> {};

TEST_P(DotCommand, ShiftsTheRowPartRightOfTheCursor) {
  const DotCase& c = GetParam();
  // The second row is solid ink, so a shift that reached it by mistake would bring in a blank
  // pixel and be seen.
  const Glyph g = picture({"##.#..##", "########"});
  const Glyph out =
      c.insert ? glyph_ops::insert_dot(g, 1, c.element) : glyph_ops::delete_dot(g, 1, c.element);
  EXPECT_EQ(rows_of(out)[0], c.expected);
  EXPECT_EQ(rows_of(out)[1], "########") << "only the cursor row changes";
}

// The middle cases act on the third pixel of "##.#..##". Delete drops it, closes up to "###..##"
// and adds a blank at the right; insert puts a blank before it and pushes the last "#" out, giving
// "##..#..#".
INSTANTIATE_TEST_SUITE_P(
    Dots, DotCommand,
    ::testing::Values(
        // On the rightmost pixel both just blank it.
        DotCase{"DeleteRightmost", false, 1, "##.#..#."},
        DotCase{"InsertRightmost", true, 1, "##.#..#."},
        // On the leftmost pixel the whole row shifts left (delete) or right (insert).
        DotCase{"DeleteLeftmost", false, 8, "#.#..##."},
        DotCase{"InsertLeftmost", true, 8, ".##.#..#"},
        // Column 3 from the left is element 6.
        DotCase{"DeleteMiddle", false, 6, "###..##."},
        DotCase{"InsertMiddle", true, 6, "##..#..#"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Rows 1 and 4 of the picture are symmetric and look the same after the mirror. Rows 2 and 3 are
// the ones that prove the reversal.
TEST(GlyphMirror, HorizontalReversesEveryRow) {
  const Glyph out = glyph_ops::mirror_horizontal(picture(kFour), 4);
  EXPECT_EQ(rows_of(out), (Rows{"#......#", ".....##.", "..###...", "##....##"}));
}

// Row i must come from row 15 - i: row 1 from row 14, row 7 from row 8.
TEST(GlyphMirror, VerticalOfHeight14ExchangesRows1And14Through7And8) {
  const Glyph g = numbered(14);
  const Glyph out = glyph_ops::mirror_vertical(g, 14);
  ASSERT_EQ(out.height(), 14);
  for (int i = 1; i <= 14; ++i) {
    EXPECT_EQ(out.rows[static_cast<std::size_t>(i - 1)], g.rows[static_cast<std::size_t>(14 - i)])
        << "row " << i;
  }
}

// Checks the outermost pair and the innermost one, rows 8 and 9, which an exchange worked out for
// 14 rows would get wrong.
TEST(GlyphMirror, VerticalOfHeight16UsesAll16Rows) {
  const Glyph g = numbered(16);
  const Glyph out = glyph_ops::mirror_vertical(g, 16);
  EXPECT_EQ(out.rows.front(), g.rows.back());
  EXPECT_EQ(out.rows[7], g.rows[8]);
}

TEST(GlyphCommands, MirrorsAndInvertTwiceGiveTheGlyphBack) {
  using Op = std::function<Glyph(Glyph, int)>;
  const std::vector<std::pair<const char*, Op>> ops = {{"F5", glyph_ops::mirror_horizontal},
                                                       {"F6", glyph_ops::mirror_vertical},
                                                       {"F9", glyph_ops::invert}};
  for (int h : {14, 16}) {
    const Glyph g = numbered(h);
    for (const auto& [name, op] : ops) {
      const Glyph once = op(g, h);
      // A command that did nothing would also pass the round trip below, so the single step has to
      // differ from the start.
      EXPECT_NE(once, g) << name << " height " << h << " changes the glyph";
      EXPECT_EQ(op(once, h), g) << name << " height " << h;
    }
  }
}

// The glyph has one row, hence height 1. Its "#" is element 8 and the odd value is put in element
// 1; both must turn blank, while the untouched element 2 turns to ink.
TEST(GlyphCommands, InvertTreatsEveryNonBlankValueAsInk) {
  Glyph g = picture({"#......."});
  g.at(1, 1) = ' ';  // a value other than "." counts as ink
  const Glyph out = glyph_ops::invert(g, 1);
  EXPECT_EQ(out.at(1, 1), kBlankPixel);
  EXPECT_EQ(out.at(1, 8), kBlankPixel);
  EXPECT_EQ(out.at(1, 2), kInkPixel);
}

TEST(GlyphCommands, ClearThenInvertIsAllInk) {
  for (int h : {14, 16}) {
    const Glyph cleared = glyph_ops::clear(numbered(h), h);
    EXPECT_EQ(cleared, blank_glyph(h));
    const Glyph inked = glyph_ops::invert(cleared, h);
    // With no rows the loops below would run zero times and pass, so the height is pinned first.
    ASSERT_EQ(inked.height(), h);
    for (const PixelRow& row : inked.rows) {
      for (std::uint8_t p : row) EXPECT_EQ(p, kInkPixel);
    }
  }
}

// Flipping is its own inverse just for the ink and blank values. A space flips to blank and then
// to ink, so its own value is not kept.
TEST(GlyphCommands, FlipTurnsBlankToInkAndAnythingElseToBlank) {
  EXPECT_EQ(glyph_ops::flipped(kBlankPixel), kInkPixel);
  EXPECT_EQ(glyph_ops::flipped(kInkPixel), kBlankPixel);
  EXPECT_EQ(glyph_ops::flipped(' '), kBlankPixel);
}

TEST(GlyphPaste, SameHeightIsAnEqualCopy) {
  for (int h : {14, 16}) EXPECT_EQ(glyph_ops::paste(numbered(h), h), numbered(h));
}

// The copy is centred: row 1 takes clip row 2 and row 14 takes clip row 15.
TEST(GlyphPaste, SixteenRowsIntoFourteenDropTheFirstAndLastRow) {
  const Glyph clip = numbered(16);
  const Glyph out = glyph_ops::paste(clip, 14);
  ASSERT_EQ(out.height(), 14);
  for (int r = 1; r <= 14; ++r) {
    EXPECT_EQ(out.rows[static_cast<std::size_t>(r - 1)], clip.rows[static_cast<std::size_t>(r)])
        << "row " << r;
  }
}

// The reverse shift: clip row 1 lands on row 2 and clip row 14 on row 15. A 16-row glyph taken
// through 14 rows and back therefore ends with blank outer rows.
TEST(GlyphPaste, FourteenRowsIntoSixteenGainBlankRowsAtTopAndBottom) {
  const Glyph clip = numbered(14);
  const Glyph out = glyph_ops::paste(clip, 16);
  ASSERT_EQ(out.height(), 16);
  EXPECT_EQ(rows_of(out).front(), "........");
  EXPECT_EQ(rows_of(out).back(), "........");
  for (int r = 1; r <= 14; ++r) {
    EXPECT_EQ(out.rows[static_cast<std::size_t>(r)], clip.rows[static_cast<std::size_t>(r - 1)])
        << "row " << r;
  }
}

TEST(GlyphPaste, ThePastedGlyphOwnsItsRows) {
  const Glyph clip = numbered(16);
  Glyph out = glyph_ops::paste(clip, 16);
  // Changes one pixel of the result. If the rows were shared, both the clip and a second paste
  // from it would show the change.
  out.at(1, 1) = glyph_ops::flipped(out.at(1, 1));
  EXPECT_EQ(clip, numbered(16));
  EXPECT_EQ(glyph_ops::paste(clip, 16), numbered(16));
}

}  // namespace
}  // namespace kalvoset
