// Editing the Unicode table of a font: the values a glyph stands for, shown, added and
// removed. A value is one character ("U+00C4") or a sequence, a base character with its
// combining marks ("U+0041+0308"). A value stands for one glyph only: given to a glyph, it is
// taken from any other that had it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "kalvoset/base/result.h"
#include "kalvoset/formats/unicode_table.h"

namespace kalvoset {

// "U+00C4", "U+0041+0308".
std::string unicode_value_text(std::u32string_view value);

// The values of a glyph, single characters first, separated by blanks:
// "U+00C4 U+0041+0308"; "" when it has none.
std::string glyph_values_text(const GlyphChars& chars);

// A value as the user types it: "U+00C4", "u+c4", "C4", "U+0041+0308" (blanks around it do not
// count). Refused with the reason: no hexadecimal number, a UTF-16 surrogate, a number past
// U+10FFFF.
Result<std::u32string> parse_unicode_value(std::string_view text);

// Whether the glyph's entry holds the value.
bool glyph_has_value(const GlyphChars& chars, std::u32string_view value);

// What an edit of the table did, in words for the message line.
struct TableEdit {
  std::string message;
};

// Gives glyph the value. Any other glyph that had it loses it, and the message names it. A
// font without a table (table empty) gets one of glyph_count empty entries first. glyph must
// be below glyph_count.
Result<TableEdit> add_unicode_value(std::optional<UnicodeTable>& table, int glyph_count, int glyph,
                                    std::u32string_view value);

// Takes the value from glyph; refused when the glyph does not have it.
Result<TableEdit> remove_unicode_value(UnicodeTable& table, int glyph, std::u32string_view value);

}  // namespace kalvoset
