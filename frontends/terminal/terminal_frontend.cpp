// The terminal front-end: shows the adapter's text memory in a terminal through ncurses
// (terminal_screen.cpp) and turns the bytes the terminal sends into the program's key codes
// (terminal_keys.cpp); the terminal is put back on every way out (terminal_restore.cpp).
#include <curses.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kalvoset/base/write_all.h"
#include "kalvoset/console/keys.h"
#include "kalvoset/frontends/double_click.h"
#include "kalvoset/frontends/terminal.h"
#include "kalvoset/frontends/terminal_graphics.h"
#include "kalvoset/frontends/terminal_keys.h"
#include "kalvoset/frontends/terminal_title.h"
#include "terminal_restore.h"
#include "terminal_screen.h"

// term.h defines macros named after every capability (lines, columns, ...); none is used here.
#undef lines
#undef columns

namespace kalvoset {
namespace {

// How long the bytes of a key's sequence may be apart: Esc followed by nothing within this
// time is the Esc key.
constexpr int kSequenceWaitMs = 25;
// Mouse reports: presses and releases, motion with a button held, in the SGR form (any
// column); and the same modes off again.
constexpr const char* kMouseOn = "\033[?1000h\033[?1002h\033[?1006h";
constexpr const char* kMouseOff = "\033[?1006l\033[?1002l\033[?1000l";

long now_ms() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The key capabilities of the terminal's description: every standard one, and the extended
// ones of the modified cursor and editing keys (kUP5 for Ctrl-Up, ...).
std::vector<TerminalCapability> key_capabilities() {
  std::vector<TerminalCapability> caps;
  for (int i = 0; strnames[i] != nullptr; ++i) {
    const std::string name = strnames[i];
    if (name.empty() || name[0] != 'k') continue;
    std::string sequence = terminal_capability(name.c_str());
    if (!sequence.empty()) caps.emplace_back(name, std::move(sequence));
  }
  for (const char* base :
       {"kDC", "kDN", "kEND", "kHOM", "kIC", "kLFT", "kNXT", "kPRV", "kRIT", "kUP"}) {
    for (const char* modifier : {"", "3", "4", "5", "6", "7"}) {
      const std::string name = std::string(base) + modifier;
      std::string sequence = terminal_capability(name.c_str());
      if (!sequence.empty()) caps.emplace_back(name, std::move(sequence));
    }
  }
  return caps;
}

// The terminal's cell size in pixels from its window size, where the terminal tells it.
std::pair<int, int> cell_size_of_window(int fd) {
  winsize ws{};
  if (::ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return {0, 0};
  return {ws.ws_xpixel / ws.ws_col, ws.ws_ypixel / ws.ws_row};
}

class TerminalFrontEnd : public FrontEnd {
 public:
  explicit TerminalFrontEnd(TerminalGraphics graphics) : graphics_(graphics) {}
  ~TerminalFrontEnd() override;
  TerminalFrontEnd(const TerminalFrontEnd&) = delete;
  TerminalFrontEnd& operator=(const TerminalFrontEnd&) = delete;

  Status start();

  void present(const Adapter& adapter) override { screen_.show(adapter); }
  void set_glyph_pictures(const GlyphPictures& pictures) override {
    screen_.set_glyph_pictures(pictures);
  }
  std::optional<int> wait_key() override;
  int poll_key() override;
  std::optional<InputEvent> wait_input() override;
  std::optional<InputEvent> poll_input() override;
  void set_title(const std::string& title) override {
    write_all(STDOUT_FILENO, title_.set(title, utf8_));
  }

 private:
  // One event from the terminal; nullopt when none (non-blocking) or when input ended.
  // *ended tells which.
  std::optional<InputEvent> read_input(bool blocking, bool* ended);
  void decode(bool final);

  TerminalGraphics graphics_;
  SCREEN* terminal_ = nullptr;
  std::string old_locale_;
  bool started_ = false;
  bool utf8_ = false;
  TerminalTitle title_;  // how the terminal's title is set; not at all when it has none
  TerminalScreen screen_;

  std::vector<TerminalKeyBinding> bindings_;
  std::string bytes_;              // read but not yet a whole key
  std::deque<InputEvent> events_;  // decoded, not yet delivered
  DoubleClickCounter clicks_;
};

Status TerminalFrontEnd::start() {
  if (terminal_restore::active()) return fail("the terminal is already in use");
  if (::isatty(STDIN_FILENO) == 0 || ::isatty(STDOUT_FILENO) == 0)
    return fail("standard input and output must be a terminal");
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') return fail("TERM is not set");

  // The user's locale says what the terminal takes: in a UTF-8 one the cells are the Unicode
  // pictures of code page 437, in any other ASCII and the terminal's line-drawing set.
  const char* cur = std::setlocale(LC_CTYPE, nullptr);
  old_locale_ = cur != nullptr ? cur : "C";
  std::setlocale(LC_CTYPE, "");
  const bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  utf8_ = utf8;

  const int fd = STDOUT_FILENO;
  termios saved{};
  if (::tcgetattr(fd, &saved) != 0) {
    std::setlocale(LC_CTYPE, old_locale_.c_str());
    return fail(std::string("cannot read the terminal modes: ") + std::strerror(errno));
  }
  terminal_restore::save_signal_actions();

  terminal_ = newterm(nullptr, stdout, stdin);
  if (terminal_ == nullptr) {
    std::setlocale(LC_CTYPE, old_locale_.c_str());
    return fail(std::string("cannot use the terminal type \"") + term + "\"");
  }
  set_term(terminal_);
  // A terminal that cannot place the cursor (TERM=dumb) would show nothing of the screens
  // while taking keys: refused, so that nobody edits blind.
  const char* cup = tigetstr(const_cast<char*>("cup"));
  if (cup == nullptr || cup == reinterpret_cast<char*>(-1)) {
    endwin();
    delscreen(terminal_);
    terminal_ = nullptr;
    ::tcsetattr(fd, TCSANOW, &saved);
    std::setlocale(LC_CTYPE, old_locale_.c_str());
    return fail(std::string("the terminal type \"") + term + "\" cannot place the cursor");
  }
  started_ = true;

  // What the signal handlers write to leave the terminal as ncurses' endwin would.
  const std::string reset = terminal_capability("sgr0") + terminal_capability("op") +
                            terminal_capability("cnorm") + terminal_capability("rmkx") +
                            terminal_capability("rmcup");
  // Mouse reports where the description knows a mouse; they are switched off on every way out.
  const bool mouse = !terminal_capability("kmous").empty();
  terminal_restore::arm(fd, saved, mouse ? kMouseOff + reset : reset, mouse ? kMouseOff : "");

  // Keys: no flow control, no signals, no line editing, so Ctrl-S/Q/O/Y/C reach the program.
  // The bytes come as they are and are decoded here (the terminal library's keypad decoding
  // stays off); the keypad is put in the mode the description's key sequences are for, and
  // the terminal library's end puts it back.
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  meta(stdscr, TRUE);
  const std::string keypad_on = terminal_capability("smkx");
  if (!keypad_on.empty()) putp(keypad_on.c_str());
  if (mouse) putp(kMouseOn);
  std::fflush(stdout);
  // The title names the program from now on, where the terminal has one; the terminal's own
  // is kept on its title stack, and every way out empties the program's and pops it back.
  title_ = TerminalTitle::of_description(terminal_capability("tsl"), terminal_capability("fsl"),
                                         terminal_capability("dsl"), tigetflag("XT") > 0);
  if (title_.settable()) {
    write_all(fd, title_.start("Kalvoset", utf8));
    terminal_restore::also_undo(title_.restore());
  }
  bindings_ = terminal_key_bindings(key_capabilities());

  // Pictures: asked of the terminal, now that it is in raw mode and echoes nothing. The cell
  // size comes from the window size where the terminal tells it, else from its answer.
  TerminalGraphics protocol = TerminalGraphics::kOff;
  TerminalAnswers answers;
  if (graphics_ != TerminalGraphics::kOff) {
    answers = ask_terminal_graphics(STDIN_FILENO, fd, kTerminalAnswerWaitMs,
                                    graphics_ != TerminalGraphics::kSixel);
    bytes_ = answers.other;  // keys typed meanwhile
    protocol = choose_graphics(graphics_, answers);
    const auto [window_w, window_h] = cell_size_of_window(fd);
    if (window_w > 0 && window_h > 0) {
      answers.cell_width = window_w;
      answers.cell_height = window_h;
    }
    if (answers.cell_width <= 0 || answers.cell_height <= 0) protocol = TerminalGraphics::kOff;
  }
  screen_.start(utf8);
  screen_.set_graphics(protocol, answers.cell_width, answers.cell_height,
                       answers.sixel_display_mode);
  // Every way out removes the picture too.
  terminal_restore::also_undo(screen_.graphics_off_sequence());
  return {};
}

TerminalFrontEnd::~TerminalFrontEnd() {
  if (!started_) return;
  terminal_restore::restore();
  delscreen(terminal_);
  std::fflush(stdout);
  terminal_restore::put_back_signal_actions();
  std::setlocale(LC_CTYPE, old_locale_.c_str());
}

void TerminalFrontEnd::decode(bool final) {
  DecodedKeys decoded = decode_terminal_keys(bytes_, bindings_, final);
  bytes_.erase(0, decoded.used);
  // While the notice is up the screen cannot be seen; keys wait for a usable size.
  if (screen_.too_small()) return;
  for (InputEvent& event : decoded.keys) {
    if (auto* mouse = std::get_if<MouseEvent>(&event);
        mouse && mouse->action == MouseAction::kPress)
      clicks_.count(*mouse, now_ms());
    events_.push_back(event);
  }
}

std::optional<InputEvent> TerminalFrontEnd::read_input(bool blocking, bool* ended) {
  *ended = false;
  for (;;) {
    if (!events_.empty()) {
      const InputEvent event = events_.front();
      events_.pop_front();
      return event;
    }
    // Within a key's sequence the next byte is waited for briefly, also by a poll.
    wtimeout(stdscr, !bytes_.empty() ? kSequenceWaitMs : (blocking ? -1 : 0));
    errno = 0;
    const int ch = wgetch(stdscr);
    if (ch == ERR) {
      if (!bytes_.empty()) {
        decode(true);  // nothing more came: what there is are the keys
        continue;
      }
      if (!blocking) return std::nullopt;
      if (errno == EINTR) continue;
      *ended = true;  // the terminal is gone
      return std::nullopt;
    }
    if (ch == KEY_RESIZE) {
      const auto [cell_w, cell_h] = cell_size_of_window(STDOUT_FILENO);
      screen_.set_cell_size(cell_w, cell_h);
      screen_.resized();
      continue;
    }
    if (ch < 0 || ch > 0xFF) continue;
    bytes_ += static_cast<char>(ch);
    decode(false);
  }
}

std::optional<InputEvent> TerminalFrontEnd::wait_input() {
  bool ended = false;
  return read_input(true, &ended);
}

std::optional<InputEvent> TerminalFrontEnd::poll_input() {
  bool ended = false;
  return read_input(false, &ended);
}

std::optional<int> TerminalFrontEnd::wait_key() {
  for (;;) {
    bool ended = false;
    const std::optional<InputEvent> event = read_input(true, &ended);
    if (!event) return std::nullopt;
    if (const int* code = std::get_if<int>(&*event)) return *code;
  }
}

int TerminalFrontEnd::poll_key() {
  for (;;) {
    bool ended = false;
    const std::optional<InputEvent> event = read_input(false, &ended);
    if (!event) return key::kNone;
    if (const int* code = std::get_if<int>(&*event)) return *code;
  }
}

}  // namespace

Result<std::unique_ptr<FrontEnd>> make_terminal_frontend(TerminalGraphics graphics) {
  auto fe = std::make_unique<TerminalFrontEnd>(graphics);
  KALVOSET_TRY(fe->start());
  return std::unique_ptr<FrontEnd>(std::move(fe));
}

}  // namespace kalvoset
