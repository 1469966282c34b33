// BDF 2.1 fonts (the X11 bitmap font text format).
#pragma once

#include <string>
#include <string_view>

#include "kalvoset/base/result.h"
#include "kalvoset/formats/font_file.h"

namespace kalvoset {

// The font's glyphs in code order. Each glyph is encoded by the character it stands for
// (ISO 10646) and named after it ("uni263A"); a glyph whose characters all belong to a later
// glyph (code 0 shares the space with code 32) or that has none is unencoded (ENCODING -1)
// and named "cp437_XX" after its code. family names the font (FAMILY_NAME and the XLFD
// name); the comment says where the table came from.
Result<std::string> write_bdf(const FontFile& font, const std::string& family);

}  // namespace kalvoset
