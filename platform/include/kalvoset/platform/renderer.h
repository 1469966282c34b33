// Draws the adapter's text memory with its current font, as a VGA text screen shows it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kalvoset/base/result.h"
#include "kalvoset/platform/adapter.h"

namespace kalvoset {

// The 16 standard text-mode colours as 0xRRGGBB.
extern const std::array<std::uint32_t, 16> kTextPalette;

// An RGBA picture: 4 bytes per pixel (R, G, B, A), rows top first.
struct Frame {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

// Cell widths: 8 pixels, or 9 as the VGA text mode shows them. In a 9-pixel cell the ninth
// column repeats the eighth for the line-drawing codes 0xC0 to 0xDF (so their lines join the
// next cell) and is background for every other code.
constexpr int kNarrowDots = 8;
constexpr int kWideDots = 9;

// The whole 80 x 25 screen: dots pixels per column (8 or 9; any other value counts as 8),
// cell_height() pixels per row. cursor_on says whether the cursor is drawn (front-ends blink
// it by passing false).
void render_frame(const Adapter& adapter, Frame& out, bool cursor_on = true,
                  int dots = kNarrowDots);

// The cells one update drew again: per text row the columns first..last (none when first is
// greater than last).
struct Damage {
  struct Span {
    int first = Adapter::kCols;
    int last = -1;
    bool empty() const { return first > last; }
  };
  std::array<Span, Adapter::kRows> rows{};
  int cells = 0;      // how many cells were drawn
  bool full = false;  // the whole frame was drawn

  bool empty() const { return cells == 0; }
  void clear() { *this = Damage{}; }
  void add(int row, int col);
};

// Keeps a picture of the screen up to date by drawing only what changed since the last
// update: the cells whose marks in the adapter are newer than that picture, the cells that
// show a glyph slot loaded with other rows since then, and the cells the cursor left or
// came to. The first picture, one of another adapter or cell size, and the first after
// set_dots or invalidate are drawn whole. The picture equals render_frame's at every update.
class ScreenRenderer {
 public:
  explicit ScreenRenderer(int dots = kNarrowDots);

  int dots() const { return dots_; }
  void set_dots(int dots);
  // The next update draws the whole frame.
  void invalidate() { valid_ = false; }

  // Brings frame() up to date with the adapter; tells what was drawn.
  const Damage& update(const Adapter& adapter, bool cursor_on = true);
  const Frame& frame() const { return frame_; }
  const Damage& damage() const { return damage_; }

 private:
  Frame frame_;
  Damage damage_;
  int dots_ = kNarrowDots;
  bool valid_ = false;
  // What the picture shows.
  std::uint64_t identity_ = 0, text_generation_ = 0, font_generation_ = 0;
  int cell_height_ = 0;
  int cursor_row_ = 0, cursor_col_ = 0, cursor_first_ = -1;  // -1: no cursor drawn
};

// A PNG file's bytes for a Frame, or why it cannot be encoded.
Result<std::string> encode_png(const Frame& frame);

// Writes a Frame as a PNG file (through a temporary file in the same folder), or says why
// it cannot ("cannot write PATH: reason").
Status write_png(const std::string& path, const Frame& frame);

}  // namespace kalvoset
