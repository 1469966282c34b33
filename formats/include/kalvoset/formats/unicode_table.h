// The Unicode table of a font: for each glyph, the characters it stands for.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kalvoset/base/result.h"

namespace kalvoset {

// The characters one glyph stands for: single characters first, then sequences (a base
// character with combining marks), in the order the font file lists them.
struct GlyphChars {
  std::vector<char32_t> singles;
  std::vector<std::u32string> sequences;
  bool empty() const { return singles.empty() && sequences.empty(); }
  bool operator==(const GlyphChars&) const = default;
};

// One entry per glyph, code 0 first.
using UnicodeTable = std::vector<GlyphChars>;

// The table of a font in code page 437 (256 entries): every glyph stands for the character
// that code page 437 shows for it (0 and 32 a space, 1..31 and 127 their pictures, 255 the
// no-break space), with a few usual second meanings (0xE1 also beta, 0xE6 also mu ...).
UnicodeTable cp437_unicode_table();

// Whether every value of the table is a character (no UTF-16 surrogate U+D800-U+DFFF, none
// past U+10FFFF) and no sequence is empty; else the reason, naming the first wrong value.
Status check_unicode_table(const UnicodeTable& table);
// The same for one glyph's entry.
Status check_glyph_chars(const GlyphChars& chars);

// A table written as text, as psfgettable writes it and psfxtable -it reads it: a line per
// entry, the glyph's number (0x41, 65 or 0101) or a range of glyphs (0x20-0x7e), then its
// characters as U+ values separated by blanks, a sequence as values joined by ","
// ("U+0041, U+030a"); a range of glyphs takes "idem" (each glyph its own number) or a range of
// as many characters (U+0020-U+007e). "#" starts a comment. Several lines may name a glyph.
// Refused with the line's number: glyphs past glyph_count, values that are no characters.
Result<UnicodeTable> parse_unicode_table_text(std::string_view text, int glyph_count);

// The table as psfgettable writes it: "0x041\tU+00c5 U+0041, U+030a", every glyph a line.
std::string unicode_table_text(const UnicodeTable& table);

// "U+263A", "U+1F600": a value as the messages name it.
std::string unicode_name(char32_t ch);

}  // namespace kalvoset
