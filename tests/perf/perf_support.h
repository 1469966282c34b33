// Helpers for measuring the real program from outside: folders of font files, the program
// run in a pseudo-terminal with the bytes it writes counted, and whole headless runs in a
// child process with their peak memory. Shared by the CI checks and the benchmarks.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "../shared/temp_dir.h"
#include "kalvoset/platform/adapter.h"

extern char** environ;

namespace kalvoset::perf {
using kalvoset::testing::TempDir;

using Clock = std::chrono::steady_clock;

inline double ms_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

inline void write_bytes(const std::string& path, std::string_view bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  f.close();
  if (!f) throw std::runtime_error("cannot write " + path);
}

inline std::optional<std::string> read_bytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// A realistic font: the adapter's ROM font of that height, with a few bytes of every font
// changed so that no two files of a folder are alike.
inline std::string sample_font(int height, unsigned seed = 0) {
  const std::uint8_t* rom = Adapter::rom_font(height);
  std::string image(reinterpret_cast<const char*>(rom), static_cast<std::size_t>(256 * height));
  for (int i = 0; i < 4; ++i) {
    const std::size_t at = (seed * 7919u + static_cast<unsigned>(i) * 104729u) % 32u;
    image[at] = static_cast<char>(image[at] ^ static_cast<char>(seed + 1));
  }
  return image;
}

// count font files named FONT0001.F16 ... (every fourth one an 8x14 .F14) in dir.
inline void fill_font_folder(const std::string& dir, int count) {
  for (int i = 1; i <= count; ++i) {
    char name[32];
    const bool ega = i % 4 == 0;
    std::snprintf(name, sizeof name, "FONT%04d.%s", i, ega ? "F14" : "F16");
    write_bytes(dir + "/" + name, sample_font(ega ? 14 : 16, static_cast<unsigned>(i)));
  }
}

// The environment the program gets in a measurement: a private HOME, a UTF-8 locale, the
// given terminal type, no display (so nothing but the front-end asked for is reachable).
inline std::vector<std::string> program_env(const std::string& home, const std::string& term) {
  std::vector<std::string> env = {"HOME=" + home, "LANG=C.UTF-8", "TZ=UTC", "PATH=/usr/bin:/bin"};
  if (!term.empty()) env.push_back("TERM=" + term);
  return env;
}

// A whole session at the keyboard, as a headless key script for a folder made by
// fill_font_folder: FONT0001.F16 converted to FONT0001.KSE; FONT0001.F16 opened, "A" and "B"
// edited (flips with auto-update, invert, mirror, clipboard copy, clear and paste), the font
// saved; and last the font map written to FONT.MAP. Map printing polls the keyboard, and a
// headless poll takes the script's next key, so the map comes last: the script ends there
// and the run with it, at the character map (status 3).
inline constexpr const char* kSessionScript =
    "<Tab> <Right><Enter> <Enter> <Enter>"
    " <Enter> <Down><Down><Right><Enter> <Tab> <Space><Space><Space> <F9> <F5> <Enter>"
    " <Right><Enter> <F3><Enter> <F10> <F4> <Enter>"
    " <F10>"
    " <F7> <Right><Enter> FONT.MAP <Enter>";

// The keys of an xterm in keypad-transmit mode, as the terminal sends them.
namespace keys {
inline constexpr std::string_view kEnter = "\r";
inline constexpr std::string_view kTab = "\t";
inline constexpr std::string_view kEsc = "\033";
inline constexpr std::string_view kUp = "\033OA";
inline constexpr std::string_view kDown = "\033OB";
inline constexpr std::string_view kRight = "\033OC";
inline constexpr std::string_view kLeft = "\033OD";
inline constexpr std::string_view kF9 = "\033[20~";
}  // namespace keys

// The program in a pseudo-terminal of a fixed size. Everything it writes is read from the
// master side and counted.
class PtySession {
 public:
  PtySession() = default;
  ~PtySession() { stop(); }
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Starts program with args, in folder cwd, with exactly env as its environment.
  void start(const std::string& program, const std::vector<std::string>& args,
             const std::string& cwd, const std::vector<std::string>& env, int rows = 25,
             int cols = 80) {
    struct winsize ws {};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    std::vector<std::string> argv_text = {program};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv, envp;
    for (std::string& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text = env;
    for (std::string& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);

    // The slave side stays open here too: its input queue tells whether the program has
    // taken every key sent.
    if (::openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) {
      throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
    }
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
    started_at_ = Clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (pid == 0) {
      ::close(master_);
      if (::login_tty(::dup(slave_)) != 0) ::_exit(125);
      if (::chdir(cwd.c_str()) != 0) ::_exit(126);
      ::execve(program.c_str(), argv.data(), envp.data());
      ::_exit(127);
    }
    pid_ = pid;
    last_byte_at_ = started_at_;
  }

  // Reads what the program writes until it waits for a key: its output has been quiet for
  // quiet_ms, it has taken every key sent, and it sits in a read of its terminal. (Where the
  // system does not tell what a process waits in, the quiet period alone decides.) Gives up
  // after max_ms. Returns the bytes read.
  std::string settle(int quiet_ms = 100, int max_ms = 10000) {
    std::string out;
    const Clock::time_point give_up = Clock::now() + std::chrono::milliseconds(max_ms);
    for (;;) {
      const int left = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(give_up - Clock::now()).count());
      if (left <= 0) break;
      struct pollfd p {
        master_, POLLIN, 0
      };
      const int r = ::poll(&p, 1, std::min(quiet_ms, left));
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) break;
      if (r == 0) {
        if (waiting_for_key()) break;
        continue;
      }
      char buf[65536];
      const ssize_t n = ::read(master_, buf, sizeof buf);
      if (n <= 0) {
        closed_ = true;
        break;
      }
      last_byte_at_ = Clock::now();
      out.append(buf, static_cast<std::size_t>(n));
    }
    total_ += out.size();
    return out;
  }

