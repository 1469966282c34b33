// The reworkings of a whole glyph.
#include "glyph_edits.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace kalvoset {

namespace {

// Reworks a glyph by rows and pixels without touching the screen or a font image. The operations
// take a glyph by value or const reference and return a new one, so the caller's glyph changes
// only when the result is assigned back. Line and dot edits give the glyph back unchanged for a
// position outside it, and blank the place they vacate. The scroll_ops shifts move the whole glyph
// by one place and can instead refill the vacated edge with the pixels pushed out at the other.
PixelRow blank_row() {
  PixelRow row;
  row.fill(kBlankPixel);
  return row;
}

// Rows 1..height that the glyph really has (callers always pass glyphs of height rows).
int rows_of(const Glyph& glyph, int height) {
  return std::min(height, glyph.height());
}

}  // namespace

namespace glyph_ops {

std::uint8_t flipped(std::uint8_t pixel) {
  return pixel == kBlankPixel ? kInkPixel : kBlankPixel;
}

Glyph delete_line(Glyph glyph, int height, int row) {
  const int h = rows_of(glyph, height);
  if (row < 1 || row > h) return glyph;
  // When row is the last one the loop does not run and only the blanking below takes effect.
  for (int i = row; i < h; ++i)
    glyph.rows[static_cast<std::size_t>(i - 1)] = glyph.rows[static_cast<std::size_t>(i)];
  glyph.rows[static_cast<std::size_t>(h - 1)] = blank_row();
  return glyph;
}

Glyph insert_line(Glyph glyph, int height, int row) {
  const int h = rows_of(glyph, height);
  if (row < 1 || row > h) return glyph;
  for (int i = h; i > row; --i)
    glyph.rows[static_cast<std::size_t>(i - 1)] = glyph.rows[static_cast<std::size_t>(i - 2)];
  glyph.rows[static_cast<std::size_t>(row - 1)] = blank_row();
  return glyph;
}

Glyph delete_dot(Glyph glyph, int row, int element) {
  if (row < 1 || row > glyph.height() || element < 1 || element > 8) return glyph;
  // Runs from high to low element so each pixel is read before it is overwritten; upwards, element
  // 1 would spread over the whole range.
  for (int k = element; k >= 2; --k) glyph.at(row, k) = glyph.at(row, k - 1);
  glyph.at(row, 1) = kBlankPixel;
  return glyph;
}

Glyph insert_dot(Glyph glyph, int row, int element) {
  if (row < 1 || row > glyph.height() || element < 1 || element > 8) return glyph;
  for (int k = 1; k <= element - 1; ++k) glyph.at(row, k) = glyph.at(row, k + 1);
  glyph.at(row, element) = kBlankPixel;
  return glyph;
}

Glyph mirror_horizontal(Glyph glyph, int height) {
  const int h = rows_of(glyph, height);
  for (int r = 1; r <= h; ++r) {
    for (int k = 1; k <= 4; ++k) std::swap(glyph.at(r, k), glyph.at(r, 9 - k));
  }
  return glyph;
}

Glyph mirror_vertical(Glyph glyph, int height) {
  const int h = rows_of(glyph, height);
  // With 14 rows, 1 to 7 swap with 14 to 8; with an odd count the middle row stays put.
  for (int i = 1; i <= h / 2; ++i) {
    std::swap(glyph.rows[static_cast<std::size_t>(i - 1)],
              glyph.rows[static_cast<std::size_t>(h - i)]);
  }
  return glyph;
}

Glyph invert(Glyph glyph, int height) {
  const int h = rows_of(glyph, height);
  for (int r = 1; r <= h; ++r) {
    // Inverting twice does not restore a pixel that was neither blank nor kInkPixel: it turns
    // blank, then kInkPixel.
    for (int k = 1; k <= 8; ++k) glyph.at(r, k) = flipped(glyph.at(r, k));
  }
  return glyph;
}

Glyph clear(Glyph glyph, int height) {
  const int h = rows_of(glyph, height);
  for (int r = 1; r <= h; ++r) glyph.rows[static_cast<std::size_t>(r - 1)] = blank_row();
  return glyph;
}

Glyph paste(const Glyph& clipboard, int height) {
  const int have = clipboard.height();
  if (have == height) return clipboard;
  Glyph glyph;
  glyph.rows.reserve(static_cast<std::size_t>(height));
  if (have > height) {
    // A taller glyph loses its first row and as many rows at the bottom as do not fit.
    const int first = have > height + 1 ? 2 : 1;
    for (int r = first; r < first + height; ++r)
      glyph.rows.push_back(clipboard.rows[static_cast<std::size_t>(r - 1)]);
  } else {
    // A shorter glyph gains a blank row at the top and blank rows below it.
    glyph.rows.push_back(blank_row());
    for (const PixelRow& row : clipboard.rows) {
      if (glyph.height() == height) break;
      glyph.rows.push_back(row);
    }
    while (glyph.height() < height) glyph.rows.push_back(blank_row());
  }
  return glyph;
}

}  // namespace glyph_ops

namespace scroll_ops {

namespace {

std::size_t at(int r) {
  return static_cast<std::size_t>(r - 1);
}

}  // namespace

// Element 8 is the leftmost pixel: moving left is moving to the next higher element.
Glyph left(Glyph glyph, int height, bool wrap) {
  const int h = rows_of(glyph, height);
  for (int r = 1; r <= h; ++r) {
    // Saved first, as the loop overwrites element 8 before it could be carried to element 1.
    const std::uint8_t leaving = glyph.at(r, 8);
    for (int k = 8; k >= 2; --k) glyph.at(r, k) = glyph.at(r, k - 1);
    glyph.at(r, 1) = wrap ? leaving : kBlankPixel;
  }
  return glyph;
}

Glyph right(Glyph glyph, int height, bool wrap) {
  const int h = rows_of(glyph, height);
  for (int r = 1; r <= h; ++r) {
    const std::uint8_t leaving = glyph.at(r, 1);
    // Runs upwards, the opposite of left, because each pixel now comes from the next higher
    // element.
    for (int k = 1; k <= 7; ++k) glyph.at(r, k) = glyph.at(r, k + 1);
    glyph.at(r, 8) = wrap ? leaving : kBlankPixel;
  }
  return glyph;
}

Glyph up(Glyph glyph, int height, bool wrap) {
  const int h = rows_of(glyph, height);
  // A glyph without rows has no row 1 to save and no last row to fill.
  if (h < 1) return glyph;
  // Must be a copy: a reference would show row 2 once the loop has run.
  const PixelRow leaving = glyph.rows[at(1)];
  for (int r = 1; r < h; ++r) glyph.rows[at(r)] = glyph.rows[at(r + 1)];
  glyph.rows[at(h)] = wrap ? leaving : blank_row();
  return glyph;
}

Glyph down(Glyph glyph, int height, bool wrap) {
  const int h = rows_of(glyph, height);
  if (h < 1) return glyph;
  const PixelRow leaving = glyph.rows[at(h)];
  // Works from the bottom up; from the top, row 1 would be copied into every row.
  for (int r = h; r > 1; --r) glyph.rows[at(r)] = glyph.rows[at(r - 1)];
  glyph.rows[at(1)] = wrap ? leaving : blank_row();
  return glyph;
}

}  // namespace scroll_ops

}  // namespace kalvoset
