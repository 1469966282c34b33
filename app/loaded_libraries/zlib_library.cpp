// zlib is loaded when the program first reads or writes a gzip-compressed file or sends the
// terminal a compressed picture, not when it starts: every run of the program (a one-font
// convert as much as the editor) would otherwise pay for mapping and relocating it. The
// functions below are the zlib functions the program calls, each passed on to the library;
// without it, a stream cannot be started (the formats library reports that zlib could not
// start) and a picture is not compressed (the terminal sends none). Linked into the kalvoset
// program only (the tests and the shared font library link zlib themselves).
#include <zlib.h>

#include "kalvoset/base/shared_library.h"

namespace {

const kalvoset::SharedLibrary& zlib() {
  static const kalvoset::SharedLibrary lib("libz.so.1", "the zlib library");
  return lib;
}

}  // namespace

// Defines name with the header's declaration, passing every call on; without the library the
// call answers fallback.
#define KALVOSET_ZLIB_FORWARD(ret, name, params, args, fallback) \
  extern "C" ret ZEXPORT name params {                           \
    using Fn = ret(ZEXPORT*) params;                             \
    static const Fn fn = zlib().symbol<Fn>(#name);               \
    if (fn == nullptr) return fallback;                          \
    return fn args;                                              \
  }

KALVOSET_ZLIB_FORWARD(int, deflateInit2_,
                      (z_streamp strm, int level, int method, int window_bits, int mem_level,
                       int strategy, const char* version, int stream_size),
                      (strm, level, method, window_bits, mem_level, strategy, version, stream_size),
                      Z_VERSION_ERROR)
KALVOSET_ZLIB_FORWARD(uLong, deflateBound, (z_streamp strm, uLong source_len), (strm, source_len),
                      source_len + (source_len >> 12) + (source_len >> 14) + (source_len >> 25) +
                          13)
KALVOSET_ZLIB_FORWARD(int, deflate, (z_streamp strm, int flush), (strm, flush), Z_STREAM_ERROR)
KALVOSET_ZLIB_FORWARD(int, deflateEnd, (z_streamp strm), (strm), Z_STREAM_ERROR)
KALVOSET_ZLIB_FORWARD(int, inflateInit2_,
                      (z_streamp strm, int window_bits, const char* version, int stream_size),
                      (strm, window_bits, version, stream_size), Z_VERSION_ERROR)
KALVOSET_ZLIB_FORWARD(int, inflate, (z_streamp strm, int flush), (strm, flush), Z_STREAM_ERROR)
KALVOSET_ZLIB_FORWARD(int, inflateEnd, (z_streamp strm), (strm), Z_STREAM_ERROR)
KALVOSET_ZLIB_FORWARD(uLong, compressBound, (uLong source_len), (source_len),
                      source_len + (source_len >> 12) + (source_len >> 14) + (source_len >> 25) +
                          13)
KALVOSET_ZLIB_FORWARD(int, compress2,
                      (Bytef * dest, uLongf* dest_len, const Bytef* source, uLong source_len,
                       int level),
                      (dest, dest_len, source, source_len, level), Z_MEM_ERROR)
