// Drawing the adapter's screen in the terminal (see terminal_screen.h).
#include "terminal_screen.h"

#include <curses.h>
#include <sys/ioctl.h>
#include <term.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

#include "kalvoset/base/cp437.h"
#include "kalvoset/base/utf8.h"

// term.h defines macros named after every capability (lines, columns, ...); none is used here.
#undef lines
#undef columns

namespace kalvoset {
namespace {

// PC colour order (black, blue, green, cyan, red, magenta, brown, white) to the terminal's
// colour numbers (ANSI order).
constexpr std::array<int, 8> kPcToAnsi = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                          COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// One cell's picture in UTF-8, never a control code and always one column wide: the given
// character, or the code page 437 picture of its code where that is 0.
std::string cell_picture(std::uint8_t code, char32_t ch = 0) {
  const char32_t u = ch != 0 ? ch : cp437_to_unicode(code);
  if (u < 0x20 || (u >= 0x7F && u < 0xA0) || u > 0x10FFFF ||
      ::wcwidth(static_cast<wchar_t>(u)) != 1)
    return "?";
  return utf8_encode(u);
}

// Where the locale is not UTF-8: a code's stand-in, either a plain ASCII character or (acs
// true) the VT100 name of a character of the terminal's line-drawing set ('q' for a
// horizontal line), which the description's acsc maps to what the terminal takes.
struct StandIn {
  char ch;
  bool acs;
};

// The lines a box-drawing code (0xB3 to 0xDA) joins: up, down, left, right.
constexpr std::array<const char*, 0xDA - 0xB3 + 1> kBoxJoins = {
    "UD",  "UDL", "UDL", "UDL", "DL",  "DL",  "UDL",  "UD",   "DL",   "UL",
    "UL",  "UL",  "DL",  "UR",  "ULR", "DLR", "UDR",  "LR",   "UDLR", "UDR",
    "UDR", "UR",  "DR",  "ULR", "DLR", "UDR", "LR",   "UDLR", "ULR",  "ULR",
    "DLR", "DLR", "UR",  "UR",  "DR",  "DR",  "UDLR", "UDLR", "UL",   "DR"};

// The line-drawing character that joins these sides, and its ASCII stand-in.
StandIn box_stand_in(std::string_view joins) {
  struct Shape {
    const char* joins;
    char acs;
  };
  static constexpr Shape kShapes[] = {{"UD", 'x'},  {"LR", 'q'},  {"DR", 'l'},  {"DL", 'k'},
                                      {"UR", 'm'},  {"UL", 'j'},  {"UDR", 't'}, {"UDL", 'u'},
                                      {"DLR", 'w'}, {"ULR", 'v'}, {"UDLR", 'n'}};
  for (const Shape& shape : kShapes)
    if (joins == shape.joins) return {shape.acs, true};
  return {'+', false};
}

// ASCII stand-ins of 0x80 to 0xFF that are letters or signs ('\0' where the line-drawing
// set or the table below has a better one).
constexpr char kHighStandIns[] =
    "CueaaaaceeeiiiAAEaAooouuyOUcLYPfaiounNao?--?"
    "?!<>"  // 0x80-0xAF
    "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"
    "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"  // 0xB0-0xDF
    "aBGpSsutFOOd8fen=\0\0\0?"
    "?/~\0\0.vn2\0 ";  // 0xE0-0xFF

static_assert(sizeof(kHighStandIns) == 129);

StandIn stand_in(std::uint8_t code) {
  if (code >= 0x20 && code < 0x7F) return {static_cast<char>(code), false};
  if (code >= 0xB3 && code <= 0xDA) return box_stand_in(kBoxJoins[code - 0xB3]);
  switch (code) {
    case 0x00:
      return {' ', false};
    case 0x04:
      return {'`', true};  // diamond
    case 0x07:
    case 0xF9:
    case 0xFE:
      return {'~', true};  // bullet
    case 0x10:
    case 0x1A:
      return {'+', true};  // arrow right
    case 0x11:
    case 0x1B:
      return {',', true};  // arrow left
    case 0x18:
    case 0x1E:
      return {'-', true};  // arrow up
    case 0x19:
    case 0x1F:
      return {'.', true};  // arrow down
    case 0x9C:
      return {'}', true};  // pound sign
    case 0xB0:
    case 0xB1:
    case 0xB2:
      return {'a', true};  // shades: the checker board
    case 0xDB:
    case 0xDC:
    case 0xDD:
    case 0xDE:
    case 0xDF:
      return {'0', true};  // blocks
    case 0xE3:
      return {'{', true};  // pi
    case 0xF1:
      return {'g', true};  // plus or minus
    case 0xF2:
      return {'z', true};  // greater or equal
    case 0xF3:
      return {'y', true};  // less or equal
    case 0xF8:
      return {'f', true};  // degree
    default:
      break;
  }
  if (code >= 0x80 && kHighStandIns[code - 0x80] != '\0')
    return {kHighStandIns[code - 0x80], false};
  return {'?', false};
}

// The ASCII character of a line-drawing one, for a terminal without that set.
char plain_of(char acs) {
  switch (acs) {
    case 'x':
      return '|';
    case 'q':
      return '-';
    case 'a':
      return ':';
    case '0':
      return '#';
    case '`':
      return '*';
    case '~':
      return 'o';
    case '+':
      return '>';
    case ',':
      return '<';
    case '-':
      return '^';
    case '.':
      return 'v';
    case '}':
      return 'L';
    case '{':
      return 'p';
    case 'f':
      return 'o';
    case 'g':
      return '#';
    case 'z':
      return '>';
    case 'y':
      return '<';
    default:
      return '+';
  }
}

// A string capability of the description, or "" when it has none.
std::string string_capability(const char* name) {
  const char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return {};
  return s;
}

// A capability's string without its padding ("$<5>"), which only tputs reads; every terminal
// this draws on keeps up with its output without it.
std::string without_padding(const char* s) {
  std::string out;
  if (s == nullptr) return out;
  for (const char* p = s; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* close = std::strchr(p, '>');
      if (close != nullptr) {
        p = close;
        continue;
      }
    }
    out += *p;
  }
  return out;
}

// A parameterized capability filled in; "" when the description has none.
std::string with_parameters(const std::string& cap, int a) {
  if (cap.empty()) return {};
  return without_padding(tiparm(cap.c_str(), a));
}

std::string with_parameters(const std::string& cap, int a, int b) {
  if (cap.empty()) return {};
  return without_padding(tiparm(cap.c_str(), a, b));
}

std::string repeated(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The shortest non-empty candidate (a move that cannot be made is "").
void keep_shorter(std::string& best, std::string candidate, bool* found) {
  if (candidate.empty()) return;
  if (!*found || candidate.size() < best.size()) {
    best = std::move(candidate);
    *found = true;
  }
}

}  // namespace

std::string terminal_capability(const char* name) {
  const char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return {};
  return without_padding(s);
}

void TerminalScreen::start(bool utf8) {
  utf8_ = utf8;
  caps_.smacs = without_padding(string_capability("smacs").c_str());
  caps_.rmacs = without_padding(string_capability("rmacs").c_str());
  caps_.acsc = string_capability("acsc");
  // Some terminals take the line-drawing set only after it is named (tmux's: ESC ( B ESC ) 0,
  // for the shifts SO and SI).
  const std::string enable_acs = without_padding(string_capability("enacs").c_str());
  caps_.cup = string_capability("cup");
  caps_.hpa = string_capability("hpa");
  caps_.vpa = string_capability("vpa");
  caps_.cuf = string_capability("cuf");
  caps_.cub = string_capability("cub");
  caps_.cub1 = without_padding(string_capability("cub1").c_str());
  caps_.cuf1 = without_padding(string_capability("cuf1").c_str());
  caps_.cud1 = without_padding(string_capability("cud1").c_str());
  caps_.cuu1 = without_padding(string_capability("cuu1").c_str());
  caps_.home = without_padding(string_capability("home").c_str());
  caps_.cr = without_padding(string_capability("cr").c_str());
  caps_.clear = without_padding(string_capability("clear").c_str());
  caps_.sgr0 = without_padding(string_capability("sgr0").c_str());
  caps_.setaf = string_capability("setaf");
  caps_.setab = string_capability("setab");
  caps_.op = without_padding(string_capability("op").c_str());
  caps_.bold = without_padding(string_capability("bold").c_str());
  caps_.rev = without_padding(string_capability("rev").c_str());
  caps_.civis = without_padding(string_capability("civis").c_str());
  caps_.cnorm = without_padding(string_capability("cnorm").c_str());
  caps_.cvvis = without_padding(string_capability("cvvis").c_str());
  caps_.rmam = without_padding(string_capability("rmam").c_str());
  caps_.smam = without_padding(string_capability("smam").c_str());
  caps_.am = tigetflag("am") > 0;
  caps_.xenl = tigetflag("xenl") > 0;
  caps_.bce = tigetflag("bce") > 0;
  caps_.el = without_padding(string_capability("el").c_str());
  caps_.ech = string_capability("ech");
  // A down move of "\n" would also go to the first column where the output is cooked.
  if (caps_.cud1 == "\n") caps_.cud1.clear();
  const int colours = tigetnum("colors");
  colours_ = colours >= 8 && !caps_.setaf.empty() && !caps_.setab.empty();
  colour_count_ = colours_ ? colours : 0;

  // The terminal library's first picture (its start: the alternate screen, a cleared one) goes
  // out first; from here on the screen is written only here.
  wrefresh(stdscr);
  std::fflush(stdout);
  if (!utf8_) out_ += enable_acs;
  clear_all();
  set_cursor_shape(0);
  flush();
}

bool TerminalScreen::too_small() const {
  return LINES < kRows || COLS < kCols;
}

void TerminalScreen::resized() {
  // The terminal library draws its own (empty) screen after a resize, at its next key read;
  // it does so now, before the drawing here, and has nothing more to draw after it. Nothing
  // it left is taken for known.
  wrefresh(stdscr);
  std::fflush(stdout);
  notice_shown_ = false;
  shown_shape_ = -1;
  pen_ = Pen{};
  cur_row_ = cur_col_ = -1;
  clear_all();
  paint();
}

void TerminalScreen::set_glyph_pictures(const GlyphPictures& pictures) {
  if (pictures == pictures_) return;
  pictures_ = pictures;
  pictures_changed_ = true;
}

void TerminalScreen::show(const Adapter& adapter) {
  if (have_want_ && &adapter == last_adapter_ && adapter.text_generation() == last_text_gen_ &&
      adapter.font_generation() == last_font_gen_ && !pictures_changed_)
    return;  // nothing changed: not a byte to the terminal
  pictures_changed_ = false;
  // A font change alters no cell here: the terminal shows its own glyphs for the pictures.
  last_adapter_ = &adapter;
  last_text_gen_ = adapter.text_generation();
  last_font_gen_ = adapter.font_generation();
  want_ = adapter.text();
  const bool two_sets = adapter.two_character_sets();
  for (std::size_t i = 0; i < want_.size(); ++i) {
    // In the 512-character mode bit 3 picks the glyph's block and brightens nothing.
    if (two_sets) want_[i].attr = static_cast<std::uint8_t>(want_[i].attr & ~0x08);
    const int glyph = pictures_.cell_glyph[i];
    want_char_[i] = glyph >= 0 && static_cast<std::size_t>(glyph) < pictures_.of_glyph.size()
                        ? pictures_.of_glyph[static_cast<std::size_t>(glyph)]
                        : 0;
  }
  want_row_ = adapter.cursor_row();
  want_col_ = adapter.cursor_col();
  want_shape_ = adapter.cursor_shape();
  have_want_ = true;
  paint();
}

std::string TerminalScreen::picture_of(std::uint8_t code, char32_t ch) {
  if (utf8_) return cell_picture(code, ch);
  // The font's own character for the glyph: as the code page 437 code that shows it, where
  // there is one.
  if (ch != 0) {
    const int shown_as = unicode_to_cp437(ch);
    code = shown_as >= 0 ? static_cast<std::uint8_t>(shown_as) : static_cast<std::uint8_t>('?');
  }
  const StandIn s = stand_in(code);
  std::string out;
  char out_ch = s.ch;
  bool acs = false;
  if (s.acs) {
    // The description's acsc lists pairs: the VT100 character, the terminal's.
    const std::string& pairs = caps_.acsc;
    out_ch = plain_of(s.ch);
    if (!caps_.smacs.empty() && !caps_.rmacs.empty()) {
      for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
        if (pairs[i] == s.ch && pairs[i + 1] > 0x20 && pairs[i + 1] < 0x7F) {
          out_ch = pairs[i + 1];
          acs = true;
          break;
        }
      }
    }
  }
  if (acs != in_acs_) {
    out += acs ? caps_.smacs : caps_.rmacs;
    in_acs_ = acs;
  }
  out += out_ch;
  return out;
}

