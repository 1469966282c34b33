// Draws the program's icon from a glyph of the first built-in font: the glyph's dots in
// bright white on the blue of the editor's screens, cropped to the glyph's ink and scaled
// to fill three quarters of a square picture, written as a PNG file.
//   kalvoset_make_icon OUT.png SIZE CODE
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>

#include "kalvoset/fontlib.h"
#include "kalvoset/platform/renderer.h"

namespace {

constexpr int kGlyphRows = 16;
constexpr int kGlyphCols = 8;

bool ink(const std::uint8_t* glyph, int row, int col) {
  return (glyph[row] & (0x80 >> col)) != 0;
}

void fill(kalvoset::Frame& frame, int x0, int y0, int x1, int y1, std::uint32_t rgb) {
  for (int y = std::max(y0, 0); y < std::min(y1, frame.height); ++y) {
    for (int x = std::max(x0, 0); x < std::min(x1, frame.width); ++x) {
      std::uint8_t* p = &frame.rgba[static_cast<std::size_t>((y * frame.width + x) * 4)];
      p[0] = static_cast<std::uint8_t>(rgb >> 16);
      p[1] = static_cast<std::uint8_t>(rgb >> 8);
      p[2] = static_cast<std::uint8_t>(rgb);
      p[3] = 0xFF;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: kalvoset_make_icon OUT.png SIZE CODE\n";
    return 2;
  }
  const std::string out = argv[1];
  const int size = std::atoi(argv[2]);
  const int code = std::atoi(argv[3]);
  if (size < 16 || size > 1024 || code < 0 || code > 255) {
    std::cerr << "kalvoset_make_icon: SIZE must be 16..1024 and CODE 0..255\n";
    return 2;
  }
  const std::uint8_t* glyph = kalvoset::FontLib::builtin_glyphs(1) + code * kGlyphRows;

  int top = kGlyphRows, bottom = -1, left = kGlyphCols, right = -1;
  for (int r = 0; r < kGlyphRows; ++r) {
    for (int c = 0; c < kGlyphCols; ++c) {
      if (!ink(glyph, r, c)) continue;
      top = std::min(top, r), bottom = std::max(bottom, r);
      left = std::min(left, c), right = std::max(right, c);
    }
  }
  if (bottom < 0) {
    std::cerr << "kalvoset_make_icon: glyph " << code << " has no dots\n";
    return 1;
  }
  const int rows = bottom - top + 1;
  const int cols = right - left + 1;
  const int dot = std::max(1, size * 3 / 4 / std::max(rows, cols));
  const int gap = dot >= 8 ? dot / 8 : 0;  // the editor's grid shows between large dots
  const int x0 = (size - cols * dot) / 2;
  const int y0 = (size - rows * dot) / 2;

  kalvoset::Frame frame;
  frame.width = size;
  frame.height = size;
  frame.rgba.assign(static_cast<std::size_t>(size * size * 4), 0);  // transparent
  const int margin = size / 16;
  fill(frame, margin, margin, size - margin, size - margin, kalvoset::kTextPalette[1]);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      if (!ink(glyph, top + r, left + c)) continue;
      const int x = x0 + c * dot;
      const int y = y0 + r * dot;
      fill(frame, x + gap, y + gap, x + dot - gap, y + dot - gap, kalvoset::kTextPalette[15]);
    }
  }
  if (const kalvoset::Status written = kalvoset::write_png(out, frame); !written) {
    std::cerr << "kalvoset_make_icon: " << out << ": " << written.error().message << "\n";
    return 1;
  }
  return 0;
}
