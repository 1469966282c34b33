// BDF output.
#include "kalvoset/formats/bdf.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <vector>

#include "kalvoset/base/utf8.h"

namespace kalvoset {

namespace {

// Turns a font into BDF text and BDF text back into a font. Writing picks one character to encode
// each glyph, then emits the header, the properties and a bitmap of the whole cell per glyph.
// Reading splits the text into lines and walks them with a single index: header up to CHARS, then
// the glyphs up to ENDFONT, then the Unicode table built from the collected encodings. Both
// directions must agree on the ascent, which fixes where rows lie in the cell, and on the last of
// several equal properties or encodings winning. Small helpers split lines, words and numbers for
// the reader, and the writer reuses some of them to see properties as the reader does.
std::string hex_upper(std::uint32_t v, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, static_cast<unsigned>(v));
  return text;
}

// The glyph name for a character: "uniXXXX" in the Basic Multilingual Plane, "uXXXXX" past it.
std::string glyph_name(char32_t ch) {
  // The width is a minimum, so U+41 gives "uni0041", U+1F600 gives "u1F600" and U+10FFFF keeps its
  // six digits.
  return ch <= 0xFFFF ? "uni" + hex_upper(ch, 4) : "u" + hex_upper(ch, 5);
}

// XLFD fields may not hold "-" and a few other characters.
std::string xlfd_field(const std::string& s) {
  std::string out;
  for (char c : s) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '_' || c == ' ' || c == '.' || c == '+';
    // Works byte by byte: "My-Font" becomes "My_Font", and a character of several UTF-8 bytes
    // becomes as many underscores. Quotes are replaced too, so the result can stand inside a
    // quoted property.
    out.push_back(plain ? c : '_');
  }
  return out.empty() ? "Font" : out;
}

// One line's words, split at blanks.
std::vector<std::string_view> words_of(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    std::size_t end = at;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
    // The words are views into the line, valid only while the font's text lives. The test drops
    // the empty word that trailing blanks would give, so a blank line yields no words.
    if (end > at) out.push_back(line.substr(at, end - at));
    at = end;
  }
  return out;
}

bool to_int(std::string_view word, long* value) {
  // Eleven characters are enough for "-2147483648"; longer words are refused before conversion.
  if (word.empty() || word.size() > 11) return false;
  // strtol needs a terminating zero, which a view does not promise, hence the copy. The value is
  // written even when the answer is false, so callers must test the answer before using it.
  const std::string text(word);
  char* stop = nullptr;
  *value = std::strtol(text.c_str(), &stop, 10);
  // The whole word must be consumed: "12" passes, "12a" and a lone "-" do not.
  return *stop == '\0';
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The font's text split into lines (CR LF too). Carriage returns ending a line are line ends
// however many there are: kept in a comment or a property, they would come back one fewer
// each time the font is written and read again.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    // Steps over the line feed. Text that ends in one gives no extra empty line, while a last line
    // without one is still returned.
    at = end + 1;
  }
  return out;
}

// Only the blanks between keyword and value are skipped; blanks inside or after the value stay, so
// comments and property values keep their spacing. A keyword standing alone gives an empty view.
std::string_view rest_after_keyword(std::string_view line) {
  std::size_t at = line.find_first_of(" \t");
  if (at == std::string_view::npos) return {};
  while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
  return line.substr(at);
}

std::string unquoted(std::string_view value) {
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    std::string out;
    // Runs between the outer quotes. The i + 2 bound keeps the closing quote from being taken as
    // the second half of a doubled one: "a""b" in quotes gives a"b.
    for (std::size_t i = 1; i + 1 < value.size(); ++i) {
      out += value[i];
      if (value[i] == '"' && i + 2 < value.size() && value[i + 1] == '"') ++i;  // "" is one "
    }
    return out;
  }
  return std::string(value);
}

long default_descent(int height) {
  // Leaves an ascent of 12 for 16 rows and 11 for 14 rows. Other heights give a quarter, rounded
  // down: 8 rows have a descent of 2.
  return height == 16 ? 4 : height == 14 ? 3 : height / 4;
}

