// The real program under attack from outside: signals while a file is being replaced,
// links planted by another user in a shared sticky folder, names that would drive the
// terminal, a terminal that cannot show the editor, dumps that cannot be written, copies
// and the umask.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "../shared/second_user.h"
#include "reliability_util.h"

namespace kalvoset {
namespace {

using namespace kalvoset::testing;

// Tests that expect changed bytes flip a copy, so this constant stays the reference for both
// inputs and expected results.
const std::string kFont16 = fixture_font(16, 5);

std::string program() {
  return std::string(KALVOSET_BINARY_DIR) + "/app/kalvoset";
}

// Every entry of a folder, hidden ones included, with its size and a hash of its bytes.
std::map<std::string, std::string> snapshot(const std::string& dir) {
  // The map sorts by name, so two snapshots compare equal whatever order the directory iterator
  // returns.
  std::map<std::string, std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    // An entry that gives no bytes still gets a line, so its appearing or vanishing shows in the
    // comparison.
    const std::string bytes = read_file(e.path().string()).value_or("<unreadable>");
    // std::hash need only agree within one run of a program, which is enough here: snapshots are
    // compared in the process that took them and never stored.
    out[e.path().filename().string()] = std::to_string(bytes.size()) + " bytes, hash " +
                                        std::to_string(std::hash<std::string>{}(bytes));
  }
  return out;
}

// Builds the argument array for execv, which needs the closing null. The pointers lead into the
// strings' own buffers, so the vector must outlive the result and stay unchanged: insert the
// program name before calling this.
std::vector<char*> c_strings(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// Starts the real program in cwd with the extra environment; stdout and stderr go to
// err_file. No core file is written (SIGQUIT).
pid_t start(std::vector<std::string> args, const std::string& cwd,
            const std::map<std::string, std::string>& env, const std::string& err_file) {
  args.insert(args.begin(), program());
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  // The limit survives execv. A core file dropped in cwd would count as a change of the folder in
  // the snapshot.
  const rlimit no_core{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);
  // Opened before the chdir, so a relative err_file is still resolved against the test's own
  // folder. Status 120 means the setup failed and 121 that execv did; _exit keeps the forked copy
  // from running the test program's exit handlers.
  const int fd = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0 || ::chdir(cwd.c_str()) != 0) ::_exit(120);
  ::dup2(fd, STDOUT_FILENO);
  ::dup2(fd, STDERR_FILENO);
  // Reads from standard input meet end of file at once instead of waiting for whoever runs the
  // tests.
  const int null = ::open("/dev/null", O_RDONLY);
  ::dup2(null, STDIN_FILENO);
  for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
  std::vector<char*> argv = c_strings(args);
  ::execv(argv[0], argv.data());
  ::_exit(121);
}

// Waits at most seconds for the child; its wait status, or -1 (then it is killed).
int wait_for(pid_t pid, int seconds = 20) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end) {
    int status = 0;
    // WNOHANG returns 0 while the child still runs. Once the pid comes back the child is reaped,
    // so a pid may be waited for only once.
    if (::waitpid(pid, &status, WNOHANG) == pid) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  // WIFEXITED and WIFSIGNALED are both false for -1 on Linux (its low seven bits are all set), so
  // callers that test only these macros fail on a timeout too.
  return -1;
}

// Looks at the direct entries only, so a test with subfolders has to ask about each one.
bool has_temporary(const std::string& dir) {
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (e.path().filename().string().find(".kvs-") != std::string::npos) return true;
  }
  return false;
}

// ---- signals while a file is replaced ----

struct WritePath {
  const char* name;
  // File names are relative, since the child changes into the test's folder before it runs.
  std::vector<std::string> args;
};

