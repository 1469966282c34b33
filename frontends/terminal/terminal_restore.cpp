// Putting the terminal back on every way out (see terminal_restore.h).
#include "terminal_restore.h"

#include <curses.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "kalvoset/console/files.h"

namespace kalvoset::terminal_restore {
namespace {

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
  std::string modes_off;               // read outside signal handlers only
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

void on_terminate() {
  restore();
  Files::remove_temporaries_on_signal();
  std::terminate_handler next = g_restore.previous_terminate;
  if (next != nullptr && next != &on_terminate) next();
  std::abort();
}

void restore_at_exit() {
  restore();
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

}  // namespace

bool active() {
  return g_restore.active != 0;
}

void save_signal_actions() {
  save_actions(kEndSignals);
  save_actions(kFaultSignals);
  save_actions(kCursesSignals);
}

void arm(int fd, const termios& saved, const std::string& reset, const std::string& modes_off) {
  g_restore.fd = fd;
  g_restore.modes_off = modes_off;
  g_restore.saved = saved;
  g_restore.reset_len = std::min(reset.size(), g_restore.reset.size());
  std::memcpy(g_restore.reset.data(), reset.data(), g_restore.reset_len);
  g_restore.active = 1;
  install_handlers();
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
  put_back_actions(kEndSignals);
  put_back_actions(kFaultSignals);
  put_back_actions(kCursesSignals);
  if (std::get_terminate() == &on_terminate) std::set_terminate(g_restore.previous_terminate);
}

}  // namespace kalvoset::terminal_restore
