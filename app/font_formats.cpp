// PSF, BDF and PNG forms of a font, and gzip.
#include "font_formats.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <utility>

#include "font_convert.h"
#include "kalvoset/base/cp437.h"
#include "kalvoset/base/utf8.h"

namespace kalvoset {

namespace {

// Turns the bytes of a font file into a FontData and turns a FontData back into file bytes, for
// fonts of 256 glyphs, 8 pixels wide and 14 or 16 rows high. Readers first unpack gzip input, then
// pick a parser by the leading magic bytes, and treat what has no magic as raw when its size fits.
// Writers build the whole output in memory from font.image, where row r of glyph g is byte g *
// height + r, and from the optional Unicode table. Failures come back as an empty result, with the
// reason in the caller's error string when one was given.
constexpr int kGlyphs = 256;

constexpr std::uint8_t kPsf1Magic[2] = {0x36, 0x04};
constexpr std::uint8_t kPsf1Mode512 = 0x01;
constexpr std::uint8_t kPsf1ModeHasTab = 0x02;
constexpr std::uint8_t kPsf1ModeHasSeq = 0x04;
// The two marks take the top 16-bit values, so a PSF1 table can hold characters up to 0xFFFD;
// write_psf1 refuses anything higher.
constexpr std::uint16_t kPsf1Separator = 0xFFFF;
constexpr std::uint16_t kPsf1StartSeq = 0xFFFE;

constexpr std::uint8_t kPsf2Magic[4] = {0x72, 0xB5, 0x4A, 0x86};
constexpr std::uint32_t kPsf2HasTable = 0x01;
// Neither 0xFF nor 0xFE can occur in UTF-8 text, so these marks can be told from characters by a
// single byte.
constexpr std::uint8_t kPsf2Separator = 0xFF;
constexpr std::uint8_t kPsf2StartSeq = 0xFE;
constexpr std::uint32_t kPsf2HeaderSize = 32;

// Plain char may be signed: without the cast a byte such as 0xB5 could become negative and spoil
// comparisons and shifts. The index is not checked, so callers test the size first.
std::uint8_t byte_at(std::string_view s, std::size_t i) {
  return static_cast<std::uint8_t>(s[i]);
}

// Least significant byte first, whatever the machine's own order: bytes 20 00 00 00 (hex) give 32.
// The caller makes sure that four bytes are there.
std::uint32_t le32(std::string_view s, std::size_t at) {
  return static_cast<std::uint32_t>(byte_at(s, at)) |
         static_cast<std::uint32_t>(byte_at(s, at + 1)) << 8 |
         static_cast<std::uint32_t>(byte_at(s, at + 2)) << 16 |
         static_cast<std::uint32_t>(byte_at(s, at + 3)) << 24;
}

// Keeps the low 16 bits and drops the rest, so a larger value has to be refused before it gets
// here.
void put_le16(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

void put_le32(std::string& out, std::uint32_t v) {
  put_le16(out, v & 0xFFFF);
  put_le16(out, v >> 16);
}

// Always returns false, so a bool reader can fail with one return statement; functions that return
// an optional call it and then return nullopt. A null error pointer means that the caller does not
// want the reason.
bool fail(std::string* error, std::string text) {
  if (error != nullptr) *error = std::move(text);
  return false;
}

bool starts_with_bytes(std::string_view s, const std::uint8_t* magic, std::size_t n) {
  if (s.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    if (byte_at(s, i) != magic[i]) return false;
  }
  return true;
}

bool is_psf1(std::string_view s) {
  return starts_with_bytes(s, kPsf1Magic, 2);
}
bool is_psf2(std::string_view s) {
  return starts_with_bytes(s, kPsf2Magic, 4);
}

std::string glyph_count_refusal(std::uint32_t count) {
  return "it holds " + std::to_string(count) + " glyphs (only fonts of 256 glyphs are handled)";
}

// The raw format, the BDF metrics and with_height know these two heights, so a font of any other
// height is turned away on reading.
bool check_height(std::uint32_t height, std::string* error) {
  if (height == 14 || height == 16) return true;
  return fail(error, "its glyphs are " + std::to_string(height) +
                         " pixels high (only heights 14 and 16 are handled)");
}

// PSF1: 4-byte header (magic, mode, height), the glyphs, then the table when the mode says so.
bool read_psf1(std::string_view s, FontData& font, bool table_only, std::string* error) {
  if (s.size() < 4) return fail(error, "the PSF header is cut short");
  const std::uint8_t mode = byte_at(s, 2);
  const std::uint32_t height = byte_at(s, 3);
  // The mode bit stands for 512 glyphs. Such a font is refused whole rather than cut to its first
  // 256, and below this check count is 256.
  const int count = mode & kPsf1Mode512 ? 512 : 256;
  if (count != kGlyphs) return fail(error, glyph_count_refusal(static_cast<std::uint32_t>(count)));
  // When just the table is wanted the glyph height does not matter, so a table can be taken from
  // an 8 x 8 font, for example.
  if (!table_only && !check_height(height, error)) return false;
  const std::size_t glyph_bytes = static_cast<std::size_t>(count) * height;
  // One byte per row: at height 16 the glyphs take 256 * 16 = 4096 bytes and the table starts at
  // offset 4100.
  if (s.size() < 4 + glyph_bytes) return fail(error, "the glyphs are cut short");
  font.image.assign(s.substr(4, static_cast<std::size_t>(kGlyphs) * height));
  font.height = static_cast<int>(height);
  font.format = FontFormat::Psf1;
  // Either bit announces a table. Without one the font is complete here and font.unicode stays
  // empty.
  if (!(mode & (kPsf1ModeHasTab | kPsf1ModeHasSeq))) return true;
  UnicodeTable table(static_cast<std::size_t>(count));
  std::size_t at = 4 + glyph_bytes;
  for (int g = 0; g < count; ++g) {
    GlyphChars& chars = table[static_cast<std::size_t>(g)];
    // Null while single characters are read. Once a sequence has started, each further value up to
    // the separator belongs to a sequence, so a glyph's singles come before its sequences.
    std::u32string* seq = nullptr;
    for (;;) {
      if (at + 2 > s.size()) return fail(error, "the Unicode table is cut short");
      const std::uint16_t v = static_cast<std::uint16_t>(byte_at(s, at) | byte_at(s, at + 1) << 8);
      at += 2;
      if (v == kPsf1Separator) break;
      // The units 0041 FFFE 0041 030A FFFF give the single U+0041 and one sequence of U+0041 and
      // U+030A. The pointer is taken anew after each emplace_back, since growing the vector may
      // move the earlier strings.
      if (v == kPsf1StartSeq) {
        chars.sequences.emplace_back();
        seq = &chars.sequences.back();
      } else if (seq != nullptr) {
        seq->push_back(v);
      } else {
        chars.singles.push_back(v);
      }
    }
  }
  // A start mark followed at once by another mark leaves an empty string, which stands for no
  // character; the whole table is refused then.
  for (const GlyphChars& chars : table) {
    for (const std::u32string& seq : chars.sequences) {
      if (seq.empty()) return fail(error, "the Unicode table holds an empty sequence");
    }
  }
  // Stored last, so a table that fails half way never reaches the font.
  font.unicode = std::move(table);
  return true;
}

// PSF2: 32-byte header (magic, version, header size, flags, glyph count, bytes per glyph,
// height, width), the glyphs, then the UTF-8 table when the flags say so.
bool read_psf2(std::string_view s, FontData& font, bool table_only, std::string* error) {
  if (s.size() < kPsf2HeaderSize) return fail(error, "the PSF2 header is cut short");
  const std::uint32_t header_size = le32(s, 8);
  const std::uint32_t flags = le32(s, 12);
  const std::uint32_t count = le32(s, 16);
  const std::uint32_t char_size = le32(s, 20);
  const std::uint32_t height = le32(s, 24);
  const std::uint32_t width = le32(s, 28);
  // The glyphs start at the size the header states, not at 32, so a longer header is skipped over.
  // The bound keeps the later substr inside the data.
  if (header_size < kPsf2HeaderSize || header_size > s.size()) {
    return fail(error, "the PSF2 header size " + std::to_string(header_size) + " is wrong");
  }
  if (count != kGlyphs) return fail(error, glyph_count_refusal(count));
  if (!table_only) {
    if (width != 8) {
      return fail(error, "its glyphs are " + std::to_string(width) +
                             " pixels wide (only a width of 8 is handled)");
    }
    if (!check_height(height, error)) return false;
  }
  // Rows are padded to whole bytes: width 8 and height 16 need 16 bytes per glyph, width 12 and
  // height 14 need 14 * 2 = 28. The product is taken in 64 bits so that a huge height from the
  // file cannot wrap round to a matching value.
  if (width == 0 || height == 0 || count == 0 || count > 0x10000 ||
      static_cast<std::uint64_t>(char_size) !=
          static_cast<std::uint64_t>(height) * ((width + 7) / 8)) {
    return fail(error, "the PSF2 glyph size " + std::to_string(char_size) +
                           " does not match the width and height");
  }
  const std::uint64_t glyph_bytes = static_cast<std::uint64_t>(count) * char_size;
  if (s.size() < header_size + glyph_bytes) return fail(error, "the glyphs are cut short");
  // With table_only the width may differ from 8, so the glyphs need not fit the one-byte-per-row
  // image; it is left empty.
  if (!table_only)
    font.image.assign(s.substr(header_size, kGlyphs * static_cast<std::size_t>(height)));
  font.height = static_cast<int>(height);
  font.format = FontFormat::Psf2;
  if (!(flags & kPsf2HasTable)) return true;
  UnicodeTable table(count);
  // The cursor starts right after the glyphs, at 32 + 4096 = 4128 for an 8 x 16 font with a plain
  // header.
  std::size_t at = header_size + static_cast<std::size_t>(glyph_bytes);
  for (std::uint32_t g = 0; g < count; ++g) {
    GlyphChars& chars = table[g];
    std::u32string* seq = nullptr;
    for (;;) {
      if (at >= s.size()) return fail(error, "the Unicode table is cut short");
      const std::uint8_t b = byte_at(s, at);
      // Both marks are tested before decoding, because the UTF-8 decoder would reject them as
      // damaged text.
      if (b == kPsf2Separator) {
        ++at;
        break;
      }
      if (b == kPsf2StartSeq) {
        ++at;
        chars.sequences.emplace_back();
        seq = &chars.sequences.back();
        continue;
      }
      // The decoder moves the cursor past the character it reads, so nothing is added to it here.
      const std::optional<char32_t> decoded = utf8_decode_next(s, at);
      if (!decoded) return fail(error, "the Unicode table holds bytes that are not UTF-8");
      const char32_t ch = *decoded;
      if (seq != nullptr) {
        seq->push_back(ch);
      } else {
        chars.singles.push_back(ch);
      }
    }
    for (const std::u32string& sq : chars.sequences) {
      if (sq.empty()) return fail(error, "the Unicode table holds an empty sequence");
    }
  }
  font.unicode = std::move(table);
  return true;
}

// Afterwards data views either the caller's bytes or storage. Storage must therefore outlive data
// and stay unchanged while data is in use.
bool inflate_if_gzip(std::string_view bytes, std::string& storage, std::string_view& data,
                     std::string* error) {
  data = bytes;
  if (!is_gzip(bytes)) return true;
  std::optional<std::string> plain = gzip_decompress(bytes, kMaxFontFileBytes, error);
  if (!plain) return false;
  storage = std::move(*plain);
  data = storage;
  return true;
}

void put_utf8(std::string& out, char32_t ch) {
  out += utf8_encode(ch);
}

// ---- PNG ----

void set_pixel(Frame& f, int x, int y, std::uint32_t rgb) {
  // Four bytes per pixel, row after row: in a frame 145 wide, x = 2 and y = 1 start at (145 + 2) *
  // 4 = 588. Coordinates are not checked.
  std::uint8_t* p = &f.rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(f.width) +
                             static_cast<std::size_t>(x)) *
                            4];
  p[0] = static_cast<std::uint8_t>(rgb >> 16);
  p[1] = static_cast<std::uint8_t>(rgb >> 8);
  p[2] = static_cast<std::uint8_t>(rgb);
  p[3] = 0xFF;
}

// ---- BDF ----

std::string hex_upper(std::uint32_t v, int digits) {
  // The digits are a minimum, filled with zeros: 0xE9 with 4 gives 00E9, while 0x1F600 with 4
  // keeps its five digits. A 32-bit value has at most eight, so the buffer is large enough.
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
    // A "-" inside the name would shift the fields after it, so "my-font" becomes "my_font". Each
    // byte outside the list turns into one "_", so a character of several UTF-8 bytes gives
    // several.
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '_' || c == ' ' || c == '.' || c == '+';
    out.push_back(plain ? c : '_');
  }
  return out.empty() ? "Font" : out;
}

}  // namespace

