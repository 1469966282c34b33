// Drawing of glyphs on the screen: the enlarged grid, the status box's sample character and
// the auto-update indicator. Every cell is drawn by the adapter in the loaded font.
#pragma once

#include "font_image.h"
#include "kalvoset/console/console.h"

namespace kalvoset {

// The glyph's rows 1..height (as far as it has them), one cell a pixel, from (top, left).
void draw_glyph_grid(Console& con, int height, const Glyph& glyph, int top, int left);
// The character and its value (three places) in the status box.
void draw_sample_character(Console& con, int code);
// " ON" or "OFF" in the auto-update box.
void draw_auto_update(Console& con, bool on);

}  // namespace kalvoset
