// A small program of the console layer on the terminal front-end, driven by
// tmux_test.sh: it draws a fixed screen, then logs every key code it receives.
//
//   kalvoset_term_probe LOGFILE
//
// The screen: a single and a double line box, a text in "W+/RB" and one on a bright background, a
// row of control codes (ESC first), a dot cell and a highlighted map cell. The log gets "READY
// <pid>" once the screen is shown, then "KEY <code>" per key (also written on row 0). Special keys:
//   x  flips the dot cell (nothing else changes)      m  moves the highlight and the cursor
//   h  hides the cursor   u  underline cursor   b  block cursor
//   T  throws an exception nobody catches            X  calls std::exit(4)
//   S  writes to a page that allows no access (a segmentation fault)
//   M  from now on logs every event of the front-end, keys and mouse ("MOUSE press 2 4 left 1":
//      action, row, column, button, clicks), until Esc
//   the keys q u i t in a row end the probe normally (exit status 0).
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "kalvoset/console/console.h"
#include "kalvoset/frontends/terminal.h"
#include "kalvoset/platform/adapter.h"

namespace {

constexpr int kDotRow = 14, kDotCol = 10;
constexpr int kMapRow = 16, kMapFirstCol = 4;

void log_line(std::FILE* log, const std::string& line) {
  std::fputs((line + "\n").c_str(), log);
  std::fflush(log);
}

std::string describe(const kalvoset::MouseEvent& e) {
  using kalvoset::MouseAction;
  using kalvoset::MouseButton;
  const char* action = e.action == MouseAction::kPress     ? "press"
                       : e.action == MouseAction::kRelease ? "release"
                       : e.action == MouseAction::kDrag    ? "drag"
                       : e.action == MouseAction::kWheelUp ? "wheelup"
                                                           : "wheeldown";
  const char* button = e.button == MouseButton::kLeft     ? "left"
                       : e.button == MouseButton::kMiddle ? "middle"
                       : e.button == MouseButton::kRight  ? "right"
                                                          : "none";
  return std::string("MOUSE ") + action + " " + std::to_string(e.row) + " " +
         std::to_string(e.col) + " " + button + " " + std::to_string(e.clicks);
}

// Logs the front-end's events, keys and mouse, until Esc.
void log_events(std::FILE* log, kalvoset::FrontEnd& fe) {
  for (;;) {
    const std::optional<kalvoset::InputEvent> event = fe.wait_input();
    if (!event) return;
    if (const auto* mouse = std::get_if<kalvoset::MouseEvent>(&*event)) {
      log_line(log, describe(*mouse));
      continue;
    }
    const int code = std::get<int>(*event);
    log_line(log, "KEY " + std::to_string(code));
    if (code == 27) return;
  }
}

}  // namespace

int main(int argc, char** argv) {
  using kalvoset::Cell;
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s LOGFILE\n", argv[0]);
    return 2;
  }
  std::FILE* log = std::fopen(argv[1], "a");
  if (log == nullptr) {
    std::perror(argv[1]);
    return 2;
  }
  kalvoset::Adapter adapter;
  auto made = kalvoset::make_terminal_frontend();
  if (!made) {
    const std::string& error = made.error().message;
    log_line(log, "ERROR " + error);
    return 2;
  }
  std::unique_ptr<kalvoset::FrontEnd> fe = std::move(*made);
  kalvoset::Console con(adapter, fe.get());

  con.set_colour("W+/B");
  con.clear();
  con.box(2, 2, 6, 20, false);
  con.box(2, 24, 6, 42, true);
  con.set_colour("W+/RB");
  con.write_at(8, 2, "W+/RB colour");
  con.set_colour("B/GR+");  // a bright background
  con.write_at(8, 20, "bright");
  con.set_colour("W+/B");
  // Control codes are glyphs: ESC, NUL, BEL, BS, TAB, LF, CR, DEL, 1, then a few high codes.
  con.write_at(10, 2, std::string("\x1b\x00\x07\x08\x09\x0a\x0d\x7f\x01", 9));
  con.write_at(11, 2, "\x82\xb0\xb1\xb2\xdb\x9b\xe1");
  con.write_at(kDotRow, kDotCol, ".");
  int map_col = kMapFirstCol;
  adapter.set_cell(kMapRow, map_col, Cell{'A', 0x70});
  con.write_at(kMapRow, map_col + 2, "BCDEFGHIJ");
  con.set_cursor(kalvoset::CursorShape::Underline);
  con.set_cursor_pos(12, 30);
  con.refresh();
  log_line(log, "READY " + std::to_string(::getpid()));

  std::string last;
  for (;;) {
    const kalvoset::UntilEnd<int> key = con.key_wait();
    if (!key) {
      log_line(log, "ENDED");
      return 3;
    }
    const int k = *key;
    log_line(log, "KEY " + std::to_string(k));
    switch (k) {
      case 'x': {
        const Cell dot = adapter.cell(kDotRow, kDotCol);
        adapter.set_cell(kDotRow, kDotCol,
                         Cell{dot.ch == '.' ? std::uint8_t{177} : std::uint8_t{'.'}, dot.attr});
        con.refresh();
        continue;
      }
      case 'm': {
        const Cell from = adapter.cell(kMapRow, map_col);
        adapter.set_cell(kMapRow, map_col, Cell{from.ch, 0x1F});
        map_col = map_col + 2 > kMapFirstCol + 18 ? kMapFirstCol : map_col + 2;
        const Cell to = adapter.cell(kMapRow, map_col);
        adapter.set_cell(kMapRow, map_col, Cell{to.ch, 0x70});
        con.set_cursor_pos(kMapRow, map_col);
        con.refresh();
        continue;
      }
      case 'h':
        con.set_cursor(kalvoset::CursorShape::Hidden);
        break;
      case 'u':
        con.set_cursor(kalvoset::CursorShape::Underline);
        break;
      case 'b':
        con.set_cursor(kalvoset::CursorShape::Block);
        break;
      case 'T':
        throw std::runtime_error("the probe throws on purpose");
      case 'X':
        std::exit(4);
      case 'M':
        log_events(log, *fe);
        break;
      case 'S': {
        // A real fault: a write to a page that allows no access.
        void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (page != MAP_FAILED) *static_cast<volatile int*>(page) = 1;
        break;
      }
      default:
        break;
    }
    std::string text = "KEY " + std::to_string(k);
    text.resize(20, ' ');
    con.write_at(0, 0, text);
    con.set_cursor_pos(12, 30);
    con.refresh();
    last += k > 0 && k < 256 ? static_cast<char>(k) : '?';
    if (last.size() > 4) last.erase(0, last.size() - 4);
    if (last == "quit") {
      log_line(log, "BYE");
      return 0;
    }
  }
}