// The value of a property as the reader takes it: the last one of that name.
std::optional<std::string> property(const FontFile& font, const std::string& name) {
  std::optional<std::string> value;
  for (const FontProperty& p : font.properties) {
    if (p.name == name) value = p.value;
  }
  return value;
}

// The same for a number: the last one of that name that is a number.
std::optional<long> number_property(const FontFile& font, const std::string& name) {
  std::optional<long> value;
  for (const FontProperty& p : font.properties) {
    long n = 0;
    // A later entry that is not a number does not displace an earlier one that is, matching how
    // the reader sets its ascent.
    if (p.name == name && to_int(p.value, &n)) value = n;
  }
  return value;
}

}  // namespace

Result<std::string> write_bdf(const FontFile& font, const std::string& family) {
  // The bitmap loop below indexes the glyph bytes without further tests, so the count and the byte
  // total must agree here.
  if (font.glyph_count < 1 || font.glyph_count > kMaxGlyphs ||
      font.glyphs.size() != static_cast<std::size_t>(font.glyph_count) * font.glyph_bytes()) {
    return fail("the font's glyphs do not match its size and count");
  }
  if (font.unicode) KALVOSET_TRY(check_unicode_table(*font.unicode));
  const int count = font.glyph_count;
  const int w = font.width, h = font.height;
  // A font read from a BDF file keeps its comments and properties; any other gets ours.
  const bool kept = font.format == FontFormat::Bdf;
  // The reader places the rows by the font's ascent: a kept FONT_ASCENT is written back
  // with the rows placed by it.
  const std::optional<long> kept_ascent = number_property(font, "FONT_ASCENT");
  const long ascent = kept && kept_ascent ? *kept_ascent : h - default_descent(h);
  // Derived from the ascent, not read from FONT_DESCENT, so the two always add up to the cell
  // height.
  const long descent = h - ascent;
  const std::size_t listed =
      font.unicode ? std::min(font.unicode->size(), static_cast<std::size_t>(count)) : 0;
  // A character listed for several glyphs encodes the last of them, as a console given the
  // table would show it (code 32, not code 0, for the space).
  std::map<char32_t, int> owner;
  // Going up through the codes, each assignment overwrites the previous one. With the space listed
  // for glyphs 0 and 32, owner ends at 32.
  for (std::size_t g = 0; g < listed; ++g) {
    for (char32_t ch : (*font.unicode)[g].singles) owner[ch] = static_cast<int>(g);
  }
  std::vector<std::optional<char32_t>> encoding(static_cast<std::size_t>(count));
  for (std::size_t g = 0; g < listed; ++g) {
    for (char32_t ch : (*font.unicode)[g].singles) {
      // A BDF glyph carries one encoding here, so the first character in its list that it still
      // owns is chosen and its other meanings are not written. A glyph listing U+00DF then U+03B2,
      // and owning both, is encoded as U+00DF. Sequences are not written either.
      if (owner[ch] == static_cast<int>(g)) {
        encoding[g] = ch;
        owner[ch] = -1;  // taken
        break;
      }
    }
  }
  const std::optional<std::string> own_family = property(font, "FAMILY_NAME");
  const std::string name = xlfd_field(own_family ? unquoted(*own_family) : family);
  std::string out;
  out += "STARTFONT 2.1\n";
  if (kept) {
    for (const std::string& comment : font.comments) out += "COMMENT " + comment + "\n";
  } else if (font.unicode && *font.unicode != cp437_unicode_table()) {
    out += "COMMENT Written by Kalvoset from a screen font with its own Unicode table\n";
  } else {
    out += "COMMENT Written by Kalvoset from a code page 437 screen font\n";
  }
  const std::string hs = std::to_string(h), ws = std::to_string(w);
  // For an 8 x 16 font the numbers read 16-160-75-75-C-80: pixel size, ten times the height, the
  // resolution twice, the spacing, and ten times the width. The reader skips this line and takes
  // the character set from the properties.
  out += "FONT -Kalvoset-" + name + "-Medium-R-Normal--" + hs + "-" + std::to_string(h * 10) +
         "-75-75-C-" + std::to_string(w * 10) + "-ISO10646-1\n";
  out += "SIZE " + hs + " 75 75\n";
  // The last number puts the bottom of the cell below the baseline: 8 16 0 -4 for an 8 x 16 font
  // with a descent of 4.
  out += "FONTBOUNDINGBOX " + ws + " " + hs + " 0 " + std::to_string(-descent) + "\n";
  if (kept) {
    out += "STARTPROPERTIES " + std::to_string(font.properties.size()) + "\n";
    // Values were stored with their quotes, so they go out as they are; quoting them again would
    // change them on each round trip.
    for (const FontProperty& p : font.properties) out += p.name + " " + p.value + "\n";
  } else {
    // The count must match the lines written below; adding or removing a property means changing
    // it.
    out += "STARTPROPERTIES 16\n";
    out += "FOUNDRY \"Kalvoset\"\n";
    out += "FAMILY_NAME \"" + name + "\"\n";
    out += "WEIGHT_NAME \"Medium\"\n";
    out += "SLANT \"R\"\n";
    out += "SETWIDTH_NAME \"Normal\"\n";
    out += "ADD_STYLE_NAME \"\"\n";
    out += "PIXEL_SIZE " + hs + "\n";
    out += "POINT_SIZE " + std::to_string(h * 10) + "\n";
    out += "RESOLUTION_X 75\n";
    out += "RESOLUTION_Y 75\n";
    out += "SPACING \"C\"\n";
    out += "AVERAGE_WIDTH " + std::to_string(w * 10) + "\n";
    // The reader looks at this registry to decide that ENCODING values are Unicode. Without it the
    // font would come back with no table.
    out += "CHARSET_REGISTRY \"ISO10646\"\n";
    out += "CHARSET_ENCODING \"1\"\n";
    out += "FONT_ASCENT " + std::to_string(ascent) + "\n";
    out += "FONT_DESCENT " + std::to_string(descent) + "\n";
  }
  out += "ENDPROPERTIES\n";
  out += "CHARS " + std::to_string(count) + "\n";
  const std::size_t row_bytes = static_cast<std::size_t>(font.row_bytes());
  for (int g = 0; g < count; ++g) {
    const std::optional<char32_t>& ch = encoding[static_cast<std::size_t>(g)];
    out += "STARTCHAR " +
           (ch ? glyph_name(*ch) : "cp437_" + hex_upper(static_cast<std::uint32_t>(g), 2)) + "\n";
    out += ch ? "ENCODING " + std::to_string(static_cast<std::uint32_t>(*ch)) + "\n"
              : std::string("ENCODING -1\n");
    // The scalable width in thousandths of the point size, at 75 dots per inch: 8 x 16 gives
    // 576000 / 1200 = 480. Division rounds down.
    out += "SWIDTH " + std::to_string(w * 72000 / (h * 75)) + " 0\n";
    out += "DWIDTH " + ws + " 0\n";
    // Each glyph gets the same box as the font, so on reading its first row lands on cell row 0
    // again.
    out += "BBX " + ws + " " + hs + " 0 " + std::to_string(-descent) + "\n";
    out += "BITMAP\n";
    const std::string_view glyph = font.glyph(g);
    for (int r = 0; r < h; ++r) {
      for (std::size_t b = 0; b < row_bytes; ++b) {
        // The cast to an unsigned byte matters where char is signed: 0x80 would otherwise be
        // sign-extended and print as FFFFFF80. Whole bytes are written, so a 9-pixel row takes
        // four digits.
        out += hex_upper(
            static_cast<std::uint8_t>(glyph[static_cast<std::size_t>(r) * row_bytes + b]), 2);
      }
      out += "\n";
    }
    out += "ENDCHAR\n";
  }
  out += "ENDFONT\n";
  return out;
}

