// Drawing the adapter's screen in the terminal (ncurses, wide characters).
//
// Every cell is drawn as the Unicode picture of its code page 437 character, so no byte a
// cell holds ever reaches the terminal as a control code. Only cells that changed since the
// last picture are drawn, which keeps the output per key small. A terminal smaller than
// 80 x 25 shows a notice instead.
#pragma once

#include <array>
#include <cstdint>

#include "kalvoset/platform/adapter.h"

namespace kalvoset {

class TerminalScreen {
 public:
  // After the terminal library started: colours, and the cursor hidden until a picture.
  void start();
  // Shows the adapter's state; nothing is sent when it did not change since the last time.
  void show(const Adapter& adapter);
  // The terminal changed its size: everything is drawn again (or the notice).
  void resized();
  // True while the terminal is too small for the screen (the notice is shown).
  bool too_small() const;

 private:
  static constexpr int kCols = Adapter::kCols;
  static constexpr int kRows = Adapter::kRows;

  void paint();
  void paint_notice();
  unsigned cell_attrs(std::uint8_t attr, short* pair);
  short pair_for(short fg, short bg);

  // What the program wants shown (the adapter at the last show).
  std::array<Cell, kCols * kRows> want_{};
  int want_row_ = 0, want_col_ = 0, want_shape_ = 1;
  const Adapter* last_adapter_ = nullptr;
  std::uint64_t last_text_gen_ = 0, last_font_gen_ = 0;
  bool have_want_ = false;

  // What the terminal library's screen holds now.
  std::array<Cell, kCols * kRows> shown_{};
  bool shown_valid_ = false;
  int shown_shape_ = -1;
  bool notice_shown_ = false;
  int notice_lines_ = 0, notice_cols_ = 0;

  // Colours.
  bool colours_ = false;
  int colour_count_ = 0;
  std::array<short, 256> pairs_{};  // fg * 16 + bg -> pair number, 0 not yet allocated
  short next_pair_ = 1;
};

}  // namespace kalvoset
