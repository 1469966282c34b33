// Putting the terminal back on every way out (see terminal_restore.h).
#include "terminal_restore.h"

#include <curses.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "kalvoset/frontends/exit_restore.h"

namespace kalvoset::terminal_restore {
namespace {

struct RestoreState {
  volatile sig_atomic_t active = 0;
  int fd = -1;
  termios saved{};
  std::array<char, 512> reset{};
  std::size_t reset_len = 0;
  std::string modes_off;  // read outside signal handlers only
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

}  // namespace

bool active() {
  return g_restore.active != 0;
}

void save_signal_actions() {
  // Besides the ending and fault signals, those whose handlers ncurses installs itself: put
  // back as they were after the end.
  exit_restore::save_actions({SIGWINCH, SIGTSTP});
}

void arm(int fd, const termios& saved, const std::string& reset, const std::string& modes_off) {
  g_restore.fd = fd;
  g_restore.modes_off = modes_off;
  g_restore.saved = saved;
  g_restore.reset_len = std::min(reset.size(), g_restore.reset.size());
  std::memcpy(g_restore.reset.data(), reset.data(), g_restore.reset_len);
  g_restore.active = 1;
  exit_restore::arm({&restore_terminal_raw, &restore});
}

void also_undo(const std::string& bytes) {
  if (bytes.empty() || !g_restore.active) return;
  // No handler writes the sequences while they change.
  sigset_t all, before;
  sigfillset(&all);
  ::sigprocmask(SIG_BLOCK, &all, &before);
  std::array<char, 512> reset{};
  const std::size_t n = std::min(bytes.size(), reset.size());
  std::memcpy(reset.data(), bytes.data(), n);
  const std::size_t kept = std::min(g_restore.reset_len, reset.size() - n);
  std::memcpy(reset.data() + n, g_restore.reset.data(), kept);
  g_restore.reset = reset;
  g_restore.reset_len = n + kept;
  g_restore.modes_off = bytes + g_restore.modes_off;
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

void restore() {
  if (!g_restore.active) return;
  g_restore.active = 0;
  // The modes the program turned on itself (mouse reports), which the library does not know.
  for (std::size_t done = 0, len = g_restore.modes_off.size(); done < len;) {
    const ssize_t n = ::write(g_restore.fd, g_restore.modes_off.data() + done, len - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  // The screen is drawn past the terminal library, which does not know the colours the
  // drawing left set: they go back to the terminal's own before the library ends.
  for (const char* name : {"sgr0", "op"}) {
    const char* s = tigetstr(name);
    if (s == nullptr || s == reinterpret_cast<const char*>(-1)) continue;
    for (std::size_t done = 0, len = std::strlen(s); done < len;) {
      const ssize_t n = ::write(g_restore.fd, s + done, len - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
  }
  endwin();
  ::tcsetattr(g_restore.fd, TCSANOW, &g_restore.saved);
}

void put_back_signal_actions() {
  exit_restore::put_back_actions();
}

}  // namespace kalvoset::terminal_restore
