// UTF-8: the one encoder and decoder of the program. Only Unicode scalar values are
// characters: the surrogates U+D800-U+DFFF and values past U+10FFFF are not, and their
// encodings, like overlong forms, are refused as invalid UTF-8.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kalvoset {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Whether ch is a character: at most U+10FFFF and not a surrogate.
constexpr bool is_unicode_scalar(char32_t ch) {
  return ch <= 0x10FFFF && !(ch >= 0xD800 && ch <= 0xDFFF);
}

// The UTF-8 bytes of one character. A value that is no character is written as U+FFFD, so
// the output is always valid UTF-8.
std::string utf8_encode(char32_t ch);
std::string utf8_encode(std::u32string_view text);

// The character whose encoding starts at text[at], moving at past it; std::nullopt (at left
// where it was) when the bytes there are no valid UTF-8: a continuation byte out of place, a
// sequence cut short, an overlong form, a surrogate or a value past U+10FFFF.
std::optional<char32_t> utf8_decode_next(std::string_view text, std::size_t& at);

// The characters of the text, or std::nullopt when any of its bytes is no valid UTF-8.
std::optional<std::u32string> utf8_decode(std::string_view text);

// The characters of the text, each byte that does not start a valid character left out.
std::u32string utf8_decode_skipping_invalid(std::string_view text);

}  // namespace kalvoset
