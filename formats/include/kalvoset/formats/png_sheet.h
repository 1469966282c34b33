// A PNG picture of a font's glyphs, for looking at a font and for printing it.
#pragma once

#include <string>

#include "kalvoset/base/result.h"
#include "kalvoset/formats/font_file.h"

namespace kalvoset {

// The glyphs as a sheet of 16 columns, code 0 at the top left and rising along the rows,
// with a one-pixel grid around every glyph: (16 x width + 17) x (rows x (height + 1) + 1)
// pixels, black ink on white, the grid grey. The PNG file's bytes.
Result<std::string> write_png_sheet(const FontFile& font);

}  // namespace kalvoset