std::string TerminalScreen::move_sequence(int row, int col, int to_row, int to_col) const {
  if (row == to_row && col == to_col && row >= 0) return {};
  std::string best;
  bool found = false;
  keep_shorter(best, with_parameters(caps_.cup, to_row, to_col), &found);
  if (to_row == 0 && to_col == 0) keep_shorter(best, caps_.home, &found);
  if (row < 0 || col < 0) return best;
  // Along the row.
  std::string across;
  bool across_found = false;
  if (to_col == col) {
    across_found = true;
  } else {
    keep_shorter(across, with_parameters(caps_.hpa, to_col), &across_found);
    const int n = to_col - col;
    if (n > 0) {
      keep_shorter(across, with_parameters(caps_.cuf, n), &across_found);
      if (n <= 4) keep_shorter(across, repeated(caps_.cuf1, n), &across_found);
    } else {
      keep_shorter(across, with_parameters(caps_.cub, -n), &across_found);
      if (-n <= 8) keep_shorter(across, repeated(caps_.cub1, -n), &across_found);
    }
    if (!caps_.cr.empty()) {
      std::string from_left = caps_.cr;
      if (to_col > 0) {
        std::string right;
        bool right_found = false;
        keep_shorter(right, with_parameters(caps_.cuf, to_col), &right_found);
        if (to_col <= 4) keep_shorter(right, repeated(caps_.cuf1, to_col), &right_found);
        from_left = right_found ? from_left + right : std::string();
      }
      keep_shorter(across, from_left, &across_found);
    }
  }
  // Up or down the column.
  std::string down;
  bool down_found = false;
  if (to_row == row) {
    down_found = true;
  } else {
    keep_shorter(down, with_parameters(caps_.vpa, to_row), &down_found);
    const int n = to_row - row;
    if (n > 0 && n <= 4) keep_shorter(down, repeated(caps_.cud1, n), &down_found);
    if (n < 0 && -n <= 4) keep_shorter(down, repeated(caps_.cuu1, -n), &down_found);
  }
  if (across_found && down_found) keep_shorter(best, down + across, &found);
  return best;
}

