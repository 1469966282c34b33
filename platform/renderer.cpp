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

// A glyph row is drawn as four 64-bit words of two RGBA pixels each (and one more pixel in
// a 9-pixel cell).
constexpr int kWordsPerRow = kNarrowDots / 2;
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

// One palette colour as the 4 bytes R, G, B, A in memory.
constexpr std::uint32_t pixel(std::uint32_t rgb) {
  const std::array<std::uint8_t, 4> bytes = {static_cast<std::uint8_t>(rgb >> 16),
                                             static_cast<std::uint8_t>(rgb >> 8),
                                             static_cast<std::uint8_t>(rgb), 0xFF};
  return std::bit_cast<std::uint32_t>(bytes);
}

// The same, repeated for two pixels.
constexpr std::uint64_t pixel_pair(std::uint32_t rgb) {
  const std::uint32_t px = pixel(rgb);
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

// The codes whose ninth column repeats the eighth in a 9-pixel cell.
constexpr bool joins_next_cell(std::uint8_t code) {
  return code >= 0xC0 && code <= 0xDF;
}

// Writes the first 8 pixels of one row of a cell: background everywhere, foreground where
// ink is. Two 16-byte vectors (SSE2 on x86-64, NEON on ARM) of two 64-bit words each, stored
// without regard to alignment (a 9-pixel cell starts at any multiple of 4 bytes).
typedef std::uint64_t Vec2 __attribute__((vector_size(16)));
typedef std::uint64_t Vec2In __attribute__((vector_size(16), may_alias));

inline void put_row(std::uint8_t* dst, std::uint8_t bits, Vec2 bg, Vec2 diff) {
  const auto* mask = reinterpret_cast<const Vec2In*>(kInkMasks[bits].data());
  const Vec2 left = bg ^ (diff & mask[0]);
  const Vec2 right = bg ^ (diff & mask[1]);
  std::memcpy(dst, &left, sizeof left);
  std::memcpy(dst + sizeof left, &right, sizeof right);
}

inline void put_pixel(std::uint8_t* dst, std::uint32_t px) {
  std::memcpy(dst, &px, sizeof px);
}

// How one cell is drawn: where its glyph rows are and its two colours.
struct CellInk {
  const std::uint8_t* glyph;
  Vec2 bg, diff;
  std::uint32_t bg_pixel, fg_pixel;
  bool joins;  // 9-pixel cells: the ninth column repeats the eighth
};

inline CellInk cell_ink(const Adapter& adapter, Cell c) {
  const std::uint64_t bg = kPixelPairs[c.attr >> 4];
  const std::uint64_t fg = kPixelPairs[static_cast<std::size_t>(adapter.foreground(c))];
  const std::uint64_t diff = bg ^ fg;
  return CellInk{adapter.glyph(adapter.glyph_number(c)),
                 Vec2{bg, bg},
                 Vec2{diff, diff},
                 static_cast<std::uint32_t>(bg),
                 static_cast<std::uint32_t>(fg),
                 joins_next_cell(c.ch)};
}

// The geometry of a picture of the screen.
struct Layout {
  int dots;         // pixels per cell, across
  int cell_height;  // pixels per cell, down
  std::size_t stride;
  std::uint8_t* pixels;

  std::uint8_t* at(int row, int col, int y) const {
    return pixels + static_cast<std::size_t>(row * cell_height + y) * stride +
           static_cast<std::size_t>(col * dots) * 4;
  }
};

int valid_dots(int dots) {
  return dots == kWideDots ? kWideDots : kNarrowDots;
}

Layout prepare(const Adapter& adapter, Frame& out, int dots) {
  const int h = adapter.cell_height();
  const int width = Adapter::kCols * dots;
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  out.width = width;
  out.height = Adapter::kRows * h;
  out.rgba.resize(stride * static_cast<std::size_t>(out.height));
  return Layout{dots, h, stride, out.rgba.data()};
}

// Draws the given cells of one text row, scan line by scan line.
template <int Dots>
void draw_cells(const Layout& at, const Adapter& adapter, int row, const int* cols, int count) {
  const Cell* cells = &adapter.text()[static_cast<std::size_t>(row) * Adapter::kCols];
  std::uint8_t* line = at.at(row, 0, 0);
  const int h = at.cell_height;
  const std::size_t stride = at.stride;
  for (int i = 0; i < count; ++i) {
    const CellInk ink = cell_ink(adapter, cells[cols[i]]);
    std::uint8_t* dst = line + static_cast<std::size_t>(cols[i] * Dots) * 4;
    for (int y = 0; y < h; ++y, dst += stride) {
      const std::uint8_t bits = ink.glyph[y];
      put_row(dst, bits, ink.bg, ink.diff);
      if constexpr (Dots == kWideDots) {
        put_pixel(dst + kNarrowDots * 4,
                  ink.joins && (bits & 1) != 0 ? ink.fg_pixel : ink.bg_pixel);
      }
    }
  }
}

void draw_cells(const Layout& at, const Adapter& adapter, int row, const int* cols, int count) {
  if (at.dots == kWideDots) {
    draw_cells<kWideDots>(at, adapter, row, cols, count);
  } else {
    draw_cells<kNarrowDots>(at, adapter, row, cols, count);
  }
}

constexpr std::array<int, Adapter::kCols> make_all_columns() {
  std::array<int, Adapter::kCols> cols{};
  for (int c = 0; c < Adapter::kCols; ++c) cols[static_cast<std::size_t>(c)] = c;
  return cols;
}

constexpr std::array<int, Adapter::kCols> kAllColumns = make_all_columns();

void draw_all(const Layout& at, const Adapter& adapter) {
  for (int row = 0; row < Adapter::kRows; ++row) {
    draw_cells(at, adapter, row, kAllColumns.data(), Adapter::kCols);
  }
}

// The first scan line of its cell the cursor covers, or -1 when none is drawn.
int cursor_first_line(const Adapter& adapter, bool cursor_on) {
  if (!cursor_on) return -1;
  switch (adapter.cursor_shape()) {
    case 1:  // underline: the last two scan lines
      return std::max(0, adapter.cell_height() - 2);
    case 3:  // full block
      return 0;
    default:  // hidden
      return -1;
  }
}

// The cursor over its cell, in the cell's foreground colour, across the whole cell.
void draw_cursor(const Layout& at, const Adapter& adapter, int first) {
  const int row = adapter.cursor_row(), col = adapter.cursor_col();
  const std::uint64_t fg64 =
      kPixelPairs[static_cast<std::size_t>(adapter.foreground(adapter.cell(row, col)))];
  const Vec2 fg{fg64, fg64};
  for (int y = first; y < at.cell_height; ++y) {
    std::uint8_t* p = at.at(row, col, y);
    put_row(p, 0xFF, fg, Vec2{0, 0});
    if (at.dots == kWideDots) put_pixel(p + kNarrowDots * 4, static_cast<std::uint32_t>(fg64));
  }
}

}  // namespace

