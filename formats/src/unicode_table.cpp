// The code page 437 table and the checks every table passes.
#include "kalvoset/formats/unicode_table.h"

#include <cstdio>
#include <utility>

#include "kalvoset/base/cp437.h"
#include "kalvoset/base/utf8.h"

namespace kalvoset {

UnicodeTable cp437_unicode_table() {
  UnicodeTable table(256);
  for (int code = 0; code < 256; ++code) {
    table[static_cast<std::size_t>(code)].singles.push_back(
        cp437_to_unicode(static_cast<std::uint8_t>(code)));
  }
  // Characters that the same glyph has always served for.
  const std::pair<int, char32_t> extras[] = {
      {0xE1, 0x03B2},  // sharp s: Greek small beta
      {0xE4, 0x2211},  // Greek capital sigma: n-ary summation
      {0xE6, 0x03BC},  // micro sign: Greek small mu
      {0xEA, 0x2126},  // Greek capital omega: ohm sign
      {0xEE, 0x2208},  // Greek small epsilon: element of
  };
  for (const auto& [code, ch] : extras) table[static_cast<std::size_t>(code)].singles.push_back(ch);
  return table;
}

std::string unicode_name(char32_t ch) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(ch));
  return text;
}

namespace {

Status check_value(char32_t ch) {
  if (ch >= 0xD800 && ch <= 0xDFFF) {
    return fail("the Unicode table holds " + unicode_name(ch) +
                ", a UTF-16 surrogate, which is no character");
  }
  if (!is_unicode_scalar(ch)) {
    return fail("the Unicode table holds " + unicode_name(ch) + ", which is past U+10FFFF");
  }
  return {};
}

}  // namespace

Status check_glyph_chars(const GlyphChars& chars) {
  for (char32_t ch : chars.singles) KALVOSET_TRY(check_value(ch));
  for (const std::u32string& seq : chars.sequences) {
    if (seq.empty()) return fail("the Unicode table holds an empty sequence");
    for (char32_t ch : seq) KALVOSET_TRY(check_value(ch));
  }
  return {};
}

Status check_unicode_table(const UnicodeTable& table) {
  for (const GlyphChars& chars : table) KALVOSET_TRY(check_glyph_chars(chars));
  return {};
}

}  // namespace kalvoset
