// Writing and reading recovery copies (the layout is described in copy_format.h).
#include "kalvoset/recovery/copy_format.h"

#include <charconv>
#include <cstdio>
#include <optional>
#include <vector>

#include "kalvoset/formats/gzip.h"

namespace kalvoset {

namespace {

// Turns a RecoveryCopy into one checksummed byte string, turns such a string back into a
// RecoveryCopy, and rebuilds a font file from the result. Writing appends text lines and counted
// blocks to a single string and hashes it last. Reading walks the same bytes with a Reader, which
// hands out views, and copies what it keeps into the RecoveryCopy. That copy is returned only
// after the checksum, the end position and the required entries have been checked. Rebuilding the
// font works on the struct alone and never sees the stored bytes.
constexpr std::string_view kMagic = "KALVOSET-RECOVERY 1\n";
// Upper bound for a stored length (16 MiB), checked before the block is read or copied.
constexpr std::size_t kMaxPart = 16u << 20;  // no font part comes near this

std::string hex16(std::uint64_t v) {
  char buf[17];
  // Padding keeps the width fixed, so 255 becomes 00000000000000ff; parse_copy rejects a checksum
  // of any other length. The 17th byte of buf holds the terminating null.
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return std::string(buf, 16);
}

// The key font with the bytes /a/b gives "font 4", a newline, "/a/b" and a newline. Because the
// length is stated, the bytes may themselves contain newlines or zeros.
void add_block(std::string& out, std::string_view key, std::string_view bytes) {
  out += key;
  out += ' ';
  out += std::to_string(bytes.size());
  out += '\n';
  out += bytes;
  out += '\n';
}

// A reader over the stored bytes: lines and counted blocks.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : s_(bytes) {}
  std::size_t pos() const { return pos_; }

  // The next line without its newline; nothing at the end or when no newline comes.
  std::optional<std::string_view> line() {
    const std::size_t nl = s_.find('\n', pos_);
    if (nl == std::string_view::npos) return std::nullopt;
    std::string_view out = s_.substr(pos_, nl - pos_);
    pos_ = nl + 1;
    return out;
  }
  // n bytes followed by a newline.
  std::optional<std::string_view> block(std::size_t n) {
    // The order of the tests matters: n is compared with what is left before it is subtracted, so
    // a huge n cannot wrap around, and the index is used only once a byte after the block is known
    // to exist.
    if (n > s_.size() - pos_ || s_.size() - pos_ - n < 1 || s_[pos_ + n] != '\n') {
      return std::nullopt;
    }
    std::string_view out = s_.substr(pos_, n);
    pos_ += n + 1;
    return out;
  }

 private:
  std::string_view s_;
  std::size_t pos_ = 0;
};

// Runs of spaces count as one separator, and a blank line gives an empty list. The views point
// into the line's own storage.
std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ') ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

// Accepts s only when the whole of it is a number that fits T: "12x", a leading space and an
// overflow all give false. After "12x" *out already holds 12, so callers must go by the result.
template <class T>
bool number(std::string_view s, T* out, int base = 10) {
  if (s.empty()) return false;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *out, base);
  return ec == std::errc() && end == s.data() + s.size();
}

}  // namespace