const std::array<std::uint32_t, 16> kTextPalette = kTextPaletteValues;

void render_frame(const Adapter& adapter, Frame& out, bool cursor_on, int dots) {
  const Layout at = prepare(adapter, out, valid_dots(dots));
  draw_all(at, adapter);
  const int first = cursor_first_line(adapter, cursor_on);
  if (first >= 0) draw_cursor(at, adapter, first);
}

void Damage::add(int row, int col) {
  Span& span = rows[static_cast<std::size_t>(row)];
  span.first = std::min(span.first, col);
  span.last = std::max(span.last, col);
  ++cells;
}

ScreenRenderer::ScreenRenderer(int dots) : dots_(valid_dots(dots)) {}

void ScreenRenderer::set_dots(int dots) {
  dots = valid_dots(dots);
  if (dots == dots_) return;
  dots_ = dots;
  valid_ = false;
}

const Damage& ScreenRenderer::update(const Adapter& adapter, bool cursor_on) {
  damage_.clear();
  const int first = cursor_first_line(adapter, cursor_on);
  const int cursor_row = adapter.cursor_row(), cursor_col = adapter.cursor_col();

  // A change of the character maps may give every cell another glyph and colour.
  const bool maps_changed = adapter.maps_stamp() > font_generation_;
  if (!valid_ || identity_ != adapter.identity() || cell_height_ != adapter.cell_height() ||
      maps_changed) {
    const Layout at = prepare(adapter, frame_, dots_);
    draw_all(at, adapter);
    if (first >= 0) draw_cursor(at, adapter, first);
    for (int row = 0; row < Adapter::kRows; ++row) {
      damage_.rows[static_cast<std::size_t>(row)] = Damage::Span{0, Adapter::kCols - 1};
    }
    damage_.cells = Adapter::kCols * Adapter::kRows;
    damage_.full = true;
  } else {
    const bool text_changed = adapter.text_generation() != text_generation_;
    const bool font_changed = adapter.font_stamp() > font_generation_;
    const bool cursor_changed =
        first != cursor_first_ || cursor_row != cursor_row_ || cursor_col != cursor_col_;
    if (text_changed || font_changed || cursor_changed) {
      // Which slots hold other rows than the picture shows.
      std::array<bool, Adapter::kSlots * Adapter::kBlocks> slot_changed{};
      if (font_changed) {
        for (int number = 0; number < Adapter::kSlots * Adapter::kBlocks; ++number) {
          slot_changed[static_cast<std::size_t>(number)] =
              adapter.slot_stamp(number) > font_generation_;
        }
      }
      const Layout at{dots_, cell_height_, static_cast<std::size_t>(frame_.width) * 4,
                      frame_.rgba.data()};
      std::array<int, Adapter::kCols> cols;
      bool cursor_cell_drawn = false;
      for (int row = 0; row < Adapter::kRows; ++row) {
        const bool row_written = adapter.row_stamp(row) > text_generation_;
        // The cursor's cells: where it was drawn and where it is to be drawn.
        const bool cursor_cells = cursor_changed && (row == cursor_row_ || row == cursor_row);
        if (!row_written && !font_changed && !cursor_cells) continue;
        const Cell* cells = &adapter.text()[static_cast<std::size_t>(row) * Adapter::kCols];
        int count = 0;
        for (int col = 0; col < Adapter::kCols; ++col) {
          const bool dirty =
              (row_written && adapter.cell_stamp(row, col) > text_generation_) ||
              (font_changed &&
               slot_changed[static_cast<std::size_t>(adapter.glyph_number(cells[col]))]) ||
              (cursor_cells && ((row == cursor_row_ && col == cursor_col_ && cursor_first_ >= 0) ||
                                (row == cursor_row && col == cursor_col && first >= 0)));
          if (!dirty) continue;
          if (row == cursor_row && col == cursor_col) cursor_cell_drawn = true;
          cols[static_cast<std::size_t>(count++)] = col;
          damage_.add(row, col);
        }
        if (count > 0) draw_cells(at, adapter, row, cols.data(), count);
      }
      // The cursor goes over its cell again whenever that cell was drawn.
      if (first >= 0 && cursor_cell_drawn) draw_cursor(at, adapter, first);
    }
  }
  valid_ = true;
  identity_ = adapter.identity();
  cell_height_ = adapter.cell_height();
  text_generation_ = adapter.text_generation();
  font_generation_ = adapter.font_generation();
  cursor_row_ = cursor_row;
  cursor_col_ = cursor_col;
  cursor_first_ = first;
  return damage_;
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

// The replacement of path by bytes through the one safe writer, as for every file of the user.
FileStatus replace_file(const std::string& path, std::string_view bytes) {
  KALVOSET_TRY_ASSIGN(FileReplacer replacer, FileReplacer::begin(path, ReplaceOptions{}));
  KALVOSET_TRY(replacer.append(bytes));
  return replacer.commit();
}

}  // namespace

Result<std::string> encode_png(const Frame& frame) {
  if (!well_formed(frame)) return fail("the picture is empty or malformed");
  std::string bytes;
  char png_error[256] = {};
  if (!encode_png_bytes(frame, &bytes, png_error, sizeof png_error)) return fail(png_error);
  return bytes;
}

Status write_png(const std::string& path, const Frame& frame) {
  const Result<std::string> encoded = encode_png(frame);
  if (!encoded) return fail("cannot write " + path + ": " + encoded.error().message);
  if (path.empty()) return fail("cannot write a PNG file: no file name");
  if (const FileStatus written = replace_file(path, *encoded); !written) {
    return fail("cannot write " + path + ": " + written.error().reason(), written.error().code);
  }
  return {};
}

}  // namespace kalvoset
