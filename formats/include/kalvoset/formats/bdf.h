// BDF 2.1 fonts (the X11 bitmap font text format).
#pragma once

#include <string>
#include <string_view>

#include "kalvoset/base/result.h"
#include "kalvoset/formats/font_file.h"

namespace kalvoset {

bool is_bdf(std::string_view bytes);

// A BDF font: the cell is the font's bounding box (its height that of FONT_ASCENT and
// FONT_DESCENT when given), every glyph placed in it by its BBX and the ascent; a set pixel
// outside the cell is refused. In a font of ISO 10646 (or ISO 8859-1) each glyph's ENCODING
// gives its character (a character encoding several glyphs goes to the last of them); other
// fonts have no table. Comments and properties are kept; glyph names and the FONT name are not.
Result<FontFile> read_bdf(std::string_view bytes, const FontRequirements& required = {});

// The font's glyphs in code order, each a whole cell. Each glyph is encoded by the character
// it stands for (ISO 10646) and named after it ("uni263A"); a glyph whose characters all
// belong to a later glyph (code 0 shares the space with code 32) or that has none is
// unencoded (ENCODING -1) and named "cp437_XX" after its code. A font read from a BDF file
// keeps its comments and properties (its FAMILY_NAME names it); any other gets ours, family
// naming it (FAMILY_NAME and the XLFD name) and the comment saying whether its table is code
// page 437's or its own.
Result<std::string> write_bdf(const FontFile& font, const std::string& family);

}  // namespace kalvoset
