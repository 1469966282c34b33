// Raw fonts: 256 glyphs 8 pixels wide with no header, 4096 bytes (16 rows, "VGA") or 3584
// bytes (14 rows, "EGA").
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "kalvoset/base/result.h"
#include "kalvoset/formats/font_file.h"

namespace kalvoset {

inline constexpr std::size_t kRawVgaBytes = 4096;
inline constexpr std::size_t kRawEgaBytes = 3584;

bool has_raw_font_size(std::size_t size);

// The raw font of these bytes; refused when they are not of a raw font's size.
Result<FontFile> read_raw_font(std::string_view bytes);

// The glyphs' bytes; refused for a font that is not 8 pixels wide.
Result<std::string> write_raw_font(const FontFile& font);

}  // namespace kalvoset