void TerminalScreen::move_to(int row, int col) {
  if (row == cur_row_ && col == cur_col_) return;
  out_ += move_sequence(cur_row_, cur_col_, row, col);
  cur_row_ = row;
  cur_col_ = col;
}

TerminalScreen::Pen TerminalScreen::pen_for(std::uint8_t attr) const {
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 0x0F;
  Pen pen;
  pen.known = true;
  if (!colours_) {
    // Monochrome: light backgrounds as reverse video, bright foregrounds bold.
    pen.reverse = bg == 7 || bg >= 8;
    pen.bold = fg >= 8;
    return pen;
  }
  const int cfg = kPcToAnsi[static_cast<std::size_t>(fg & 7)];
  const int cbg = kPcToAnsi[static_cast<std::size_t>(bg & 7)];
  if (colour_count_ >= 16) {
    // Colours 8-15 are the bright ones, for the foreground and the background alike.
    pen.fg = cfg + (fg & 8);
    pen.bg = cbg + (bg & 8);
    return pen;
  }
  // Eight colours: bold gives the bright foreground; there is no bright background.
  pen.fg = cfg;
  pen.bg = cbg;
  pen.bold = (fg & 8) != 0;
  return pen;
}

void TerminalScreen::use_pen(const Pen& pen) {
  if (pen_.known && pen_ == pen) return;
  // An attribute is turned off only by turning all off (which also takes the colours).
  if (!pen_.known || (pen_.bold && !pen.bold) || (pen_.reverse && !pen.reverse)) {
    out_ += caps_.sgr0;
    if (!caps_.rmacs.empty() && caps_.sgr0.find(caps_.rmacs) != std::string::npos) in_acs_ = false;
    pen_ = Pen{};
    pen_.known = true;
  }
  if (pen.bold && !pen_.bold) out_ += caps_.bold;
  if (pen.reverse && !pen_.reverse) out_ += caps_.rev;
  if (pen.fg >= 0 && pen.fg != pen_.fg) out_ += with_parameters(caps_.setaf, pen.fg);
  if (pen.bg >= 0 && pen.bg != pen_.bg) out_ += with_parameters(caps_.setab, pen.bg);
  pen_ = pen;
}