bool is_gzip(std::string_view bytes) {
  return bytes.size() >= 2 && byte_at(bytes, 0) == 0x1F && byte_at(bytes, 1) == 0x8B;
}

// The parsers copy what they need into the FontData, so the result does not depend on the unpacked
// storage, which ends with this call.
std::optional<FontData> read_font(std::string_view bytes, std::string* error) {
  std::string storage;
  std::string_view data;
  if (!inflate_if_gzip(bytes, storage, data, error)) return std::nullopt;
  FontData font;
  // The view has left the caller's buffer exactly when the data was unpacked into storage.
  font.gzipped = data.data() != bytes.data();
  if (is_psf1(data)) {
    if (!read_psf1(data, font, false, error)) return std::nullopt;
    return font;
  }
  if (is_psf2(data)) {
    if (!read_psf2(data, font, false, error)) return std::nullopt;
    return font;
  }
  // The size is the last test because a PSF file can have it too: an 8 x 14 PSF2 font with a
  // 480-byte table has 32 + 3584 + 480 = 4096 bytes.
  if (data.size() == 4096 || data.size() == 3584) {
    font.image.assign(data);
    font.height = data.size() == 4096 ? 16 : 14;
    font.format = FontFormat::Raw;
    return font;
  }
  fail(error, "not a font: " + std::to_string(data.size()) +
                  " bytes, and no PSF header (a raw font has 4096 or 3584 bytes)");
  return std::nullopt;
}

