// The terminal front-end: shows the adapter's text memory in a terminal through ncurses
// (wide characters) and turns the terminal's keys into the program's key codes.
//
// Every cell is drawn as the Unicode picture of its code page 437 glyph, so no byte a cell
// holds ever reaches the terminal as a control code. Only cells that changed since the last
// present are drawn, which keeps the output per key small.
#include <curses.h>
#include <langinfo.h>
#include <signal.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "kalvoset/base/cp437.h"
#include "kalvoset/console/files.h"
#include "kalvoset/console/keys.h"
#include "kalvoset/frontends/terminal.h"

// term.h defines macros named after every capability (lines, columns, ...); none is used here.
#undef lines
#undef columns

namespace kalvoset {
namespace {

constexpr int kCols = Adapter::kCols;
constexpr int kRows = Adapter::kRows;

// ---------------------------------------------------------------------------------------
// Restoring the terminal on every way out.
//
// A signal handler cannot reach an object, so the little it needs (the terminal modes from
// before the start and the reset sequences) is kept here, written once at start while no
// handler can run. Only one terminal front-end can be active at a time.
// ---------------------------------------------------------------------------------------

// Signals that end the program: the terminal is restored, then the signal takes its default
// action.
constexpr std::array<int, 5> kEndSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT};
// Faults: the terminal is restored, then the previous handler (a sanitizer's, or the default)
// sees the fault again.
constexpr std::array<int, 4> kFaultSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
// Signals whose handlers ncurses installs itself; put back as they were after the end.
constexpr std::array<int, 2> kCursesSignals = {SIGWINCH, SIGTSTP};

struct RestoreState {
  volatile sig_atomic_t active = 0;
  int fd = -1;
  termios saved{};
  std::array<char, 512> reset{};
  std::size_t reset_len = 0;
  struct sigaction before[NSIG] = {};  // actions in place before the front-end started
  bool atexit_registered = false;
  std::terminate_handler previous_terminate = nullptr;
};

RestoreState g_restore;  // the one terminal in use (see above)

// Puts the terminal back as it was, using only async-signal-safe calls.
void restore_terminal_raw() {
  if (!g_restore.active) return;
  g_restore.active = 0;
  std::size_t done = 0;
  while (done < g_restore.reset_len) {
    const ssize_t n =
        ::write(g_restore.fd, g_restore.reset.data() + done, g_restore.reset_len - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::tcsetattr(g_restore.fd, TCSANOW, &g_restore.saved);
}

void on_end_signal(int sig) {
  const int saved_errno = errno;
  restore_terminal_raw();
  // A file being replaced keeps its old contents; its temporary goes with the program.
  Files::remove_temporaries_on_signal();
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  // The signal is blocked inside its handler; it takes its default action on return.
  ::raise(sig);
  errno = saved_errno;
}

void on_fault_signal(int sig, siginfo_t* info, void*) {
  restore_terminal_raw();
  Files::remove_temporaries_on_signal();
  ::sigaction(sig, &g_restore.before[sig], nullptr);
  // A fault raised by the processor happens again when the handler returns and then meets
  // the previous handler; one sent by kill is passed on explicitly.
  if (info == nullptr || info->si_code <= 0) ::raise(sig);
}

// Outside a signal handler ncurses can put the terminal back itself; the saved modes are
// written once more in case it could not.
void restore_terminal_endwin() {
  if (!g_restore.active) return;
  g_restore.active = 0;
  endwin();
  ::tcsetattr(g_restore.fd, TCSANOW, &g_restore.saved);
}

void on_terminate() {
  restore_terminal_endwin();
  Files::remove_temporaries_on_signal();
  std::terminate_handler next = g_restore.previous_terminate;
  if (next != nullptr && next != &on_terminate) next();
  std::abort();
}

void restore_at_exit() {
  restore_terminal_endwin();
}

// A terminfo string without its padding ("$<5>"), which only tputs reads.
std::string capability(const char* name) {
  const char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return {};
  std::string out;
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

void install_handlers() {
  for (int sig : kEndSignals) {
    struct sigaction sa {};
    sa.sa_handler = &on_end_signal;
    sigemptyset(&sa.sa_mask);
    ::sigaction(sig, &sa, nullptr);
  }
  for (int sig : kFaultSignals) {
    struct sigaction sa {};
    sa.sa_sigaction = &on_fault_signal;
    sa.sa_flags = SA_SIGINFO;
    sigemptyset(&sa.sa_mask);
    ::sigaction(sig, &sa, nullptr);
  }
  g_restore.previous_terminate = std::set_terminate(&on_terminate);
  if (!g_restore.atexit_registered) {
    g_restore.atexit_registered = true;
    std::atexit(&restore_at_exit);
  }
}

template <std::size_t N>
void save_actions(const std::array<int, N>& sigs) {
  for (int sig : sigs) ::sigaction(sig, nullptr, &g_restore.before[sig]);
}

template <std::size_t N>
void put_back_actions(const std::array<int, N>& sigs) {
  for (int sig : sigs) ::sigaction(sig, &g_restore.before[sig], nullptr);
}

// ---------------------------------------------------------------------------------------
// Keys
// ---------------------------------------------------------------------------------------

// Escape sequences of xterm, rxvt and the Linux console that a terminal description may
// lack; each is bound where the description has nothing for it.
struct ExtraKey {
  const char* sequence;
  int code;  // Kalvoset key code
};

constexpr ExtraKey kExtraKeys[] = {
    {"\033[1;5H", key::kCtrlHome}, {"\033[7^", key::kCtrlHome}, {"\033[1;5~", key::kCtrlHome},
    {"\033[1;5F", key::kCtrlEnd},  {"\033[8^", key::kCtrlEnd},  {"\033[4;5~", key::kCtrlEnd},
    {"\033[5;5~", key::kCtrlPgUp}, {"\033[5^", key::kCtrlPgUp}, {"\033[6;5~", key::kCtrlPgDn},
    {"\033[6^", key::kCtrlPgDn},   {"\033[1~", key::kHome},     {"\033[7~", key::kHome},
    {"\033[H", key::kHome},        {"\033OH", key::kHome},      {"\033[4~", key::kEnd},
    {"\033[8~", key::kEnd},        {"\033[F", key::kEnd},       {"\033OF", key::kEnd},
    {"\033[2~", key::kIns},        {"\033[3~", key::kDel},      {"\033[5~", key::kPgUp},
    {"\033[6~", key::kPgDn},       {"\033[Z", key::kShiftTab},  {"\033OP", key::kF1},
    {"\033OQ", key::kF2},          {"\033OR", key::kF3},        {"\033OS", key::kF4},
    {"\033[11~", key::kF1},        {"\033[12~", key::kF2},      {"\033[13~", key::kF3},
    {"\033[14~", key::kF4},        {"\033[[A", key::kF1},       {"\033[[B", key::kF2},
    {"\033[[C", key::kF3},         {"\033[[D", key::kF4},       {"\033[[E", key::kF5},
    {"\033[15~", key::kF5},        {"\033[17~", key::kF6},      {"\033[18~", key::kF7},
    {"\033[19~", key::kF8},        {"\033[20~", key::kF9},      {"\033[21~", key::kF10},
    {"\033[A", key::kUp},          {"\033[B", key::kDown},      {"\033[C", key::kRight},
    {"\033[D", key::kLeft},        {"\033OA", key::kUp},        {"\033OB", key::kDown},
    {"\033OC", key::kRight},       {"\033OD", key::kLeft},
};

// The program's code of an ncurses function key, or nullopt for keys it has no use for.
std::optional<int> function_key_code(int k) {
  switch (k) {
    case KEY_HOME:
    case KEY_A1:
      return key::kHome;
    case KEY_END:
    case KEY_C1:
      return key::kEnd;
    case KEY_LEFT:
      return key::kLeft;
    case KEY_RIGHT:
      return key::kRight;
    case KEY_UP:
      return key::kUp;
    case KEY_DOWN:
      return key::kDown;
    case KEY_IC:
      return key::kIns;
    case KEY_DC:
      return key::kDel;
    case KEY_BACKSPACE:
      return key::kBackspace;
    case KEY_NPAGE:
    case KEY_C3:
      return key::kPgDn;
    case KEY_PPAGE:
    case KEY_A3:
      return key::kPgUp;
    case KEY_BTAB:
      return key::kShiftTab;
    case KEY_ENTER:
      return key::kEnter;
    case KEY_SUSPEND:  // the Linux console's description names Ctrl-Z "suspend"
      return key::ctrl('z');
    default:
      break;
  }
  if (k == KEY_F(1)) return key::kF1;
  if (k == KEY_F(2)) return key::kF2;
  for (int n = 3; n <= 10; ++n) {
    if (k == KEY_F(n)) return 1 - n;
  }
  return std::nullopt;
}

// The program's code of a character from the terminal, or nullopt when it has none.
std::optional<int> character_code(wint_t ch) {
  switch (ch) {
    case 0:  // Ctrl-Space: 0 means "no key" to the program
      return std::nullopt;
    case 8:
    case 127:
      return key::kBackspace;
    case 10:
    case 13:
      return key::kEnter;
    default:
      break;
  }
  if (ch < 128) return static_cast<int>(ch);  // Ctrl-A..Z give 1..26, Esc 27, ASCII itself
  const int code = unicode_to_cp437(static_cast<char32_t>(ch));
  // A picture character (U+263A for 1) typed or pasted must not act as a control key.
  if (code < 32) return std::nullopt;
  return code;
}

// ---------------------------------------------------------------------------------------
// Colours
// ---------------------------------------------------------------------------------------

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

class TerminalFrontEnd : public FrontEnd {
 public:
  TerminalFrontEnd() = default;
  ~TerminalFrontEnd() override;
  TerminalFrontEnd(const TerminalFrontEnd&) = delete;
  TerminalFrontEnd& operator=(const TerminalFrontEnd&) = delete;

  bool start(std::string* error);

  void present(const Adapter& adapter) override;
  std::optional<int> wait_key() override;
  int poll_key() override;

 private:
  bool too_small() const { return LINES < kRows || COLS < kCols; }
  void bind_keys();
  std::optional<int> translate(int status, wint_t ch) const;
  // One key from the terminal; nullopt when none (non-blocking) or when input ended.
  // *ended tells which.
  std::optional<int> read_key(bool blocking, bool* ended);
  void paint();
  void paint_notice();
  void on_resize();
  attr_t cell_attrs(std::uint8_t attr, short* pair);
  short pair_for(short fg, short bg);

  SCREEN* screen_ = nullptr;
  std::string old_locale_;
  bool started_ = false;

  // What the program wants shown (the adapter at the last present).
  std::array<Cell, kCols * kRows> want_{};
  int want_row_ = 0, want_col_ = 0, want_shape_ = 1;
  const Adapter* last_adapter_ = nullptr;
  std::uint64_t last_text_gen_ = 0, last_font_gen_ = 0;
  bool have_want_ = false;

  // What stdscr holds now.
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

  // Sequences bound at run time to codes ncurses chose: curses code -> program code.
  std::map<int, int> runtime_keys_;
};

bool TerminalFrontEnd::start(std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error != nullptr) *error = why;
    return false;
  };
  if (g_restore.active) return fail("the terminal is already in use");
  if (::isatty(STDIN_FILENO) == 0 || ::isatty(STDOUT_FILENO) == 0)
    return fail("standard input and output must be a terminal");
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') return fail("TERM is not set");

  // Wide characters need a UTF-8 locale; the pictures of code page 437 need Unicode.
  const char* cur = std::setlocale(LC_CTYPE, nullptr);
  old_locale_ = cur != nullptr ? cur : "C";
  std::setlocale(LC_CTYPE, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) {
    std::setlocale(LC_CTYPE, old_locale_.c_str());
    return fail("no UTF-8 locale is available for the terminal");
  }

  const int fd = STDOUT_FILENO;
  if (::tcgetattr(fd, &g_restore.saved) != 0) {
    std::setlocale(LC_CTYPE, old_locale_.c_str());
    return fail(std::string("cannot read the terminal modes: ") + std::strerror(errno));
  }
  save_actions(kEndSignals);
  save_actions(kFaultSignals);
  save_actions(kCursesSignals);

  screen_ = newterm(nullptr, stdout, stdin);
  if (screen_ == nullptr) {
    std::setlocale(LC_CTYPE, old_locale_.c_str());
    return fail(std::string("cannot use the terminal type \"") + term + "\"");
  }
  set_term(screen_);
  started_ = true;

  // What the signal handlers write to leave the terminal as ncurses' endwin would.
  const std::string reset = capability("sgr0") + capability("op") + capability("cnorm") +
                            capability("rmkx") + capability("rmcup");
  g_restore.fd = fd;
  g_restore.reset_len = std::min(reset.size(), g_restore.reset.size());
  std::memcpy(g_restore.reset.data(), reset.data(), g_restore.reset_len);
  g_restore.active = 1;
  install_handlers();

  // Keys: no flow control, no signals, no line editing, so Ctrl-S/Q/O/Y/C reach the program.
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  meta(stdscr, TRUE);
  set_escdelay(25);
  bind_keys();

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
  return true;
}

TerminalFrontEnd::~TerminalFrontEnd() {
  if (!started_) return;
  restore_terminal_endwin();
  delscreen(screen_);
  std::fflush(stdout);
  put_back_actions(kEndSignals);
  put_back_actions(kFaultSignals);
  put_back_actions(kCursesSignals);
  if (std::get_terminate() == &on_terminate) std::set_terminate(g_restore.previous_terminate);
  std::setlocale(LC_CTYPE, old_locale_.c_str());
}

void TerminalFrontEnd::bind_keys() {
  // Ctrl-Home and friends are extended capabilities whose key codes ncurses assigns when it
  // reads the terminal description.
  const std::pair<const char*, int> ext[] = {{"kHOM5", key::kCtrlHome},
                                             {"kEND5", key::kCtrlEnd},
                                             {"kPRV5", key::kCtrlPgUp},
                                             {"kNXT5", key::kCtrlPgDn}};
  for (const auto& [name, code] : ext) {
    const char* s = tigetstr(name);
    if (s == nullptr || s == reinterpret_cast<const char*>(-1)) continue;
    const int k = key_defined(s);
    if (k > 0 && !function_key_code(k)) runtime_keys_[k] = code;
  }
  // Sequences the description lacks get a code of our own, above every code ncurses uses.
  int next_code = KEY_MAX + 0x1000;
  for (const ExtraKey& e : kExtraKeys) {
    const int k = key_defined(e.sequence);
    if (k > 0) {
      // Bound already: to a standard key (which translate knows), or to an extended one.
      if (!function_key_code(k) && runtime_keys_.count(k) == 0) runtime_keys_[k] = e.code;
      continue;
    }
    if (k < 0) continue;  // a prefix of, or conflicting with, a longer binding
    if (define_key(e.sequence, next_code) == OK) runtime_keys_[next_code++] = e.code;
  }
}

std::optional<int> TerminalFrontEnd::translate(int status, wint_t ch) const {
  if (status == KEY_CODE_YES) {
    const int k = static_cast<int>(ch);
    if (auto c = function_key_code(k)) return c;
    auto it = runtime_keys_.find(k);
    if (it != runtime_keys_.end()) return it->second;
    return std::nullopt;
  }
  return character_code(ch);
}

std::optional<int> TerminalFrontEnd::read_key(bool blocking, bool* ended) {
  *ended = false;
  wtimeout(stdscr, blocking ? -1 : 0);
  for (;;) {
    wint_t ch = 0;
    errno = 0;
    const int status = wget_wch(stdscr, &ch);
    if (status == ERR) {
      if (!blocking) return std::nullopt;
      if (errno == EINTR) continue;
      *ended = true;  // the terminal is gone
      return std::nullopt;
    }
    if (status == KEY_CODE_YES && ch == KEY_RESIZE) {
      on_resize();
      continue;
    }
    // While the notice is up the screen cannot be seen; keys wait for a usable size.
    if (too_small()) continue;
    if (auto code = translate(status, ch)) return code;
  }
}

std::optional<int> TerminalFrontEnd::wait_key() {
  bool ended = false;
  auto code = read_key(true, &ended);
  if (ended) return std::nullopt;
  return code;
}

int TerminalFrontEnd::poll_key() {
  bool ended = false;
  auto code = read_key(false, &ended);
  return code.value_or(key::kNone);
}

void TerminalFrontEnd::on_resize() {
  shown_valid_ = false;
  notice_shown_ = false;
  clearok(curscr, TRUE);
  werase(stdscr);
  paint();
}

void TerminalFrontEnd::present(const Adapter& adapter) {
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

short TerminalFrontEnd::pair_for(short fg, short bg) {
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

attr_t TerminalFrontEnd::cell_attrs(std::uint8_t attr, short* pair) {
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

void TerminalFrontEnd::paint_notice() {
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

void TerminalFrontEnd::paint() {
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

}  // namespace

std::unique_ptr<FrontEnd> make_terminal_frontend(std::string* error) {
  auto fe = std::make_unique<TerminalFrontEnd>();
  if (!fe->start(error)) return nullptr;
  return fe;
}

}  // namespace kalvoset