std::uint64_t fnv1a64(std::string_view bytes) {
  std::uint64_t h = 14695981039346656037ull;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

std::string serialise_copy(const RecoveryCopy& copy) {
  std::string out;
  out.reserve(copy.image.size() + copy.header.size() + copy.unicode_table.size() +
              copy.font_path.size() + 256);
  out += kMagic;
  add_block(out, "font", copy.font_path);
  out += "stamp " + std::to_string(copy.stamp.valid ? 1 : 0) + " " +
         std::to_string(copy.stamp.dev) + " " + std::to_string(copy.stamp.ino) + " " +
         std::to_string(copy.stamp.size) + " " + std::to_string(copy.stamp.mtime_ns) + "\n";
  out += "time " + std::to_string(copy.time) + "\n";
  out += "pid " + std::to_string(copy.pid) + "\n";
  out += "format " + copy.format + "\n";
  add_block(out, "part image", copy.image);
  if (!copy.header.empty()) add_block(out, "part header", copy.header);
  if (!copy.unicode_table.empty()) add_block(out, "part unicode", copy.unicode_table);
  // Hashed before the end line is appended, so the sum covers everything from the magic line up to
  // that point.
  const std::uint64_t sum = fnv1a64(out);
  out += "end " + hex16(sum) + "\n";
  return out;
}

Result<RecoveryCopy> parse_copy(std::string_view bytes) {
  if (bytes.substr(0, kMagic.size()) != kMagic) return fail("not a recovery copy");
  Reader r(bytes.substr(kMagic.size()));
  // The reader counts from after the magic line, while the checksum and the final length check
  // need offsets into the whole input; base converts between them.
  const std::size_t base = kMagic.size();
  RecoveryCopy copy;
  bool have_font = false, have_stamp = false, have_time = false, have_image = false;
  const auto cut = [] { return fail("the recovery copy is damaged (cut short)"); };
  for (;;) {
    const std::size_t line_start = base + r.pos();
    const std::optional<std::string_view> line = r.line();
    if (!line) return cut();
    const std::vector<std::string_view> w = words(*line);
    if (w.empty()) return fail("the recovery copy is damaged (empty line)");
    const std::string_view key = w[0];
    if (key == "end") {
      std::uint64_t sum = 0;
      if (w.size() != 2 || w[1].size() != 16 || !number(w[1], &sum, 16)) {
        return fail("the recovery copy is damaged (bad end line)");
      }
      if (sum != fnv1a64(bytes.substr(0, line_start))) {
        return fail("the recovery copy is damaged (checksum does not match)");
      }
      // The checksum does not cover what follows the end line, so extra bytes have to be caught
      // here.
      if (base + r.pos() != bytes.size())
        return fail("the recovery copy is damaged (bytes after its end)");
      break;
    }
    if (key == "font" || key == "part") {
      const std::size_t count_at = key == "font" ? 1 : 2;
      std::size_t n = 0;
      if (w.size() != count_at + 1 || !number(w[count_at], &n) || n > kMaxPart) {
        return fail("the recovery copy is damaged (bad " + std::string(key) + " line)");
      }
      // The block is consumed even for a part whose name is unknown; otherwise its bytes would be
      // read as lines.
      const std::optional<std::string_view> data = r.block(n);
      if (!data) return cut();
      if (key == "font") {
        copy.font_path = std::string(*data);
        have_font = true;
      } else if (w[1] == "image") {
        copy.image = std::string(*data);
        have_image = true;
      } else if (w[1] == "header") {
        copy.header = std::string(*data);
      } else if (w[1] == "unicode") {
        copy.unicode_table = std::string(*data);
      }
      continue;
    }
    bool ok = true;
    if (key == "stamp") {
      int valid = 0;
      // The word count is tested first, which makes the indexing valid. Numbers go straight into
      // copy, which is harmless on failure because the whole copy is then dropped.
      ok = w.size() == 6 && number(w[1], &valid) && (valid == 0 || valid == 1) &&
           number(w[2], &copy.stamp.dev) && number(w[3], &copy.stamp.ino) &&
           number(w[4], &copy.stamp.size) && number(w[5], &copy.stamp.mtime_ns);
      copy.stamp.valid = valid == 1;
      have_stamp = ok;
    } else if (key == "time") {
      ok = w.size() == 2 && number(w[1], &copy.time);
      have_time = ok;
    } else if (key == "pid") {
      ok = w.size() == 2 && number(w[1], &copy.pid);
    } else if (key == "format") {
      ok = w.size() == 2;
      if (ok) copy.format = std::string(w[1]);
    }
    // Lines of other names come from a newer program and are skipped.
    if (!ok) return fail("the recovery copy is damaged (bad " + std::string(key) + " line)");
  }
  // pid, format, header and unicode may be absent and keep their defaults; the writer itself
  // leaves out an empty header or unicode part.
  if (!have_font || !have_stamp || !have_time || !have_image) {
    return fail("the recovery copy is incomplete");
  }
  return copy;
}

Result<std::string> font_file_bytes(const RecoveryCopy& copy) {
  if (copy.format == "raw") {
    // 256 glyphs of 16 rows make 4096 bytes, and 256 of 14 rows make 3584.
    if (copy.image.size() != 4096 && copy.image.size() != 3584) {
      return fail("the recovered image has " + std::to_string(copy.image.size()) +
                  " bytes, no raw font has");
    }
    return copy.image;
  }
  // Another format: the file's bytes before the glyphs, the glyphs, the bytes after them,
  // compressed when the file was.
  const std::string gzip_suffix = "+gzip";
  std::string format = copy.format;
  // For "psf1+gzip" the last 5 of 9 characters match and "psf1" remains. A bare "+gzip" is not
  // longer than the suffix, so it stays whole and is refused below as an unknown format.
  const bool gzipped =
      format.size() > gzip_suffix.size() &&
      format.compare(format.size() - gzip_suffix.size(), gzip_suffix.size(), gzip_suffix) == 0;
  if (gzipped) format.resize(format.size() - gzip_suffix.size());
  if (format != "psf1" && format != "psf2" && format != "raw") {
    return fail("fonts of format " + copy.format + " cannot be written back by this version");
  }
  std::string bytes = copy.header + copy.image + copy.unicode_table;
  if (!gzipped) return bytes;
  return gzip_compress(bytes);
}

}  // namespace kalvoset
