// Dirty marks of the adapter (cells written, glyph slots loaded) and the renderer that draws
// only what they mark: after every update its picture is render_frame's, and it drew exactly
// the cells that were written, that show a slot loaded with other rows, or that the cursor
// left or came to.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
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

void load_user_font(Adapter& a, const std::vector<std::uint8_t>& rows, int height, int first,
                    int count) {
  BiosRegs r;
  r.ax = 0x1100;
  r.bx = static_cast<std::uint16_t>(height << 8);
  r.cx = static_cast<std::uint16_t>(count);
  r.dx = static_cast<std::uint16_t>(first);
  r.es_bp = rows.data();
  a.int10(r);
}

void load_rom_font(Adapter& a, int height) {
  BiosRegs r;
  r.ax = height == 14 ? 0x1101 : 0x1104;
  a.int10(r);
}

// The adapter's font memory as it is now, every row of every slot.
std::vector<std::uint8_t> font_memory(const Adapter& a) {
  return std::vector<std::uint8_t>(a.glyph(0), a.glyph(0) + Adapter::kSlots * Adapter::kSlotRows);
}

// A whole font of the given height whose glyphs differ from those of the ROM fonts.
std::vector<std::uint8_t> pattern_font(int height, int salt) {
  std::vector<std::uint8_t> img(static_cast<std::size_t>(256 * height));
  for (std::size_t i = 0; i < img.size(); ++i) {
    img[i] = static_cast<std::uint8_t>((i * 131 + static_cast<std::size_t>(salt) * 17) ^ 0xA5);
  }
  return img;
}

// --- dirty marks ------------------------------------------------------------------------

TEST(DirtyMarks, PowerOnStateIsUnmarked) {
  for (AdapterKind kind : {AdapterKind::Vga, AdapterKind::EgaOnly}) {
    Adapter a(kind);
    for (int row = 0; row < kRows; ++row) {
      EXPECT_EQ(a.row_stamp(row), 0u);
      for (int col = 0; col < kCols; ++col) ASSERT_EQ(a.cell_stamp(row, col), 0u);
    }
    for (int code = 0; code < Adapter::kSlots; ++code) ASSERT_EQ(a.slot_stamp(code), 0u);
    EXPECT_EQ(a.font_stamp(), 0u);
  }
}

TEST(DirtyMarks, AWriteThatChangesACellStampsThatCellAndItsRowOnly) {
  Adapter a;
  a.set_cell(7, 33, Cell{'K', 0x1E});
  const std::uint64_t gen = a.text_generation();
  EXPECT_EQ(a.cell_stamp(7, 33), gen);
  EXPECT_EQ(a.row_stamp(7), gen);
  for (int row = 0; row < kRows; ++row) {
    if (row != 7) {
      EXPECT_EQ(a.row_stamp(row), 0u) << row;
    }
    for (int col = 0; col < kCols; ++col) {
      if (row != 7 || col != 33) {
        ASSERT_EQ(a.cell_stamp(row, col), 0u) << row << "," << col;
      }
    }
  }
  // The same value again is no change; outside the screen nothing is marked.
  a.set_cell(7, 33, Cell{'K', 0x1E});
  a.set_cell(25, 0, Cell{'X', 0x1E});
  a.set_cell(-1, 3, Cell{'X', 0x1E});
  EXPECT_EQ(a.text_generation(), gen);
  EXPECT_EQ(a.cell_stamp(7, 33), gen);
  EXPECT_EQ(a.cell_stamp(25, 0), 0u);
  EXPECT_EQ(a.row_stamp(25), 0u);
  // A new value is a new mark; the row keeps its latest.
  a.set_cell(7, 2, Cell{'L', 0x1E});
  EXPECT_GT(a.cell_stamp(7, 2), gen);
  EXPECT_EQ(a.row_stamp(7), a.cell_stamp(7, 2));
  EXPECT_EQ(a.cell_stamp(7, 33), gen);
  // The cursor is not a cell: it raises the generation and marks no cell.
  const std::uint64_t before = a.text_generation();
  a.set_cursor_pos(3, 3);
  a.set_cursor_shape(3);
  EXPECT_GT(a.text_generation(), before);
  EXPECT_EQ(a.cell_stamp(3, 3), 0u);
  EXPECT_EQ(a.row_stamp(3), 0u);
}

