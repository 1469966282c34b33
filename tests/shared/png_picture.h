// Pictures read back from PNG files or bytes, for the tests that compare what a run drew:
// every pixel as 0xRRGGBB, and the dots of one text cell as font bytes.
#pragma once

#include <png.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "fixture_files.h"

namespace kalvoset::testing {

// An RGB picture decoded from PNG bytes (every pixel as 0xRRGGBB).
struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint32_t> rgb;
  std::uint32_t at(int x, int y) const {
    return rgb[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
               static_cast<std::size_t>(x)];
  }
};

inline std::optional<Picture> decode_png(const std::string& bytes) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return std::nullopt;
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> buffer(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, buffer.data(), 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  Picture p;
  p.width = static_cast<int>(image.width);
  p.height = static_cast<int>(image.height);
  for (std::size_t i = 0; i + 2 < buffer.size(); i += 3) {
    p.rgb.push_back(static_cast<std::uint32_t>(buffer[i]) << 16 |
                    static_cast<std::uint32_t>(buffer[i + 1]) << 8 | buffer[i + 2]);
  }
  return p;
}

// The PNG file at path decoded, or nothing when it is missing or no PNG.
inline std::optional<Picture> read_png(const std::string& path) {
  const std::optional<std::string> bytes = read_file(path);
  if (!bytes) return std::nullopt;
  return decode_png(*bytes);
}

// The first rows of the text cell (row, col), cells 8 pixels wide and cell_height high, as
// font bytes: a dot set where is_ink holds for the pixel.
template <class IsInk>
std::string cell_bytes(const Picture& pic, int row, int col, int rows, int cell_height,
                       IsInk is_ink) {
  std::string bytes;
  for (int y = 0; y < rows; ++y) {
    int byte = 0;
    for (int x = 0; x < 8; ++x) {
      if (is_ink(pic.at(col * 8 + x, row * cell_height + y))) byte |= 0x80 >> x;
    }
    bytes += static_cast<char>(byte);
  }
  return bytes;
}

}  // namespace kalvoset::testing
