// The code page 437 table and the checks every table passes.
#include "kalvoset/formats/unicode_table.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "kalvoset/base/cp437.h"
#include "kalvoset/base/utf8.h"

namespace kalvoset {

// Builds, checks, parses and prints tables that give each glyph, by its index, the characters it
// stands for: single ones and sequences of several. The parser takes text line by line, with small
// readers that advance a shared position only when they succeed, and adds to a table sized
// beforehand. The printer writes lines the parser can read back. The checks work on a finished
// table, whatever its source, and stop at the first bad value.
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
  // Appended after the main character, which therefore stays first: glyph 0xE6 gets its code page
  // character, then U+03BC.
  for (const auto& [code, ch] : extras) table[static_cast<std::size_t>(code)].singles.push_back(ch);
  return table;
}

std::string unicode_name(char32_t ch) {
  // The longest result, "U+" with eight hex digits and the closing null, takes 11 bytes.
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(ch));
  return text;
}

namespace {

Status check_value(char32_t ch) {
  // Tested before the general check so that a surrogate gets its own message; what fails below is
  // then too large.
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
    // A sequence without characters would pass the loop below unnoticed, so it is refused here.
    if (seq.empty()) return fail("the Unicode table holds an empty sequence");
    for (char32_t ch : seq) KALVOSET_TRY(check_value(ch));
  }
  return {};
}

Status check_unicode_table(const UnicodeTable& table) {
  for (const GlyphChars& chars : table) KALVOSET_TRY(check_glyph_chars(chars));
  return {};
}

namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

// Reads a number at text[at] as C writes it (0x.. hex, 0.. octal, else decimal); moves at.
bool read_number(std::string_view text, std::size_t& at, long* value) {
  // The whole run of letters and digits is taken as the word, so "12x" is refused as a unit
  // instead of being read as 12 with a rest. A "-" ends the word, which lets "0x20-0x7e" be read
  // in two calls.
  std::size_t end = at;
  while (end < text.size() && std::isalnum(static_cast<unsigned char>(text[end]))) ++end;
  const std::string word(text.substr(at, end - at));
  if (word.empty()) return false;
  char* stop = nullptr;
  // Base 0 picks the base from the prefix: "0x41" and "65" give the same glyph, while "08" stops
  // at the 8 and is refused. A number too large for long comes back as the largest long, which the
  // parser's glyph limit then refuses.
  const long v = std::strtol(word.c_str(), &stop, 0);
  if (*stop != '\0' || v < 0) return false;
  *value = v;
  at = end;
  return true;
}

// Reads "U+XXXX" at text[at]; moves at.
bool read_unicode(std::string_view text, std::size_t& at, char32_t* value) {
  // The length comes first, so the two characters after it can be read without passing the end; at
  // must not exceed the size, or the unsigned subtraction would wrap.
  if (text.size() - at < 3 || (text[at] != 'U' && text[at] != 'u') || text[at + 1] != '+') {
    return false;
  }
  std::size_t end = at + 2;
  while (end < text.size() && std::isxdigit(static_cast<unsigned char>(text[end]))) ++end;
  // Needs at least one digit, and no more than eight, so the value fits 32 bits. Whether it is a
  // character is left to the caller.
  if (end == at + 2 || end - at - 2 > 8) return false;
  *value = static_cast<char32_t>(
      std::strtoul(std::string(text.substr(at + 2, end - at - 2)).c_str(), nullptr, 16));
  at = end;
  return true;
}

void skip_blanks(std::string_view text, std::size_t& at) {
  while (at < text.size() && is_blank(text[at])) ++at;
}

// Takes three hex digits from the top down: glyph 65 gives 0, 4, 1, so "0x041".
std::string hex3(int glyph) {
  static const char* digits = "0123456789abcdef";
  std::string out = "0x";
  for (int shift = 8; shift >= 0; shift -= 4) out += digits[(glyph >> shift) & 0xF];
  return out;
}

std::string lower_name(char32_t ch) {
  std::string name = unicode_name(ch);  // "U+00C4"
  // Starts after "U+", so the U stays a capital.
  for (std::size_t i = 2; i < name.size(); ++i) {
    name[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
  }
  return name;
}

}  // namespace