// Uses the same parsers with table_only set, so glyph sizes that read_font refuses are accepted,
// but still just 256 glyphs. A font without a table is an error here, while read_font accepts it.
std::optional<UnicodeTable> read_unicode_table(std::string_view bytes, std::string* error) {
  std::string storage;
  std::string_view data;
  if (!inflate_if_gzip(bytes, storage, data, error)) return std::nullopt;
  FontData font;
  bool ok = false;
  if (is_psf1(data)) {
    ok = read_psf1(data, font, true, error);
  } else if (is_psf2(data)) {
    ok = read_psf2(data, font, true, error);
  } else {
    fail(error, "not a PSF font, so it has no Unicode table");
    return std::nullopt;
  }
  if (!ok) return std::nullopt;
  if (!font.unicode) {
    fail(error, "the PSF font has no Unicode table");
    return std::nullopt;
  }
  return font.unicode;
}

UnicodeTable cp437_unicode_table() {
  UnicodeTable table(kGlyphs);
  for (int code = 0; code < kGlyphs; ++code) {
    table[static_cast<std::size_t>(code)].singles.push_back(
        cp437_to_unicode(static_cast<std::uint8_t>(code)));
  }
  // Characters that the same glyph has always served for.
  const std::pair<int, char32_t> extras[] = {
      {0xE1, 0x03B2},  // sharp s: Greek small beta
      {0xE4, 0x2211},  // Greek capital sigma: n-ary summation
      {0xE6, 0x03BC},  // micro sign: Greek small mu
      {0xEA, 0x2126},  // Greek capital omega: ohm sign
      {0xEE, 0x2208},  // Greek small epsilon: element of
  };
  // Added behind the character already there, so the code page's own character stays first;
  // write_bdf prefers the first one that the glyph may use.
  for (const auto& [code, ch] : extras) table[static_cast<std::size_t>(code)].singles.push_back(ch);
  return table;
}

