/*
 * Makes text that may hold control characters or broken UTF-8 fit to show. Both functions walk the
 * bytes with utf8_decode_next, which leaves the position alone when it fails, so the caller must
 * then step one byte itself or loop forever. One writes troublesome characters as backslash
 * escapes, doubling real backslashes so the two stay distinct; the other puts one replacement
 * character for each.
 */
#include "kalvoset/base/escape.h"

#include <cstdio>

#include "kalvoset/base/utf8.h"

namespace kalvoset {

namespace {

// C1 controls, direction marks, embeddings, overrides and isolates, and the line and paragraph
// separators U+2028 and U+2029.
bool reorders_or_breaks(char32_t ch) {
  return (ch >= 0x80 && ch <= 0x9F) || ch == 0x061C || ch == 0x200E || ch == 0x200F ||
         (ch >= 0x2028 && ch <= 0x202E) || (ch >= 0x2066 && ch <= 0x2069);
}

void append_hex(std::string& out, const char* prefix, unsigned value, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%s%0*X", prefix, digits, value);
  out += buf;
}

}  // namespace

std::string escape_for_terminal(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) {
      ++at;
      switch (byte) {
        case '\\':
          out += "\\\\";
          break;
        case 0x1B:
          out += "\\e";
          break;
        case '\a':
          out += "\\a";
          break;
        case '\b':
          out += "\\b";
          break;
        case '\t':
          out += "\\t";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\v':
          out += "\\v";
          break;
        case '\f':
          out += "\\f";
          break;
        case '\r':
          out += "\\r";
          break;
        default:
          if (byte < 0x20 || byte == 0x7F) {
            append_hex(out, "\\x", byte, 2);
          } else {
            out += static_cast<char>(byte);
          }
      }
      continue;
    }
    const std::size_t start = at;
    const std::optional<char32_t> ch = utf8_decode_next(text, at);
    if (!ch) {
      // Only this byte is given up: in E2 41 the E2 becomes \xE2 and the A after it is still read.
      append_hex(out, "\\x", byte, 2);
      ++at;
    } else if (reorders_or_breaks(*ch)) {
      // Four digits are enough, as reorders_or_breaks matches nothing above U+2069.
      append_hex(out, "\\u", static_cast<unsigned>(*ch), 4);
    } else {
      out.append(text.substr(start, at - start));
    }
  }
  return out;
}

std::string title_for_display(std::string_view title, bool utf8) {
  std::u32string shown;
  for (std::size_t at = 0; at < title.size();) {
    std::optional<char32_t> ch = utf8_decode_next(title, at);
    if (!ch) ++at;  // a byte that is no UTF-8
    if (!ch || *ch < 0x20 || *ch == 0x7F || reorders_or_breaks(*ch)) ch = kReplacementCharacter;
    // Comes after the replacement, so U+FFFD turns into ? as well and the result is plain ASCII.
    if (!utf8 && *ch > 0x7E) ch = U'?';
    shown += *ch;
  }
  return utf8_encode(shown);
}

}  // namespace kalvoset