TEST(DirtyMarks, ALoadStampsTheSlotsWhoseRowsItChanges) {
  Adapter a;
  // Slots 65..67 get rows of their own; slot 66 gets the rows it already has.
  std::vector<std::uint8_t> rows(3 * 16, 0x3C);
  std::memcpy(&rows[16], a.glyph(66), 16);
  load_user_font(a, rows, 16, 65, 3);
  const std::uint64_t gen = a.font_generation();
  EXPECT_EQ(gen, 1u);
  EXPECT_EQ(a.slot_stamp(65), gen);
  EXPECT_EQ(a.slot_stamp(66), 0u) << "a slot loaded with the rows it had is not marked";
  EXPECT_EQ(a.slot_stamp(67), gen);
  EXPECT_EQ(a.font_stamp(), gen);
  for (int code = 0; code < Adapter::kSlots; ++code) {
    if (code != 65 && code != 67) {
      ASSERT_EQ(a.slot_stamp(code), 0u) << code;
    }
  }

  // Loading the same rows again is a load (the generation counts it) that marks nothing.
  load_user_font(a, rows, 16, 65, 3);
  EXPECT_EQ(a.font_generation(), gen + 1);
  EXPECT_EQ(a.slot_stamp(65), gen);
  EXPECT_EQ(a.font_stamp(), gen);

  // A whole font: every slot whose shown rows differ.
  const std::vector<std::uint8_t> before = font_memory(a);
  load_rom_font(a, 14);
  const std::uint64_t rom_gen = a.font_generation();
  const std::vector<std::uint8_t> after = font_memory(a);
  for (int code = 0; code < Adapter::kSlots; ++code) {
    const bool changed = std::memcmp(&before[static_cast<std::size_t>(code) * Adapter::kSlotRows],
                                     &after[static_cast<std::size_t>(code) * Adapter::kSlotRows],
                                     Adapter::kSlotRows) != 0;
    EXPECT_EQ(a.slot_stamp(code) == rom_gen, changed) << "code " << code;
  }
  EXPECT_EQ(a.font_stamp(), rom_gen);
}

TEST(DirtyMarks, ACopyIsAnotherScreen) {
  Adapter a;
  a.set_cell(1, 1, Cell{'A', 0x07});
  const Adapter b(a);
  EXPECT_NE(a.identity(), b.identity());
  EXPECT_EQ(b.cell(1, 1), a.cell(1, 1));
  EXPECT_EQ(b.cell_stamp(1, 1), a.cell_stamp(1, 1));
  Adapter c(AdapterKind::EgaOnly);
  const std::uint64_t old = c.identity();
  c = a;
  EXPECT_NE(c.identity(), old);
  EXPECT_NE(c.identity(), a.identity());
  EXPECT_EQ(c.cell_height(), 16);
  EXPECT_EQ(c.text(), a.text());
}

// --- the renderer that draws what changed -------------------------------------------------

using CellSet = std::set<std::pair<int, int>>;

// The damage a set of drawn cells gives: their count and the extent of each row.
::testing::AssertionResult drew(const Damage& d, const CellSet& cells) {
  Damage want;
  for (const auto& [row, col] : cells) want.add(row, col);
  if (d.cells != want.cells) {
    return ::testing::AssertionFailure()
           << d.cells << " cells drawn, " << want.cells << " expected";
  }
  for (int row = 0; row < kRows; ++row) {
    const Damage::Span& got = d.rows[static_cast<std::size_t>(row)];
    const Damage::Span& span = want.rows[static_cast<std::size_t>(row)];
    if (got.empty() != span.empty() ||
        (!got.empty() && (got.first != span.first || got.last != span.last))) {
      return ::testing::AssertionFailure()
             << "row " << row << ": columns " << got.first << ".." << got.last << " drawn, "
             << span.first << ".." << span.last << " expected";
    }
  }
  return ::testing::AssertionSuccess();
}