FontData with_height(FontData font, int height) {
  if (font.height == height) return font;
  // The conversion is told the height the image has now, so it must run before font.height is
  // changed. It goes to the other of the two heights, so the height asked for has to be 14 or 16.
  font.image = convert_font(font.image, font.height);
  font.height = height;
  return font;
}

std::optional<std::string> write_psf1(const FontData& font, std::string* error) {
  // An empty table counts as none. A table that is not empty must have an entry for each of the
  // 256 glyphs, since the loop below indexes it without a check.
  const bool table = font.unicode && !font.unicode->empty();
  bool sequences = false;
  if (table) {
    for (const GlyphChars& chars : *font.unicode) {
      if (!chars.sequences.empty()) sequences = true;
      for (char32_t ch : chars.singles) {
        // The whole table is checked before a byte is written. 0xFFFE and 0xFFFF would be read
        // back as marks, and higher values would lose their upper bits in put_le16.
        if (ch > 0xFFFD) {
          fail(error, "the Unicode table holds U+" + hex_upper(ch, 4) +
                          ", which PSF1 cannot hold (write PSF2)");
          return std::nullopt;
        }
      }
      for (const std::u32string& seq : chars.sequences) {
        for (char32_t ch : seq) {
          if (ch > 0xFFFD) {
            fail(error, "the Unicode table holds U+" + hex_upper(ch, 4) +
                            ", which PSF1 cannot hold (write PSF2)");
            return std::nullopt;
          }
        }
      }
    }
  }
  std::string out;
  out.push_back(static_cast<char>(kPsf1Magic[0]));
  out.push_back(static_cast<char>(kPsf1Magic[1]));
  std::uint8_t mode = 0;
  if (table) mode |= kPsf1ModeHasTab;
  if (sequences) mode |= kPsf1ModeHasSeq;
  out.push_back(static_cast<char>(mode));
  out.push_back(static_cast<char>(font.height));
  out += font.image;
  if (table) {
    for (int g = 0; g < kGlyphs; ++g) {
      const GlyphChars& chars = (*font.unicode)[static_cast<std::size_t>(g)];
      // Singles go first: after a start mark a reader would take them for part of the sequence.
      for (char32_t ch : chars.singles) put_le16(out, ch);
      for (const std::u32string& seq : chars.sequences) {
        put_le16(out, kPsf1StartSeq);
        for (char32_t ch : seq) put_le16(out, ch);
      }
      put_le16(out, kPsf1Separator);
    }
  }
  return out;
}

