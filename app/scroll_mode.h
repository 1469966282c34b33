// Scroll mode of the character editing screen: the four shifts of a whole glyph.
#pragma once

#include "font_image.h"

namespace kalvoset::scroll_ops {

// Each shifts every pixel of rows 1..height by one place. With wrap the pixels that leave
// at one edge come back at the opposite edge; without it blanks come in.
Glyph left(Glyph glyph, int height, bool wrap);
Glyph right(Glyph glyph, int height, bool wrap);
Glyph up(Glyph glyph, int height, bool wrap);
Glyph down(Glyph glyph, int height, bool wrap);

}  // namespace kalvoset::scroll_ops