TEST(SignalsDuringAWrite, EveryWritingPathRemovesItsTemporaryAndKeepsTheTarget) {
  // The pause is requested through KALVOSET_FAULT, which an ordinary build does not read; there
  // the rename would go ahead before the signal.
  KALVOSET_NEED_TEST_HOOKS();
  const std::vector<WritePath> paths = {
      {"save of a command-line font, headless",
       {"--ui=headless", "--keys=<Enter><Space><Enter><F10>", "A.F16"}},
      {"convert to a new file", {"convert", "A.F16", "NEW.psf"}},
      {"convert over a font", {"convert", "A.F16", "B.F16"}},
      {"map", {"map", "A.F16", "A.MAP"}},
      {"render", {"render", "A.F16", "TEXT.TXT", "SHOT.png"}},
  };
  for (const WritePath& path : paths) {
    for (const int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
      SCOPED_TRACE(std::string(path.name) + ", " + strsignal(sig));
      // The log and HOME live in a second folder, so that nothing written there enters the
      // snapshot of the first.
      TempDir dir, home;
      write_file(dir.file("A.F16"), kFont16);
      // B.F16 exists beforehand for the case that converts over it. NEW.psf, A.MAP and SHOT.png do
      // not, so a write that went through would show as an extra entry.
      write_file(dir.file("B.F16"), fixture_font(16, 6));
      write_file(dir.file("A.TXT"), "an old dump");
      write_file(dir.file("TEXT.TXT"), "Hello");
      const auto before = snapshot(dir.path());
      // The program stops just before its rename, its temporary complete.
      const pid_t pid =
          start(path.args, dir.path(), {{"KALVOSET_FAULT", "rename:pause"}, {"HOME", home.path()}},
                home.file("err.txt"));
      bool seen = false;
      // Waits up to about 10 seconds (2000 times 5 ms). A signal sent before the temporary exists
      // would prove nothing, as there would be nothing to remove.
      for (int i = 0; i < 2000 && !seen; ++i) {
        seen = has_temporary(dir.path());
        if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      // Only an EXPECT: the child must still be signalled and reaped below, even when no temporary
      // was seen.
      EXPECT_TRUE(seen) << "no temporary appeared: "
                        << read_file(home.file("err.txt")).value_or("");
      ::kill(pid, sig);
      const int status = wait_for(pid);
      ASSERT_NE(status, -1) << "the program did not end";
      // The program has to die of the signal itself, so that its parent learns the cause. Cleaning
      // up and then exiting with 143 after SIGTERM would fail here.
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig)
          << "status " << status << ": " << read_file(home.file("err.txt")).value_or("");
      EXPECT_EQ(snapshot(dir.path()), before) << "the folder is as it was, no temporary left";
    }
  }
}

// ---- links of another user in a shared sticky folder, through the real program ----

