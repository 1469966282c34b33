// Small glyph pictures for the tests: one text per pixel row, leftmost pixel first,
// "#" for ink and "." for blank.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "font_image.h"

namespace kalvoset::testing {

inline Glyph picture(const std::vector<std::string>& rows) {
  Glyph g;
  for (const std::string& text : rows) {
    PixelRow row;
    row.fill(kBlankPixel);
    // Text position 0 is the leftmost pixel, element 8.
    for (std::size_t i = 0; i < 8 && i < text.size(); ++i) {
      row[7 - i] = text[i] == '#' ? kInkPixel : kBlankPixel;
    }
    g.rows.push_back(row);
  }
  return g;
}

// The picture of a glyph, in the form picture() takes; any pixel other than "." shows "#".
inline std::vector<std::string> rows_of(const Glyph& g) {
  std::vector<std::string> out;
  for (const PixelRow& row : g.rows) {
    std::string text;
    for (int k = 8; k >= 1; --k)
      text += row[static_cast<std::size_t>(k - 1)] == kBlankPixel ? '.' : '#';
    out.push_back(text);
  }
  return out;
}

// A glyph of height rows with a distinct, asymmetric pattern in every row.
inline Glyph numbered(int height) {
  Glyph g;
  for (int r = 1; r <= height; ++r) {
    const int byte = (r * 37 + 11) & 0xFF;
    g.rows.push_back(pixel_row_of(byte));
  }
  return g;
}

}  // namespace kalvoset::testing
