// The PNG sheet of a font's glyphs.
#include "kalvoset/formats/png_sheet.h"

#include <cstdint>

#include "kalvoset/platform/renderer.h"

namespace kalvoset {

namespace {

// Nothing is checked here: x and y must lie inside the frame. The colour is 0xRRGGBB and the pixel
// is made opaque.
void set_pixel(Frame& f, int x, int y, std::uint32_t rgb) {
  std::uint8_t* p = &f.rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(f.width) +
                             static_cast<std::size_t>(x)) *
                            4];
  p[0] = static_cast<std::uint8_t>(rgb >> 16);
  p[1] = static_cast<std::uint8_t>(rgb >> 8);
  p[2] = static_cast<std::uint8_t>(rgb);
  p[3] = 0xFF;
}

}  // namespace

Result<std::string> write_png_sheet(const FontFile& font) {
  constexpr std::uint32_t kPaper = 0xFFFFFF, kInk = 0x000000, kGrid = 0x808080;
  constexpr int kColumns = 16;
  const int w = font.width, h = font.height;
  // Rounded up, so a last row that is only partly filled still gets its space: 256 glyphs take 16
  // rows, 257 take 17.
  const int rows = (font.glyph_count + kColumns - 1) / kColumns;
  Frame f;
  // Each cell brings the grid line on its left, and the extra pixel closes the sheet: 8-pixel
  // glyphs give 16 * 9 + 1 = 145.
  f.width = kColumns * (w + 1) + 1;
  f.height = rows * (h + 1) + 1;
  f.rgba.assign(static_cast<std::size_t>(f.width) * static_cast<std::size_t>(f.height) * 4, 0);
  for (int y = 0; y < f.height; ++y) {
    for (int x = 0; x < f.width; ++x) {
      const bool grid = x % (w + 1) == 0 || y % (h + 1) == 0;
      set_pixel(f, x, y, grid ? kGrid : kPaper);
    }
  }
  const std::size_t row_bytes = static_cast<std::size_t>(font.row_bytes());
  for (int g = 0; g < font.glyph_count; ++g) {
    const std::string_view glyph = font.glyph(g);
    // A glyph cut short would be read past its end below, so it and the ones after it stay blank.
    if (glyph.size() < font.glyph_bytes()) break;
    // With 8x16 glyphs, glyph 17 sits in column 1 of row 1 and starts at x = 10, y = 18.
    const int x0 = 1 + (g % kColumns) * (w + 1), y0 = 1 + (g / kColumns) * (h + 1);
    for (int r = 0; r < h; ++r) {
      for (int b = 0; b < w; ++b) {
        const auto byte = static_cast<std::uint8_t>(
            glyph[static_cast<std::size_t>(r) * row_bytes + static_cast<std::size_t>(b / 8)]);
        // The highest bit is the leftmost pixel: b = 9 tests 0x40 in the row's second byte.
        if (byte & (0x80 >> (b % 8))) set_pixel(f, x0 + b, y0 + r, kInk);
      }
    }
  }
  return encode_png(f);
}

}  // namespace kalvoset
