// The adapter's 512-character mode: a second font block, the character map select that
// makes attribute bit 3 choose the block, and the drawing and dirty marks that follow it.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kalvoset/platform/adapter.h"
#include "kalvoset/platform/renderer.h"

namespace kalvoset {
namespace {

constexpr int kCols = Adapter::kCols;
constexpr int kRows = Adapter::kRows;

void load_block(Adapter& a, const std::vector<std::uint8_t>& rows, int height, int block,
                int first = 0, int count = 256) {
  BiosRegs r;
  r.ax = 0x1100;
  r.bx = static_cast<std::uint16_t>((height << 8) | block);
  r.cx = static_cast<std::uint16_t>(count);
  r.dx = static_cast<std::uint16_t>(first);
  r.es_bp = rows.data();
  a.int10(r);
}

void select_maps(Adapter& a, std::uint8_t value) {
  BiosRegs r;
  r.ax = 0x1103;
  r.bx = value;
  a.int10(r);
}

// 256 glyphs of the given height, each row a function of code, row and salt.
std::vector<std::uint8_t> pattern_font(int height, int salt) {
  std::vector<std::uint8_t> img(static_cast<std::size_t>(256 * height));
  for (std::size_t i = 0; i < img.size(); ++i) {
    img[i] = static_cast<std::uint8_t>((i * 37 + static_cast<std::size_t>(salt) * 101) ^ 0x5A);
  }
  return img;
}

std::vector<std::uint8_t> block_memory(const Adapter& a, int block) {
  const std::uint8_t* first = a.glyph(block * Adapter::kSlots);
  return std::vector<std::uint8_t>(first, first + Adapter::kSlots * Adapter::kSlotRows);
}

// The pixel at (x, y) of a frame as 0xRRGGBB.
std::uint32_t pixel_at(const Frame& f, int x, int y) {
  const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(f.width) +
                         static_cast<std::size_t>(x)) *
                        4;
  return (static_cast<std::uint32_t>(f.rgba[i]) << 16) |
         (static_cast<std::uint32_t>(f.rgba[i + 1]) << 8) | f.rgba[i + 2];
}

// Whether the cell (row, col) of the frame shows exactly the given glyph rows in the two colours.
::testing::AssertionResult cell_shows(const Frame& f, int row, int col, const std::uint8_t* glyph,
                                      std::uint32_t fg, std::uint32_t bg) {
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 8; ++x) {
      const bool ink = ((glyph[y] >> (7 - x)) & 1) != 0;
      const std::uint32_t got = pixel_at(f, col * 8 + x, row * 16 + y);
      if (got != (ink ? fg : bg)) {
        return ::testing::AssertionFailure() << "pixel " << x << "," << y << " of cell " << row
                                             << "," << col << " is " << std::hex << got;
      }
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(FontBlocks, LoadingBlockOneLeavesBlockZeroAndTheRowsPastTheHeight) {
  Adapter a;
  const auto zero = block_memory(a, 0);
  const auto one_before = block_memory(a, 1);
  const auto img = pattern_font(16, 3);
  load_block(a, img, 16, 1);
  EXPECT_EQ(block_memory(a, 0), zero);
  const auto one = block_memory(a, 1);
  for (int code = 0; code < 256; ++code) {
    for (int row = 0; row < Adapter::kSlotRows; ++row) {
      const std::size_t at = static_cast<std::size_t>(code * Adapter::kSlotRows + row);
      const std::uint8_t want =
          row < 16 ? img[static_cast<std::size_t>(code * 16 + row)] : one_before[at];
      ASSERT_EQ(one[at], want) << code << " " << row;
    }
  }
  // Glyph 256 + n is slot n of block 1; its stamp is its own.
  EXPECT_EQ(a.glyph(256 + 65)[0], img[65 * 16]);
  EXPECT_GT(a.slot_stamp(256 + 65), 0u);
  EXPECT_EQ(a.slot_stamp(65), 0u);
  // A block past the two is no block: nothing changes.
  const std::uint64_t gen = a.font_generation();
  load_block(a, pattern_font(16, 4), 16, 2);
  EXPECT_EQ(block_memory(a, 0), zero);
  EXPECT_EQ(block_memory(a, 1), one);
  EXPECT_EQ(a.font_generation(), gen);
}

TEST(FontBlocks, TheBlockSpecifierSetsTheTwoMaps) {
  struct Case {
    std::uint8_t bl;
    int clear, set;  // -1: the value names a block that does not exist, nothing changes
  };
  const Case cases[] = {
      {0x00, 0, 0},   {0x04, 0, 1},   {0x01, 1, 0},   {0x05, 1, 1},
      {0x02, -1, -1}, {0x08, -1, -1}, {0x10, -1, -1}, {0x20, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.bl));
    Adapter a;
    select_maps(a, 0x04);  // from 0 and 1
    const std::uint64_t gen = a.font_generation();
    select_maps(a, c.bl);
    if (c.clear < 0) {
      EXPECT_EQ(a.block_bit3_clear(), 0);
      EXPECT_EQ(a.block_bit3_set(), 1);
      EXPECT_EQ(a.font_generation(), gen);
      continue;
    }
    EXPECT_EQ(a.block_bit3_clear(), c.clear);
    EXPECT_EQ(a.block_bit3_set(), c.set);
    EXPECT_EQ(a.two_character_sets(), c.clear != c.set);
    if (c.bl != 0x04) {
      EXPECT_EQ(a.maps_stamp(), a.font_generation());
    }
  }
}

TEST(FontBlocks, BitThreeSelectsTheBlockAndNoLongerBrightens) {
  Adapter a;
  EXPECT_FALSE(a.two_character_sets());
  EXPECT_EQ(a.glyph_number(Cell{65, 0x1F}), 65);
  EXPECT_EQ(a.foreground(Cell{65, 0x1F}), 15);
  select_maps(a, 0x04);
  EXPECT_EQ(a.glyph_number(Cell{65, 0x1F}), 256 + 65);
  EXPECT_EQ(a.glyph_number(Cell{65, 0x17}), 65);
  EXPECT_EQ(a.foreground(Cell{65, 0x1F}), 7);
  EXPECT_EQ(a.foreground(Cell{65, 0x1C}), 4);
  // The background keeps its bright bit.
  EXPECT_EQ(a.glyph_number(Cell{65, 0x87}), 65);
}

TEST(TwoSetsPicture, EachCellShowsTheGlyphOfItsBlock) {
  Adapter a;
  a.set_cursor_shape(0);
  const auto first = pattern_font(16, 5);
  const auto second = pattern_font(16, 6);
  load_block(a, first, 16, 0);
  load_block(a, second, 16, 1);
  a.set_cell(3, 4, Cell{'A', 0x3F});  // bit 3 set
  a.set_cell(3, 5, Cell{'A', 0x37});  // bit 3 clear
  Frame one_set;
  render_frame(a, one_set);
  // One set: both cells show glyph 'A' of block 0, the first bright white.
  EXPECT_TRUE(cell_shows(one_set, 3, 4, &first['A' * 16], 0xFFFFFF, 0x00AAAA));
  EXPECT_TRUE(cell_shows(one_set, 3, 5, &first['A' * 16], 0xAAAAAA, 0x00AAAA));

  select_maps(a, 0x04);
  Frame two_sets;
  render_frame(a, two_sets);
  EXPECT_TRUE(cell_shows(two_sets, 3, 4, &second['A' * 16], 0xAAAAAA, 0x00AAAA));
  EXPECT_TRUE(cell_shows(two_sets, 3, 5, &first['A' * 16], 0xAAAAAA, 0x00AAAA));

  // The cursor over a second-set cell takes its 8-colour foreground.
  a.set_cursor_pos(3, 4);
  a.set_cursor_shape(3);
  Frame cursor;
  render_frame(a, cursor);
  const std::array<std::uint8_t, 16> block{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                           0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_TRUE(cell_shows(cursor, 3, 4, block.data(), 0xAAAAAA, 0x00AAAA));
}

::testing::AssertionResult same_as_full_redraw(const ScreenRenderer& r, const Adapter& a,
                                               bool cursor_on) {
  Frame want;
  render_frame(a, want, cursor_on, r.dots());
  if (r.frame().rgba == want.rgba && r.frame().width == want.width) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "the picture differs from a full redraw";
}

TEST(TwoSetsDamage, ALoadIntoBlockOneDrawsTheCellsThatShowIt) {
  Adapter a;
  a.set_cursor_shape(0);
  select_maps(a, 0x04);
  a.set_cell(5, 1, Cell{'A', 0x3F});   // glyph 256 + 'A'
  a.set_cell(5, 2, Cell{'A', 0x37});   // glyph 'A'
  a.set_cell(6, 10, Cell{'A', 0x1F});  // glyph 256 + 'A'
  ScreenRenderer r;
  r.update(a);

  std::vector<std::uint8_t> rows(16, 0x3C);
  load_block(a, rows, 16, 1, 'A', 1);
  const Damage& second = r.update(a);
  EXPECT_EQ(second.cells, 2);
  EXPECT_FALSE(second.rows[5].empty());
  EXPECT_EQ(second.rows[5].first, 1);
  EXPECT_EQ(second.rows[5].last, 1);
  EXPECT_EQ(second.rows[6].first, 10);
  EXPECT_TRUE(same_as_full_redraw(r, a, true));

  load_block(a, rows, 16, 0, 'A', 1);
  const Damage& first = r.update(a);
  EXPECT_EQ(first.cells, 1);
  EXPECT_EQ(first.rows[5].first, 2);
  EXPECT_TRUE(same_as_full_redraw(r, a, true));

  // Another map select: every cell may change, the picture is drawn whole.
  select_maps(a, 0x00);
  EXPECT_TRUE(r.update(a).full);
  EXPECT_TRUE(same_as_full_redraw(r, a, true));
  EXPECT_TRUE(r.update(a).empty());
}

// Random writes (bit 3 on and off), loads into both blocks and map changes: every picture
// equals the full redraw, and without a map change exactly the written cells and the cells
// showing a slot given other rows are drawn.
TEST(TwoSetsDamage, RandomRunsMatchAFullRedraw) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    Adapter a;
    a.set_cursor_shape(0);
    ScreenRenderer r(pick(2) == 0 ? 8 : 9);
    r.update(a);
    std::set<std::pair<int, int>> written;
    std::set<int> slots;
    bool maps_changed = false;
    for (int step = 0; step < 300; ++step) {
      const int op = pick(10);
      if (op < 6) {
        const int row = pick(kRows), col = pick(kCols);
        const Cell c{static_cast<std::uint8_t>(pick(6) + 64), static_cast<std::uint8_t>(pick(256))};
        if (!(a.cell(row, col) == c)) written.insert({row, col});
        a.set_cell(row, col, c);
      } else if (op < 8) {
        const int block = pick(2), slot = pick(6) + 64;
        std::vector<std::uint8_t> rows(16);
        for (auto& b : rows) b = static_cast<std::uint8_t>(pick(256));
        if (std::memcmp(a.glyph(block * 256 + slot), rows.data(), 16) != 0) {
          slots.insert(block * 256 + slot);
        }
        load_block(a, rows, 16, block, slot, 1);
      } else if (op == 8) {
        const std::uint8_t values[] = {0x00, 0x04, 0x01, 0x05};
        const int before_clear = a.block_bit3_clear(), before_set = a.block_bit3_set();
        select_maps(a, values[pick(4)]);
        if (a.block_bit3_clear() != before_clear || a.block_bit3_set() != before_set) {
          maps_changed = true;
        }
      } else {
        const Damage& d = r.update(a, false);
        ASSERT_TRUE(same_as_full_redraw(r, a, false)) << "step " << step;
        if (maps_changed) {
          EXPECT_TRUE(d.full);
        } else {
          std::set<std::pair<int, int>> want = written;
          for (int row = 0; row < kRows; ++row) {
            for (int col = 0; col < kCols; ++col) {
              if (slots.count(a.glyph_number(a.cell(row, col))) != 0) want.insert({row, col});
            }
          }
          ASSERT_EQ(d.cells, static_cast<int>(want.size())) << "step " << step;
        }
        written.clear();
        slots.clear();
        maps_changed = false;
      }
    }
  }
}

}  // namespace
}  // namespace kalvoset
