// A private CUPS scheduler for tests that print: its configuration, spool, logs and socket
// live in a temporary folder, and its one raw queue "kvtest" (also the default queue) hands
// each job to a backend of the test's own that copies it to a file in out_dir().
// Header-only and self-contained, so that any test area can include it.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "fixture_files.h"

extern char** environ;

namespace kalvoset::cups_test {

inline constexpr const char* kCupsd = "/usr/sbin/cupsd";
inline constexpr const char* kLpadmin = "/usr/sbin/lpadmin";

// Runs a program and waits for it; its output goes to log.
inline int run(const std::vector<std::string>& args, const std::string& log) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline bool can_connect(const std::string& socket_path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, socket_path.c_str(), sizeof addr.sun_path - 1);
  const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

inline std::string tail_of(const std::string& path, std::size_t n = 1500) {
  const auto text = testing::read_file(path).value_or("(no " + path + ")");
  return text.size() > n ? text.substr(text.size() - n) : text;
}

// Names of the jobs the backend has written ("job-<id>.bin"), sorted.
inline std::vector<std::string> jobs_written(const std::string& out) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(out.c_str())) {
    while (const dirent* e = ::readdir(d)) {
      const std::string n = e->d_name;
      if (n.rfind("job-", 0) == 0) names.push_back(n);
    }
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The newest job file of out (highest job id), or "" when there is none.
inline std::string newest_job(const std::string& out) {
  std::string newest;
  int newest_id = -1;
  for (const auto& n : jobs_written(out)) {
    const int id = std::atoi(n.c_str() + 4);
    if (id > newest_id) {
      newest_id = id;
      newest = n;
    }
  }
  return newest;
}

class CupsServer {
 public:
  CupsServer() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kvcups.XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = tmpl;
  }
  ~CupsServer() {
    stop();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  CupsServer(const CupsServer&) = delete;
  CupsServer& operator=(const CupsServer&) = delete;

  // Empty when the server runs; otherwise why it could not be started.
  std::string start() {
    if (::access(kCupsd, X_OK) != 0)
      return std::string(kCupsd) + " is not installed (package cups-daemon)";
    if (::access(kLpadmin, X_OK) != 0)
      return std::string(kLpadmin) + " is not installed (package cups-client)";
    const std::string t = dir_;
    ::chmod(t.c_str(), 0755);  // the scheduler drops to its own user for some work
    for (const char* sub : {"etc", "spool", "tmp", "cache", "state", "log", "serverbin",
                            "serverbin/backend", "out"}) {
      std::filesystem::create_directories(t + "/" + sub);
    }
    ::chmod((t + "/tmp").c_str(), 01777);
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/cups", ec)) {
      if (entry.path().filename() == "backend") continue;
      std::filesystem::create_symlink(entry.path(),
                                      t + "/serverbin/" + entry.path().filename().string(), ec);
    }
    // The backend: without arguments it names its device; with them it copies the job
    // (from the file named by argument 6, or from standard input) to out/job-<id>.bin.
    const std::string backend = t + "/serverbin/backend/kvtest";
    testing::put_file(
        backend,
        "#!/bin/sh\n"
        "if [ $# -eq 0 ]; then echo 'direct kvtest \"Unknown\" \"Kalvoset test\"'; exit 0; fi\n"
        "out=\"${DEVICE_URI#kvtest:}\"\n"
        "if [ $# -ge 6 ]; then cat \"$6\" > \"$out/.job-$1\"; else cat > \"$out/.job-$1\"; fi "
        "|| exit 1\n"
        "mv \"$out/.job-$1\" \"$out/job-$1.bin\"\n");
    ::chmod(backend.c_str(), 0700);  // runs as the scheduler's own user
    const bool root = ::geteuid() == 0;
    testing::put_file(
        t + "/etc/cups-files.conf",
        "ServerRoot " + t + "/etc\nServerBin " + t + "/serverbin\nDataDir /usr/share/cups\n" +
            "RequestRoot " + t + "/spool\nTempDir " + t + "/tmp\nCacheDir " + t + "/cache\n" +
            "StateDir " + t + "/state\nAccessLog " + t + "/log/access_log\nErrorLog " + t +
            "/log/error_log\nPageLog " + t + "/log/page_log\nPrintcap " + t + "/printcap\n" +
            (root ? "User lp\nGroup lp\nSystemGroup root\n" : ""));
    socket_ = t + "/cups.sock";
    testing::put_file(
        t + "/etc/cupsd.conf",
        "Listen " + socket_ +
            "\nLogLevel debug\nBrowsing No\nDefaultAuthType None\nWebInterface No\n"
            "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
            "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n");

    const std::string log = t + "/log/cupsd.out";
    std::vector<std::string> args = {
        kCupsd, "-f", "-c", t + "/etc/cupsd.conf", "-s", t + "/etc/cups-files.conf"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const int rc = posix_spawn(&pid_, kCupsd, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
      pid_ = -1;
      return std::string("cupsd cannot be run: ") + std::strerror(rc);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!can_connect(socket_)) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return "cupsd exited at once: " + tail_of(log) + "\n" + tail_of(t + "/log/error_log");
      }
      if (std::chrono::steady_clock::now() > deadline) return "cupsd does not answer on " + socket_;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const int admin =
        run({kLpadmin, "-h", socket_, "-p", "kvtest", "-E", "-v", "kvtest:" + out_dir()},
            t + "/log/lpadmin.out");
    if (admin != 0) return "lpadmin cannot add the queue: " + tail_of(t + "/log/lpadmin.out");
    if (run({kLpadmin, "-h", socket_, "-d", "kvtest"}, t + "/log/lpadmin.out") != 0) {
      return "lpadmin cannot make the queue the default: " + tail_of(t + "/log/lpadmin.out");
    }
    return "";
  }

  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    for (int i = 0; i < 100; ++i) {
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

  const std::string& socket() const { return socket_; }
  std::string out_dir() const { return dir_ + "/out"; }
  std::string error_log() const { return dir_ + "/log/error_log"; }
  std::string dir() const { return dir_; }

  // Waits until the backend has written n jobs in all; their names.
  std::vector<std::string> wait_for_jobs(std::size_t n, int seconds = 30) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    auto names = jobs_written(out_dir());
    while (names.size() < n && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      names = jobs_written(out_dir());
    }
    return names;
  }

 private:
  std::string dir_;
  pid_t pid_ = -1;
  std::string socket_;
};

}  // namespace kalvoset::cups_test
