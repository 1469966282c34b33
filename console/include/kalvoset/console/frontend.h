// What the console needs of a front-end: present the adapter's screen, deliver key codes and
// mouse events. There is one screen model (the adapter's text memory and font); front-ends
// only show it. The front-ends themselves (headless, terminal, window) live in frontends/,
// above the console; the console knows them only through this interface.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kalvoset/console/mouse.h"
#include "kalvoset/platform/adapter.h"

namespace kalvoset {

// The cells that show a glyph of the font being edited (the character map, the sample
// cells), and the character the font's Unicode table gives each glyph. A front-end that draws
// characters rather than glyphs (the terminal) draws those cells with them, so that they show
// what the font shows; every other cell, and a glyph the table gives nothing, keeps its code
// page 437 picture.
struct GlyphPictures {
  static constexpr int kNone = -1;
  // By glyph number (0-511); 0 where the table gives the glyph no single character. Empty
  // for a font without a table.
  std::vector<char32_t> of_glyph;
  // By cell (row * 80 + column): the glyph number the cell shows, or kNone.
  std::array<std::int16_t, Adapter::kCols * Adapter::kRows> cell_glyph;
  GlyphPictures() { cell_glyph.fill(kNone); }
  bool operator==(const GlyphPictures&) const = default;
};

class FrontEnd {
 public:
  virtual ~FrontEnd() = default;
  // Shows the adapter's current state. The console calls it when output settles: before a
  // key wait or poll and at the end of a display batch.
  virtual void present(const Adapter& adapter) = 0;
  // The glyph pictures for the presents that follow; the console tells them before a present
  // whenever they changed. A front-end that draws the adapter's glyphs needs none of it.
  virtual void set_glyph_pictures(const GlyphPictures& /*pictures*/) {}
  // Blocking: the next key code; std::nullopt when no key will ever come. Mouse events on
  // the way are passed over; a close request ends the keys (nullopt), since a reader of keys
  // alone cannot answer it.
  virtual std::optional<int> wait_key() = 0;
  // Non-blocking: the next key code, or 0 when none is waiting. Mouse events on the way are
  // passed over.
  virtual int poll_key() = 0;

  // Keys, mouse events and close requests in the order they came. A front-end without a
  // mouse delivers its keys only; only one with a close button delivers close requests.
  // Blocking: the next event; std::nullopt when none will ever come.
  virtual std::optional<InputEvent> wait_input() {
    const std::optional<int> code = wait_key();
    if (!code) return std::nullopt;
    return InputEvent{*code};
  }
  // Non-blocking: the next event, std::nullopt when none is waiting.
  virtual std::optional<InputEvent> poll_input() {
    const int code = poll_key();
    if (code == 0) return std::nullopt;
    return InputEvent{code};
  }

  // The title of the program's window (UTF-8; a name from outside may be anything). A
  // front-end without a title of its own ignores it.
  virtual void set_title(const std::string& /*title*/) {}
};

}  // namespace kalvoset
