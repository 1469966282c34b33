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

struct ChildSetup {
  bool writer_thread = false;
  bool earlier = false;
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
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

TEST(RecoverySignals, EveryEndingSignalWritesTheNewestImageFirst) {
  for (const int sig : {SIGHUP, SIGTERM, SIGINT, SIGQUIT}) {
    for (const bool thread : {false, true}) {
      SCOPED_TRACE(std::string(strsignal(sig)) + (thread ? " with writer thread" : ""));
      TempDir state;
      const std::string folder = state / "recovery";
      const std::string image = image_of(16, static_cast<unsigned>(sig));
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
  TempDir state;
  const std::string folder = state / "recovery";
  const std::string image = image_of(14, 3);
  ChildSetup setup;
  setup.earlier = true;
  EXPECT_EQ(run_child(folder, image, SIGHUP, setup, state / "marker"), SIGHUP);
  EXPECT_TRUE(std::filesystem::exists(state / "marker"));
  RecoveryStore store(folder);
  ASSERT_TRUE(stored_copy(store, kFont));
  EXPECT_EQ(stored_copy(store, kFont)->image, image);
}

TEST(RecoverySignals, WorkGivenUpIsNotWrittenBack) {
  TempDir state;
  const std::string folder = state / "recovery";
  ChildSetup setup;
  setup.discard_before = true;
  EXPECT_EQ(run_child(folder, image_of(16, 4), SIGTERM, setup, ""), SIGTERM);
  RecoveryStore store(folder);
  EXPECT_FALSE(stored_copy(store, kFont));
}

}  // namespace
}  // namespace kalvoset
