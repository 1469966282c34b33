// The adapter's ROM font tables.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>

#include "kalvoset/platform/adapter.h"

namespace kalvoset {
namespace {

class RomFont : public ::testing::TestWithParam<int> {
 protected:
  int h() const { return GetParam(); }
  const std::uint8_t* rom() const { return Adapter::rom_font(GetParam()); }
  std::uint8_t at(int code, int row) const { return rom()[code * h() + row]; }
  int ink_rows(int code) const {
    int n = 0;
    for (int row = 0; row < h(); ++row) n += at(code, row) != 0;
    return n;
  }
  // Mean pixel column (0 = leftmost) of the ink of one row; -1 when blank.
  double ink_column(int code, int row) const {
    const std::uint8_t b = at(code, row);
    if (b == 0) return -1;
    int sum = 0;
    for (int x = 0; x < 8; ++x) sum += (b & (0x80 >> x)) ? x : 0;
    return static_cast<double>(sum) / std::popcount(b);
  }
};

TEST_P(RomFont, WholeTableIsReadable) {
  ASSERT_NE(rom(), nullptr);
  // Touching every byte of 256 x height lets the sanitizers catch a short table.
  unsigned sum = 0;
  for (int i = 0; i < 256 * h(); ++i) sum += rom()[i];
  EXPECT_GT(sum, 0u);
  EXPECT_EQ(ink_rows(255), 0) << "255 is a blank (no-break space)";
}

TEST_P(RomFont, BlankCodesHaveNoInk) {
  for (int code : {0, 32, 255}) EXPECT_EQ(ink_rows(code), 0) << code;
}

TEST_P(RomFont, LettersAndDigitsHaveInk) {
  for (int code : {int{'A'}, int{'Z'}, int{'a'}, int{'g'}, int{'0'}, int{'9'}, 1, 3, 176, 254}) {
    EXPECT_GE(ink_rows(code), 3) << code;
  }
}

TEST_P(RomFont, BulletIsTheInkOfTheInverseBulletsHole) {
  // 7 (bullet) is a small dot in the middle of the cell; 8 (inverse bullet) draws the
  // same dot as a hole in a full cell.
  const int rows = ink_rows(7);
  EXPECT_GE(rows, 2);
  EXPECT_LE(rows, h() / 3);
  for (int row = 0; row < h(); ++row) {
    EXPECT_EQ(at(7, row), static_cast<std::uint8_t>(~at(8, row))) << row;
  }
  for (int row = 0; row < h(); ++row) {
    if (at(7, row) != 0) {
      EXPECT_DOUBLE_EQ(ink_column(7, row), 3.5) << row;
    }
  }
}

TEST_P(RomFont, BeamedNotesHaveTwoStems) {
  // 14 (beamed eighth notes): tall, and below the beam two stems side by side.
  EXPECT_GE(ink_rows(14), h() / 2);
  int two_stem_rows = 0;
  for (int row = 0; row < h(); ++row) {
    const unsigned b = at(14, row);
    // Two pixels with a gap between them.
    if (std::popcount(b) == 2 && (b & (b >> 1)) == 0) ++two_stem_rows;
  }
  EXPECT_GE(two_stem_rows, 4);
  EXPECT_NE(std::string(reinterpret_cast<const char*>(rom() + 14 * h()), h()),
            std::string(reinterpret_cast<const char*>(rom() + 13 * h()), h()))
      << "not the single note of 13";
}

TEST_P(RomFont, FullBlockIsAllInk) {
  for (int row = 0; row < h(); ++row) EXPECT_EQ(at(219, row), 0xFF) << row;
}

TEST_P(RomFont, VerticalLineRunsThroughEveryRow) {
  const std::uint8_t first = at(179, 0);
  ASSERT_NE(first, 0);
  EXPECT_LE(std::popcount(first), 2) << "a thin line";
  for (int row = 0; row < h(); ++row) EXPECT_EQ(at(179, row), first) << row;
}

TEST_P(RomFont, HorizontalLineAndCornerMeetInTheMiddle) {
  // 196: one full-width row and nothing else.
  int line_row = -1;
  for (int row = 0; row < h(); ++row) {
    if (at(196, row) == 0) continue;
    EXPECT_EQ(at(196, row), 0xFF) << row;
    if (line_row < 0) line_row = row;
  }
  ASSERT_GE(line_row, 0);
  EXPECT_GT(line_row, h() / 4);
  EXPECT_LT(line_row, h() * 3 / 4);
  // 218 (top-left corner): the line of 179 from the line row of 196 down, the line of
  // 196 from the column of 179 rightwards.
  const std::uint8_t vertical = at(179, 0);
  for (int row = 0; row < h(); ++row) {
    if (row < line_row) {
      EXPECT_EQ(at(218, row), 0) << row;
    } else if (row > line_row) {
      EXPECT_EQ(at(218, row), vertical) << row;
    }
  }
  EXPECT_EQ(at(218, line_row) & 0x01, 0x01) << "reaches the right edge";
  EXPECT_EQ(at(218, line_row) & 0x80, 0) << "stops at the vertical line";
  // 192 (bottom-left corner) mirrors 218 top to bottom.
  for (int row = 0; row < h(); ++row) {
    if (row < line_row) {
      EXPECT_EQ(at(192, row), vertical) << row;
    } else if (row > line_row) {
      EXPECT_EQ(at(192, row), 0) << row;
    }
  }
}

TEST_P(RomFont, BitSevenIsTheLeftmostPixelAndRowsRunTopDown) {
  // '/' climbs to the right: its top ink lies right of its bottom ink.
  int top = 0, bottom = h() - 1;
  while (at('/', top) == 0) ++top;
  while (at('/', bottom) == 0) --bottom;
  EXPECT_GT(ink_column('/', top), ink_column('/', bottom));
  // '_' sits at the bottom of the cell, the apostrophe at the top.
  EXPECT_GT(ink_rows('_'), 0);
  for (int row = 0; row < h() / 2; ++row) EXPECT_EQ(at('_', row), 0) << row;
  for (int row = h() / 2; row < h(); ++row) EXPECT_EQ(at('\'', row), 0) << row;
  // 221 (left half block) inks the left half, 222 the right half.
  EXPECT_EQ(at(221, h() / 2), 0xF0);
  EXPECT_EQ(at(222, h() / 2), 0x0F);
  // 223 upper half block, 220 lower half block.
  EXPECT_EQ(at(223, 0), 0xFF);
  EXPECT_EQ(at(223, h() - 1), 0x00);
  EXPECT_EQ(at(220, 0), 0x00);
  EXPECT_EQ(at(220, h() - 1), 0xFF);
}

TEST_P(RomFont, DescendersStayInsideTheCell) {
  // 'g' reaches below the base line that 'x' stands on.
  int x_bottom = h() - 1, g_bottom = h() - 1;
  while (at('x', x_bottom) == 0) --x_bottom;
  while (at('g', g_bottom) == 0) --g_bottom;
  EXPECT_GT(g_bottom, x_bottom);
  EXPECT_LT(g_bottom, h());
}

INSTANTIATE_TEST_SUITE_P(Heights, RomFont, ::testing::Values(14, 16),
                         [](const auto& tp) { return "8x" + std::to_string(tp.param); });

TEST(RomFontLookup, OnlyFourteenAndSixteenRows) {
  EXPECT_NE(Adapter::rom_font(14), nullptr);
  EXPECT_NE(Adapter::rom_font(16), nullptr);
  EXPECT_NE(Adapter::rom_font(14), Adapter::rom_font(16));
  for (int h : {-1, 0, 8, 13, 15, 17, 32}) EXPECT_EQ(Adapter::rom_font(h), nullptr) << h;
}

}  // namespace
}  // namespace kalvoset
