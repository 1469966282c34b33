// Editing the Unicode table of a font (see unicode_edits.h).
#include "unicode_edits.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace kalvoset {

namespace {

// Reads, shows and changes the characters that a font's glyphs stand for. Typed text becomes a
// value of one or more characters, and its length alone decides where it lives: one character
// among an entry's singles, a longer value among its sequences. Adding a value first takes it out
// of the other entries, which keeps it with a single glyph, and both edits answer with a message
// built from the same value and glyph wording.
std::string hex_digits(char32_t ch) {
  char text[16];
  std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(ch));
  return text;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// One hexadecimal number of at most 8 digits, or nothing.
std::optional<std::uint32_t> parse_hex(std::string_view digits) {
  // Eight digits fill 32 bits exactly, so the sum below cannot overflow. An empty part, as between
  // two plus signs, is refused here too.
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : digits) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    const int d = std::isdigit(static_cast<unsigned char>(c))
                      ? c - '0'
                      : std::toupper(static_cast<unsigned char>(c)) - 'A' + 10;
    // For "C4" the value is 12 after the first digit, then 12 * 16 + 4 = 196.
    value = value * 16 + static_cast<std::uint32_t>(d);
  }
  return value;
}

std::string glyph_name(int glyph) {
  return "glyph " + std::to_string(glyph);
}

// Takes the value out of an entry; true when it was there.
bool take_value(GlyphChars& chars, std::u32string_view value) {
  if (value.size() == 1) {
    auto& singles = chars.singles;
    const auto end = std::remove(singles.begin(), singles.end(), value[0]);
    // Compared before the erase, which makes the iterator invalid. Duplicates within the entry all
    // go at once.
    const bool had = end != singles.end();
    singles.erase(end, singles.end());
    return had;
  }
  auto& sequences = chars.sequences;
  const auto end = std::remove(sequences.begin(), sequences.end(), value);
  const bool had = end != sequences.end();
  sequences.erase(end, sequences.end());
  return had;
}

}  // namespace

std::string unicode_value_text(std::u32string_view value) {
  std::string text = "U";
  for (char32_t ch : value) text += "+" + hex_digits(ch);
  return text;
}

std::string glyph_values_text(const GlyphChars& chars) {
  std::string text;
  auto add = [&](std::u32string_view value) {
    if (!text.empty()) text += ' ';
    text += unicode_value_text(value);
  };
  // The view points at the loop's own copy of the character, which lasts for the call to add.
  for (char32_t ch : chars.singles) add(std::u32string_view(&ch, 1));
  for (const std::u32string& seq : chars.sequences) add(seq);
  return text;
}

Result<std::u32string> parse_unicode_value(std::string_view typed) {
  std::string_view text = trimmed(typed);
  // Copied before the prefix is cut off, so the message shows the text as typed.
  const std::string shown(text);
  auto wrong = [&] {
    return fail("Not a Unicode value: [" + shown +
                "] (type U+00C4, or U+0041+0308 for a sequence)");
  };
  if (text.size() >= 2 && (text[0] == 'U' || text[0] == 'u') && text[1] == '+')
    text.remove_prefix(2);
  if (text.empty()) return wrong();
  std::u32string value;
  // Each turn takes the digits up to the next plus sign. "U+0041+0308" has lost its first "U+", so
  // the turns read 0041 and then 0308, where no plus sign is left and the loop ends. A trailing
  // plus sign leaves an empty part, which parse_hex refuses.
  for (;;) {
    const std::size_t plus = text.find('+');
    const std::optional<std::uint32_t> number = parse_hex(text.substr(0, plus));
    if (!number) return wrong();
    const auto ch = static_cast<char32_t>(*number);
    if (ch >= 0xD800 && ch <= 0xDFFF) {
      return fail(unicode_name(ch) + " is a UTF-16 surrogate, no character");
    }
    if (ch > 0x10FFFF) return fail("U+" + hex_digits(ch) + " is past U+10FFFF, no character");
    value += ch;
    if (plus == std::string_view::npos) break;
    text.remove_prefix(plus + 1);
    // The prefix may be repeated inside a sequence: "U+0041+U+0308" gives the same value as
    // "U+0041+0308".
    if (text.size() >= 2 && (text[0] == 'U' || text[0] == 'u') && text[1] == '+') {
      text.remove_prefix(2);
    }
  }
  return value;
}

bool glyph_has_value(const GlyphChars& chars, std::u32string_view value) {
  if (value.size() == 1) {
    return std::find(chars.singles.begin(), chars.singles.end(), value[0]) != chars.singles.end();
  }
  return std::find(chars.sequences.begin(), chars.sequences.end(), value) != chars.sequences.end();
}

Result<TableEdit> add_unicode_value(std::optional<UnicodeTable>& table, int glyph_count, int glyph,
                                    std::u32string_view value) {
  if (value.empty()) return fail("No Unicode value given");
  // Checked before the table is made or grown, so a refused glyph number leaves a font without a
  // table as it was.
  if (glyph < 0 || glyph >= glyph_count) return fail("No " + glyph_name(glyph) + " in the font");
  const std::string name = unicode_value_text(value);
  const bool new_table = !table.has_value();
  if (new_table) table = UnicodeTable(static_cast<std::size_t>(glyph_count));
  UnicodeTable& entries = *table;
  // A short table is only ever grown, as glyph may lie past its end; entries beyond glyph_count
  // are kept.
  if (entries.size() < static_cast<std::size_t>(glyph_count)) {
    entries.resize(static_cast<std::size_t>(glyph_count));
  }
  // This reference stays valid to the end because entries is not resized after this point.
  GlyphChars& own = entries[static_cast<std::size_t>(glyph)];
  if (glyph_has_value(own, value))
    return fail(name + " is a value of " + glyph_name(glyph) + " already");
  std::vector<int> losers;
  // Goes on after the first find, since a table that was read in may list the value under several
  // glyphs; each of them loses it.
  for (std::size_t other = 0; other < entries.size(); ++other) {
    if (static_cast<int>(other) == glyph) continue;
    if (take_value(entries[other], value)) losers.push_back(static_cast<int>(other));
  }
  if (value.size() == 1) {
    own.singles.push_back(value[0]);
  } else {
    own.sequences.emplace_back(value);
  }
  std::string message;
  if (losers.empty()) {
    message = name + " added to " + glyph_name(glyph);
  } else {
    message = name + " moved from " + glyph_name(losers.front());
    // Losers 1 and 3 read as "moved from glyph 1 and 3 to glyph 5".
    for (std::size_t i = 1; i < losers.size(); ++i) message += " and " + std::to_string(losers[i]);
    message += " to " + glyph_name(glyph);
  }
  if (new_table) message = "New Unicode table: " + message;
  return TableEdit{message};
}

Result<TableEdit> remove_unicode_value(UnicodeTable& table, int glyph, std::u32string_view value) {
  const std::string name = unicode_value_text(value);
  // The range tests come first and stop the condition, so take_value never indexes outside the
  // table. A glyph out of range gets the same refusal as one without the value.
  if (glyph < 0 || static_cast<std::size_t>(glyph) >= table.size() ||
      !take_value(table[static_cast<std::size_t>(glyph)], value)) {
    return fail(name + " is no value of " + glyph_name(glyph));
  }
  return TableEdit{name + " removed from " + glyph_name(glyph)};
}

}  // namespace kalvoset