// The frame render_frame draws for the same state, compared byte for byte.
::testing::AssertionResult same_as_full_redraw(const ScreenRenderer& r, const Adapter& a,
                                               bool cursor_on) {
  Frame want;
  render_frame(a, want, cursor_on, r.dots());
  const Frame& got = r.frame();
  if (got.width != want.width || got.height != want.height) {
    return ::testing::AssertionFailure()
           << "size " << got.width << "x" << got.height << ", a full redraw is " << want.width
           << "x" << want.height;
  }
  if (got.rgba == want.rgba) return ::testing::AssertionSuccess();
  const int dots = r.dots(), h = a.cell_height();
  for (std::size_t i = 0; i < want.rgba.size(); ++i) {
    if (got.rgba[i] != want.rgba[i]) {
      const int x = static_cast<int>(i / 4) % want.width, y = static_cast<int>(i / 4) / want.width;
      return ::testing::AssertionFailure() << "first different pixel " << x << "," << y << " (cell "
                                           << y / h << "," << x / dots << ")";
    }
  }
  return ::testing::AssertionFailure() << "different";
}

TEST(ScreenRenderer, FirstPictureIsWholeThenNothingWhileNothingChanges) {
  for (int dots : {8, 9}) {
    Adapter a;
    ScreenRenderer r(dots);
    const Damage& first = r.update(a);
    EXPECT_TRUE(first.full);
    EXPECT_EQ(first.cells, kCols * kRows);
    EXPECT_TRUE(same_as_full_redraw(r, a, true));
    EXPECT_EQ(r.frame().width, 80 * dots);
    EXPECT_TRUE(r.update(a).empty());
    // Writes that change nothing and a load of the rows already there draw nothing.
    a.set_cell(0, 0, a.cell(0, 0));
    load_user_font(a, std::vector<std::uint8_t>(a.glyph(65), a.glyph(65) + 16), 16, 65, 1);
    EXPECT_TRUE(r.update(a).empty());
  }
}

TEST(ScreenRenderer, DrawsTheWrittenCellsAndTheCellsOfALoadedSlot) {
  Adapter a;
  a.set_cursor_shape(0);
  a.set_cell(2, 10, Cell{'A', 0x1F});
  a.set_cell(9, 70, Cell{'A', 0x4E});
  a.set_cell(9, 71, Cell{'B', 0x4E});
  ScreenRenderer r;
  r.update(a);

  a.set_cell(20, 5, Cell{'x', 0x07});
  a.set_cell(20, 40, Cell{'y', 0x07});
  const Damage& written = r.update(a);
  EXPECT_TRUE(drew(written, CellSet{{20, 5}, {20, 40}}));
  EXPECT_TRUE(same_as_full_redraw(r, a, true));

  // A whole font whose only other glyph is "A": the two cells showing it.
  std::vector<std::uint8_t> font;
  for (int code = 0; code < 256; ++code) font.insert(font.end(), a.glyph(code), a.glyph(code) + 16);
  for (int y = 0; y < 16; ++y) font[static_cast<std::size_t>('A' * 16 + y)] ^= 0x81;
  load_user_font(a, font, 16, 0, 256);
  const Damage& loaded = r.update(a);
  EXPECT_TRUE(drew(loaded, CellSet{{2, 10}, {9, 70}}));
  EXPECT_TRUE(same_as_full_redraw(r, a, true));

  // A font of other glyphs everywhere: every cell.
  load_user_font(a, pattern_font(16, 1), 16, 0, 256);
  EXPECT_EQ(r.update(a).cells, kCols * kRows);
  EXPECT_TRUE(same_as_full_redraw(r, a, true));
}

