// Font image and glyph access: font bytes to pixel rows and back.
#include "font_image.h"

#include <cstddef>

namespace kalvoset {

// Turns one character of a font image into rows of pixel values and back. A glyph's bytes start at
// code times height, one byte per row from the top; reading expands each byte through pixel_row_of
// and writing packs the pixels in the same bit order, so a glyph read and written back leaves its
// bytes unchanged.
PixelRow pixel_row_of(int byte) {
  PixelRow row{};
  int n = byte;
  // The first value is bit 0: element 1 is the rightmost pixel.
  for (std::size_t k = 0; k < row.size(); ++k) {
    row[k] = (n % 2 == 0) ? kBlankPixel : kInkPixel;
    n /= 2;
  }
  return row;
}

Glyph glyph_from_image(int code, int height, const std::string& image) {
  Glyph glyph;
  glyph.rows.reserve(static_cast<std::size_t>(height));
  const std::size_t start = static_cast<std::size_t>(code) * static_cast<std::size_t>(height);
  for (int r = 0; r < height; ++r) {
    const std::size_t offset = start + static_cast<std::size_t>(r);
    // Going through unsigned char keeps bytes from 0x80 up positive. Where char is signed, 0xFF
    // would otherwise arrive as -1, halve to 0 at once and give one ink pixel instead of eight.
    const int byte = offset < image.size() ? static_cast<unsigned char>(image[offset]) : 0;
    glyph.rows.push_back(pixel_row_of(byte));
  }
  return glyph;
}

std::string image_with_glyph(int code, const Glyph& glyph, int height, const std::string& image) {
  std::string result = image;
  const std::size_t start = static_cast<std::size_t>(code) * static_cast<std::size_t>(height);
  for (int r = 0; r < height && r < glyph.height(); ++r) {
    int value = 0;
    // Anything but a blank pixel counts as ink.
    for (int k = 1; k <= 8; ++k) {
      if (glyph.at(r + 1, k) != kBlankPixel) value |= 1 << (k - 1);
    }
    const std::size_t offset = start + static_cast<std::size_t>(r);
    // Rows past the end are dropped, so the result keeps the image's length.
    if (offset < result.size()) result[offset] = static_cast<char>(value);
  }
  return result;
}

bool glyphs_differ(const Glyph& first, const Glyph& second, int height) {
  for (int r = 1; r <= height && r <= first.height() && r <= second.height(); ++r) {
    for (int k = 1; k <= 8; ++k) {
      if (first.at(r, k) != second.at(r, k)) return true;
    }
  }
  return false;
}

Glyph blank_glyph(int height) {
  Glyph glyph;
  PixelRow blank;
  blank.fill(kBlankPixel);
  glyph.rows.assign(static_cast<std::size_t>(height), blank);
  return glyph;
}

}  // namespace kalvoset