void TerminalScreen::put_cell(int row, int col, Cell cell, char32_t ch) {
  const bool last_cell = row == LINES - 1 && col == COLS - 1;
  // The bottom-right corner scrolls a terminal that wraps at once after it; such a terminal
  // gets the cell with its wrapping off, or not at all.
  const bool scrolls = last_cell && caps_.am && !caps_.xenl;
  if (scrolls && (caps_.rmam.empty() || caps_.smam.empty())) return;
  // A few cells to the right are written again when that is shorter than a move over them
  // (they show what they showed, in the colours the terminal is in).
  if (utf8_ && shown_valid_ && pen_.known && cur_row_ == row && cur_col_ >= 0 && col > cur_col_) {
    const std::string move = move_sequence(cur_row_, cur_col_, row, col);
    std::string again;
    for (int c = cur_col_; c < col && again.size() <= move.size(); ++c) {
      const Cell between = shown_[static_cast<std::size_t>(row * kCols + c)];
      if (!(pen_for(between.attr) == pen_)) {
        again = move + "x";  // not this way
        break;
      }
      again += cell_picture(between.ch, shown_char_[static_cast<std::size_t>(row * kCols + c)]);
    }
    if (again.size() <= move.size()) {
      out_ += again;
      for (int c = cur_col_; c < col; ++c) touched_.add(row, c);
      cur_col_ = col;
    }
  }
  move_to(row, col);
  use_pen(pen_for(cell.attr));
  if (scrolls) out_ += caps_.rmam;
  out_ += picture_of(cell.ch, ch);
  touched_.add(row, col);
  if (scrolls) out_ += caps_.smam;
  // At the right edge the cursor waits to wrap (or has wrapped): no longer a known place.
  if (col + 1 < COLS) {
    cur_col_ = col + 1;
  } else {
    cur_row_ = cur_col_ = -1;
  }
}