TEST(ScreenRenderer, DrawsTheCellsTheCursorLeavesAndComesTo) {
  Adapter a;
  a.set_cursor_pos(4, 4);
  a.set_cursor_shape(1);
  ScreenRenderer r;
  r.update(a);
  a.set_cursor_pos(4, 5);
  EXPECT_TRUE(drew(r.update(a), CellSet{{4, 4}, {4, 5}}));
  EXPECT_TRUE(same_as_full_redraw(r, a, true));
  // Its blink: the one cell, off and on.
  EXPECT_TRUE(drew(r.update(a, false), CellSet{{4, 5}}));
  EXPECT_TRUE(same_as_full_redraw(r, a, false));
  EXPECT_TRUE(drew(r.update(a, true), CellSet{{4, 5}}));
  // Another shape, then hidden, then moved while hidden: nothing to draw.
  a.set_cursor_shape(3);
  EXPECT_TRUE(drew(r.update(a), CellSet{{4, 5}}));
  EXPECT_TRUE(same_as_full_redraw(r, a, true));
  a.set_cursor_shape(0);
  EXPECT_TRUE(drew(r.update(a), CellSet{{4, 5}}));
  a.set_cursor_pos(20, 20);
  EXPECT_TRUE(r.update(a).empty());
  // The cell under the cursor changes colour: the cursor takes the new foreground.
  a.set_cursor_shape(3);
  r.update(a);
  a.set_cell(20, 20, Cell{'Q', 0x2C});
  EXPECT_TRUE(drew(r.update(a), CellSet{{20, 20}}));
  EXPECT_TRUE(same_as_full_redraw(r, a, true));
}

TEST(ScreenRenderer, AnotherAdapterCellSizeOrWidthIsDrawnWhole) {
  Adapter vga, ega(AdapterKind::EgaOnly);
  ScreenRenderer r;
  r.update(vga);
  EXPECT_TRUE(r.update(ega).full);
  EXPECT_EQ(r.frame().height, 350);
  EXPECT_TRUE(same_as_full_redraw(r, ega, true));
  EXPECT_TRUE(r.update(vga).full);
  EXPECT_TRUE(r.update(vga).empty());
  r.set_dots(9);
  EXPECT_TRUE(r.update(vga).full);
  EXPECT_EQ(r.frame().width, 720);
  EXPECT_TRUE(same_as_full_redraw(r, vga, true));
  r.set_dots(9);
  EXPECT_TRUE(r.update(vga).empty()) << "the width it has already";
  r.invalidate();
  EXPECT_TRUE(r.update(vga).full);
  // An adapter assigned over: its marks start again, so it is drawn whole.
  vga = ega;
  EXPECT_TRUE(r.update(vga).full);
  EXPECT_TRUE(same_as_full_redraw(r, vga, true));
}

// The model a random run is checked against, per adapter: which cells a correct renderer
// draws at the next update, worked out from the operations alone (not from the adapter's
// marks).
struct Model {
  CellSet written;      // cells given another value
  std::set<int> slots;  // slots given other rows
};

