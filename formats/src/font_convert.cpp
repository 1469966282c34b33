// Glyph and font conversion between the 14-row and the 16-row heights.
#include "kalvoset/formats/font_convert.h"

namespace kalvoset {

namespace {

// Row r (0-based) of a glyph, blank when the glyph is shorter.
char row_of(std::string_view glyph, int r) {
  return r >= 0 && static_cast<std::size_t>(r) < glyph.size() ? glyph[static_cast<std::size_t>(r)]
                                                              : '\0';
}

std::string_view glyph_of(std::string_view image, int code, int height) {
  const std::size_t from = static_cast<std::size_t>(code) * static_cast<std::size_t>(height);
  if (from >= image.size()) return {};
  return image.substr(from, static_cast<std::size_t>(height));
}

}  // namespace

std::string convert_font(std::string_view image, int input_height, int glyph_count) {
  const bool fourteen = input_height == 14;
  std::string out;
  out.reserve(static_cast<std::size_t>(glyph_count) * (fourteen ? 16 : 14));
  for (int code = 0; code < glyph_count; ++code) {
    const std::string_view glyph = glyph_of(image, code, fourteen ? 14 : 16);
    if (fourteen) {
      // The glyph moves down by one row between two blank rows.
      out.push_back('\0');
      for (int r = 0; r < 14; ++r) out.push_back(row_of(glyph, r));
      out.push_back('\0');
    } else {
      // The top row stays; rows 15 and 16 are dropped.
      for (int r = 0; r < 14; ++r) out.push_back(row_of(glyph, r));
    }
  }
  return out;
}

FontFile with_height(FontFile font, int height) {
  if (font.height == height) return font;
  font.glyphs = convert_font(font.glyphs, font.height, font.glyph_count);
  font.height = height;
  return font;
}

std::string export_glyph(std::string_view glyph, int from_height, int to_height) {
  std::string out;
  if (from_height == 14 && to_height == 16) {
    out.push_back('\0');
    for (int r = 0; r < 14; ++r) out.push_back(row_of(glyph, r));
    out.push_back('\0');
  } else if (from_height == 16 && to_height == 14) {
    // Unlike the conversion, the export drops the first and the last row.
    for (int r = 1; r < 15; ++r) out.push_back(row_of(glyph, r));
  } else {
    for (int r = 0; r < to_height; ++r) out.push_back(row_of(glyph, r));
  }
  return out;
}

std::string suggested_output_name(const std::string& input_name, int input_height) {
  const std::size_t dot = input_name.find('.');
  std::string name = dot == std::string::npos ? input_name : input_name.substr(0, dot + 1);
  return name + "KS" + (input_height == 14 ? "V" : "E");
}

}  // namespace kalvoset