TEST(SharedFolderLinks, TheToolsAndTheDumpsRefuseAnotherUsersLinkToYourFile) {
  const std::optional<User> you = second_user();
  if (!you) GTEST_SKIP() << no_second_user_reason();
  if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs setpriv (util-linux)";
  struct Case {
    const char* name;
    std::vector<std::string> args;
  };
  const std::vector<Case> cases = {
      {"convert", {"convert", "IN.F16", "shared/OUT.F16"}},
      {"map", {"map", "IN.F16", "shared/OUT.F16"}},
      {"screen dump", {"--ui=headless", "--keys=", "--dump-screen=shared/OUT.F16"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // The program will run under another uid, which must be able to enter this folder and read
    // IN.F16.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    write_file(dir.file("IN.F16"), kFont16);
    ::chmod(dir.file("IN.F16").c_str(), 0644);
    ASSERT_EQ(::mkdir(dir.file("mine").c_str(), 0755), 0);
    ASSERT_EQ(::chown(dir.file("mine").c_str(), you->uid, you->gid), 0);
    const std::string yours = dir.file("mine/PRECIOUS");
    write_file(yours, "your own file");
    // The target belongs to the user who runs the program, so file permissions alone would let the
    // write through; the refusal has to come from the check of the link.
    ASSERT_EQ(::chown(yours.c_str(), you->uid, you->gid), 0);
    ASSERT_EQ(::mkdir(dir.file("shared").c_str(), 0700), 0);
    // mkdir is subject to the umask, so chmod sets the exact mode: writable by everyone, with the
    // sticky bit.
    ASSERT_EQ(::chmod(dir.file("shared").c_str(), 01777), 0);
    // Another user (nobody) plants the link.
    ASSERT_EQ(::symlink(yours.c_str(), dir.file("shared/OUT.F16").c_str()), 0);
    // lchown changes the link itself. chown would follow it and give PRECIOUS away, which would
    // spoil the case.
    ASSERT_EQ(::lchown(dir.file("shared/OUT.F16").c_str(), 65534, 65534), 0);

    std::vector<std::string> args = {"--reuid=" + std::to_string(you->uid),
                                     "--regid=" + std::to_string(you->gid), "--clear-groups",
                                     program()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    TempDir logs;
    ::chmod(logs.path().c_str(), 0777);
    // start() is of no use here, because the command to run is setpriv, which drops to the other
    // user and then runs the program.
    const pid_t pid = ::fork();
    if (pid == 0) {
      // Opened before setpriv changes the user; the descriptor stays usable afterwards.
      const int fd = ::open(logs.file("err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      if (fd < 0 || ::chdir(dir.path().c_str()) != 0) ::_exit(120);
      ::dup2(fd, STDOUT_FILENO);
      ::dup2(fd, STDERR_FILENO);
      ::setenv("HOME", logs.path().c_str(), 1);
      args.insert(args.begin(), "/usr/bin/setpriv");
      std::vector<char*> argv = c_strings(args);
      ::execv(argv[0], argv.data());
      ::_exit(121);
    }
    const int status = wait_for(pid);
    const std::string err = read_file(logs.file("err.txt")).value_or("");
    ASSERT_TRUE(WIFEXITED(status)) << status;
    // Status 1 also tells the program's own refusal from 120 and 121, the child's setup failures.
    EXPECT_EQ(WEXITSTATUS(status), 1) << err;
    EXPECT_NE(err.find("a link of another user in a shared folder, not followed"),
              std::string::npos)
        << err;
    EXPECT_EQ(read_file(yours), std::string("your own file"));
    // A rename onto the link's name would have replaced the link with an ordinary file.
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("shared/OUT.F16")));
    // A temporary could be left beside the link or beside the file it points to, so both folders
    // are checked.
    EXPECT_FALSE(has_temporary(dir.file("shared")));
    EXPECT_FALSE(has_temporary(dir.file("mine")));
  }
}

TEST(SharedFolderLinks, TheEditorRefusesAnotherUsersLinkInAMessageBox) {
  const std::optional<User> you = second_user();
  if (!you) GTEST_SKIP() << no_second_user_reason();
  TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 01777), 0);  // the shared folder the editor lists
  write_file(dir.file("A.F16"), kFont16);
  ASSERT_EQ(::chown(dir.file("A.F16").c_str(), you->uid, you->gid), 0);
  TempDir other;
  // The user can reach the target through this folder, so the refusal cannot be put down to a path
  // that is closed to them.
  ASSERT_EQ(::chmod(other.path().c_str(), 0755), 0);
  const std::string yours = other.file("PRECIOUS.F16");
  write_file(yours, "your own file");
  ASSERT_EQ(::chown(yours.c_str(), you->uid, you->gid), 0);
  ASSERT_EQ(::symlink(yours.c_str(), dir.file("OUT.F16").c_str()), 0);
  ASSERT_EQ(::lchown(dir.file("OUT.F16").c_str(), 65534, 65534), 0);
  TempDir home;
  ASSERT_EQ(::chown(home.path().c_str(), you->uid, you->gid), 0);
  // Declared outside the block, so that ActingAs has ended before the results are checked and the
  // folders removed.
  RunResult r;
  {
    ActingAs as(*you);
    // Ins copies A.F16 onto OUT.F16 (and confirms the replacement).
    r = run_app(dir.path(), "<Ins>OUT.F16<Enter>Y", {}, test_env(home.path()));
  }
  EXPECT_EQ(r.status, 3) << r.err;
  // Only the start of the message is looked for, as a narrow box may fold the rest onto another
  // line.
  EXPECT_TRUE(r.screen.shows("a link of another user in a shared")) << r.screen.all();
  EXPECT_EQ(read_file(yours), std::string("your own file"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("OUT.F16")));
  EXPECT_FALSE(has_temporary(dir.path()));
}

// ---- hard links through the editor ----

TEST(HardLinkedFonts, F10ShowsTheNewFontUnderEveryName) {
  TempDir dir;
  write_file(dir.file("A.F16"), kFont16);
  ASSERT_EQ(::link(dir.file("A.F16").c_str(), dir.file("SAME.F16").c_str()), 0);
  const RunResult r = run_app(dir.path(), "<Enter><Space><Enter><F10>", {"A.F16"});
  EXPECT_EQ(r.status, 3) << r.err;
  std::string flipped = kFont16;
  // The high bit of byte 0 is the top-left pixel of code 0, the one the keys flip: 0x18 would
  // become 0x98.
  flipped[0] = static_cast<char>(flipped[0] ^ 0x80);
  EXPECT_TRUE(read_file(dir.file("A.F16")) == flipped);
  EXPECT_TRUE(read_file(dir.file("SAME.F16")) == flipped) << "the other name keeps the file";
  struct stat a {
  }, b{};
  ASSERT_EQ(::stat(dir.file("A.F16").c_str(), &a), 0);
  ASSERT_EQ(::stat(dir.file("SAME.F16").c_str(), &b), 0);
  // Same inode and still two links: the save wrote into the existing file. Renaming a new file
  // over A.F16 would have left SAME.F16 with the old bytes and a link count of 1.
  EXPECT_EQ(a.st_ino, b.st_ino);
  EXPECT_EQ(a.st_nlink, 2u);
  EXPECT_FALSE(has_temporary(dir.path()));
}

// ---- what reaches a real terminal ----

struct TerminalRun {
  int status = -1;
  std::string output;  // everything the terminal received
};

// Runs the real program on a pseudo-terminal of its own, in cwd, with TERM as given.
TerminalRun run_on_terminal(std::vector<std::string> args, const std::string& cwd,
                            const std::string& term) {
  args.insert(args.begin(), program());
  int master = -1;
  winsize size{25, 80, 0, 0};
  // The child gets the new terminal, 25 rows by 80 columns, as its controlling terminal and as its
  // standard input, output and error.
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
  if (pid == 0) {
    if (::chdir(cwd.c_str()) != 0) ::_exit(120);
    ::setenv("TERM", term.c_str(), 1);
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("HOME", cwd.c_str(), 1);
    std::vector<char*> argv = c_strings(args);
    ::execv(argv[0], argv.data());
    ::_exit(121);
  }
  TerminalRun run;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < end) {
    // Polling in steps of 50 ms keeps a silent program from blocking the read beyond the deadline.
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 50) > 0) {
      char buf[4096];
      const ssize_t n = ::read(master, buf, sizeof buf);
      // On Linux the read fails with EIO, rather than returning 0, once the other side is closed;
      // both end the loop.
      if (n <= 0) break;  // the program ended and the terminal closed
      run.output.append(buf, static_cast<std::size_t>(n));
    }
  }
  ::close(master);
  // The master is closed first, which hangs up the terminal, so a program still waiting for input
  // normally dies of SIGHUP. Its status then fails the callers' WIFEXITED check.
  run.status = wait_for(pid, 5);
  return run;
}