// Random runs of writes, loads and mode changes, with an update after a random number of
// them: every picture equals the full redraw, and the cells drawn are exactly those the model
// says.
TEST(ScreenRenderer, RandomRunsDrawWhatAFullRedrawDrawsAndOnlyWhatChanged) {
  int updates = 0, partial = 0;
  for (unsigned seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    Adapter vga(AdapterKind::Vga), ega(AdapterKind::EgaOnly);
    Adapter* a = &vga;
    ScreenRenderer r(pick(2) == 0 ? 8 : 9);
    bool cursor_on = true;
    std::map<const Adapter*, Model> models;
    bool whole = true;  // the next picture is drawn whole
    // What the picture shows, for the cursor's part of the model.
    int drawn_row = 0, drawn_col = 0, drawn_first = -1;
    const Adapter* drawn = nullptr;
    auto cursor_first = [&](const Adapter& ad, bool on) {
      if (!on) return -1;
      return ad.cursor_shape() == 1 ? ad.cell_height() - 2 : ad.cursor_shape() == 3 ? 0 : -1;
    };
    // A small palette of codes and colours, so that writes often repeat what a cell holds.
    const std::array<std::uint8_t, 6> codes = {32, 'A', 0xB0, 0xC4, 0xDB, 0xDF};
    const std::array<std::uint8_t, 4> attrs = {0x07, 0x1E, 0x70, 0x4F};

    for (int step = 0; step < 400; ++step) {
      const int op = pick(100);
      if (op < 45) {  // one cell, or a run of cells as a line of text
        const int row = pick(kRows), col = pick(kCols), len = pick(4) == 0 ? 1 + pick(30) : 1;
        const Cell c{codes[static_cast<std::size_t>(pick(6))],
                     attrs[static_cast<std::size_t>(pick(4))]};
        for (int i = 0; i < len && col + i < kCols; ++i) {
          if (a->cell(row, col + i) != c) models[a].written.insert({row, col + i});
          a->set_cell(row, col + i, c);
        }
      } else if (op < 55) {  // a few glyphs of a user font, maybe the rows they have
        const int first = pick(256), count = 1 + pick(4), h = a->cell_height();
        std::vector<std::uint8_t> rows;
        for (int i = 0; i < count; ++i) {
          const std::uint8_t* g = a->glyph((first + i) & 0xFF);
          for (int y = 0; y < h; ++y) rows.push_back(g[y]);
        }
        if (pick(3) != 0)
          rows[static_cast<std::size_t>(pick(static_cast<int>(rows.size())))] ^=
              static_cast<std::uint8_t>(1 << pick(8));
        const std::vector<std::uint8_t> before = font_memory(*a);
        load_user_font(*a, rows, h, first, count);
        const std::vector<std::uint8_t> after = font_memory(*a);
        for (int code = 0; code < 256; ++code) {
          if (std::memcmp(&before[static_cast<std::size_t>(code) * 32],
                          &after[static_cast<std::size_t>(code) * 32], 32) != 0)
            models[a].slots.insert(code);
        }
      } else if (op < 60) {  // a whole font: a user font, a ROM font or the same again
        const std::vector<std::uint8_t> before = font_memory(*a);
        const int which = pick(3);
        if (which == 0) {
          load_user_font(*a, pattern_font(a->cell_height(), pick(3)), a->cell_height(), 0, 256);
        } else {
          load_rom_font(*a, which == 1 ? 14 : 16);
        }
        const std::vector<std::uint8_t> after = font_memory(*a);
        for (int code = 0; code < 256; ++code) {
          if (std::memcmp(&before[static_cast<std::size_t>(code) * 32],
                          &after[static_cast<std::size_t>(code) * 32], 32) != 0)
            models[a].slots.insert(code);
        }
      } else if (op < 72) {
        a->set_cursor_pos(pick(3) == 0 ? pick(kRows) : a->cursor_row(),
                          a->cursor_col() + pick(5) - 2);
      } else if (op < 78) {
        a->set_cursor_shape(pick(4));
      } else if (op < 84) {
        cursor_on = !cursor_on;  // the blink
      } else if (op < 86) {
        r.set_dots(r.dots() == 8 ? 9 : 8);
        whole = true;
      } else if (op < 88) {
        a = a == &vga ? &ega : &vga;  // drawn whole unless it is back to the one drawn last
      } else if (op < 89) {
        r.invalidate();
        whole = true;
      }
      if (pick(3) != 0) continue;  // several operations between pictures

      const int first = cursor_first(*a, cursor_on);
      CellSet want = models[a].written;
      for (int row = 0; row < kRows; ++row) {
        for (int col = 0; col < kCols; ++col) {
          if (models[a].slots.count(a->cell(row, col).ch) != 0) want.insert({row, col});
        }
      }
      if (first != drawn_first || a->cursor_row() != drawn_row || a->cursor_col() != drawn_col) {
        if (drawn_first >= 0) want.insert({drawn_row, drawn_col});
        if (first >= 0) want.insert({a->cursor_row(), a->cursor_col()});
      }
      if (a != drawn) whole = true;
      const Damage& d = r.update(*a, cursor_on);
      ++updates;
      ASSERT_TRUE(same_as_full_redraw(r, *a, cursor_on)) << "step " << step;
      if (whole) {
        ASSERT_TRUE(d.full) << "step " << step;
        ASSERT_EQ(d.cells, kCols * kRows);
      } else {
        ASSERT_FALSE(d.full) << "step " << step;
        ASSERT_TRUE(drew(d, want)) << "step " << step;
        if (d.cells < kCols * kRows) ++partial;
      }
      models.clear();
      whole = false;
      drawn = a;
      drawn_first = first;
      drawn_row = a->cursor_row();
      drawn_col = a->cursor_col();
    }
  }
  // The runs did exercise partial pictures, not only whole ones.
  EXPECT_GT(partial, updates / 2) << updates << " updates";
}

