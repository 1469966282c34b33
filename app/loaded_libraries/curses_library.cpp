// The terminal library (ncurses and its terminfo part) is loaded when the terminal front-end
// starts, not when the program starts: a headless run, a window or a font tool would otherwise
// pay for mapping and relocating both. The functions below are the ones the terminal
// front-end calls, each passed on to the library; without it, newterm makes no screen and
// the front-end reports that it cannot use the terminal. Linked into the kalvoset program only
// (the tests link the terminal library itself).
//
// The library's variables the front-end reads (stdscr, LINES, COLS, and the table of
// capability names in terminfo_names.cpp) are defined here too and copied from the library's
// own after every call passed on: the library changes them only inside its calls (newterm,
// set_term, a key read that takes a resize).
#include <curses.h>
#include <term.h>

#include <algorithm>
#include <cstdarg>
#include <type_traits>

#include "kalvoset/base/shared_library.h"
#include "loaded_libraries/terminfo_names.h"

extern "C" {
WINDOW* stdscr = nullptr;
int LINES = 0;
int COLS = 0;
}

namespace {

const kalvoset::SharedLibrary& tinfo() {
  static const kalvoset::SharedLibrary lib("libtinfo.so.6", "the terminfo library");
  return lib;
}

const kalvoset::SharedLibrary& curses() {
  // libncursesw needs libtinfo: opened first, so that a missing one is told by its name.
  static const kalvoset::SharedLibrary lib =
      (tinfo(), kalvoset::SharedLibrary("libncursesw.so.6", "the ncurses library"));
  return lib;
}

// The library's variable of that name, or nullptr.
template <typename T>
T* variable(const kalvoset::SharedLibrary& lib, const char* name) {
  return lib.symbol<T*>(name);
}

void copy_variables() {
  static WINDOW** const library_screen = variable<WINDOW*>(tinfo(), "stdscr");
  static int* const library_lines = variable<int>(tinfo(), "LINES");
  static int* const library_cols = variable<int>(tinfo(), "COLS");
  if (library_screen != nullptr) stdscr = *library_screen;
  if (library_lines != nullptr) LINES = *library_lines;
  if (library_cols != nullptr) COLS = *library_cols;
  static const bool names_copied = [] {
    kalvoset::copy_terminfo_string_names(tinfo().symbol<const char* const*>("strnames"));
    return true;
  }();
  (void)names_copied;
}

// Makes the call and then copies the variables; the value of the call.
template <typename Call>
auto call_and_copy(Call call) {
  if constexpr (std::is_void_v<decltype(call())>) {
    call();
    copy_variables();
  } else {
    auto result = call();
    copy_variables();
    return result;
  }
}

}  // namespace

// Defines name with the header's declaration, passing every call on in lib; without the
// library the call answers fallback.
#define KALVOSET_CURSES_FORWARD(lib, ret, name, params, args, fallback) \
  extern "C" ret name params {                                          \
    using Fn = ret(*) params;                                           \
    static const Fn fn = lib().symbol<Fn>(#name);                       \
    if (fn == nullptr) return fallback;                                 \
    return call_and_copy([&] { return fn args; });                      \
  }

KALVOSET_CURSES_FORWARD(curses, SCREEN*, newterm, (const char* type, FILE* out, FILE* in),
                        (type, out, in), nullptr)
KALVOSET_CURSES_FORWARD(curses, SCREEN*, set_term, (SCREEN * screen), (screen), nullptr)
KALVOSET_CURSES_FORWARD(curses, void, delscreen, (SCREEN * screen), (screen), )
KALVOSET_CURSES_FORWARD(curses, int, endwin, (void), (), ERR)
KALVOSET_CURSES_FORWARD(curses, int, raw, (void), (), ERR)
KALVOSET_CURSES_FORWARD(curses, int, noecho, (void), (), ERR)
KALVOSET_CURSES_FORWARD(curses, int, nonl, (void), (), ERR)
KALVOSET_CURSES_FORWARD(curses, int, intrflush, (WINDOW * window, bool on), (window, on), ERR)
KALVOSET_CURSES_FORWARD(curses, int, meta, (WINDOW * window, bool on), (window, on), ERR)
KALVOSET_CURSES_FORWARD(curses, int, keypad, (WINDOW * window, bool on), (window, on), ERR)
KALVOSET_CURSES_FORWARD(curses, void, wtimeout, (WINDOW * window, int delay), (window, delay), )
KALVOSET_CURSES_FORWARD(curses, int, wgetch, (WINDOW * window), (window), ERR)
KALVOSET_CURSES_FORWARD(curses, int, wrefresh, (WINDOW * window), (window), ERR)
KALVOSET_CURSES_FORWARD(tinfo, char*, tigetstr, (const char* name), (name), nullptr)
KALVOSET_CURSES_FORWARD(tinfo, int, tigetnum, (const char* name), (name), -2)
KALVOSET_CURSES_FORWARD(tinfo, int, tigetflag, (const char* name), (name), -1)
KALVOSET_CURSES_FORWARD(tinfo, int, putp, (const char* text), (text), ERR)
KALVOSET_CURSES_FORWARD(tinfo, int, tputs, (const char* text, int affected_lines, int (*put)(int)),
                        (text, affected_lines, put), ERR)

// tiparm takes as many numbers as the capability names parameters (%p1 to %p9): they are
// read here by that count and passed on. The front-end gives numbers only.
extern "C" char* tiparm(const char* capability, ...) {
  using Fn = char* (*)(const char*, ...);
  static const Fn fn = tinfo().symbol<Fn>("tiparm");
  if (fn == nullptr || capability == nullptr) return nullptr;
  int count = 0;
  for (const char* at = capability; at[0] != '\0' && at[1] != '\0' && at[2] != '\0'; ++at) {
    if (at[0] == '%' && at[1] == 'p' && at[2] >= '1' && at[2] <= '9') {
      count = std::max(count, at[2] - '0');
    }
  }
  int n[9] = {};
  va_list args;
  va_start(args, capability);
  for (int i = 0; i < count; ++i) n[i] = va_arg(args, int);
  va_end(args);
  return fn(capability, n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7], n[8]);
}