TEST(TerminalMessages, NamesFromOutsideNeverReachTheTerminalAsControls) {
  TempDir dir;
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* shown;  // the name as the message shows it
  };
  // Each case must fail over the hostile name, so that a message shows it. The second literal is
  // split because a hex escape takes every hex digit that follows: "\x9b2" would be read as a
  // single character.
  const std::vector<Case> cases = {
      {"a tool's input", {"convert", "\x1b]2;X\a", "out"}, "\\e]2;X\\a"},
      {"a tool's output",
       {"convert", "IN.F16",
        "missing/\x1b[31m\x9b"
        "2J"},
       "\\e[31m\\x9B2J"},
      {"the editor's key script", {"--ui=headless", "--keys-file=\x1b]0;T\a"}, "\\e]0;T\\a"},
  };
  write_file(dir.file("IN.F16"), kFont16);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TerminalRun run = run_on_terminal(c.args, dir.path(), "xterm");
    ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
    EXPECT_NE(WEXITSTATUS(run.status), 0);
    // Without this check, a program that printed nothing would pass the three searches below.
    EXPECT_NE(run.output.find(c.shown), std::string::npos) << run.output;
    // The whole output is searched, so the program may not use escape sequences of its own in
    // these messages either.
    EXPECT_EQ(run.output.find('\x1b'), std::string::npos) << "ESC reached the terminal";
    EXPECT_EQ(run.output.find('\a'), std::string::npos) << "BEL reached the terminal";
    EXPECT_EQ(run.output.find('\x9b'), std::string::npos) << "CSI reached the terminal";
  }
}