// --- 9-pixel cells ------------------------------------------------------------------------

TEST(WideCells, NinthColumnRepeatsTheEighthForLineDrawingCodesOnly) {
  Adapter a;
  a.set_cursor_shape(0);
  // A glyph with its last column full and its first empty in every code, so the ninth column
  // tells which rule it followed.
  std::vector<std::uint8_t> font(256 * 16);
  for (std::size_t i = 0; i < font.size(); ++i) font[i] = (i % 16) < 8 ? 0x01 : 0x7E;
  load_user_font(a, font, 16, 0, 256);
  for (int code = 0; code < 256; ++code) {
    a.set_cell(code / kCols, code % kCols, Cell{static_cast<std::uint8_t>(code), 0x1E});
  }
  Frame f;
  render_frame(a, f, false, 9);
  ASSERT_EQ(f.width, 720);
  ASSERT_EQ(f.height, 400);
  auto rgb = [&](int x, int y) {
    const std::uint8_t* p = &f.rgba[(static_cast<std::size_t>(y) * 720 + x) * 4];
    return (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
  };
  for (int code = 0; code < 256; ++code) {
    const int x0 = (code % kCols) * 9, y0 = (code / kCols) * 16;
    const bool joins = code >= 0xC0 && code <= 0xDF;
    SCOPED_TRACE("code " + std::to_string(code));
    // Rows 0..7 end in ink: the ninth pixel is ink only for the line-drawing codes.
    EXPECT_EQ(rgb(x0 + 7, y0), 0xFFFF55u);
    EXPECT_EQ(rgb(x0 + 8, y0), joins ? 0xFFFF55u : 0x0000AAu);
    // Rows 8..15 end in paper: so does the ninth pixel, whatever the code.
    EXPECT_EQ(rgb(x0 + 7, y0 + 8), 0x0000AAu);
    EXPECT_EQ(rgb(x0 + 8, y0 + 8), 0x0000AAu);
    // The first eight pixels are the glyph's, as in an 8-pixel cell.
    EXPECT_EQ(rgb(x0 + 0, y0 + 8), 0x0000AAu);
    EXPECT_EQ(rgb(x0 + 1, y0 + 8), 0xFFFF55u);
  }
}

TEST(WideCells, CursorCoversAllNinePixelsAndCellsStayInPlace) {
  Adapter a(AdapterKind::EgaOnly);
  a.set_cell(5, 10, Cell{'M', 0x0A});
  a.set_cursor_pos(5, 10);
  a.set_cursor_shape(1);
  Frame wide, narrow;
  render_frame(a, wide, true, 9);
  render_frame(a, narrow, true, 8);
  ASSERT_EQ(wide.width, 720);
  ASSERT_EQ(wide.height, 350);
  // Every cell's first eight pixels are those of the 8-pixel picture.
  for (int y = 0; y < 350; ++y) {
    for (int col = 0; col < kCols; ++col) {
      ASSERT_EQ(std::memcmp(&wide.rgba[(static_cast<std::size_t>(y) * 720 + col * 9) * 4],
                            &narrow.rgba[(static_cast<std::size_t>(y) * 640 + col * 8) * 4], 32),
                0)
          << "cell column " << col << " line " << y;
    }
  }
  // The underline cursor, light green, over the two last lines of the cell, nine pixels wide.
  for (int y = 5 * 14 + 12; y < 6 * 14; ++y) {
    for (int x = 90; x < 99; ++x) {
      const std::uint8_t* p = &wide.rgba[(static_cast<std::size_t>(y) * 720 + x) * 4];
      EXPECT_EQ((std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2], 0x55FF55u)
          << x << "," << y;
    }
  }
  // Any other width is taken as 8.
  Frame odd;
  render_frame(a, odd, true, 7);
  EXPECT_EQ(odd.width, 640);
}

}  // namespace
}  // namespace kalvoset