int TerminalScreen::erase_blanks(int row, int col) {
  // Erasing takes the background the terminal is in only where it erases in its colours.
  if (!caps_.bce || !colours_) return 0;
  const Cell blank = want_[static_cast<std::size_t>(row * kCols + col)];
  if (blank.ch != 32) return 0;
  auto plain_blank = [&](int c) {
    const auto i = static_cast<std::size_t>(row * kCols + c);
    return want_[i] == blank && want_char_[i] == 0;
  };
  if (!plain_blank(col)) return 0;
  int end = col;
  while (end < kCols && plain_blank(end)) ++end;
  const int n = end - col;
  // To the end of the line when the line ends with the screen; else a run of at least a few.
  std::string erase;
  if (end == kCols && COLS == kCols && !caps_.el.empty()) {
    erase = caps_.el;
  } else if (n >= 6) {
    erase = with_parameters(caps_.ech, n);
  }
  if (erase.empty() || static_cast<int>(erase.size()) >= n) return 0;
  move_to(row, col);
  use_pen(pen_for(blank.attr));
  out_ += erase;  // the cursor stays where it is
  for (int c = col; c < end; ++c) {
    shown_[static_cast<std::size_t>(row * kCols + c)] = blank;
    shown_char_[static_cast<std::size_t>(row * kCols + c)] = 0;
    touched_.add(row, c);
  }
  return n;
}

