// Drawing text memory with the adapter's current font.
#include "kalvoset/platform/renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "kalvoset/platform/adapter.h"

namespace kalvoset {
namespace {

using Rgb = std::uint32_t;

Rgb pixel(const Frame& f, int x, int y) {
  const std::uint8_t* p = &f.rgba[(static_cast<std::size_t>(y) * f.width + x) * 4];
  return (Rgb{p[0]} << 16) | (Rgb{p[1]} << 8) | p[2];
}

std::uint8_t alpha(const Frame& f, int x, int y) {
  return f.rgba[(static_cast<std::size_t>(y) * f.width + x) * 4 + 3];
}

// A glyph no ROM font has: every row different, left and right, top and bottom unlike.
constexpr std::array<std::uint8_t, 16> kTestGlyph = {
    0x80, 0xC0, 0xE1, 0x03, 0x0F, 0x00, 0xFF, 0x81, 0x42, 0x24, 0x18, 0x01, 0xF0, 0x0F, 0xAA, 0x55};
constexpr int kTestCode = 0xB2;

// Loads a user font through the BIOS: every glyph blank except kTestCode and the full block.
void load_test_font(Adapter& a, int height) {
  std::vector<std::uint8_t> img(static_cast<std::size_t>(256 * height), 0);
  for (int row = 0; row < height; ++row) {
    img[static_cast<std::size_t>(kTestCode * height + row)] = kTestGlyph[row];
    img[static_cast<std::size_t>(219 * height + row)] = 0xFF;
  }
  BiosRegs r;
  r.ax = 0x1100;
  r.bx = static_cast<std::uint16_t>(height << 8);
  r.cx = 256;
  r.es_bp = img.data();
  a.int10(r);
}

TEST(TextPalette, TheSixteenStandardColours) {
  const std::array<Rgb, 16> want = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                    0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                    0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  EXPECT_EQ(kTextPalette, want);
}

struct SizeCase {
  AdapterKind kind;
  int width, height;
};

class FrameSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(FrameSize, EightPixelsPerColumnCellHeightPerRow) {
  Adapter a(GetParam().kind);
  Frame f;
  render_frame(a, f);
  EXPECT_EQ(f.width, GetParam().width);
  EXPECT_EQ(f.height, GetParam().height);
  ASSERT_EQ(f.rgba.size(), static_cast<std::size_t>(f.width * f.height * 4));
  for (int y = 0; y < f.height; ++y) {
    for (int x = 0; x < f.width; ++x) ASSERT_EQ(alpha(f, x, y), 0xFF) << x << "," << y;
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, FrameSize,
                         ::testing::Values(SizeCase{AdapterKind::Vga, 640, 400},
                                           SizeCase{AdapterKind::EgaOnly, 640, 350}));

class Render : public ::testing::TestWithParam<AdapterKind> {
 protected:
  void SetUp() override {
    adapter_ = Adapter(GetParam());
    h_ = adapter_.cell_height();
    load_test_font(adapter_, h_);
    adapter_.set_cursor_shape(0);
    // Every cell blank on black except the test glyph, yellow on blue, at row 3 col 5,
    // and the full block, light red on green, at the bottom right corner.
    for (int row = 0; row < Adapter::kRows; ++row) {
      for (int col = 0; col < Adapter::kCols; ++col) adapter_.set_cell(row, col, Cell{32, 0x07});
    }
    adapter_.set_cell(3, 5, Cell{kTestCode, 0x1E});
    adapter_.set_cell(24, 79, Cell{219, 0x2C});
  }

  // The colour every pixel should have, worked out cell by cell from the test setup.
  Rgb expected(int x, int y) const {
    const int row = y / h_, col = x / 8, gy = y % h_, gx = x % 8;
    if (row == 3 && col == 5) return (kTestGlyph[gy] & (0x80 >> gx)) ? 0xFFFF55 : 0x0000AA;
    if (row == 24 && col == 79) return 0xFF5555;
    return 0x000000;
  }

