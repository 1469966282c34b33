// PSF1 and PSF2 fonts with their Unicode tables.
#include "kalvoset/formats/psf.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "kalvoset/base/utf8.h"
#include "kalvoset/formats/gzip.h"

namespace kalvoset {

namespace {

constexpr std::uint8_t kPsf1Magic[2] = {0x36, 0x04};
// The mode bits of PSF1: the first doubles the glyph count from 256 to 512, and either of the next
// two announces a Unicode table after the glyphs.
constexpr std::uint8_t kPsf1Mode512 = 0x01;
constexpr std::uint8_t kPsf1ModeHasTab = 0x02;
constexpr std::uint8_t kPsf1ModeHasSeq = 0x04;
constexpr std::uint32_t kPsf1HeaderSize = 4;
constexpr std::uint16_t kPsf1Separator = 0xFFFF;
constexpr std::uint16_t kPsf1StartSeq = 0xFFFE;
constexpr char32_t kPsf1Largest = 0xFFFD;  // FFFE and FFFF are the table's marks

constexpr std::uint8_t kPsf2Magic[4] = {0x72, 0xB5, 0x4A, 0x86};
constexpr std::uint32_t kPsf2HasTable = 0x01;
// Neither FF nor FE can occur in UTF-8, so the reader can test for both marks before it decodes a
// character.
constexpr std::uint8_t kPsf2Separator = 0xFF;
constexpr std::uint8_t kPsf2StartSeq = 0xFE;
// The magic number and seven 32-bit fields. A file may state a larger header, and the bytes beyond
// these 32 are kept as psf2_header_extra.
constexpr std::uint32_t kPsf2HeaderSize = 32;

// The cast to unsigned matters where char is signed: a byte such as 0xFF would otherwise widen to
// a negative number and spoil the values put together from it.
std::uint8_t byte_at(std::string_view s, std::size_t i) {
  return static_cast<std::uint8_t>(s[i]);
}

// The lowest byte comes first, so 20 00 00 00 is 32. The four bytes must exist; the callers check
// for a full header beforehand.
std::uint32_t le32(std::string_view s, std::size_t at) {
  return static_cast<std::uint32_t>(byte_at(s, at)) |
         static_cast<std::uint32_t>(byte_at(s, at + 1)) << 8 |
         static_cast<std::uint32_t>(byte_at(s, at + 2)) << 16 |
         static_cast<std::uint32_t>(byte_at(s, at + 3)) << 24;
}

// Bits above the sixteenth are dropped without notice. put_le32 hands over its halves one by one,
// and write_psf1 refuses larger characters before it writes any.
void put_le16(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

void put_le32(std::string& out, std::uint32_t v) {
  put_le16(out, v & 0xFFFF);
  put_le16(out, v >> 16);
}

// Data shorter than the magic number is no match, which lets is_psf1 and is_psf2 take input of any
// length, even none.
bool starts_with_bytes(std::string_view s, const std::uint8_t* magic, std::size_t n) {
  if (s.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    if (byte_at(s, i) != magic[i]) return false;
  }
  return true;
}

// The PSF1 reader and writer both use this to decide on the sequence bit, so that they agree on
// the mode.
bool has_sequences(const UnicodeTable& table) {
  for (const GlyphChars& chars : table) {
    if (!chars.sequences.empty()) return true;
  }
  return false;
}

// PSF1's table: per glyph 16-bit values up to FFFF.
Result<UnicodeTable> read_psf1_table(std::string_view s, std::size_t at, int count,
                                     std::size_t* end) {
  UnicodeTable table(static_cast<std::size_t>(count));
  for (GlyphChars& chars : table) {
    // Null while single characters are read. From the first start mark on, values go to the newest
    // sequence until the separator: 0041 FFFE 0041 0301 FFFF gives the single 0041 and the
    // sequence 0041 0301.
    std::u32string* seq = nullptr;
    for (;;) {
      // The end of the data is no substitute for a separator, so a table whose last glyph lacks
      // one fails too.
      if (at + 2 > s.size()) return fail("the Unicode table is cut short");
      const std::uint16_t v = static_cast<std::uint16_t>(byte_at(s, at) | byte_at(s, at + 1) << 8);
      at += 2;
      if (v == kPsf1Separator) break;
      if (v == kPsf1StartSeq) {
        chars.sequences.emplace_back();
        // Taken anew for each sequence, since emplace_back may move the earlier ones and leave an
        // old pointer dangling.
        seq = &chars.sequences.back();
      } else if (seq != nullptr) {
        seq->push_back(v);
      } else {
        chars.singles.push_back(v);
      }
    }
    // Checked glyph by glyph, so a bad entry stops the reading before the rest of the table is
    // gone through.
    KALVOSET_TRY(check_glyph_chars(chars));
  }
  *end = at;
  return table;
}

// PSF2's table: per glyph UTF-8 characters.
Result<UnicodeTable> read_psf2_table(std::string_view s, std::size_t at, std::uint32_t count,
                                     std::size_t* end) {
  UnicodeTable table(count);
  for (GlyphChars& chars : table) {
    // Works as in the PSF1 table: null means singles, otherwise the sequence that was started
    // last.
    std::u32string* seq = nullptr;
    for (;;) {
      if (at >= s.size()) return fail("the Unicode table is cut short");
      const std::uint8_t b = byte_at(s, at);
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
      // The decoder moves the position past the character itself; only the one-byte marks above
      // are stepped over by hand.
      const std::optional<char32_t> ch = utf8_decode_next(s, at);
      if (!ch) return fail("the Unicode table holds bytes that are not UTF-8");
      if (seq != nullptr) {
        seq->push_back(*ch);
      } else {
        chars.singles.push_back(*ch);
      }
    }
    KALVOSET_TRY(check_glyph_chars(chars));
  }
  *end = at;
  return table;
}

// Byte 2 holds the mode and byte 3 the height. The width is fixed at 8, so a row is one byte and
// the height is also the size of a glyph: 256 glyphs of 16 rows end at 4 + 4096 = 4100. Whether
// the data reaches that far is left to read_psf1, because read_psf_header may be given only the
// start of a file.
Result<PsfHeader> read_psf1_header(std::string_view s, const FontRequirements& required) {
  if (s.size() < kPsf1HeaderSize) return fail("the PSF header is cut short");
  PsfHeader header;
  header.format = FontFormat::Psf1;
  header.height = byte_at(s, 3);
  header.width = 8;
  header.glyph_count = byte_at(s, 2) & kPsf1Mode512 ? 512 : 256;
  KALVOSET_TRY(check_requirements(header.glyph_count, header.width, header.height, required));
  if (header.height == 0) return fail("its glyphs are 0 pixels high");
  header.glyphs_end = kPsf1HeaderSize + static_cast<std::uint64_t>(header.glyph_count) *
                                            static_cast<std::uint64_t>(header.height);
  return header;
}

// The fields are checked here against each other and the limits, but not against the length of the
// data, which may be just the first bytes of the file. read_psf2 does that part.
Result<PsfHeader> read_psf2_header(std::string_view s, const FontRequirements& required) {
  if (s.size() < kPsf2HeaderSize) return fail("the PSF2 header is cut short");
  const std::uint32_t header_size = le32(s, 8);
  const std::uint32_t count = le32(s, 16);
  const std::uint32_t char_size = le32(s, 20);
  const std::uint32_t height = le32(s, 24);
  const std::uint32_t width = le32(s, 28);
  if (header_size < kPsf2HeaderSize) {
    return fail("the PSF2 header size " + std::to_string(header_size) + " is wrong");
  }
  // check_requirements takes int, and a field such as 0xFFFFFFFF would turn into -1. Anything
  // above 1048576 is shown as that number, which is enough to fail a requirement; the limits below
  // look at the real values.
  const auto clamped = [](std::uint32_t v) {
    return static_cast<int>(std::min<std::uint32_t>(v, 1u << 20));
  };
  KALVOSET_TRY(check_requirements(clamped(count), clamped(width), clamped(height), required));
  // Bounded before the conversion to int further down and before a table of this many entries is
  // allocated.
  if (count > static_cast<std::uint32_t>(kMaxGlyphs) || count == 0) {
    return fail("it holds " + std::to_string(count) + " glyphs (at most " +
                std::to_string(kMaxGlyphs) + " are read)");
  }
  if (width == 0 || height == 0 || width > static_cast<std::uint32_t>(kMaxGlyphSide) ||
      height > static_cast<std::uint32_t>(kMaxGlyphSide)) {
    return fail("its glyphs are " + std::to_string(width) + " x " + std::to_string(height) +
                " pixels (at most " + std::to_string(kMaxGlyphSide) + " x " +
                std::to_string(kMaxGlyphSide) + " are read)");
  }
  // Rows are padded to whole bytes: a width of 9 takes 2 bytes, so 16 rows need 32. The product is
  // formed in 64 bits so that it cannot wrap into a false match.
  if (static_cast<std::uint64_t>(char_size) !=
      static_cast<std::uint64_t>(height) * ((width + 7) / 8)) {
    return fail("the PSF2 glyph size " + std::to_string(char_size) +
                " does not match the width and height");
  }
  PsfHeader header;
  header.format = FontFormat::Psf2;
  header.width = static_cast<int>(width);
  header.height = static_cast<int>(height);
  header.glyph_count = static_cast<int>(count);
  // Summed in 64 bits, as the header size comes straight from the file and may be close to the
  // 32-bit limit.
  header.glyphs_end = header_size + static_cast<std::uint64_t>(count) * char_size;
  return header;
}

Result<FontFile> read_psf1(std::string_view s, const FontRequirements& required) {
  KALVOSET_TRY_ASSIGN(const PsfHeader header, read_psf1_header(s, required));
  FontFile font;
  font.format = FontFormat::Psf1;
  font.psf.psf1_mode = byte_at(s, 2);
  font.height = header.height;
  font.width = header.width;
  font.glyph_count = header.glyph_count;
  // Must come before the copy, since substr would quietly return fewer bytes than the header
  // promises.
  if (s.size() < header.glyphs_end) return fail("the glyphs are cut short");
  const std::size_t glyph_bytes = static_cast<std::size_t>(header.glyphs_end) - kPsf1HeaderSize;
  font.glyphs.assign(s.substr(kPsf1HeaderSize, glyph_bytes));
  std::size_t end = kPsf1HeaderSize + glyph_bytes;
  // Either bit is enough, as some files set only the one for sequences. Without both, unicode
  // stays unset and the bytes after the glyphs count as trailing data.
  if (font.psf.psf1_mode & (kPsf1ModeHasTab | kPsf1ModeHasSeq)) {
    // The start is passed by value and the same variable receives the end, which is written only
    // once the whole table has been read.
    Result<UnicodeTable> table = read_psf1_table(s, end, font.glyph_count, &end);
    if (!table) return Failure(std::move(table).error());
    // A table with sequences is marked so, as the writer marks it, even where the file's
    // mode lacked the bit: the font written back is then the one that was read.
    if (has_sequences(*table)) font.psf.psf1_mode |= kPsf1ModeHasSeq;
    font.unicode = std::move(*table);
  }
  // Whatever follows the glyphs and the table is kept, so that writing the font puts it back.
  font.trailing.assign(s.substr(end));
  return font;
}

Result<FontFile> read_psf2(std::string_view s, const FontRequirements& required) {
  KALVOSET_TRY_ASSIGN(const PsfHeader header, read_psf2_header(s, required));
  const std::uint32_t header_size = le32(s, 8);
  // With this settled, neither the substr for the extra header bytes nor the subtraction before
  // the glyph check can go wrong.
  if (header_size > s.size()) {
    return fail("the PSF2 header size " + std::to_string(header_size) + " is wrong");
  }
  const std::uint32_t flags = le32(s, 12);
  FontFile font;
  font.format = FontFormat::Psf2;
  font.width = header.width;
  font.height = header.height;
  font.glyph_count = header.glyph_count;
  font.psf.psf2_version = le32(s, 4);
  font.psf.psf2_flags = flags;
  // A header size of 40 leaves 8 bytes here, and write_psf2 writes them back and counts them in
  // the size again.
  font.psf.psf2_header_extra.assign(s.substr(kPsf2HeaderSize, header_size - kPsf2HeaderSize));
  const std::size_t glyph_bytes = static_cast<std::size_t>(header.glyphs_end) - header_size;
  // Compares what is left after the header with what the glyphs need, rather than adding up
  // offsets that could overflow.
  if (s.size() - header_size < glyph_bytes) return fail("the glyphs are cut short");
  font.glyphs.assign(s.substr(header_size, glyph_bytes));
  std::size_t end = header_size + glyph_bytes;
  if (flags & kPsf2HasTable) {
    Result<UnicodeTable> table =
        read_psf2_table(s, end, static_cast<std::uint32_t>(header.glyph_count), &end);
    if (!table) return Failure(std::move(table).error());
    font.unicode = std::move(*table);
  }
  font.trailing.assign(s.substr(end));
  return font;
}

// The table's entry of every glyph, empty ones for glyphs past its end.
const GlyphChars& entry(const UnicodeTable& table, int glyph) {
  // Static, because a reference to it is returned and has to outlive the call.
  static const GlyphChars kNone;
  return static_cast<std::size_t>(glyph) < table.size() ? table[static_cast<std::size_t>(glyph)]
                                                        : kNone;
}

// The writers and write_psf_over call this first: a font may have been changed since it was read,
// and the header they write is taken from these numbers while the glyph bytes are copied as they
// are.
Status check_glyphs(const FontFile& font) {
  if (font.glyph_count < 1 || font.glyph_count > kMaxGlyphs || font.width < 1 ||
      font.width > kMaxGlyphSide || font.height < 1 || font.height > kMaxGlyphSide ||
      font.glyphs.size() != static_cast<std::size_t>(font.glyph_count) * font.glyph_bytes()) {
    return fail("the font's glyphs do not match its size and count");
  }
  return {};
}

}  // namespace

bool is_psf1(std::string_view bytes) {
  return starts_with_bytes(bytes, kPsf1Magic, 2);
}

bool is_psf2(std::string_view bytes) {
  return starts_with_bytes(bytes, kPsf2Magic, 4);
}

// Needs no more than the header, 4 bytes for PSF1 and 32 for PSF2. A caller learns from glyphs_end
// how much of the file holds the header and the glyphs.
Result<PsfHeader> read_psf_header(std::string_view first_bytes, const FontRequirements& required) {
  if (is_psf1(first_bytes)) return read_psf1_header(first_bytes, required);
  if (is_psf2(first_bytes)) return read_psf2_header(first_bytes, required);
  return fail("not a PSF font (no PSF1 or PSF2 magic number)");
}

Result<FontFile> read_psf(std::string_view bytes, const FontRequirements& required) {
  if (is_psf1(bytes)) return read_psf1(bytes, required);
  if (is_psf2(bytes)) return read_psf2(bytes, required);
  return fail("not a PSF font (no PSF1 or PSF2 magic number)");
}

// Takes the table of one font for use with another: the glyph count must match because entries
// belong to glyphs by position, while the size of the glyphs does not matter.
Result<UnicodeTable> read_psf_unicode_table(std::string_view bytes, int glyph_count) {
  std::string unpacked;
  if (is_gzip(bytes)) {
    Result<std::string> plain = gzip_decompress(bytes, kMaxFontFileBytes);
    if (!plain) return Failure(std::move(plain).error());
    unpacked = std::move(*plain);
    // The view now points into the local string, which is why that is declared outside the block.
    bytes = unpacked;
  }
  if (!is_psf1(bytes) && !is_psf2(bytes)) return fail("not a PSF font, so it has no Unicode table");
  FontRequirements required;
  required.glyph_count = glyph_count;
  Result<FontFile> font = read_psf(bytes, required);
  if (!font) return Failure(std::move(font).error());
  if (!font->unicode) return fail("the PSF font has no Unicode table");
  return std::move(*font->unicode);
}

Result<std::string> write_psf1(const FontFile& font) {
  KALVOSET_TRY(check_glyphs(font));
  if (font.width != 8 || (font.glyph_count != 256 && font.glyph_count != 512)) {
    return fail("PSF1 holds 256 or 512 glyphs 8 pixels wide, not " +
                std::to_string(font.glyph_count) + " of " + std::to_string(font.width) + " x " +
                std::to_string(font.height) + " (write PSF2)");
  }
  // An empty table is treated like none at all, so it clears the table bits instead of writing a
  // separator for each glyph.
  const bool table = font.unicode && !font.unicode->empty();
  if (table) {
    KALVOSET_TRY(check_unicode_table(*font.unicode));
    for (const GlyphChars& chars : *font.unicode) {
      auto too_large = [](char32_t ch) {
        return fail("the Unicode table holds " + unicode_name(ch) +
                    ", which PSF1 cannot hold (write PSF2)");
      };
      for (char32_t ch : chars.singles) {
        // Without this, put_le16 would cut the character down to another one: 1F600 would be
        // written as F600. The values FFFE and FFFF would be read back as marks.
        if (ch > kPsf1Largest) return too_large(ch);
      }
      for (const std::u32string& seq : chars.sequences) {
        for (char32_t ch : seq) {
          if (ch > kPsf1Largest) return too_large(ch);
        }
      }
    }
  }
  // The mode as read, with the bits for the glyph count and the table set as they are now.
  const std::uint8_t kept = font.psf.psf1_mode;
  // Bits other than these three are carried over from the file as they were.
  std::uint8_t mode =
      static_cast<std::uint8_t>(kept & ~(kPsf1Mode512 | kPsf1ModeHasTab | kPsf1ModeHasSeq));
  if (font.glyph_count == 512) mode |= kPsf1Mode512;
  if (table) {
    const std::uint8_t table_bits = kept & (kPsf1ModeHasTab | kPsf1ModeHasSeq);
    // The bits the file used are kept, so a table marked only as having sequences (0x04) stays
    // 0x04. A font that had neither bit gets 0x02, or 0x06 if its table holds sequences.
    mode |= table_bits != 0 ? table_bits : kPsf1ModeHasTab;
    if (has_sequences(*font.unicode)) mode |= kPsf1ModeHasSeq;
  }
  std::string out;
  out.push_back(static_cast<char>(kPsf1Magic[0]));
  out.push_back(static_cast<char>(kPsf1Magic[1]));
  out.push_back(static_cast<char>(mode));
  out.push_back(static_cast<char>(font.height));
  out += font.glyphs;
  if (table) {
    // Runs over the glyphs and not over the table, since the reader expects a separator for each
    // glyph even when the table is shorter.
    for (int g = 0; g < font.glyph_count; ++g) {
      const GlyphChars& chars = entry(*font.unicode, g);
      // Singles have to come first: after a start mark the reader takes each value up to the
      // separator as part of a sequence.
      for (char32_t ch : chars.singles) put_le16(out, ch);
      for (const std::u32string& seq : chars.sequences) {
        put_le16(out, kPsf1StartSeq);
        for (char32_t ch : seq) put_le16(out, ch);
      }
      put_le16(out, kPsf1Separator);
    }
  }
  out += font.trailing;
  return out;
}

// Sizes and the table flag are worked out anew from the font, while the version, the other flags,
// the extra header bytes and the trailing data go out as they were read.
Result<std::string> write_psf2(const FontFile& font) {
  KALVOSET_TRY(check_glyphs(font));
  const bool table = font.unicode && !font.unicode->empty();
  if (table) KALVOSET_TRY(check_unicode_table(*font.unicode));
  std::string out;
  for (std::uint8_t b : kPsf2Magic) out.push_back(static_cast<char>(b));
  put_le32(out, font.psf.psf2_version);
  // The extra bytes are part of the header, so 8 of them give 40; a reader finds the glyphs by
  // this number.
  put_le32(out, kPsf2HeaderSize + static_cast<std::uint32_t>(font.psf.psf2_header_extra.size()));
  // The flag follows the table the font has now: one added since reading sets it, one removed
  // clears it.
  put_le32(out, table ? font.psf.psf2_flags | kPsf2HasTable : font.psf.psf2_flags & ~kPsf2HasTable);
  put_le32(out, static_cast<std::uint32_t>(font.glyph_count));
  put_le32(out, static_cast<std::uint32_t>(font.glyph_bytes()));
  put_le32(out, static_cast<std::uint32_t>(font.height));
  put_le32(out, static_cast<std::uint32_t>(font.width));
  out += font.psf.psf2_header_extra;
  out += font.glyphs;
  if (table) {
    for (int g = 0; g < font.glyph_count; ++g) {
      const GlyphChars& chars = entry(*font.unicode, g);
      for (char32_t ch : chars.singles) out += utf8_encode(ch);
      for (const std::u32string& seq : chars.sequences) {
        out.push_back(static_cast<char>(kPsf2StartSeq));
        out += utf8_encode(seq);
      }
      // Written for a glyph without characters as well, or the entries after it would shift by one
      // glyph.
      out.push_back(static_cast<char>(kPsf2Separator));
    }
  }
  out += font.trailing;
  return out;
}

// Any format other than PSF1 gets the PSF2 answer, so the result means something only for a PSF
// font.
std::size_t psf_glyph_offset(const FontFile& font) {
  return font.format == FontFormat::Psf1 ? kPsf1HeaderSize
                                         : kPsf2HeaderSize + font.psf.psf2_header_extra.size();
}

// Puts new glyphs into the uncompressed bytes the font was read from, so that the rest stays byte
// for byte the same, even where a fresh write would differ, such as a PSF1 mode that lacked its
// sequence bit. If anything but the glyphs has changed, the font is written from scratch. The
// result is not packed in either case.
Result<std::string> write_psf_over(const FontFile& font, const FontFile& read,
                                   std::string_view plain) {
  if (font.format != FontFormat::Psf1 && font.format != FontFormat::Psf2) {
    return fail(std::string("not a PSF font but ") + format_name(font.format));
  }
  const std::size_t offset = psf_glyph_offset(read);
  // The order counts: the length of the data is tested before substr, which throws if the offset
  // lies past the end. The last comparison makes sure that these bytes really are the ones the
  // font was read from.
  const bool same_layout =
      font.format == read.format && font.width == read.width && font.height == read.height &&
      font.glyph_count == read.glyph_count && font.psf == read.psf &&
      font.unicode == read.unicode && font.trailing == read.trailing &&
      font.glyphs.size() == read.glyphs.size() && plain.size() >= offset + read.glyphs.size() &&
      plain.substr(offset, read.glyphs.size()) == read.glyphs;
  if (!same_layout) return write_font_as(font, font.format);
  KALVOSET_TRY(check_glyphs(font));
  std::string out(plain);
  // Old and new glyphs are equally long, as compared above, so the table and the trailing data
  // keep their places.
  out.replace(offset, font.glyphs.size(), font.glyphs);
  return out;
}

}  // namespace kalvoset