void TerminalScreen::set_cursor_shape(int shape) {
  if (shape == shown_shape_) return;
  if (shape == 0) {
    out_ += caps_.civis;
  } else {
    out_ += caps_.cnorm;
    if (shape == 2) out_ += caps_.cvvis;
  }
  shown_shape_ = shape;
}

void TerminalScreen::clear_all() {
  use_pen(pen_for(0x07));
  out_ += caps_.clear;
  touched_.full = true;  // a cleared screen shows no picture
  cur_row_ = cur_col_ = -1;
  shown_valid_ = false;
  if (caps_.clear.empty()) return;
  cur_row_ = cur_col_ = 0;  // clear homes the cursor
  // A terminal that clears in the colours it is in now shows blanks of attribute 0x07: those
  // cells need not be drawn. Another clears to its own colours, which may be any.
  if (caps_.bce || !colours_) {
    shown_.fill(Cell{32, 0x07});
    shown_char_.fill(0);
    shown_valid_ = true;
  }
}

void TerminalScreen::flush() {
  std::size_t done = 0;
  while (done < out_.size()) {
    const ssize_t n = ::write(STDOUT_FILENO, out_.data() + done, out_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the terminal is gone; the key wait will tell
    done += static_cast<std::size_t>(n);
  }
  out_.clear();
}

void TerminalScreen::paint_notice() {
  if (notice_shown_ && notice_lines_ == LINES && notice_cols_ == COLS) return;
  remove_picture();
  out_ += caps_.sgr0;
  pen_ = Pen{};
  pen_.known = true;
  out_ += caps_.clear;
  cur_row_ = cur_col_ = -1;
  const std::string lines[2] = {
      "Kalvoset needs a terminal of at least 80 x 25 characters",
      "(this one has " + std::to_string(COLS) + " x " + std::to_string(LINES) + ")"};
  // Long lines are folded at the terminal's edge, so a narrow terminal still shows it all.
  int row = 0;
  const auto width = static_cast<std::size_t>(COLS > 0 ? COLS : 1);
  for (const std::string& line : lines) {
    for (std::size_t at = 0; at < line.size() && row < LINES; at += width, ++row) {
      out_ += with_parameters(caps_.cup, row, 0);
      out_ += line.substr(at, width);
    }
  }
  cur_row_ = cur_col_ = -1;
  notice_shown_ = true;
  notice_lines_ = LINES;
  notice_cols_ = COLS;
  shown_valid_ = false;
  set_cursor_shape(0);
  flush();
}

void TerminalScreen::paint() {
  if (too_small()) {
    paint_notice();
    return;
  }
  if (notice_shown_) {
    clear_all();
    notice_shown_ = false;
  }
  if (!have_want_) {
    flush();
    return;
  }
  // A picture that can no longer be shown goes (a sixel one with the cells under it).
  if (picture_shown_ && !picture_possible()) {
    remove_picture();
    if (protocol_ == TerminalGraphics::kSixel) clear_all();
  }
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kCols; ++c) {
      const std::size_t i = static_cast<std::size_t>(r * kCols + c);
      const Cell cell = want_[i];
      if (shown_valid_ && shown_[i] == cell && shown_char_[i] == want_char_[i]) continue;
      if (const int erased = erase_blanks(r, c); erased > 0) {
        c += erased - 1;
        continue;
      }
      put_cell(r, c, cell, want_char_[i]);
      shown_[i] = cell;
      shown_char_[i] = want_char_[i];
    }
  }
  shown_valid_ = true;
  if (in_acs_) {
    out_ += caps_.rmacs;
    in_acs_ = false;
  }
  if (protocol_ != TerminalGraphics::kOff) paint_picture();

  // Cursor shapes: 0 hidden, 1 underline (normal), 3 block (very visible). A hidden cursor
  // stays wherever the drawing left it.
  int shape = want_shape_ == 0 ? 0 : (want_shape_ >= 2 ? 2 : 1);
  // Over the picture the terminal's own cursor would show the text layer's character in its
  // cell: the picture shows the cursor, in its shape, instead.
  if (picture_shown_) shape = 0;
  if (shape != 0 || picture_shown_) move_to(want_row_, want_col_);
  set_cursor_shape(shape);
  flush();
}