TEST(TerminalMessages, ATerminalThatCannotPlaceTheCursorIsRefused) {
  TempDir dir;
  write_file(dir.file("A.F16"), kFont16);
  const TerminalRun run = run_on_terminal({"--ui=terminal"}, dir.path(), "dumb");
  ASSERT_TRUE(WIFEXITED(run.status)) << "the program must end by itself, status " << run.status;
  EXPECT_EQ(WEXITSTATUS(run.status), 2);
  EXPECT_NE(run.output.find("the terminal type \"dumb\" cannot place the cursor"),
            std::string::npos)
      << run.output;
}

// ---- dumps, copies ----

TEST(RunResults, ADumpThatCannotBeWrittenMakesTheStatusOne) {
  TempDir dir, home;
  write_file(dir.file("A.F16"), kFont16);
  for (const char* option : {"--dump-screen=", "--dump-attrs=", "--screenshot="}) {
    SCOPED_TRACE(option);
    RunEnv env;
    env.cwd = dir.path();
    env.env = std::map<std::string, std::string>{{"HOME", home.path()}};
    std::ostringstream out, err;
    // The folder "missing" does not exist, so the output cannot be created, while the run itself
    // has no keys to process and nothing else to fail on.
    const int status = run_kalvoset({"--ui=headless", "--keys=", std::string(option) + "missing/x"},
                                    out, err, env);
    EXPECT_EQ(status, 1) << err.str();
    EXPECT_NE(err.str().find("cannot write the"), std::string::npos) << err.str();
  }
}

TEST(RunResults, ACopyMadeWithInsFollowsTheUmask) {
  for (const mode_t mask : {022u, 077u, 027u}) {
    SCOPED_TRACE(mask);
    TempDir dir;
    write_file(dir.file("A.F16"), kFont16);
    // Set explicitly, since the mode write_file leaves may depend on the umask. Group write is on
    // so that each mask has a bit to clear.
    ASSERT_EQ(::chmod(dir.file("A.F16").c_str(), 0664), 0);
    // The umask belongs to the whole process: it is set after the source is ready and restored
    // before the first ASSERT, which could leave the test early.
    const mode_t before = ::umask(mask);
    const RunResult r = run_app(dir.path(), "<Ins>COPY.F16<Enter>");
    ::umask(before);
    ASSERT_TRUE(read_file(dir.file("COPY.F16")) == kFont16) << r.screen.all();
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("COPY.F16").c_str(), &st), 0);
    // For 0664 the masks give 0644, 0600 and 0640 in turn. Comparing under 07777 also catches a
    // stray set-id or sticky bit.
    EXPECT_EQ(st.st_mode & 07777, 0664u & ~mask);
  }
}

}  // namespace
}  // namespace kalvoset
