// The font image (a whole font as one byte string, byte for byte as in a font file) and
// the glyph (one character as rows of pixel values), and the routines between them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kalvoset {

inline constexpr std::uint8_t kBlankPixel = '.';
inline constexpr std::uint8_t kInkPixel = 177;  // the medium-shade block

// One pixel row: element k (1..8) is at index k - 1 and holds bit k - 1 of the font byte,
// so element 1 is the rightmost pixel and element 8 the leftmost.
using PixelRow = std::array<std::uint8_t, 8>;

// A glyph: row 1 (the top row) first. Copies are deep (each copy owns its rows).
struct Glyph {
  std::vector<PixelRow> rows;
  int height() const { return static_cast<int>(rows.size()); }
  // Element k (1..8) of row r (1..height), as the routines count them.
  std::uint8_t& at(int r, int k) {
    return rows[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(k - 1)];
  }
  std::uint8_t at(int r, int k) const {
    return rows[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(k - 1)];
  }
  bool operator==(const Glyph&) const = default;
};

// Height of a font image from its length: 4096 bytes are 16 rows, anything else 14.
inline int image_height(const std::string& image) {
  return image.size() == 4096 ? 16 : 14;
}

// The pixel row of one font byte (bit 0 is element 1, the rightmost pixel).
PixelRow pixel_row_of(int byte);
// The glyph of code in a font image of the given height (bytes past the image's end are 0).
Glyph glyph_from_image(int code, int height, const std::string& image);
// The image with the glyph of code replaced by glyph (any pixel but a blank is ink).
std::string image_with_glyph(int code, const Glyph& glyph, int height, const std::string& image);
// True when the glyphs differ in any pixel of rows 1..height (that both have).
bool glyphs_differ(const Glyph& first, const Glyph& second, int height);

// A blank glyph of the given height.
Glyph blank_glyph(int height);

}  // namespace kalvoset