// Lines add to what earlier lines gave the same glyph, and glyphs no line names keep an empty
// entry. The first bad line ends the parse with its number, counted from 1 with blank and comment
// lines included.
Result<UnicodeTable> parse_unicode_table_text(std::string_view text, int glyph_count) {
  UnicodeTable table(static_cast<std::size_t>(glyph_count));
  std::size_t line_start = 0;
  int line_number = 0;
  while (line_start < text.size()) {
    std::size_t line_end = text.find('\n', line_start);
    if (line_end == std::string_view::npos) line_end = text.size();
    std::string_view line = text.substr(line_start, line_end - line_start);
    // For a last line without a newline this lands past the end, which ends the loop.
    line_start = line_end + 1;
    ++line_number;
    const auto wrong = [&](const std::string& what) {
      return fail("line " + std::to_string(line_number) + ": " + what);
    };
    if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) {
      line = line.substr(0, hash);
    }
    std::size_t at = 0;
    skip_blanks(line, at);
    if (at == line.size()) continue;
    // The glyph, or a range of glyphs.
    long first = 0, last = 0;
    if (!read_number(line, at, &first)) return wrong("no glyph number at its start");
    // A lone glyph is a range of one, so "5" and "5-5" take the same path below.
    last = first;
    if (at < line.size() && line[at] == '-') {
      ++at;
      if (!read_number(line, at, &last) || last < first) return wrong("a wrong range of glyphs");
    }
    // Checking the last glyph covers the range, since first is not above it; the table can then be
    // indexed without further tests.
    if (last >= glyph_count) {
      return wrong("glyph " + std::to_string(last) + " is past the font's " +
                   std::to_string(glyph_count) + " glyphs");
    }
    skip_blanks(line, at);
    if (line.substr(at, 4) == "idem") {
      // Each glyph of the range stands for the character of its own number.
      at += 4;
      skip_blanks(line, at);
      if (at != line.size()) return wrong("text after \"idem\"");
      for (long g = first; g <= last; ++g)
        table[static_cast<std::size_t>(g)].singles.push_back(static_cast<char32_t>(g));
      continue;
    }
    if (last > first) {
      // A range of glyphs takes a range of characters of the same length.
      char32_t from = 0, to = 0;
      // The order matters: each read moves at for the next test, and to < from is refused before
      // the unsigned subtraction could wrap. For 0x20-0x7e with U+0020-U+007e both differences are
      // 94, so the line passes.
      if (!read_unicode(line, at, &from) || at >= line.size() || line[at] != '-' ||
          (++at, !read_unicode(line, at, &to)) || to < from ||
          static_cast<long>(to - from) != last - first) {
        return wrong("a range of glyphs needs a range of as many characters (U+0020-U+007e)");
      }
      skip_blanks(line, at);
      if (at != line.size()) return wrong("text after the range of characters");
      for (long g = first; g <= last; ++g) {
        table[static_cast<std::size_t>(g)].singles.push_back(from +
                                                             static_cast<char32_t>(g - first));
      }
      continue;
    }
    // The characters of one glyph: blanks separate them; "," joins characters into a
    // sequence ("U+0041, U+030a").
    GlyphChars& chars = table[static_cast<std::size_t>(first)];
    // A glyph with nothing after it skips this loop and is accepted without characters. Each round
    // reads one item and leaves at on the next item or at the end.
    while (at < line.size()) {
      std::u32string run;
      for (;;) {
        char32_t ch = 0;
        // Also catches a comma with nothing after it, as another value must follow.
        if (!read_unicode(line, at, &ch)) {
          return wrong("\"" + std::string(line.substr(at, 12)) + "\" is no U+ value");
        }
        if (!is_unicode_scalar(ch)) {
          return wrong(unicode_name(ch) + (ch <= 0x10FFFF ? " is a UTF-16 surrogate, no character"
                                                          : " is past U+10FFFF"));
        }
        run.push_back(ch);
        skip_blanks(line, at);
        if (at < line.size() && line[at] == ',') {
          ++at;
          skip_blanks(line, at);
          continue;
        }
        break;
      }
      // "U+00c5 U+0041, U+030a" gives one single, then one sequence of two.
      if (run.size() == 1) {
        chars.singles.push_back(run[0]);
      } else {
        chars.sequences.push_back(run);
      }
    }
  }
  return table;
}

// Every glyph gets a line, even one without characters. Singles come before sequences, each in
// table order, so parsing the text restores both lists as long as sequences have two or more
// characters.
std::string unicode_table_text(const UnicodeTable& table) {
  std::string out;
  for (std::size_t g = 0; g < table.size(); ++g) {
    out += hex3(static_cast<int>(g)) + "\t";
    bool first = true;
    const auto item = [&](const std::string& text) {
      if (!first) out += ' ';
      out += text;
      first = false;
    };
    for (char32_t ch : table[g].singles) item(lower_name(ch));
    for (const std::u32string& seq : table[g].sequences) {
      std::string text;
      for (std::size_t k = 0; k < seq.size(); ++k) text += (k > 0 ? ", " : "") + lower_name(seq[k]);
      item(text);
    }
    out += '\n';
  }
  return out;
}

}  // namespace kalvoset
