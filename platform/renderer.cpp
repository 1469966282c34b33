#include "kalvoset/platform/renderer.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kalvoset/platform/safe_file.h"

namespace kalvoset {

namespace {

constexpr std::array<std::uint32_t, 16> kTextPaletteValues = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// A glyph row is drawn as four 64-bit words of two RGBA pixels each.
constexpr int kCellWidth = 8;
constexpr int kWordsPerRow = kCellWidth / 2;
using RowWords = std::array<std::uint64_t, kWordsPerRow>;

// For every glyph row byte: which of the 8 pixels are ink, as all-ones 32-bit lanes
// in the order the pixels lie in memory. Bit 7 is the leftmost pixel.
constexpr std::array<RowWords, 256> make_ink_masks() {
  std::array<RowWords, 256> masks{};
  for (int b = 0; b < 256; ++b) {
    for (int w = 0; w < kWordsPerRow; ++w) {
      const bool left = (b >> (7 - 2 * w)) & 1;
      const bool right = (b >> (6 - 2 * w)) & 1;
      const std::uint64_t first = left ? 0xFFFFFFFFull : 0;
      const std::uint64_t second = right ? 0xFFFFFFFFull : 0;
      // The pixel at the lower address sits in the low half on a little-endian machine.
      masks[b][w] = std::endian::native == std::endian::little ? first | (second << 32)
                                                               : (first << 32) | second;
    }
  }
  return masks;
}

alignas(16) constexpr std::array<RowWords, 256> kInkMasks = make_ink_masks();

// One palette colour as the 4 bytes R, G, B, A in memory, repeated for two pixels.
constexpr std::uint64_t pixel_pair(std::uint32_t rgb) {
  const std::array<std::uint8_t, 4> bytes = {static_cast<std::uint8_t>(rgb >> 16),
                                             static_cast<std::uint8_t>(rgb >> 8),
                                             static_cast<std::uint8_t>(rgb), 0xFF};
  const auto px = std::bit_cast<std::uint32_t>(bytes);
  return static_cast<std::uint64_t>(px) | (static_cast<std::uint64_t>(px) << 32);
}

constexpr std::array<std::uint64_t, 16> make_pixel_pairs() {
  std::array<std::uint64_t, 16> out{};
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = pixel_pair(kTextPaletteValues[i]);
  }
  return out;
}

constexpr std::array<std::uint64_t, 16> kPixelPairs = make_pixel_pairs();

// Writes one 8-pixel row of a cell: background everywhere, foreground where ink is.
// Two 16-byte vectors (SSE2 on x86-64, NEON on ARM) of two 64-bit words each; the
// unaligned, aliasing variant is for storing straight into the byte buffer.
typedef std::uint64_t Vec2 __attribute__((vector_size(16)));
typedef std::uint64_t Vec2In __attribute__((vector_size(16), may_alias));
typedef std::uint64_t Vec2Out __attribute__((vector_size(16), aligned(1), may_alias));

inline void put_row(std::uint8_t* dst, std::uint8_t bits, Vec2 bg, Vec2 diff) {
  const auto* mask = reinterpret_cast<const Vec2In*>(kInkMasks[bits].data());
  auto* out = reinterpret_cast<Vec2Out*>(dst);
  out[0] = bg ^ (diff & mask[0]);
  out[1] = bg ^ (diff & mask[1]);
}

}  // namespace

const std::array<std::uint32_t, 16> kTextPalette = kTextPaletteValues;

