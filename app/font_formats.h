// Font files in other formats than the raw one: PSF1 and PSF2 (read and written, with their
// Unicode tables, plain or gzip-compressed), BDF (written) and a PNG sheet of the glyphs
// (written). Pure functions over bytes; the caller reads and writes the files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kalvoset/platform/renderer.h"

namespace kalvoset {

// The characters one glyph stands for: single characters first, then sequences (a base
// character with combining marks), in the order the font file lists them.
struct GlyphChars {
  std::vector<char32_t> singles;
  std::vector<std::u32string> sequences;
  bool empty() const { return singles.empty() && sequences.empty(); }
  bool operator==(const GlyphChars&) const = default;
};

// One entry per glyph, code 0 first (256 entries).
using UnicodeTable = std::vector<GlyphChars>;

enum class FontFormat { Raw, Psf1, Psf2, Bdf, Png };

// A font of 256 glyphs, 8 pixels wide, as the converter holds it.
struct FontData {
  std::string image;  // 256 x height bytes in the raw font layout
  int height = 16;    // 14 or 16
  std::optional<UnicodeTable> unicode;
  FontFormat format = FontFormat::Raw;  // what it was read from
  bool gzipped = false;                 // read from a gzip-compressed file
};

inline constexpr std::size_t kMaxFontFileBytes = 4u << 20;  // no font file of ours is near this

// Reads a font from a file's contents: gzip-compressed data is inflated first; PSF1 and
// PSF2 are known by their magic numbers, a raw font by its size (4096 or 3584 bytes).
// Fonts of 512 glyphs, of another width than 8 or another height than 14 and 16 are
// refused. std::nullopt and *error (the reason, without the file name) on failure.
std::optional<FontData> read_font(std::string_view bytes, std::string* error);

// Reads only the Unicode table of a PSF font (plain or compressed), whatever its size;
// std::nullopt and *error when the data is no PSF font or has no table.
std::optional<UnicodeTable> read_unicode_table(std::string_view bytes, std::string* error);

// The table of a font in code page 437: every glyph stands for the character that code
// page 437 shows for it (0 and 32 a space, 1..31 and 127 their pictures, 255 the no-break
// space), with a few usual second meanings (0xE1 also beta, 0xE6 also mu ...).
UnicodeTable cp437_unicode_table();

// The font converted to the other height when its height is not `height` (a blank row above
// and below for 14 -> 16; rows 15 and 16 dropped for 16 -> 14); the table stays.
FontData with_height(FontData font, int height);

// PSF version 1: 256 glyphs, the table (if any) as 16-bit values. Characters beyond U+FFFF
// cannot be written in it: std::nullopt and *error then.
std::optional<std::string> write_psf1(const FontData& font, std::string* error);
// PSF version 2: 256 glyphs of 8 x height, the table (if any) in UTF-8.
std::string write_psf2(const FontData& font);

// BDF 2.1 of the 256 glyphs in code order. Each glyph is encoded by the character it stands
// for (ISO 10646) and named after it ("uni263A"); a glyph whose characters all belong to a
// later glyph (code 0 shares the space with code 32) or that has none is unencoded
// (ENCODING -1) and named "cp437_XX" after its code. family names the font.
std::string write_bdf(const FontData& font, const std::string& family);

// The 256 glyphs as a 16 x 16 sheet, code 0 at the top left and rising along the rows, with
// a one-pixel grid around every glyph: (16 x 8 + 17) x (16 x height + 17) pixels, black ink
// on white, the grid grey. A PNG file's bytes, or std::nullopt and *error.
std::optional<std::string> write_png_sheet(const FontData& font, std::string* error);

// gzip data (RFC 1952) of bytes, and back. Inflating stops with an error past max_bytes.
std::optional<std::string> gzip_compress(std::string_view bytes, std::string* error);
std::optional<std::string> gzip_decompress(std::string_view bytes, std::size_t max_bytes,
                                           std::string* error);
bool is_gzip(std::string_view bytes);

}  // namespace kalvoset
