// PSF fonts, version 1 and version 2, with their Unicode tables.
//
// PSF1: a 4-byte header (magic 36 04, mode, height), 256 or 512 glyphs 8 pixels wide, then,
// when the mode says so, the table as 16-bit values (FFFE starts a sequence, FFFF ends a
// glyph's entry). PSF2: a header of at least 32 bytes (magic 72 B5 4A 86, version, header
// size, flags, glyph count, bytes per glyph, height, width), the glyphs, then, when flag 1
// is set, the table in UTF-8 (FE starts a sequence, FF ends a glyph's entry).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kalvoset/base/result.h"
#include "kalvoset/formats/font_file.h"

namespace kalvoset {

bool is_psf1(std::string_view bytes);
bool is_psf2(std::string_view bytes);

// What a PSF font's header says: enough to know the font's shape without its glyphs.
struct PsfHeader {
  FontFormat format = FontFormat::Psf1;  // Psf1 or Psf2
  int width = 8;
  int height = 16;
  int glyph_count = 256;
  // Bytes from the start of the file to the end of the glyphs: a file shorter than this
  // cuts the glyphs short.
  std::uint64_t glyphs_end = 0;
};

// The header of a PSF1 or PSF2 font from the first bytes of its (uncompressed) data: 4 for
// PSF1, 32 for PSF2. Refused as read_psf refuses a header: no magic number, cut short, a
// header size below 32, no glyphs or too many, glyphs too large, a glyph size that does not
// match the width and height, or a font that does not meet the requirements.
Result<PsfHeader> read_psf_header(std::string_view first_bytes,
                                  const FontRequirements& required = {});

// A PSF1 or PSF2 font (not compressed). The table is checked: cut short, an empty sequence,
// a value that is no character (a UTF-16 surrogate, invalid UTF-8) are refused. Bytes after
// the font's data are kept in trailing.
Result<FontFile> read_psf(std::string_view bytes, const FontRequirements& required = {});

// Only the Unicode table of a PSF font (plain or compressed) of glyph_count glyphs, whatever
// their size; refused when the data is no PSF font or has no table.
Result<UnicodeTable> read_psf_unicode_table(std::string_view bytes, int glyph_count);

// PSF1: 256 or 512 glyphs 8 pixels wide. Values past U+FFFD cannot be written in it.
Result<std::string> write_psf1(const FontFile& font);
// PSF2: any glyph count and size the model holds, the table in UTF-8.
Result<std::string> write_psf2(const FontFile& font);

// Where the glyphs of a PSF font's file start: after PSF1's 4-byte header, after PSF2's
// header (32 bytes and the extra ones read).
std::size_t psf_glyph_offset(const FontFile& font);

// The PSF file of font written over the file it was read from: read is the font as read,
// plain the file's uncompressed bytes. When the font keeps the format, header fields, size,
// glyph count, table and trailing bytes of read, the result is plain with only the glyphs'
// bytes replaced, so that a table stays byte for byte however the file ordered its entries;
// otherwise the font is written anew in its format.
Result<std::string> write_psf_over(const FontFile& font, const FontFile& read,
                                   std::string_view plain);

}  // namespace kalvoset
