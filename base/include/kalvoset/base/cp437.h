// Code page 437: the Unicode character that each glyph code shows.
#pragma once

#include <cstdint>

namespace kalvoset {

// The picture of a glyph code: 0 -> U+0020, 1..31 and 127 their pictures (1 -> U+263A),
// 255 -> U+00A0, the rest as code page 437 gives them.
char32_t cp437_to_unicode(std::uint8_t code);
// The glyph code of a Unicode character, or -1 when code page 437 has none.
int unicode_to_cp437(char32_t ch);

}  // namespace kalvoset
