// Raw fonts: the glyphs and nothing else.
#include "kalvoset/formats/raw.h"

namespace kalvoset {

// Recognises raw fonts by length alone, which is also where the height comes from: at one byte per
// row, 256 glyphs take 4096 bytes with 16 rows or 3584 with 14.
bool has_raw_font_size(std::size_t size) {
  return size == kRawVgaBytes || size == kRawEgaBytes;
}

Result<FontFile> read_raw_font(std::string_view bytes) {
  if (!has_raw_font_size(bytes.size())) {
    return fail("not a raw font: " + std::to_string(bytes.size()) +
                " bytes (a raw font has 4096 or 3584 bytes)");
  }
  FontFile font;
  font.format = FontFormat::Raw;
  font.width = 8;
  // The size check above leaves two lengths, so anything but the larger has 14 rows.
  font.height = bytes.size() == kRawVgaBytes ? 16 : 14;
  font.glyph_count = 256;
  font.glyphs.assign(bytes);
  return font;
}

Result<std::string> write_raw_font(const FontFile& font) {
  if (font.width != 8) {
    return fail("a raw font holds glyphs 8 pixels wide, not " + std::to_string(font.width));
  }
  return font.glyphs;
}

}  // namespace kalvoset
