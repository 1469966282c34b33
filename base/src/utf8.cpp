// UTF-8 encoding and decoding.
#include "kalvoset/base/utf8.h"

#include <cstdint>

namespace kalvoset {

std::string utf8_encode(char32_t ch) {
  if (!is_unicode_scalar(ch)) ch = kReplacementCharacter;
  std::string out;
  if (ch < 0x80) {
    out += static_cast<char>(ch);
  } else if (ch < 0x800) {
    // U+00E9 gives C3 A9: its top bits 3 go into the lead byte, its low six bits 29 into the
    // continuation byte.
    out += static_cast<char>(0xC0 | (ch >> 6));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else if (ch < 0x10000) {
    out += static_cast<char>(0xE0 | (ch >> 12));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (ch >> 18));
    out += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  }
  return out;
}

std::string utf8_encode(std::u32string_view text) {
  std::string out;
  // A lower bound, exact for ASCII; longer encodings make the string grow.
  out.reserve(text.size());
  for (char32_t ch : text) out += utf8_encode(ch);
  return out;
}

// The lead byte gives the number of continuation bytes and the top bits of the value; each
// continuation byte then adds six bits.
std::optional<char32_t> utf8_decode_next(std::string_view text, std::size_t& at) {
  if (at >= text.size()) return std::nullopt;
  const auto lead = static_cast<std::uint8_t>(text[at]);
  std::size_t extra = 0;
  char32_t ch = 0;
  if (lead < 0x80) {
    ch = lead;
  } else if ((lead & 0xE0) == 0xC0) {
    extra = 1, ch = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, ch = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, ch = lead & 0x07;
  } else {
    return std::nullopt;  // a continuation byte, or a lead byte no encoding uses
  }
  // Keeps the loop below inside the text: E2 82 at the very end leaves 2 bytes where 3 are needed.
  if (text.size() - at <= extra) return std::nullopt;
  for (std::size_t k = 1; k <= extra; ++k) {
    const auto b = static_cast<std::uint8_t>(text[at + k]);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    ch = ch << 6 | (b & 0x3F);
  }
  // The smallest value each length may carry: anything less is an overlong form.
  static constexpr char32_t kShortest[4] = {0, 0x80, 0x800, 0x10000};
  // C0 80 decodes to 0, below the 0x80 that two bytes must reach. Lead bytes F5 to F7 pass the
  // masks above, but their values exceed U+10FFFF and fail here.
  if (ch < kShortest[extra] || !is_unicode_scalar(ch)) return std::nullopt;
  // The only place where at changes, so every failure leaves it on the offending byte, as the
  // callers' loops expect.
  at += extra + 1;
  return ch;
}

std::optional<std::u32string> utf8_decode(std::string_view text) {
  std::u32string out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::optional<char32_t> ch = utf8_decode_next(text, at);
    if (!ch) return std::nullopt;
    out.push_back(*ch);
  }
  return out;
}

std::u32string utf8_decode_skipping_invalid(std::string_view text) {
  std::u32string out;
  std::size_t at = 0;
  while (at < text.size()) {
    if (const std::optional<char32_t> ch = utf8_decode_next(text, at)) {
      out.push_back(*ch);
    } else {
      // One byte, not the whole sequence its lead announced, so a valid character right after a
      // truncated one is kept.
      ++at;
    }
  }
  return out;
}

}  // namespace kalvoset
