// Drawing the adapter's screen in the terminal.
//
// Every cell is drawn as the Unicode picture of its code page 437 character, so no byte a
// cell holds ever reaches the terminal as a control code; a cell that shows a glyph of the
// edited font (GlyphPictures) is drawn as the character the font's table gives that glyph. Only
// cells that changed since the last picture are drawn, and the drawing is written straight from the
// terminal's description (terminfo): the cursor is moved by the shortest sequence from where it is,
// a colour is sent only when it differs from the one the terminal is in, and nothing is reset after
// a picture, which keeps the output per key small. A terminal smaller than 80 x 25 shows a notice
// instead.
//
// Where the locale is not UTF-8 the pictures are plain ASCII stand-ins, and the line-drawing
// characters come from the terminal's own line-drawing set (its alternate character set).
//
// With graphics on, the adapter's picture (the renderer's, as the window shows it) is drawn
// over the text: after every change the cells the renderer drew again and the cells the text
// layer wrote are sent as one sixel image, or as kitty images of whole cell rows.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "kalvoset/console/frontend.h"
#include "kalvoset/frontends/terminal.h"
#include "kalvoset/frontends/terminal_graphics.h"
#include "kalvoset/platform/adapter.h"
#include "kalvoset/platform/renderer.h"

namespace kalvoset {

// A string capability of the terminal's description (after the terminal library started),
// without its padding ("$<5>"), which only tputs reads; "" when the description has none.
std::string terminal_capability(const char* name);

class TerminalScreen {
 public:
  // After the terminal library started: the terminal's description read, the screen cleared
  // and the cursor hidden until a picture.
  void start(bool utf8);
  // Graphics from now on: the protocol (kSixel or kKitty; kOff for none), the terminal's cell
  // size in pixels, and for sixel the terminal's answer about the sixel display mode (DECRQM
  // 80: 0 not known, 1 or 3 set, 2 reset, 4 never set). In that mode images are placed at the
  // screen's top-left and never scroll it; the program sets it while it runs where it can.
  // Without it each image is placed at the cursor, and a terminal of exactly 25 lines shows
  // its last line as text only (an image there would scroll the screen).
  void set_graphics(TerminalGraphics protocol, int cell_width, int cell_height,
                    int sixel_display_mode);
  TerminalGraphics graphics() const { return protocol_; }
  // The terminal's cell size changed (0: unknown, the old one is kept).
  void set_cell_size(int cell_width, int cell_height);
  // The bytes that remove the picture and put back the modes the graphics changed; "" with
  // graphics off.
  std::string graphics_off_sequence() const;
  // Shows the adapter's state; nothing is sent when it did not change since the last time.
  void show(const Adapter& adapter);
  // The glyph pictures for the next shows.
  void set_glyph_pictures(const GlyphPictures& pictures);
  // The terminal changed its size: everything is drawn again (or the notice).
  void resized();
  // True while the terminal is too small for the screen (the notice is shown).
  bool too_small() const;

 private:
  static constexpr int kCols = Adapter::kCols;
  static constexpr int kRows = Adapter::kRows;

  // The colours and attributes the terminal draws in; -1 where unknown.
  struct Pen {
    int fg = -1, bg = -1;
    bool bold = false, reverse = false;
    bool known = false;
    bool operator==(const Pen&) const = default;
  };

  // The sequence that moves the cursor from (row, col) to (to_row, to_col), the shortest the
  // description offers; from an unknown place (row < 0) an absolute move.
  std::string move_sequence(int row, int col, int to_row, int to_col) const;
  void paint();
  void paint_notice();
  void clear_all();
  void move_to(int row, int col);
  void use_pen(const Pen& pen);
  Pen pen_for(std::uint8_t attr) const;
  void put_cell(int row, int col, Cell cell, char32_t ch);
  // Blanks from (row, col) on erased in one sequence where that is shorter than writing
  // them; how many cells it covered (0: none, they are to be written).
  int erase_blanks(int row, int col);
  void set_cursor_shape(int shape);
  void flush();
  // The cell's picture in the terminal's character set: UTF-8, or ASCII with the line-drawing
  // characters from the alternate set.
  // `ch` is the font's own character for the cell's glyph, 0 for the code page 437 one.
  std::string picture_of(std::uint8_t code, char32_t ch);
  // The adapter's picture over the cells that changed (graphics on).
  void paint_picture();
  void remove_picture();
  bool picture_possible() const;

  // What the program wants shown (the adapter at the last show): cells in the colours the
  // terminal is to show them (bit 3 is no colour in the 512-character mode), and per cell the
  // character to draw, 0 for the code page 437 picture of its code.
  std::array<Cell, kCols * kRows> want_{};
  std::array<char32_t, kCols * kRows> want_char_{};
  GlyphPictures pictures_;
  bool pictures_changed_ = false;
  int want_row_ = 0, want_col_ = 0, want_shape_ = 1;
  const Adapter* last_adapter_ = nullptr;
  std::uint64_t last_text_gen_ = 0, last_font_gen_ = 0;
  bool have_want_ = false;

  // What the terminal shows now.
  std::array<Cell, kCols * kRows> shown_{};
  std::array<char32_t, kCols * kRows> shown_char_{};
  bool shown_valid_ = false;
  int shown_shape_ = -1;
  bool notice_shown_ = false;
  int notice_lines_ = 0, notice_cols_ = 0;
  int cur_row_ = -1, cur_col_ = -1;  // where the terminal's cursor is; -1 unknown
  Pen pen_;

  // From the terminal's description.
  struct Capabilities {
    std::string cup, hpa, vpa, cub1, cuf1, cuf, cub, cud1, cuu1, home, cr;
    std::string clear, sgr0, setaf, setab, op, bold, rev;
    std::string civis, cnorm, cvvis, rmam, smam, el, ech;
    std::string smacs, rmacs, acsc;
    bool am = false, xenl = false, bce = false;
  } caps_;
  bool colours_ = false;
  int colour_count_ = 0;

  std::string out_;  // what the next flush writes

  // The character set: UTF-8, or ASCII and the line-drawing set.
  bool utf8_ = true;
  bool in_acs_ = false;  // the terminal is in its line-drawing set now

  // Graphics.
  TerminalGraphics protocol_ = TerminalGraphics::kOff;
  int cell_width_ = 0, cell_height_ = 0;
  bool sixel_display_mode_ = false;  // images at the top-left, never scrolling
  bool display_mode_set_here_ = false;
  PictureGeometry geometry_;  // of the picture shown
  ScreenRenderer renderer_;
  Frame picture_;
  Damage touched_;  // cells the text layer wrote since the last picture (they lost it)
  bool picture_shown_ = false;
};

}  // namespace kalvoset
