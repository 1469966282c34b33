// Printing through CUPS against a private cupsd: its configuration, spool, logs and socket
// live in a temporary folder, and its one raw queue hands each job to a backend of the
// test's own that copies it to a file.
#ifdef KALVOSET_HAVE_CUPS

#include <cups/cups.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "files_test_util.h"
#include "kalvoset/console/files.h"
#include "kalvoset/console/printer.h"

extern char** environ;

namespace kalvoset {
namespace {

using testing::get_file;
using testing::put_file;
using testing::TempDir;
namespace fs = std::filesystem;

constexpr const char* kCupsd = "/usr/sbin/cupsd";
constexpr const char* kLpadmin = "/usr/sbin/lpadmin";

// Runs a program and waits for it; its output goes to log.
int run(const std::vector<std::string>& args, const std::string& log) {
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

bool can_connect(const std::string& socket_path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, socket_path.c_str(), sizeof addr.sun_path - 1);
  const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

std::string tail_of(const std::string& path, std::size_t n = 1500) {
  const auto text = get_file(path).value_or("(no " + path + ")");
  return text.size() > n ? text.substr(text.size() - n) : text;
}

// One private cupsd for the whole suite (starting one takes a second or two).
class CupsServer {
 public:
  // Empty when the server runs; otherwise why it could not be started.
  std::string start() {
    if (::access(kCupsd, X_OK) != 0)
      return std::string(kCupsd) + " is not installed (package cups-daemon)";
    if (::access(kLpadmin, X_OK) != 0)
      return std::string(kLpadmin) + " is not installed (package cups-client)";
    const std::string t = dir_.path();
    ::chmod(t.c_str(), 0755);  // the scheduler drops to its own user for some work
    for (const char* sub : {"etc", "spool", "tmp", "cache", "state", "log", "serverbin",
                            "serverbin/backend", "out"}) {
      fs::create_directories(t + "/" + sub);
    }
    ::chmod((t + "/tmp").c_str(), 01777);
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/usr/lib/cups", ec)) {
      if (entry.path().filename() == "backend") continue;
      fs::create_symlink(entry.path(), t + "/serverbin/" + entry.path().filename().string(), ec);
    }
    // The backend: without arguments it names its device; with them it copies the job
    // (from the file named by argument 6, or from standard input) to out/job-<id>.bin.
    const std::string backend = t + "/serverbin/backend/kvtest";
    put_file(
        backend,
        "#!/bin/sh\n"
        "if [ $# -eq 0 ]; then echo 'direct kvtest \"Unknown\" \"Kalvoset test\"'; exit 0; fi\n"
        "out=\"${DEVICE_URI#kvtest:}\"\n"
        "if [ $# -ge 6 ]; then cat \"$6\" > \"$out/.job-$1\"; else cat > \"$out/.job-$1\"; fi "
        "|| exit 1\n"
        "mv \"$out/.job-$1\" \"$out/job-$1.bin\"\n");
    ::chmod(backend.c_str(), 0700);  // runs as the scheduler's own user
    const bool root = ::geteuid() == 0;
    put_file(t + "/etc/cups-files.conf",
             "ServerRoot " + t + "/etc\nServerBin " + t + "/serverbin\nDataDir /usr/share/cups\n" +
                 "RequestRoot " + t + "/spool\nTempDir " + t + "/tmp\nCacheDir " + t + "/cache\n" +
                 "StateDir " + t + "/state\nAccessLog " + t + "/log/access_log\nErrorLog " + t +
                 "/log/error_log\nPageLog " + t + "/log/page_log\nPrintcap " + t + "/printcap\n" +
                 (root ? "User lp\nGroup lp\nSystemGroup root\n" : ""));
    socket_ = t + "/cups.sock";
    put_file(t + "/etc/cupsd.conf",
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

  ~CupsServer() { stop(); }

  const std::string& socket() const { return socket_; }
  std::string out_dir() const { return dir_ / "out"; }
  std::string error_log() const { return dir_ / "log/error_log"; }
  std::string dir() const { return dir_.path(); }

 private:
  TempDir dir_;
  pid_t pid_ = -1;
  std::string socket_;
};

// Names of the jobs the backend has written.
std::vector<std::string> jobs_written(const std::string& out) {
  std::vector<std::string> names;
  for (const auto& n : testing::all_entries(out)) {
    if (n.rfind("job-", 0) == 0) names.push_back(n);
  }
  return names;
}

class PrinterCups : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new CupsServer;
    why_not_ = server_->start();
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    if (!why_not_.empty()) GTEST_SKIP() << "private cupsd not available: " << why_not_;
    point_at(server_->socket());
  }
  void TearDown() override { cupsSetServer(nullptr); }

  // libcups keeps the server it found first: the environment and the cached name are set.
  static void point_at(const std::string& socket) {
    ::setenv("CUPS_SERVER", socket.c_str(), 1);
    cupsSetServer(socket.c_str());
  }

  // Waits until the backend has written n jobs; their names, sorted.
  static std::vector<std::string> wait_for_jobs(std::size_t n) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    auto names = jobs_written(server_->out_dir());
    while (names.size() < n && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      names = jobs_written(server_->out_dir());
    }
    return names;
  }