bool is_bdf(std::string_view bytes) {
  // The keyword must be the very first bytes, with its blank. substr shortens itself on small
  // input, so an empty or tiny file simply compares unequal.
  return bytes.substr(0, 10) == "STARTFONT ";
}

Result<FontFile> read_bdf(std::string_view bytes, const FontRequirements& required) {
  if (!is_bdf(bytes)) return fail("not a BDF font (no STARTFONT line)");
  const std::vector<std::string_view> lines = lines_of(bytes);
  FontFile font;
  font.format = FontFormat::Bdf;
  long box[4] = {0, 0, 0, 0};  // FONTBOUNDINGBOX width height x y
  bool have_box = false;
  std::optional<long> ascent, descent;
  std::string registry, encoding;
  long chars = -1;
  std::size_t i = 1;
  // Indexes count from 0, the line numbers in messages from 1.
  const auto at_line = [&](std::size_t n) { return "line " + std::to_string(n + 1) + ": "; };
  // The header, up to CHARS.
  for (; i < lines.size() && chars < 0; ++i) {
    const std::vector<std::string_view> w = words_of(lines[i]);
    if (w.empty()) continue;
    if (w[0] == "COMMENT") {
      font.comments.emplace_back(rest_after_keyword(lines[i]));
    } else if (w[0] == "FONTBOUNDINGBOX") {
      if (w.size() != 5) return fail(at_line(i) + "FONTBOUNDINGBOX needs four numbers");
      for (int k = 0; k < 4; ++k) {
        if (!to_int(w[static_cast<std::size_t>(k) + 1], &box[k])) {
          return fail(at_line(i) + "FONTBOUNDINGBOX needs four numbers");
        }
      }
      have_box = true;
    } else if (w[0] == "STARTPROPERTIES") {
      // Advances the shared index and stops on ENDPROPERTIES, which the outer loop then steps
      // past. Reaching the end of the lines instead means the block was left open.
      for (++i; i < lines.size(); ++i) {
        const std::vector<std::string_view> p = words_of(lines[i]);
        if (p.empty()) continue;
        if (p[0] == "ENDPROPERTIES") break;
        const std::string value(rest_after_keyword(lines[i]));
        font.properties.push_back({std::string(p[0]), value});
        long n = 0;
        // A repeated property overwrites the earlier value, the rule that property and
        // number_property copy for the writer.
        if (p[0] == "FONT_ASCENT" && to_int(value, &n)) ascent = n;
        if (p[0] == "FONT_DESCENT" && to_int(value, &n)) descent = n;
        if (p[0] == "CHARSET_REGISTRY") registry = unquoted(value);
        if (p[0] == "CHARSET_ENCODING") encoding = unquoted(value);
      }
      if (i == lines.size()) return fail("the properties are not ended (no ENDPROPERTIES)");
    } else if (w[0] == "CHARS") {
      if (w.size() != 2 || !to_int(w[1], &chars) || chars < 0) {
        return fail(at_line(i) + "CHARS needs the number of glyphs");
      }
      // The break skips the loop's own increment, so the index is moved on by hand.
      ++i;  // the glyphs start after CHARS
      break;
    }
  }
  if (chars < 0) return fail("no CHARS line: the font holds no glyphs");
  if (!have_box) return fail("no FONTBOUNDINGBOX line");
  // Both properties are needed to override the box: ascent 12 and descent 4 give 16 rows. With
  // either missing, the height of the box counts.
  const long height = ascent && descent ? *ascent + *descent : box[1];
  // Without an ascent, a box of height 16 and y offset -4 puts 12 rows above the baseline.
  const long top = ascent ? *ascent : box[1] + box[3];  // the rows above the baseline
  // Limits the values before they narrow to int. Where long is 64 bits, a count of 4294967552
  // would otherwise wrap to 256 and pass for a font of that size.
  const auto clamped = [](long v) { return static_cast<int>(std::clamp<long>(v, -1, 1 << 20)); };
  // Tested on the header alone, before any glyph memory is taken, so a caller's own requirements
  // are reported ahead of the general limits.
  KALVOSET_TRY(check_requirements(clamped(chars), clamped(box[0]), clamped(height), required));
  if (chars < 1 || chars > kMaxGlyphs) {
    return fail("it holds " + std::to_string(chars) + " glyphs (at most " +
                std::to_string(kMaxGlyphs) + " are read)");
  }
  // With the glyph limit above, this bounds the buffer to 512 glyphs of 32 x 255 bytes, about 4
  // MB, whatever the header claims.
  if (box[0] < 1 || box[0] > kMaxGlyphSide || height < 1 || height > kMaxGlyphSide) {
    return fail("its cells are " + std::to_string(box[0]) + " x " + std::to_string(height) +
                " pixels (at most " + std::to_string(kMaxGlyphSide) + " x " +
                std::to_string(kMaxGlyphSide) + " are read)");
  }
  font.width = static_cast<int>(box[0]);
  font.height = static_cast<int>(height);
  font.glyph_count = static_cast<int>(chars);
  // Starts blank, since the bitmap loop sets pixels and does not clear any.
  font.glyphs.assign(static_cast<std::size_t>(chars) * font.glyph_bytes(), '\0');
  // ENCODING is a Unicode value only in a font of ISO 10646 (or of ISO 8859-1, whose codes
  // are the first 256 of it).
  const bool unicode = registry == "ISO10646" || (registry == "ISO8859" && encoding == "1");
  std::vector<long> encodings;
  int glyph = 0;
  for (; i < lines.size(); ++i) {
    const std::vector<std::string_view> w = words_of(lines[i]);
    if (w.empty() || w[0] == "COMMENT") continue;
    if (w[0] == "ENDFONT") break;
    if (w[0] != "STARTCHAR") return fail(at_line(i) + "a glyph must start with STARTCHAR");
    // Must come before the cell pointer is formed, which for one glyph too many would point past
    // the buffer.
    if (glyph == font.glyph_count) {
      return fail("more glyphs than CHARS says (" + std::to_string(chars) + ")");
    }
    const std::string name(rest_after_keyword(lines[i]));
    // Stays -1 when the glyph has no ENCODING line, the same as a glyph that says it is unencoded.
    long code = -1;
    long bbx[4] = {0, 0, 0, 0};
    bool have_bbx = false;
    for (++i; i < lines.size(); ++i) {
      const std::vector<std::string_view> g = words_of(lines[i]);
      if (g.empty()) continue;
      if (g[0] == "ENCODING") {
        if (g.size() < 2 || !to_int(g[1], &code))
          return fail(at_line(i) + "ENCODING needs a number");
      } else if (g[0] == "BBX") {
        if (g.size() != 5) return fail(at_line(i) + "BBX needs four numbers");
        for (int k = 0; k < 4; ++k) {
          if (!to_int(g[static_cast<std::size_t>(k) + 1], &bbx[k])) {
            return fail(at_line(i) + "BBX needs four numbers");
          }
        }
        // A box may be up to four times the largest side, 1020 pixels, because blank pixels
        // outside the cell are accepted; set ones are tested one by one below.
        if (bbx[0] < 0 || bbx[1] < 0 || bbx[0] > 4 * kMaxGlyphSide || bbx[1] > 4 * kMaxGlyphSide) {
          return fail(at_line(i) + "glyph " + name + " has a wrong bounding box");
        }
        have_bbx = true;
      } else if (g[0] == "BITMAP") {
        // Leaves the index on the BITMAP line; the row loop starts by stepping past it.
        break;
      } else if (g[0] == "ENDCHAR" || g[0] == "STARTCHAR") {
        return fail(at_line(i) + "glyph " + name + " has no BITMAP");
      }
    }
    if (i == lines.size()) return fail("glyph " + name + " is cut short");
    if (!have_bbx) return fail("glyph " + name + " has no BBX");
    // The rows of the bitmap, placed in the cell by the bounding box and the ascent.
    const std::size_t row_digits = static_cast<std::size_t>((bbx[0] + 7) / 8) * 2;
    char* cell = font.glyphs.data() + static_cast<std::size_t>(glyph) * font.glyph_bytes();
    long r = 0;
    for (++i; i < lines.size(); ++i, ++r) {
      const std::string_view row = lines[i];
      if (row.substr(0, 7) == "ENDCHAR") break;
      // r counts the rows already read, so a box of height 8 accepts rows 0 to 7.
      if (r >= bbx[1]) return fail(at_line(i) + "glyph " + name + " has more rows than its BBX");
      // Rows are padded to whole bytes: 9 pixels need 2 bytes, 4 digits. Characters after those
      // digits are not looked at.
      if (row.size() < row_digits) return fail(at_line(i) + "glyph " + name + " has a short row");
      // The box's upper edge is its y offset plus its height. With top 12, a box 8 high on the
      // baseline starts at row 12 - 8 = 4, and one 16 high at offset -4 starts at row 0.
      const long cell_row = top - (bbx[3] + bbx[1]) + r;
      for (long x = 0; x < bbx[0]; ++x) {
        // Each digit holds four pixels, the leftmost in its high bit: pixel 5 is in digit 1 under
        // mask 4.
        const int digit = hex_digit(row[static_cast<std::size_t>(x / 4)]);
        if (digit < 0) return fail(at_line(i) + "glyph " + name + " has a row that is not hex");
        if (!(digit & (8 >> (x % 4)))) continue;
        // Offsets count from the font box's left edge: with that edge at -1, a glyph at offset 0
        // starts in column 1.
        const long col = bbx[2] + x - box[2];
        if (cell_row < 0 || cell_row >= height || col < 0 || col >= box[0]) {
          return fail("glyph " + name + " does not fit the " + std::to_string(box[0]) + " x " +
                      std::to_string(height) + " cell");
        }
        // Column 9 sets 0x40 in the second byte of the row. The bounds test above keeps this write
        // inside the glyph's own cell.
        cell[static_cast<std::size_t>(cell_row) * static_cast<std::size_t>(font.row_bytes()) +
             static_cast<std::size_t>(col / 8)] |= static_cast<char>(0x80 >> (col % 8));
      }
      // The pixel loop looks only at digits that hold pixels. A 9-pixel row uses three of its
      // four, so the padding digit is checked here.
      for (std::size_t k = 0; k < row_digits; ++k) {
        if (hex_digit(row[k]) < 0) {
          return fail(at_line(i) + "glyph " + name + " has a row that is not hex");
        }
      }
    }
    if (i == lines.size()) return fail("glyph " + name + " is cut short (no ENDCHAR)");
    if (r != bbx[1]) return fail("glyph " + name + " has fewer rows than its BBX");
    // Pushed once per finished glyph, so the position in encodings is the glyph's code.
    encodings.push_back(code);
    ++glyph;
  }
  if (i == lines.size()) return fail("the font is cut short (no ENDFONT)");
  // Surplus glyphs were refused in the loop, so a difference here means too few.
  if (glyph != font.glyph_count) {
    return fail("it has " + std::to_string(glyph) + " glyphs, not the " + std::to_string(chars) +
                " CHARS says");
  }
  if (unicode) {
    // Each character goes to the last glyph encoded by it, as the writer gives it.
    std::map<long, std::size_t> owner;
    for (std::size_t g = 0; g < encodings.size(); ++g) {
      // Negative codes mark unencoded glyphs, which keep an empty table entry.
      if (encodings[g] >= 0) owner[encodings[g]] = g;
    }
    UnicodeTable table(encodings.size());
    for (const auto& [code, g] : owner) {
      // The upper limit is tested before the cast, as a larger long could be cut down to a valid
      // character.
      if (code > 0x10FFFF || !is_unicode_scalar(static_cast<char32_t>(code))) {
        return fail("glyph " + std::to_string(g) + " is encoded as " +
                    unicode_name(static_cast<char32_t>(code)) +
                    (code >= 0xD800 && code <= 0xDFFF
                         ? ", a UTF-16 surrogate, which is no character"
                         : ", which is no character"));
      }
      // The map holds each code once and a glyph has one code, so an entry gets at most one
      // character.
      table[g].singles.push_back(static_cast<char32_t>(code));
    }
    font.unicode = std::move(table);
  }
  return font;
}

}  // namespace kalvoset
