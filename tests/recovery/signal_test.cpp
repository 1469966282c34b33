// The signals that end the program write the newest copy first, in a child process that a
// real signal ends: every ending signal, with and without the writer thread, a handler that
// was there before (as the terminal front-end's), and nothing written without unsaved work.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include "recovery_util.h"

namespace kalvoset {
namespace {

using namespace kalvoset::testing;

constexpr const char* kFont = "/fonts/SIG.F16";

char g_marker[512];

void earlier_handler(int sig) {
  const int fd = ::open(g_marker, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd >= 0) ::close(fd);
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

// As the safe writer's: installed to run once, it only raises the signal again.
void earlier_run_once_handler(int sig) {
  const int fd = ::open(g_marker, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd >= 0) ::close(fd);
  ::raise(sig);
}

struct ChildSetup {
  bool writer_thread = false;
  bool earlier = false;
  bool earlier_run_once = false;
  bool discard_before = false;
};

// Runs a child that keeps a copy of image (changed last right before the signal), then
// sends it sig. Returns the signal that ended it (0 when it exited).
int run_child(const std::string& folder, const std::string& image, int sig, ChildSetup setup,
              const std::string& marker) {
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ready[0]);
    if (setup.earlier) {
      std::snprintf(g_marker, sizeof g_marker, "%s", marker.c_str());
      for (int s : {SIGHUP, SIGTERM, SIGINT, SIGQUIT}) ::signal(s, &earlier_handler);
    }
    if (setup.earlier_run_once) {
      std::snprintf(g_marker, sizeof g_marker, "%s", marker.c_str());
      struct sigaction once {};
      once.sa_handler = &earlier_run_once_handler;
      sigemptyset(&once.sa_mask);
      once.sa_flags = SA_RESETHAND;
      for (int s : {SIGHUP, SIGTERM, SIGINT, SIGQUIT}) ::sigaction(s, &once, nullptr);
    }
    RecoveryStore store(folder);
    RecoveryCopy base;
    base.font_path = kFont;
    RecoveryKeeper keeper(store, base);
    if (setup.writer_thread) keeper.start_writer();
    if (!keeper.arm_signals()) ::_exit(20);
    std::string first = image;
    first[0] = static_cast<char>(first[0] ^ 0x7F);
    keeper.note(first, true);
    if (setup.writer_thread) {
      // The thread has written the first image; the newest is only in memory.
      while (!keeper.holds_latest()) ::usleep(10000);
    }
    keeper.note(image, true);
    if (setup.discard_before) keeper.discard();
    (void)!::write(ready[1], "r", 1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char c = 0;
  if (::read(ready[0], &c, 1) != 1) return -2;
  ::close(ready[0]);
  ::kill(child, sig);
  // A child that does not end within 20 s is a fault of its own (-3), not a hung test.
  int status = 0;
  for (int waited = 0; ::waitpid(child, &status, WNOHANG) == 0; ++waited) {
    if (waited == 2000) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return -3;
    }
    ::usleep(10000);
  }
  return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

TEST(RecoverySignals, EveryEndingSignalWritesTheNewestImageFirst) {
  for (const int sig : {SIGHUP, SIGTERM, SIGINT, SIGQUIT}) {
    for (const bool thread : {false, true}) {
      SCOPED_TRACE(std::string(strsignal(sig)) + (thread ? " with writer thread" : ""));
      TempDir state;
      const std::string folder = state / "recovery";
      const std::string image = fixture_font(16, static_cast<unsigned>(sig));
      ChildSetup setup;
      setup.writer_thread = thread;
      EXPECT_EQ(run_child(folder, image, sig, setup, ""), sig);
      RecoveryStore store(folder);
      const std::optional<RecoveryCopy> copy = stored_copy(store, kFont);
      ASSERT_TRUE(copy);
      EXPECT_EQ(copy->image, image);
      EXPECT_EQ(mode_of(store.copy_path(kFont)), 0600);
      // No temporary is left beside the copy.
      for (const auto& e : std::filesystem::directory_iterator(folder)) {
        EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
      }
    }
  }
}

TEST(RecoverySignals, TheHandlerThatWasThereBeforeRunsAfterTheWrite) {
  // One that resets the action itself (the terminal's), and one installed to run once that
  // only raises again (the safe writer's): both end the program after the copy is written.
  for (const bool run_once : {false, true}) {
    SCOPED_TRACE(run_once ? "run once" : "resets itself");
    TempDir state;
    const std::string folder = state / "recovery";
    const std::string image = fixture_font(14, 3);
    ChildSetup setup;
    setup.earlier = !run_once;
    setup.earlier_run_once = run_once;
    EXPECT_EQ(run_child(folder, image, SIGHUP, setup, state / "marker"), SIGHUP);
    EXPECT_TRUE(std::filesystem::exists(state / "marker"));
    RecoveryStore store(folder);
    ASSERT_TRUE(stored_copy(store, kFont));
    EXPECT_EQ(stored_copy(store, kFont)->image, image);
  }
}

TEST(RecoverySignals, WorkGivenUpIsNotWrittenBack) {
  TempDir state;
  const std::string folder = state / "recovery";
  ChildSetup setup;
  setup.discard_before = true;
  EXPECT_EQ(run_child(folder, fixture_font(16, 4), SIGTERM, setup, ""), SIGTERM);
  RecoveryStore store(folder);
  EXPECT_FALSE(stored_copy(store, kFont));
}

volatile sig_atomic_t g_close_requested = 0;
void request_close(int) {
  g_close_requested = 1;
}

TEST(RecoverySignals, AProgramThatGoesOnAfterTheSignalKeepsItsCopiesGoing) {
  // A handler that returns (as a window library's that turns SIGTERM into a close request),
  // and an ignored SIGHUP (nohup): the program lives on, and later changes are kept as well.
  TempDir state;
  const std::string folder = state / "recovery";
  const pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGTERM, &request_close);
    ::signal(SIGHUP, SIG_IGN);
    RecoveryStore store(folder);
    RecoveryCopy base;
    base.font_path = kFont;
    RecoveryKeeper keeper(store, base);
    if (!keeper.arm_signals()) ::_exit(20);
    keeper.note(fixture_font(16, 1), true);
    ::raise(SIGTERM);
    if (!g_close_requested) ::_exit(21);
    const std::optional<RecoveryCopy> first = stored_copy(store, kFont);
    if (!first || first->image != fixture_font(16, 1)) ::_exit(22);
    ::raise(SIGHUP);
    keeper.note(fixture_font(16, 2), true);
    keeper.flush();
    const std::optional<RecoveryCopy> second = stored_copy(store, kFont);
    if (!second || second->image != fixture_font(16, 2)) ::_exit(23);
    if (keeper.take_notice()) ::_exit(24);
    // The signal path writes the newest image again.
    keeper.note(fixture_font(16, 3), true);
    ::raise(SIGTERM);
    const std::optional<RecoveryCopy> third = stored_copy(store, kFont);
    if (!third || third->image != fixture_font(16, 3)) ::_exit(25);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace kalvoset
