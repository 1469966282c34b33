// The four shifts of scroll mode, with wrap on and off.
#include <gtest/gtest.h>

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

// Checks the one-pixel shifts of a glyph in two ways: against hand-written pictures of a three-row
// glyph, and by repeating a shift until it has gone full circle. shift() turns a direction into
// the matching call, so the picture and full-turn checks share one path. With wrap, the row or
// column pushed out returns at the opposite edge; without it, that edge is filled with blanks.
const Rows kThree = {"#.....##", ".#......", "......#."};

enum class Dir { Left, Right, Up, Down };

Glyph shift(Dir d, const Glyph& g, int h, bool wrap) {
  switch (d) {
    case Dir::Left:
      return scroll_ops::left(g, h, wrap);
    case Dir::Right:
      return scroll_ops::right(g, h, wrap);
    case Dir::Up:
      return scroll_ops::up(g, h, wrap);
    case Dir::Down:
      return scroll_ops::down(g, h, wrap);
  }
  return g;
}

struct ShiftCase {
  const char* name;
  Dir dir;
  bool wrap;
  Rows expected;
};

void PrintTo(const ShiftCase& c, std::ostream* os) {
  *os << c.name;
}

class ScrollShift : public ::testing::TestWithParam<ShiftCase> {};

TEST_P(ScrollShift, MovesEveryPixelOnePlace) {
  const ShiftCase& c = GetParam();
  EXPECT_EQ(rows_of(shift(c.dir, picture(kThree), 3, c.wrap)), c.expected);
}

// The picture has lit pixels on all four edges, so wrap on and off give different results in each
// direction. Its first row, #.....##, shifted left becomes .....### with wrap, and .....##.
// without.
INSTANTIATE_TEST_SUITE_P(
    Directions, ScrollShift,
    ::testing::Values(
        ShiftCase{"LeftWrap", Dir::Left, true, {".....###", "#.......", ".....#.."}},
        ShiftCase{"LeftNoWrap", Dir::Left, false, {".....##.", "#.......", ".....#.."}},
        ShiftCase{"RightWrap", Dir::Right, true, {"##.....#", "..#.....", ".......#"}},
        ShiftCase{"RightNoWrap", Dir::Right, false, {".#.....#", "..#.....", ".......#"}},
        ShiftCase{"UpWrap", Dir::Up, true, {".#......", "......#.", "#.....##"}},
        ShiftCase{"UpNoWrap", Dir::Up, false, {".#......", "......#.", "........"}},
        ShiftCase{"DownWrap", Dir::Down, true, {"......#.", "#.....##", ".#......"}},
        ShiftCase{"DownNoWrap", Dir::Down, false, {"........", "#.....##", ".#......"}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(ScrollShift, FullTurnWithWrapGivesTheGlyphBackAndWithoutWrapABlankOne) {
  for (int h : {14, 16}) {
    const Glyph g = numbered(h);
    for (Dir d : {Dir::Left, Dir::Right, Dir::Up, Dir::Down}) {
      // Rows are 8 pixels wide at either height, so a sideways turn takes 8 steps, while a
      // vertical one takes 14 or 16.
      const int steps = (d == Dir::Left || d == Dir::Right) ? 8 : h;
      Glyph wrapped = g;
      Glyph blanked = g;
      for (int i = 0; i < steps; ++i) {
        wrapped = shift(d, wrapped, h, true);
        blanked = shift(d, blanked, h, false);
        if (i == 0) {
          // Without this check, a shift that did nothing would pass the wrapped comparison below.
          EXPECT_NE(wrapped, g) << "one step changes the glyph";
        }
      }
      EXPECT_EQ(wrapped, g) << "height " << h << " dir " << static_cast<int>(d);
      EXPECT_EQ(blanked, blank_glyph(h)) << "height " << h << " dir " << static_cast<int>(d);
    }
  }
}

TEST(ScrollShift, UpWrapsTheTopRowToTheLastRowOfTheHeight) {
  for (int h : {14, 16}) {
    const Glyph g = numbered(h);
    const Glyph out = scroll_ops::up(g, h, true);
    ASSERT_EQ(out.height(), h);
    // The top row must land at index 13 for 14 rows and 15 for 16, so the wrap has to follow the
    // height passed in.
    EXPECT_EQ(out.rows[static_cast<std::size_t>(h - 1)], g.rows[0]) << h;
    EXPECT_EQ(scroll_ops::down(out, h, true), g);
  }
}

}  // namespace
}  // namespace kalvoset
