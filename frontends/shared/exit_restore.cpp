// Giving the screen back on every way out (see exit_restore.h).
#include "kalvoset/frontends/exit_restore.h"

#include <signal.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <exception>

#include "kalvoset/console/files.h"

namespace kalvoset::exit_restore {
namespace {

// Signals that end the program: the screen is restored, then the signal takes its default
// action.
constexpr std::array<int, 5> kEndSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT};
// Faults: the screen is restored, then the previous handler sees the fault again.
constexpr std::array<int, 4> kFaultSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};

struct State {
  Restorers restorers;
  struct sigaction before[NSIG] = {};  // actions in place before the front-end started
  std::array<bool, NSIG> saved{};      // which of them save_actions read
  bool atexit_registered = false;
  std::terminate_handler previous_terminate = nullptr;
};

State g_state;

void restore_on_signal() {
  if (g_state.restorers.on_signal != nullptr) g_state.restorers.on_signal();
  // A file being replaced keeps its old contents; its temporary goes with the program.
  Files::remove_temporaries_on_signal();
}

void on_end_signal(int sig) {
  const int saved_errno = errno;
  restore_on_signal();
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  // The signal is blocked inside its handler; it takes its default action on return.
  ::raise(sig);
  errno = saved_errno;
}

void on_fault_signal(int sig, siginfo_t* info, void*) {
  restore_on_signal();
  ::sigaction(sig, &g_state.before[sig], nullptr);
  // A fault raised by the processor happens again when the handler returns and then meets
  // the previous handler; one sent by kill is passed on explicitly.
  if (info == nullptr || info->si_code <= 0) ::raise(sig);
}

void on_terminate() {
  if (g_state.restorers.on_exit != nullptr) g_state.restorers.on_exit();
  Files::remove_temporaries_on_signal();
  std::terminate_handler next = g_state.previous_terminate;
  if (next != nullptr && next != &on_terminate) next();
  std::abort();
}

void restore_at_exit() {
  if (g_state.restorers.on_exit != nullptr) g_state.restorers.on_exit();
}

void save(int sig) {
  ::sigaction(sig, nullptr, &g_state.before[sig]);
  g_state.saved[static_cast<std::size_t>(sig)] = true;
}

}  // namespace

void save_actions(std::initializer_list<int> others) {
  g_state.saved.fill(false);
  for (int sig : kEndSignals) save(sig);
  for (int sig : kFaultSignals) save(sig);
  for (int sig : others) save(sig);
}

void arm(Restorers restorers) {
  g_state.restorers = restorers;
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
  g_state.previous_terminate = std::set_terminate(&on_terminate);
  if (!g_state.atexit_registered) {
    g_state.atexit_registered = true;
    std::atexit(&restore_at_exit);
  }
}

void put_back_actions() {
  for (int sig = 1; sig < NSIG; ++sig) {
    if (g_state.saved[static_cast<std::size_t>(sig)])
      ::sigaction(sig, &g_state.before[sig], nullptr);
  }
  g_state.saved.fill(false);
  if (std::get_terminate() == &on_terminate) std::set_terminate(g_state.previous_terminate);
}

}  // namespace kalvoset::exit_restore