std::string write_psf2(const FontData& font) {
  const bool table = font.unicode && !font.unicode->empty();
  std::string out;
  for (std::uint8_t b : kPsf2Magic) out.push_back(static_cast<char>(b));
  // The order of these fields is fixed by the offsets read_psf2 uses: header size at 8, flags at
  // 12, count at 16, bytes per glyph at 20, height at 24 and width at 28.
  put_le32(out, 0);  // version
  put_le32(out, kPsf2HeaderSize);
  put_le32(out, table ? kPsf2HasTable : 0);
  put_le32(out, kGlyphs);
  put_le32(out, static_cast<std::uint32_t>(font.height));  // bytes per glyph: one per row
  put_le32(out, static_cast<std::uint32_t>(font.height));
  put_le32(out, 8);
  out += font.image;
  if (table) {
    for (int g = 0; g < kGlyphs; ++g) {
      const GlyphChars& chars = (*font.unicode)[static_cast<std::size_t>(g)];
      // UTF-8 has room for characters past U+FFFF, so no range check as in write_psf1 is needed.
      for (char32_t ch : chars.singles) put_utf8(out, ch);
      for (const std::u32string& seq : chars.sequences) {
        out.push_back(static_cast<char>(kPsf2StartSeq));
        for (char32_t ch : seq) put_utf8(out, ch);
      }
      out.push_back(static_cast<char>(kPsf2Separator));
    }
  }
  return out;
}

