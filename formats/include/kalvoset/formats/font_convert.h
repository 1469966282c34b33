// Glyphs and whole fonts between the two heights, 14 rows (EGA) and 16 rows (VGA), as the
// file actions and the export change them. Pure functions over raw font bytes.
#pragma once

#include <string>
#include <string_view>

#include "kalvoset/formats/font_file.h"

namespace kalvoset {

// The whole font converted to the other height, code 0 first. A 14-row image gets a blank
// row above and below every glyph (3584 -> 4096 bytes); a 16-row image keeps rows 1-14 of
// every glyph and loses rows 15 and 16 (4096 -> 3584 bytes). input_height names the image's
// height (14 or 16); glyphs missing from a short image count as blank.
std::string convert_font(std::string_view image, int input_height, int glyph_count = 256);

// The font (8 pixels wide, 14 or 16 rows) converted to height by the rule of convert_font
// when its height is another; the rest of it (the table, the header fields) stays.
FontFile with_height(FontFile font, int height);

// One glyph of from_height rows as it goes into a font of to_height rows by the export:
// unchanged when the heights agree, a blank row above and below for 14 -> 16, and rows 2-15
// (the first and the last row dropped) for 16 -> 14. Missing rows count as blank.
std::string export_glyph(std::string_view glyph, int from_height, int to_height);

// The output name the conversion suggests: the input name up to and including its first
// ".", or the whole name when it has none, then "KS" and "V" (14-row input, the result is
// VGA) or "E" (16-row input, the result is EGA).
std::string suggested_output_name(const std::string& input_name, int input_height);

}  // namespace kalvoset
