// Reading a font file of any format, and writing it back in its own.
#include "kalvoset/formats/font_file.h"

#include <utility>

#include "kalvoset/formats/bdf.h"
#include "kalvoset/formats/gzip.h"
#include "kalvoset/formats/png_sheet.h"
#include "kalvoset/formats/psf.h"
#include "kalvoset/formats/raw.h"

namespace kalvoset {

namespace {

// Only A to Z are folded, so the result does not depend on the locale and the bytes of a UTF-8
// name pass through unchanged.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The length is tested first because the subtraction would wrap around for a name shorter than the
// ending.
bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// A font in uncompressed data: PSF by its magic number, BDF by its first line, raw by its
// size.
Result<FontFile> read_plain(std::string_view data, const FontRequirements& required) {
  // The signatures come before the size, so a PSF file that happens to be 4096 bytes long and is
  // named .psf is not taken for a raw font.
  if (is_psf1(data) || is_psf2(data)) return read_psf(data, required);
  if (is_bdf(data)) return read_bdf(data, required);
  if (has_raw_font_size(data.size())) {
    Result<FontFile> font = read_raw_font(data);
    if (font)
      KALVOSET_TRY(check_requirements(font->glyph_count, font->width, font->height, required));
    return font;
  }
  return fail("not a font: " + std::to_string(data.size()) +
              " bytes, and no PSF header (a raw font has 4096 or 3584 bytes)");
}

}  // namespace

const char* format_name(FontFormat format) {
  switch (format) {
    case FontFormat::Raw:
      return "raw";
    case FontFormat::Psf1:
      return "PSF1";
    case FontFormat::Psf2:
      return "PSF2";
    case FontFormat::Bdf:
      return "BDF";
    case FontFormat::Png:
      return "PNG";
  }
  return "?";
}

// The view points into the font's own glyphs and is lost once they change. A code out of range
// gives an empty view, and data that ends inside the glyph gives a short one, so callers compare
// the size with glyph_bytes() before indexing.
std::string_view FontFile::glyph(int code) const {
  if (code < 0 || code >= glyph_count) return {};
  const std::size_t from = static_cast<std::size_t>(code) * glyph_bytes();
  if (from >= glyphs.size()) return {};
  return std::string_view(glyphs).substr(from, glyph_bytes());
}

// The case of the name does not matter: FONT.PSF counts as well as font.psf.
bool has_font_format_ending(std::string_view name) {
  const std::string n = lower(name);
  for (const char* ending : {".psf", ".psfu", ".bdf", ".gz"}) {
    if (ends_with(n, ending)) return true;
  }
  return false;
}

// A requirement that is not set lets any value pass. The first mismatch is the one reported, with
// the glyph count ahead of the width and the height.
Status check_requirements(int glyph_count, int width, int height,
                          const FontRequirements& required) {
  if (required.glyph_count && glyph_count != *required.glyph_count) {
    return fail("it holds " + std::to_string(glyph_count) + " glyphs (only fonts of " +
                std::to_string(*required.glyph_count) + " glyphs are handled)");
  }
  if (required.cell_8x14_or_8x16) {
    if (width != 8) {
      return fail("its glyphs are " + std::to_string(width) +
                  " pixels wide (only a width of 8 is handled)");
    }
    if (height != 14 && height != 16) {
      return fail("its glyphs are " + std::to_string(height) +
                  " pixels high (only heights 14 and 16 are handled)");
    }
  }
  return {};
}

Result<FontFile> read_font_file(std::string_view bytes, std::string_view name,
                                const FontRequirements& required) {
  // The same limit holds again for the unpacked data below, so a small gzip file cannot grow past
  // it.
  if (bytes.size() > kMaxFontFileBytes) {
    return fail("too large to be a font (" + std::to_string(bytes.size()) + " bytes)");
  }
  // A raw font's size is a raw font's, whatever its first bytes say, unless the name says
  // it is of another format: the editor opens such files as raw fonts too.
  if (has_raw_font_size(bytes.size()) && !has_font_format_ending(name)) {
    Result<FontFile> font = read_raw_font(bytes);
    if (font)
      KALVOSET_TRY(check_requirements(font->glyph_count, font->width, font->height, required));
    return font;
  }
  if (!is_gzip(bytes)) return read_plain(bytes, required);
  // One layer is unpacked and judged by its content alone; the name plays no further part.
  Result<std::string> plain = gzip_decompress(bytes, kMaxFontFileBytes);
  if (!plain) return Failure(std::move(plain).error());
  Result<FontFile> font = read_plain(*plain, required);
  // The mark makes write_font_file pack the font again, so a packed font stays packed when saved.
  if (font) font->gzipped = true;
  return font;
}

Result<std::string> write_font_as(const FontFile& font, FontFormat format,
                                  const std::string& bdf_family) {
  switch (format) {
    case FontFormat::Raw:
      return write_raw_font(font);
    case FontFormat::Psf1:
      return write_psf1(font);
    case FontFormat::Psf2:
      return write_psf2(font);
    case FontFormat::Bdf:
      return write_bdf(font, bdf_family);
    case FontFormat::Png:
      return write_png_sheet(font);
  }
  // Reached only by a value outside the enumeration, as each format returns from its own case.
  return fail("unknown font format");
}

Result<std::string> write_font_file(const FontFile& font) {
  Result<std::string> bytes = write_font_as(font, font.format);
  // A failure is returned before the result is dereferenced for packing.
  if (!bytes || !font.gzipped) return bytes;
  return gzip_compress(*bytes);
}

}  // namespace kalvoset