std::string write_bdf(const FontData& font, const std::string& family) {
  const int h = font.height;
  // Rows below the baseline: height 16 splits into 12 above and 4 below, height 14 into 11 and 3.
  // The two always add up to the height.
  const int descent = h == 16 ? 4 : 3;
  const int ascent = h - descent;
  // A character listed for several glyphs encodes the last of them, as a console given the
  // table would show it (code 32, not code 0, for the space).
  std::map<char32_t, int> owner;
  if (font.unicode) {
    for (int g = 0; g < kGlyphs && static_cast<std::size_t>(g) < font.unicode->size(); ++g) {
      // Later glyphs overwrite earlier ones, which makes the last glyph win. Sequences are left
      // out, as a BDF glyph has one code.
      for (char32_t ch : (*font.unicode)[static_cast<std::size_t>(g)].singles) owner[ch] = g;
    }
  }
  std::vector<std::optional<char32_t>> encoding(kGlyphs);
  if (font.unicode) {
    for (int g = 0; g < kGlyphs && static_cast<std::size_t>(g) < font.unicode->size(); ++g) {
      // The glyph takes the first of its characters that it owns. If glyphs 0 and 32 both list
      // just the space, 32 gets it and 0 stays without a code.
      for (char32_t ch : (*font.unicode)[static_cast<std::size_t>(g)].singles) {
        if (owner[ch] == g) {
          encoding[static_cast<std::size_t>(g)] = ch;
          owner[ch] = -1;  // taken
          break;
        }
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
  // Must equal the number of property lines up to ENDPROPERTIES; change it when a property is
  // added or removed.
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
  out += "CHARS 256\n";
  for (int g = 0; g < kGlyphs; ++g) {
    // A glyph without a character is still written, with encoding -1 and a name made from its
    // position, such as cp437_00, so the count of 256 holds.
    const std::optional<char32_t>& ch = encoding[static_cast<std::size_t>(g)];
    out += "STARTCHAR " +
           (ch ? glyph_name(*ch) : "cp437_" + hex_upper(static_cast<std::uint32_t>(g), 2)) + "\n";
    out += ch ? "ENCODING " + std::to_string(static_cast<std::uint32_t>(*ch)) + "\n"
              : std::string("ENCODING -1\n");
    // The width in thousandths of the point size, cut to a whole number: 576000 / 1200 = 480 at
    // height 16 and 576000 / 1050 = 548 at height 14.
    out += "SWIDTH " + std::to_string(8 * 72000 / (h * 75)) + " 0\n";
    out += "DWIDTH 8 0\n";
    out += "BBX 8 " + std::to_string(h) + " 0 -" + std::to_string(descent) + "\n";
    out += "BITMAP\n";
    for (int r = 0; r < h; ++r) {
      out += hex_upper(byte_at(font.image, static_cast<std::size_t>(g * h + r)), 2) + "\n";
    }
    out += "ENDCHAR\n";
  }
  out += "ENDFONT\n";
  return out;
}

// Draws the glyphs as a 16 x 16 table with grid lines one pixel wide: first paper and grid over
// the whole frame, then the ink of each glyph inside its cell.
std::optional<std::string> write_png_sheet(const FontData& font, std::string* error) {
  constexpr std::uint32_t kPaper = 0xFFFFFF, kInk = 0x000000, kGrid = 0x808080;
  const int h = font.height;
  Frame f;
  // Sixteen cells need 17 lines, counting both borders: 145 pixels across, and 273 down at height
  // 16 or 241 at height 14.
  f.width = 16 * 8 + 17;
  f.height = 16 * h + 17;
  f.rgba.assign(static_cast<std::size_t>(f.width) * static_cast<std::size_t>(f.height) * 4, 0);
  for (int y = 0; y < f.height; ++y) {
    for (int x = 0; x < f.width; ++x) {
      const bool grid = x % 9 == 0 || y % (h + 1) == 0;
      set_pixel(f, x, y, grid ? kGrid : kPaper);
    }
  }
  for (int g = 0; g < kGlyphs; ++g) {
    // Cells repeat every 9 pixels across and h + 1 down, and the 1 skips the border. Glyph 65 is
    // in column 1 and row 4, so at height 16 it starts at x = 10, y = 69.
    const int x0 = 1 + (g % 16) * 9, y0 = 1 + (g / 16) * (h + 1);
    for (int r = 0; r < h; ++r) {
      const std::uint8_t row = byte_at(font.image, static_cast<std::size_t>(g * h + r));
      for (int b = 0; b < 8; ++b) {
        // The highest bit is the leftmost pixel.
        if (row & (0x80 >> b)) set_pixel(f, x0 + b, y0 + r, kInk);
      }
    }
  }
  return encode_png(f, error);
}

std::optional<std::string> gzip_compress(std::string_view bytes, std::string* error) {
  z_stream z{};
  // 15 + 16: a gzip wrapper; its header carries no name and a zero time, so the output
  // depends on the bytes alone.
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
    fail(error, "zlib could not start");
    return std::nullopt;
  }
  // deflateBound gives the largest size the result can have, so one deflate call with Z_FINISH can
  // complete it.
  std::string out(deflateBound(&z, static_cast<uLong>(bytes.size())) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  // Has to be worked out before the resize below, as it needs the full buffer size. The stream is
  // ended before the result is tested, so its memory is freed on failure too.
  const std::size_t produced = out.size() - z.avail_out;
  deflateEnd(&z);
  if (rc != Z_STREAM_END) {
    fail(error, "zlib could not compress the data");
    return std::nullopt;
  }
  out.resize(produced);
  return out;
}

// Unpacks in pieces of 16 KB because the final size is not known beforehand, and stops once the
// limit is passed.
std::optional<std::string> gzip_decompress(std::string_view bytes, std::size_t max_bytes,
                                           std::string* error) {
  z_stream z{};
  if (inflateInit2(&z, 15 + 16) != Z_OK) {
    fail(error, "zlib could not start");
    return std::nullopt;
  }
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  std::string out;
  char chunk[16384];
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    z.next_out = reinterpret_cast<Bytef*>(chunk);
    z.avail_out = sizeof chunk;
    rc = inflate(&z, Z_NO_FLUSH);
    // Input that ends too early first gives Z_OK; the next call can make no progress and returns
    // Z_BUF_ERROR, which ends the loop with the message about cut-short data.
    if (rc != Z_OK && rc != Z_STREAM_END) {
      inflateEnd(&z);
      fail(error, rc == Z_BUF_ERROR ? "the compressed data is cut short"
                                    : "the compressed data is damaged");
      return std::nullopt;
    }
    out.append(chunk, sizeof chunk - z.avail_out);
    // Tested after each piece, so the string grows past the limit by at most one piece, however
    // far a small input would expand.
    if (out.size() > max_bytes) {
      inflateEnd(&z);
      fail(error, "the compressed data unpacks to more than " + std::to_string(max_bytes) +
                      " bytes, far beyond any font");
      return std::nullopt;
    }
  }
  inflateEnd(&z);
  return out;
}

}  // namespace kalvoset