  static CupsServer* server_;
  static std::string why_not_;
  Files files_;
  Printer printer_{files_};
};

CupsServer* PrinterCups::server_ = nullptr;
std::string PrinterCups::why_not_;

std::string all_bytes_job() {
  std::string s = "Char #   0 -   7\r\n";
  for (int round = 0; round < 40; ++round) {
    for (int i = 0; i < 256; ++i) s.push_back(static_cast<char>(i));
  }
  return s + "\r\n\f";
}

TEST_F(PrinterCups, QueueIsReady) {
  std::string why;
  printer_.set_destination("kvtest");
  EXPECT_TRUE(printer_.ready(&why)) << why;
  printer_.set_destination("");  // the server's default queue
  EXPECT_TRUE(printer_.ready(&why)) << why;
}

TEST_F(PrinterCups, UnknownQueueIsNotReady) {
  std::string why;
  printer_.set_destination("no-such-queue");
  EXPECT_FALSE(printer_.ready(&why));
  EXPECT_EQ(why, "printer \"no-such-queue\" does not exist");
  printer_.write("x");
  why.clear();
  EXPECT_FALSE(printer_.end_job(&why));
  EXPECT_NE(why.find("no-such-queue"), std::string::npos) << why;
}

TEST_F(PrinterCups, JobArrivesExactlyAsOneRawJob) {
  const std::size_t before = jobs_written(server_->out_dir()).size();
  printer_.set_destination("kvtest");
  std::string why;
  // Nothing pending: no job is made.
  ASSERT_TRUE(printer_.end_job(&why)) << why;

  const std::string bytes = all_bytes_job();
  printer_.write(bytes.substr(0, 5000));
  printer_.write(bytes.substr(5000));
  ASSERT_TRUE(printer_.end_job(&why)) << why;
  const auto names = wait_for_jobs(before + 1);
  ASSERT_EQ(names.size(), before + 1) << tail_of(server_->error_log());
  // The newest job is the one just sent; nothing else was sent with it.
  std::string newest;
  int newest_id = -1;
  for (const auto& n : names) {
    const int id = std::stoi(n.substr(4));
    if (id > newest_id) {
      newest_id = id;
      newest = n;
    }
  }
  EXPECT_EQ(get_file(server_->out_dir() + "/" + newest), bytes);

  // Sent jobs are not sent again.
  why.clear();
  ASSERT_TRUE(printer_.end_job(&why)) << why;
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(jobs_written(server_->out_dir()).size(), before + 1);
}

TEST_F(PrinterCups, DefaultQueueTakesAJob) {
  const std::size_t before = jobs_written(server_->out_dir()).size();
  printer_.set_destination("");
  printer_.write("to the default queue\r\n");
  std::string why;
  ASSERT_TRUE(printer_.end_job(&why)) << why;
  EXPECT_EQ(wait_for_jobs(before + 1).size(), before + 1) << tail_of(server_->error_log());
}

TEST_F(PrinterCups, UnreachableServerIsReported) {
  point_at(server_->dir() + "/no-server.sock");
  printer_.set_destination("kvtest");
  std::string why;
  EXPECT_FALSE(printer_.ready(&why));
  EXPECT_NE(why.find("cannot be reached"), std::string::npos) << why;
  EXPECT_NE(why.find("no-server.sock"), std::string::npos) << why;
  printer_.write("kept");
  why.clear();
  EXPECT_FALSE(printer_.end_job(&why));
  EXPECT_NE(why.find("cannot be reached"), std::string::npos) << why;

  // The job was kept, and goes out once the server can be reached.
  const std::size_t before = jobs_written(server_->out_dir()).size();
  point_at(server_->socket());
  ASSERT_TRUE(printer_.end_job(&why)) << why;
  const auto names = wait_for_jobs(before + 1);
  ASSERT_EQ(names.size(), before + 1) << tail_of(server_->error_log());
}

}  // namespace
}  // namespace kalvoset

#endif  // KALVOSET_HAVE_CUPS
