// gzip data (RFC 1952), as compressed console fonts are stored.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "kalvoset/base/result.h"

namespace kalvoset {

bool is_gzip(std::string_view bytes);

// The compressed form of bytes. The header carries no name and no time, so the same bytes
// always give the same file.
Result<std::string> gzip_compress(std::string_view bytes);

// The bytes that gzip data unpacks to; refused when it is damaged or cut short, or as soon
// as it unpacks to more than max_bytes (compressed data made to fill the memory is stopped
// there).
Result<std::string> gzip_decompress(std::string_view bytes, std::size_t max_bytes);

}  // namespace kalvoset