  Adapter adapter_;
  int h_ = 16;
};

TEST_P(Render, LoadedFontShowsAtTheRightPixels) {
  Frame f;
  render_frame(adapter_, f);
  ASSERT_EQ(f.height, 25 * h_);
  for (int y = 0; y < f.height; ++y) {
    for (int x = 0; x < f.width; ++x) {
      ASSERT_EQ(pixel(f, x, y), expected(x, y)) << "pixel " << x << "," << y;
    }
  }
  // Spot checks by hand: row 0 of the glyph is 0x80, only its leftmost pixel is ink.
  EXPECT_EQ(pixel(f, 40, 3 * h_), 0xFFFF55u);
  EXPECT_EQ(pixel(f, 41, 3 * h_), 0x0000AAu);
  // Row 3 is 0x03: the two rightmost pixels.
  EXPECT_EQ(pixel(f, 46, 3 * h_ + 3), 0xFFFF55u);
  EXPECT_EQ(pixel(f, 47, 3 * h_ + 3), 0xFFFF55u);
  EXPECT_EQ(pixel(f, 45, 3 * h_ + 3), 0x0000AAu);
}

TEST_P(Render, OnlyTheCellHeightOfEachSlotIsShown) {
  // Rows past the cell height in font memory must not leak into the next text row.
  std::vector<std::uint8_t> tall(256 * 32, 0xFF);
  BiosRegs r;
  r.ax = 0x1100;
  r.bx = static_cast<std::uint16_t>(32 << 8);
  r.cx = 256;
  r.es_bp = tall.data();
  adapter_.int10(r);
  load_test_font(adapter_, h_);  // rows h..31 of every slot stay full of ink
  Frame f;
  render_frame(adapter_, f);
  for (int y = 0; y < f.height; ++y) {
    for (int x = 0; x < f.width; ++x) {
      ASSERT_EQ(pixel(f, x, y), expected(x, y)) << "pixel " << x << "," << y;
    }
  }
}

TEST_P(Render, AttributeGivesBackgroundHighAndForegroundLow) {
  struct Case {
    std::uint8_t attr;
    Rgb bg, fg;
  };
  const Case cases[] = {{0x1F, 0x0000AA, 0xFFFFFF}, {0x5F, 0xAA00AA, 0xFFFFFF},
                        {0x3F, 0x00AAAA, 0xFFFFFF}, {0x70, 0xAAAAAA, 0x000000},
                        {0x4E, 0xAA0000, 0xFFFF55}, {0x86, 0x555555, 0xAA5500},
                        {0xF1, 0xFFFFFF, 0x0000AA}, {0x00, 0x000000, 0x000000}};
  for (const Case& c : cases) {
    adapter_.set_cell(10, 20, Cell{219, c.attr});  // all ink
    adapter_.set_cell(10, 21, Cell{32, c.attr});   // no ink
    Frame f;
    render_frame(adapter_, f);
    for (int y = 10 * h_; y < 11 * h_; ++y) {
      for (int x = 0; x < 8; ++x) {
        ASSERT_EQ(pixel(f, 160 + x, y), c.fg) << std::hex << int{c.attr};
        ASSERT_EQ(pixel(f, 168 + x, y), c.bg) << std::hex << int{c.attr};
      }
    }
  }
}

struct CursorCase {
  int shape;
  bool cursor_on;
  int first_row_from_bottom;  // how many of the cell's last rows the cursor covers
};

TEST_P(Render, CursorShapes) {
  const CursorCase cases[] = {
      {0, true, 0}, {1, true, 2}, {3, true, 99}, {1, false, 0}, {3, false, 0}};
  for (const CursorCase& c : cases) {
    adapter_.set_cursor_pos(3, 5);  // over the test glyph, foreground yellow
    adapter_.set_cursor_shape(c.shape);
    Frame f;
    render_frame(adapter_, f, c.cursor_on);
    const int covered = std::min(c.first_row_from_bottom, h_);
    for (int y = 0; y < f.height; ++y) {
      for (int x = 0; x < f.width; ++x) {
        const bool in_cursor = y / h_ == 3 && x / 8 == 5 && y % h_ >= h_ - covered;
        const Rgb want = in_cursor ? 0xFFFF55 : expected(x, y);
        ASSERT_EQ(pixel(f, x, y), want)
            << "shape " << c.shape << " on " << c.cursor_on << " pixel " << x << "," << y;
      }
    }
  }
}

TEST_P(Render, CursorTakesTheForegroundOfItsCell) {
  adapter_.set_cell(12, 0, Cell{32, 0x4A});  // light green on red
  adapter_.set_cursor_pos(12, 0);
  adapter_.set_cursor_shape(1);
  Frame f;
  render_frame(adapter_, f);
  for (int x = 0; x < 8; ++x) {
    EXPECT_EQ(pixel(f, x, 12 * h_ + h_ - 3), 0xAA0000u);
    EXPECT_EQ(pixel(f, x, 12 * h_ + h_ - 2), 0x55FF55u);
    EXPECT_EQ(pixel(f, x, 12 * h_ + h_ - 1), 0x55FF55u);
  }
}

TEST_P(Render, ReusedFrameIsRedrawnCompletely) {
  Frame f;
  f.width = 3;
  f.height = 1;
  f.rgba.assign(12, 0x77);
  render_frame(adapter_, f);
  EXPECT_EQ(f.width, 640);
  EXPECT_EQ(f.height, 25 * h_);
  EXPECT_EQ(pixel(f, 0, 0), 0x000000u);
  EXPECT_EQ(alpha(f, 0, 0), 0xFF);
}

INSTANTIATE_TEST_SUITE_P(Modes, Render, ::testing::Values(AdapterKind::Vga, AdapterKind::EgaOnly),
                         [](const auto& tp) {
                           return std::string(tp.param == AdapterKind::Vga ? "Vga" : "Ega");
                         });

TEST(RenderRom, PowerOnScreenShowsTheRomGlyphs) {
  Adapter a(AdapterKind::Vga);
  a.set_cursor_shape(0);
  a.set_cell(0, 0, Cell{'A', 0x07});
  Frame f;
  render_frame(a, f);
  const std::uint8_t* rom = Adapter::rom_font(16);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 8; ++x) {
      const bool ink = rom['A' * 16 + y] & (0x80 >> x);
      ASSERT_EQ(pixel(f, x, y), ink ? 0xAAAAAAu : 0x000000u) << x << "," << y;
    }
  }
}

}  // namespace
}  // namespace kalvoset
