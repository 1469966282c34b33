// Drawing the adapter's screen in the terminal (see terminal_screen.h).
#include "terminal_screen.h"

#include <curses.h>

#include <cwchar>
#include <string>

#include "kalvoset/base/cp437.h"

namespace kalvoset {
namespace {

// PC colour order (black, blue, green, cyan, red, magenta, brown, white) to curses order.
constexpr std::array<short, 8> kPcToCurses = {COLOR_BLACK,  COLOR_BLUE, COLOR_GREEN,
                                              COLOR_CYAN,   COLOR_RED,  COLOR_MAGENTA,
                                              COLOR_YELLOW, COLOR_WHITE};

// One cell's picture as a wide character, never a control code and always one column wide.
wchar_t cell_picture(std::uint8_t code) {
  const char32_t u = cp437_to_unicode(code);
  if (u < 0x20 || (u >= 0x7F && u < 0xA0) || u > 0x10FFFF) return L'?';
  const auto w = static_cast<wchar_t>(u);
  if (::wcwidth(w) != 1) return L'?';
  return w;
}

}  // namespace

void TerminalScreen::start() {
  if (has_colors() == TRUE) {
    start_color();
    // Every cell has a pair of its own; pair 0 (the terminal's default colours) is only the
    // state ncurses returns to after each refresh, and the default is the cheapest to reach.
    use_default_colors();
    colours_ = true;
    colour_count_ = COLORS;
  }
  curs_set(0);
  shown_shape_ = 0;
}

bool TerminalScreen::too_small() const {
  return LINES < kRows || COLS < kCols;
}

void TerminalScreen::resized() {
  shown_valid_ = false;
  notice_shown_ = false;
  clearok(curscr, TRUE);
  werase(stdscr);
  paint();
}

void TerminalScreen::show(const Adapter& adapter) {
  if (have_want_ && &adapter == last_adapter_ && adapter.text_generation() == last_text_gen_ &&
      adapter.font_generation() == last_font_gen_)
    return;  // nothing changed: not a byte to the terminal
  // A font change alters no cell here: the terminal shows its own glyphs for the pictures.
  last_adapter_ = &adapter;
  last_text_gen_ = adapter.text_generation();
  last_font_gen_ = adapter.font_generation();
  want_ = adapter.text();
  want_row_ = adapter.cursor_row();
  want_col_ = adapter.cursor_col();
  want_shape_ = adapter.cursor_shape();
  have_want_ = true;
  paint();
}

short TerminalScreen::pair_for(short fg, short bg) {
  const std::size_t index = static_cast<std::size_t>(fg * 16 + bg);
  if (pairs_[index] != 0) return pairs_[index];
  if (next_pair_ < COLOR_PAIRS && init_pair(next_pair_, fg, bg) == OK) {
    pairs_[index] = next_pair_++;
    return pairs_[index];
  }
  // Out of pairs (only a terminal with very few has so many colours on screen at once):
  // the background matters most for legibility.
  for (short f = 0; f < 16; ++f) {
    const short p = pairs_[static_cast<std::size_t>(f * 16 + bg)];
    if (p != 0) return p;
  }
  return 0;
}

unsigned TerminalScreen::cell_attrs(std::uint8_t attr, short* pair) {
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 0x0F;
  *pair = 0;
  if (!colours_) {
    // Monochrome: light backgrounds as reverse video, bright foregrounds bold.
    attr_t a = A_NORMAL;
    if (bg == 7 || bg >= 8) a |= A_REVERSE;
    if (fg >= 8) a |= A_BOLD;
    return a;
  }
  const short cfg = kPcToCurses[static_cast<std::size_t>(fg & 7)];
  const short cbg = kPcToCurses[static_cast<std::size_t>(bg & 7)];
  if (colour_count_ >= 16) {
    // Colours 8-15 are the bright ones, for the foreground and the background alike.
    *pair = pair_for(static_cast<short>(cfg + (fg & 8)), static_cast<short>(cbg + (bg & 8)));
    return A_NORMAL;
  }
  // Eight colours: bold gives the bright foreground; there is no bright background.
  *pair = pair_for(cfg, cbg);
  return (fg & 8) != 0 ? A_BOLD : A_NORMAL;
}

void TerminalScreen::paint_notice() {
  if (notice_shown_ && notice_lines_ == LINES && notice_cols_ == COLS) return;
  werase(stdscr);
  wattrset(stdscr, A_NORMAL);
  const std::string line1 = "Kalvoset needs a terminal of at least 80 x 25 characters";
  const std::string line2 =
      "(this one has " + std::to_string(COLS) + " x " + std::to_string(LINES) + ")";
  // waddstr wraps long lines at the window's edge; a narrow terminal still shows it all.
  wmove(stdscr, 0, 0);
  waddstr(stdscr, line1.c_str());
  int y = getcury(stdscr) + 1;
  if (y < LINES) {
    wmove(stdscr, y, 0);
    waddstr(stdscr, line2.c_str());
  }
  notice_shown_ = true;
  notice_lines_ = LINES;
  notice_cols_ = COLS;
  shown_valid_ = false;
  if (shown_shape_ != 0) {
    curs_set(0);
    shown_shape_ = 0;
  }
  leaveok(stdscr, TRUE);
  wrefresh(stdscr);
}

void TerminalScreen::paint() {
  if (too_small()) {
    paint_notice();
    return;
  }
  if (notice_shown_) {
    werase(stdscr);
    notice_shown_ = false;
    shown_valid_ = false;
  }
  if (!have_want_) {
    wrefresh(stdscr);
    return;
  }
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kCols; ++c) {
      const std::size_t i = static_cast<std::size_t>(r * kCols + c);
      const Cell cell = want_[i];
      if (shown_valid_ && shown_[i] == cell) continue;
      short pair = 0;
      const attr_t a = cell_attrs(cell.attr, &pair);
      const wchar_t wc[2] = {cell_picture(cell.ch), L'\0'};
      cchar_t cc;
      setcchar(&cc, wc, a, pair, nullptr);
      // The bottom-right cell is stored even though the cursor cannot move past it.
      mvwadd_wch(stdscr, r, c, &cc);
      shown_[i] = cell;
    }
  }
  shown_valid_ = true;

  // Cursor shapes: 0 hidden, 1 underline (normal), 3 block (very visible).
  const int shape = want_shape_ == 0 ? 0 : (want_shape_ >= 2 ? 2 : 1);
  if (shape != shown_shape_) {
    curs_set(shape);
    shown_shape_ = shape;
  }
  // With a hidden cursor ncurses need not move it back after drawing.
  leaveok(stdscr, shape == 0 ? TRUE : FALSE);
  wmove(stdscr, want_row_, want_col_);
  wrefresh(stdscr);
}

}  // namespace kalvoset