void render_frame(const Adapter& adapter, Frame& out, bool cursor_on) {
  const int h = adapter.cell_height();
  const int width = Adapter::kCols * kCellWidth;
  const int height = Adapter::kRows * h;
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  out.width = width;
  out.height = height;
  out.rgba.resize(stride * static_cast<std::size_t>(height));

  const auto& text = adapter.text();
  const std::uint8_t* font = adapter.glyph(0);  // slot n starts kSlotRows * n bytes later
  std::uint8_t* dst = out.rgba.data();
  // Per text row, the glyph and colours of each cell are looked up once for all its
  // scan lines.
  std::array<const std::uint8_t*, Adapter::kCols> glyphs;
  Vec2 bgs[Adapter::kCols], diffs[Adapter::kCols];
  for (int row = 0; row < Adapter::kRows; ++row) {
    const Cell* cells = &text[static_cast<std::size_t>(row) * Adapter::kCols];
    for (int col = 0; col < Adapter::kCols; ++col) {
      const Cell c = cells[col];
      glyphs[col] = font + static_cast<std::size_t>(c.ch) * Adapter::kSlotRows;
      const std::uint64_t bg = kPixelPairs[c.attr >> 4];
      const std::uint64_t diff = bg ^ kPixelPairs[c.attr & 0x0F];
      bgs[col] = Vec2{bg, bg};
      diffs[col] = Vec2{diff, diff};
    }
    for (int y = 0; y < h; ++y) {
      for (int col = 0; col < Adapter::kCols; ++col) {
        put_row(dst + col * kCellWidth * 4, glyphs[col][y], bgs[col], diffs[col]);
      }
      dst += stride;
    }
  }

  if (!cursor_on) return;
  int first = 0;  // first scan line of the cell the cursor covers
  switch (adapter.cursor_shape()) {
    case 1:  // underline: the last two scan lines
      first = h - 2;
      break;
    case 3:  // full block
      first = 0;
      break;
    default:  // hidden
      return;
  }
  const Cell c = adapter.cell(adapter.cursor_row(), adapter.cursor_col());
  const std::uint64_t fg64 = kPixelPairs[c.attr & 0x0F];
  const Vec2 fg{fg64, fg64};
  for (int y = first; y < h; ++y) {
    std::uint8_t* p = out.rgba.data() +
                      static_cast<std::size_t>(adapter.cursor_row() * h + y) * stride +
                      static_cast<std::size_t>(adapter.cursor_col()) * kCellWidth * 4;
    put_row(p, 0xFF, fg, Vec2{0, 0});
  }
}

namespace {

struct PngFailure {
  std::jmp_buf jump;
  char message[200] = {};
  std::string* bytes = nullptr;
};

void png_fail(png_structp png, png_const_charp msg) {
  auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
  std::snprintf(failure->message, sizeof failure->message, "%s", msg ? msg : "libpng error");
  std::longjmp(failure->jump, 1);
}

void png_warn(png_structp, png_const_charp) {}

void png_append(png_structp png, png_bytep data, png_size_t length) {
  auto* failure = static_cast<PngFailure*>(png_get_io_ptr(png));
  failure->bytes->append(reinterpret_cast<const char*>(data), length);
}

void png_no_flush(png_structp) {}

// Kept free of objects with destructors, since libpng reports errors by a long jump out of
// this function.
bool encode_png_bytes(const Frame& frame, std::string* bytes, char* error, std::size_t error_size) {
  PngFailure failure;
  failure.bytes = bytes;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, png_fail, png_warn);
  if (png == nullptr) {
    std::snprintf(error, error_size, "libpng could not start");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    std::snprintf(error, error_size, "libpng could not start");
    return false;
  }
  if (setjmp(failure.jump)) {
    png_destroy_write_struct(&png, &info);
    std::snprintf(error, error_size, "%s", failure.message);
    return false;
  }
  png_set_write_fn(png, &failure, png_append, png_no_flush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(frame.width),
               static_cast<png_uint_32>(frame.height), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const std::size_t stride = static_cast<std::size_t>(frame.width) * 4;
  for (int y = 0; y < frame.height; ++y) {
    png_write_row(png, frame.rgba.data() + static_cast<std::size_t>(y) * stride);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool well_formed(const Frame& frame) {
  return frame.width > 0 && frame.height > 0 &&
         frame.rgba.size() ==
             static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height) * 4;
}

bool fail(std::string* error, std::string text) {
  if (error != nullptr) *error = std::move(text);
  return false;
}

}  // namespace

std::optional<std::string> encode_png(const Frame& frame, std::string* error) {
  if (!well_formed(frame)) {
    fail(error, "the picture is empty or malformed");
    return std::nullopt;
  }
  std::string bytes;
  char png_error[256] = {};
  if (!encode_png_bytes(frame, &bytes, png_error, sizeof png_error)) {
    fail(error, png_error);
    return std::nullopt;
  }
  return bytes;
}

bool write_png(const std::string& path, const Frame& frame, std::string* error) {
  std::string why;
  const std::optional<std::string> encoded = encode_png(frame, &why);
  if (!encoded) return fail(error, "cannot write " + path + ": " + why);
  if (path.empty()) return fail(error, "cannot write a PNG file: no file name");
  // The one safe writer, as for every file of the user.
  FileError file_error;
  std::optional<FileReplacer> replacer = FileReplacer::begin(path, ReplaceOptions{}, &file_error);
  if (!replacer || !replacer->append(*encoded, &file_error) || !replacer->commit(&file_error)) {
    return fail(error, "cannot write " + path + ": " + file_error.reason());
  }
  return true;
}

}  // namespace kalvoset
