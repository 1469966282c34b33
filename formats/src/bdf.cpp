// BDF output.
#include "kalvoset/formats/bdf.h"

#include <cstdio>
#include <map>
#include <optional>
#include <vector>

namespace kalvoset {

namespace {

std::string hex_upper(std::uint32_t v, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, static_cast<unsigned>(v));
  return text;
}

// The glyph name for a character: "uniXXXX" in the Basic Multilingual Plane, "uXXXXX" past it.
std::string glyph_name(char32_t ch) {
  return ch <= 0xFFFF ? "uni" + hex_upper(ch, 4) : "u" + hex_upper(ch, 5);
}

// XLFD fields may not hold "-" and a few other characters.
std::string xlfd_field(const std::string& s) {
  std::string out;
  for (char c : s) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '_' || c == ' ' || c == '.' || c == '+';
    out.push_back(plain ? c : '_');
  }
  return out.empty() ? "Font" : out;
}

}  // namespace

Result<std::string> write_bdf(const FontFile& font, const std::string& family) {
  if (font.width != 8 || (font.height != 14 && font.height != 16)) {
    return fail("BDF is written for glyphs of 8 x 14 or 8 x 16 pixels, not " +
                std::to_string(font.width) + " x " + std::to_string(font.height));
  }
  if (font.unicode) KALVOSET_TRY(check_unicode_table(*font.unicode));
  const int count = font.glyph_count;
  const int h = font.height;
  const int descent = h == 16 ? 4 : 3;
  const int ascent = h - descent;
  const std::size_t listed =
      font.unicode ? std::min(font.unicode->size(), static_cast<std::size_t>(count)) : 0;
  // A character listed for several glyphs encodes the last of them, as a console given the
  // table would show it (code 32, not code 0, for the space).
  std::map<char32_t, int> owner;
  for (std::size_t g = 0; g < listed; ++g) {
    for (char32_t ch : (*font.unicode)[g].singles) owner[ch] = static_cast<int>(g);
  }
  std::vector<std::optional<char32_t>> encoding(static_cast<std::size_t>(count));
  for (std::size_t g = 0; g < listed; ++g) {
    for (char32_t ch : (*font.unicode)[g].singles) {
      if (owner[ch] == static_cast<int>(g)) {
        encoding[g] = ch;
        owner[ch] = -1;  // taken
        break;
      }
    }
  }
  const std::string name = xlfd_field(family);
  std::string out;
  out += "STARTFONT 2.1\n";
  out += "COMMENT Written by Kalvoset from a code page 437 screen font\n";
  out += "FONT -Kalvoset-" + name + "-Medium-R-Normal--" + std::to_string(h) + "-" +
         std::to_string(h * 10) + "-75-75-C-80-ISO10646-1\n";
  out += "SIZE " + std::to_string(h) + " 75 75\n";
  out += "FONTBOUNDINGBOX 8 " + std::to_string(h) + " 0 -" + std::to_string(descent) + "\n";
  out += "STARTPROPERTIES 16\n";
  out += "FOUNDRY \"Kalvoset\"\n";
  out += "FAMILY_NAME \"" + name + "\"\n";
  out += "WEIGHT_NAME \"Medium\"\n";
  out += "SLANT \"R\"\n";
  out += "SETWIDTH_NAME \"Normal\"\n";
  out += "ADD_STYLE_NAME \"\"\n";
  out += "PIXEL_SIZE " + std::to_string(h) + "\n";
  out += "POINT_SIZE " + std::to_string(h * 10) + "\n";
  out += "RESOLUTION_X 75\n";
  out += "RESOLUTION_Y 75\n";
  out += "SPACING \"C\"\n";
  out += "AVERAGE_WIDTH 80\n";
  out += "CHARSET_REGISTRY \"ISO10646\"\n";
  out += "CHARSET_ENCODING \"1\"\n";
  out += "FONT_ASCENT " + std::to_string(ascent) + "\n";
  out += "FONT_DESCENT " + std::to_string(descent) + "\n";
  out += "ENDPROPERTIES\n";
  out += "CHARS " + std::to_string(count) + "\n";
  for (int g = 0; g < count; ++g) {
    const std::optional<char32_t>& ch = encoding[static_cast<std::size_t>(g)];
    out += "STARTCHAR " +
           (ch ? glyph_name(*ch) : "cp437_" + hex_upper(static_cast<std::uint32_t>(g), 2)) + "\n";
    out += ch ? "ENCODING " + std::to_string(static_cast<std::uint32_t>(*ch)) + "\n"
              : std::string("ENCODING -1\n");
    out += "SWIDTH " + std::to_string(8 * 72000 / (h * 75)) + " 0\n";
    out += "DWIDTH 8 0\n";
    out += "BBX 8 " + std::to_string(h) + " 0 -" + std::to_string(descent) + "\n";
    out += "BITMAP\n";
    const std::string_view glyph = font.glyph(g);
    for (int r = 0; r < h; ++r) {
      const std::uint8_t row = static_cast<std::size_t>(r) < glyph.size()
                                   ? static_cast<std::uint8_t>(glyph[static_cast<std::size_t>(r)])
                                   : 0;
      out += hex_upper(row, 2) + "\n";
    }
    out += "ENDCHAR\n";
  }
  out += "ENDFONT\n";
  return out;
}

}  // namespace kalvoset
