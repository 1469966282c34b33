// The font file model: everything a font file of any of the formats carries, so that a font
// read and written again in its own format loses nothing.
//
//   Result<FontFile> font = read_font_file(bytes, "LAT15.PSF.GZ");
//   ... font->glyph(65) ...
//   Result<std::string> again = write_font_file(*font);  // the same format, compressed again
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kalvoset/base/result.h"
#include "kalvoset/formats/unicode_table.h"

namespace kalvoset {

enum class FontFormat { Raw, Psf1, Psf2, Bdf, Png };

// "raw", "PSF1", "PSF2", "BDF", "PNG".
const char* format_name(FontFormat format);

// The header fields of a PSF font that say nothing about its glyphs, as read; written back
// as they are.
struct PsfFields {
  // PSF1 mode byte (bits: 512 glyphs, table, sequences); the sequence bit is set on reading
  // a table that has sequences, where a file may lack it.
  std::uint8_t psf1_mode = 0;
  std::uint32_t psf2_version = 0;  // PSF2 version field
  std::uint32_t psf2_flags = 0;    // PSF2 flags (bit 0: the font has a table)
  std::string psf2_header_extra;   // PSF2 header bytes past the 32 this program knows
  bool operator==(const PsfFields&) const = default;
};

// A property of a BDF font (between STARTPROPERTIES and ENDPROPERTIES), as written in the
// file: a string value keeps its quotes.
struct FontProperty {
  std::string name;
  std::string value;
  bool operator==(const FontProperty&) const = default;
};

inline constexpr int kMaxGlyphs = 512;
inline constexpr int kMaxGlyphSide = 255;  // widest and highest glyph, in pixels (PSF1's limit)

// The largest font file read, and the most that compressed data may unpack to: a font of
// 512 glyphs of 64 x 64 pixels with a large table is well under a third of this.
inline constexpr std::size_t kMaxFontFileBytes = 1u << 20;

struct FontFile {
  FontFormat format = FontFormat::Raw;  // what it was read from, and is written as
  bool gzipped = false;                 // the file was gzip-compressed
  int width = 8;                        // pixels per row
  int height = 16;                      // rows per glyph
  int glyph_count = 256;
  // The glyphs, code 0 first: height rows each, a row in row_bytes() bytes, the leftmost
  // pixel in the high bit of the first byte.
  std::string glyphs;
  std::optional<UnicodeTable> unicode;   // one entry per glyph when present
  PsfFields psf;                         // PSF header fields
  std::vector<std::string> comments;     // BDF comments, in order
  std::vector<FontProperty> properties;  // BDF properties, in order
  std::string trailing;                  // bytes after the font's data in a PSF file

  int row_bytes() const { return (width + 7) / 8; }
  std::size_t glyph_bytes() const {
    return static_cast<std::size_t>(row_bytes()) * static_cast<std::size_t>(height);
  }
  // The bytes of one glyph (empty for a code outside the font).
  std::string_view glyph(int code) const;
  bool operator==(const FontFile&) const = default;
};

// What a caller can hold. A reader that is given requirements refuses a font that does not
// meet them as soon as its header says so, naming what it holds.
struct FontRequirements {
  std::optional<int> glyph_count;  // only fonts of this many glyphs
  bool cell_8x14_or_8x16 = false;  // only glyphs 8 pixels wide and 14 or 16 high
};

// Reads a font from a file's contents. name is the file's name ("" when there is none): a
// file of a raw font's size (4096 or 3584 bytes) is a raw font whatever its first bytes,
// unless its name ends in .psf, .psfu, .bdf or .gz (in any case). Otherwise gzip-compressed
// data is unpacked first (to at most kMaxFontFileBytes); PSF1 and PSF2 are known by their
// magic numbers, BDF by its first keyword, a raw font by its size.
Result<FontFile> read_font_file(std::string_view bytes, std::string_view name = {},
                                const FontRequirements& required = {});

// The font's file in the given format (raw, PSF1, PSF2, BDF or a PNG sheet), never compressed;
// a BDF file names its family bdf_family.
Result<std::string> write_font_as(const FontFile& font, FontFormat format,
                                  const std::string& bdf_family = "");

// The font's file in its own format, gzip-compressed when gzipped says so.
Result<std::string> write_font_file(const FontFile& font);

// Whether a file name's ending names a font format other than raw (.psf, .psfu, .bdf, .gz,
// in any case).
bool has_font_format_ending(std::string_view name);

// Checks the font against the requirements; the reason names what the font holds.
Status check_requirements(int glyph_count, int width, int height, const FontRequirements& required);

}  // namespace kalvoset
