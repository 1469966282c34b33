// gzip through zlib.
#include "kalvoset/formats/gzip.h"

#include <zlib.h>

#include <algorithm>

namespace kalvoset {

namespace {

// 15 window bits, + 16: the gzip wrapper.
constexpr int kGzipWindowBits = 15 + 16;

}  // namespace

bool is_gzip(std::string_view bytes) {
  return bytes.size() >= 2 && static_cast<std::uint8_t>(bytes[0]) == 0x1F &&
         static_cast<std::uint8_t>(bytes[1]) == 0x8B;
}

Result<std::string> gzip_compress(std::string_view bytes) {
  z_stream z{};
  // The header zlib writes carries no name and a zero time: the output depends on the bytes.
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, kGzipWindowBits, 9, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    return fail("zlib could not start");
  }
  std::string out(deflateBound(&z, static_cast<uLong>(bytes.size())) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  const std::size_t produced = out.size() - z.avail_out;
  deflateEnd(&z);
  if (rc != Z_STREAM_END) return fail("zlib could not compress the data");
  out.resize(produced);
  return out;
}

Result<std::string> gzip_decompress(std::string_view bytes, std::size_t max_bytes) {
  z_stream z{};
  if (inflateInit2(&z, kGzipWindowBits) != Z_OK) return fail("zlib could not start");
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  // Unpacked into a buffer of one more byte than allowed, never grown: more data than that
  // is refused without being held.
  std::string out(std::min<std::size_t>(max_bytes + 1, 64u << 10), '\0');
  std::size_t used = 0;
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    if (used == out.size()) {
      if (out.size() > max_bytes) break;
      out.resize(std::min(out.size() * 2, max_bytes + 1));
    }
    z.next_out = reinterpret_cast<Bytef*>(out.data() + used);
    z.avail_out = static_cast<uInt>(out.size() - used);
    rc = inflate(&z, Z_NO_FLUSH);
    used = out.size() - z.avail_out;
    if (rc != Z_OK && rc != Z_STREAM_END) {
      inflateEnd(&z);
      return fail(rc == Z_BUF_ERROR ? "the compressed data is cut short"
                                    : "the compressed data is damaged");
    }
  }
  inflateEnd(&z);
  if (used > max_bytes) {
    return fail("the compressed data unpacks to more than " + std::to_string(max_bytes) +
                " bytes, far beyond any font");
  }
  out.resize(used);
  return out;
}

}  // namespace kalvoset