  // True when the program has taken all its input and is blocked reading its terminal, or
  // has ended, or the system cannot tell.
  bool waiting_for_key() const {
    if (pid_ <= 0) return true;
    siginfo_t info{};
    // Ended (not yet waited for): nothing more will come.
    if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
        info.si_pid == pid_) {
      return true;
    }
    int pending = 0;
    if (::ioctl(slave_, FIONREAD, &pending) == 0 && pending > 0) return false;
    std::ifstream f("/proc/" + std::to_string(pid_) + "/syscall");
    std::string first, fd;
    if (!(f >> first)) return true;        // the system does not say
    if (first == "running") return false;  // busy
    if (!(f >> fd)) return true;
    return first == std::to_string(SYS_read) && fd == "0x0";
  }

  // Types keys; the bytes the program writes meanwhile stay for the next settle.
  void send(std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw std::runtime_error("cannot write to the terminal");
      done += static_cast<std::size_t>(n);
    }
  }

  // Sends keys, waits for the output to settle, returns how many bytes were written.
  std::size_t key(std::string_view bytes, int quiet_ms = 100) {
    send(bytes);
    return settle(quiet_ms).size();
  }

  // Changes the terminal's size; the program hears of it by SIGWINCH.
  void resize(int rows, int cols) {
    struct winsize ws {};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    ::ioctl(master_, TIOCSWINSZ, &ws);
    ::kill(pid_, SIGWINCH);
  }

  // Milliseconds from the start to the last byte read so far.
  double ms_to_last_byte() const { return ms_between(started_at_, last_byte_at_); }
  std::size_t total_bytes() const { return total_; }
  bool closed() const { return closed_; }
  pid_t pid() const { return pid_; }

  // Waits for the program to end (killing it after timeout_ms); returns its wait status.
  int wait_end(int timeout_ms = 5000) {
    if (pid_ <= 0) return status_;
    const Clock::time_point give_up = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      // Whatever it writes on its way out is drained so that it never blocks on a full pty.
      settle(10, 50);
      int status = 0;
      const pid_t r = ::waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        status_ = status;
        break;
      }
      if (Clock::now() > give_up) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        status_ = status;
        break;
      }
    }
    pid_ = -1;
    return status_;
  }

  void stop() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      ::waitpid(pid_, &status, 0);
      pid_ = -1;
    }
    for (int* fd : {&master_, &slave_}) {
      if (*fd >= 0) ::close(*fd);
      *fd = -1;
    }
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  pid_t pid_ = -1;
  int status_ = -1;
  bool closed_ = false;
  std::size_t total_ = 0;
  Clock::time_point started_at_{}, last_byte_at_{};
};

// The result of a child process run to its end.
struct ChildRun {
  int status = -1;       // wait status
  long max_rss_kib = 0;  // peak resident set size
  double wall_ms = 0;
};

// Runs program with args in cwd and env, its output to /dev/null, and waits for it.
inline ChildRun run_child(const std::string& program, const std::vector<std::string>& args,
                          const std::string& cwd, const std::vector<std::string>& env) {
  std::vector<std::string> argv_text = {program};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv, envp;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text = env;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  ChildRun run;
  const Clock::time_point t0 = Clock::now();
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (pid == 0) {
    const int null_fd = ::open("/dev/null", O_RDWR);
    if (null_fd >= 0) {
      ::dup2(null_fd, STDIN_FILENO);
      ::dup2(null_fd, STDOUT_FILENO);
      ::dup2(null_fd, STDERR_FILENO);
    }
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  int status = 0;
  struct rusage usage {};
  while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  run.wall_ms = ms_between(t0, Clock::now());
  run.status = status;
  run.max_rss_kib = usage.ru_maxrss;
  return run;
}

}  // namespace kalvoset::perf
