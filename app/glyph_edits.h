// The reworkings of a whole glyph, as plain functions on Glyph: the glyph commands of the
// character editing screen (delete and insert of lines and dots, mirrors, invert, clear,
// paste) and the four shifts of its scroll mode.
#pragma once

#include <cstdint>

#include "font_image.h"

namespace kalvoset {

namespace glyph_ops {

// Each takes the glyph by value and returns the reworked copy; only rows 1..height are used.
// row is a pixel row 1..height, element a row element 1..8 (1 the rightmost pixel).
Glyph delete_line(Glyph glyph, int height,
                  int row);  // rows below move up, blank enters at the bottom
Glyph insert_line(Glyph glyph, int height, int row);  // blank row at row, the bottom row is lost
Glyph delete_dot(Glyph glyph, int row,
                 int element);  // pixels to the right move left, blank enters right
Glyph insert_dot(Glyph glyph, int row, int element);  // pixel and those right of it move right
Glyph mirror_horizontal(Glyph glyph, int height);     // left to right
Glyph mirror_vertical(Glyph glyph, int height);       // top to bottom
Glyph invert(Glyph glyph, int height);                // "." becomes ink, anything else "."
Glyph clear(Glyph glyph, int height);                 // every pixel "."
// The clipboard glyph as a glyph of height rows: the same rows when the heights agree;
// 16 rows into 14 drop the first and the last row; 14 rows into 16 gain a blank row at the
// top and at the bottom.
Glyph paste(const Glyph& clipboard, int height);
// The flipped value of one pixel: "." becomes ink, any other value ".".
std::uint8_t flipped(std::uint8_t pixel);

}  // namespace glyph_ops

namespace scroll_ops {

// Each shifts every pixel of rows 1..height by one place. With wrap the pixels that leave
// at one edge come back at the opposite edge; without it blanks come in.
Glyph left(Glyph glyph, int height, bool wrap);
Glyph right(Glyph glyph, int height, bool wrap);
Glyph up(Glyph glyph, int height, bool wrap);
Glyph down(Glyph glyph, int height, bool wrap);

}  // namespace scroll_ops

}  // namespace kalvoset