void TerminalScreen::set_graphics(TerminalGraphics protocol, int cell_width, int cell_height,
                                  int sixel_display_mode) {
  protocol_ = protocol == TerminalGraphics::kAuto ? TerminalGraphics::kOff : protocol;
  cell_width_ = cell_width;
  cell_height_ = cell_height;
  sixel_display_mode_ = false;
  if (protocol_ == TerminalGraphics::kSixel &&
      (sixel_display_mode == 1 || sixel_display_mode == 2 || sixel_display_mode == 3)) {
    sixel_display_mode_ = true;
    if (sixel_display_mode == 2) {
      out_ += "\033[?80h";
      display_mode_set_here_ = true;
    }
  }
  picture_shown_ = false;
  renderer_.invalidate();
  if (have_want_) {
    paint();
  } else {
    flush();
  }
}

void TerminalScreen::set_cell_size(int cell_width, int cell_height) {
  if (cell_width <= 0 || cell_height <= 0) return;
  cell_width_ = cell_width;
  cell_height_ = cell_height;
}

std::string TerminalScreen::graphics_off_sequence() const {
  if (protocol_ == TerminalGraphics::kKitty) return kitty_delete_all();
  if (protocol_ != TerminalGraphics::kSixel) return {};
  // Cleared cells lose their picture.
  std::string off = caps_.clear;
  if (display_mode_set_here_) off += "\033[?80l";
  return off;
}

bool TerminalScreen::picture_possible() const {
  if (protocol_ == TerminalGraphics::kOff || last_adapter_ == nullptr || too_small()) return false;
  return picture_geometry(cell_width_, cell_height_, last_adapter_->cell_height()).scale > 0;
}

void TerminalScreen::remove_picture() {
  if (!picture_shown_) return;
  if (protocol_ == TerminalGraphics::kKitty) out_ += kitty_delete_all();
  picture_shown_ = false;
}

void TerminalScreen::paint_picture() {
  if (!have_want_ || !picture_possible()) {
    touched_.clear();
    return;
  }
  const Adapter& adapter = *last_adapter_;
  const PictureGeometry g = picture_geometry(cell_width_, cell_height_, adapter.cell_height());
  const Damage& drawn = renderer_.update(adapter, true);
  const bool whole = drawn.full || touched_.full || !picture_shown_ ||
                     g.cell_width != geometry_.cell_width ||
                     g.cell_height != geometry_.cell_height || g.scale != geometry_.scale;
  Damage region;
  for (int r = 0; r < kRows; ++r) {
    const auto i = static_cast<std::size_t>(r);
    Damage::Span span = drawn.rows[i];
    const Damage::Span text = touched_.rows[i];
    if (!text.empty()) {
      span.first = std::min(span.first, text.first);
      span.last = std::max(span.last, text.last);
    }
    // The kitty protocol gets whole cell rows (one image each).
    if (whole || (!span.empty() && protocol_ == TerminalGraphics::kKitty)) span = {0, kCols - 1};
    region.rows[i] = span;
    if (!span.empty()) region.cells += span.last - span.first + 1;
  }
  touched_.clear();
  geometry_ = g;
  if (region.empty()) return;
  compose_picture(adapter, renderer_.frame(), region, g, picture_);
  if (protocol_ == TerminalGraphics::kKitty) {
    for (int r = 0; r < kRows; ++r) {
      if (region.rows[static_cast<std::size_t>(r)].empty()) continue;
      move_to(r, 0);
      out_ += encode_kitty_row(picture_, r, g, r + 1);
    }
  } else if (sixel_display_mode_) {
    out_ += encode_sixel(picture_, region, g, 0);
  } else {
    // Placed at the cursor, which the image moves: an image on the terminal's last line
    // would scroll it.
    if (LINES == kRows) region.rows[kRows - 1] = Damage::Span{};
    int first = 0;
    while (first < kRows && region.rows[static_cast<std::size_t>(first)].empty()) ++first;
    if (first < kRows) {
      move_to(first, 0);
      out_ += encode_sixel(picture_, region, g, first * g.cell_height);
      cur_row_ = cur_col_ = -1;
    }
  }
  picture_shown_ = true;
}

}  // namespace kalvoset
