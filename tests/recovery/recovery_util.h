// Helpers of the recovery tests: a fake clock, fixture images, files read back, and runs of
// the real program with an environment of the test's own.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "../shared/fixture_files.h"
#include "../shared/temp_dir.h"
#include "kalvoset/recovery/keeper.h"

// Lets the tests set the time, look at stored copies and file modes directly, and start the built
// program as a child process. A keeper given FakeClock's clock sees time move when a test calls
// advance. run_program starts from this process's environ, lays the test's variables over it, and
// collects the child's output through files in a temporary folder. The declaration stands here
// because POSIX leaves it to the program to declare environ.
extern char** environ;

namespace kalvoset::testing {

struct FakeClock {
  std::chrono::steady_clock::time_point now{std::chrono::hours(1000)};
  std::int64_t wall = 1766232000;  // 2025-12-20 12:00:00 UTC
  void advance(std::chrono::milliseconds ms) {
    now += ms;
    // Worked out from the whole time passed, since adding each step in whole seconds would lose
    // the fractions: four steps of 250 ms make one second, not zero.
    wall = 1766232000 + std::chrono::duration_cast<std::chrono::seconds>(
                            now - std::chrono::steady_clock::time_point(std::chrono::hours(1000)))
                            .count();
  }
  // The two functions read this object through its address, so it must outlive the keeper and stay
  // where it is.
  RecoveryClock clock() {
    return RecoveryClock{[this] { return now; }, [this] { return wall; }};
  }
};

// Two byte strings alike; otherwise the sizes and the first byte where they differ.
inline ::testing::AssertionResult same_bytes(const std::optional<std::string>& got,
                                             const std::string& want) {
  if (!got) return ::testing::AssertionFailure() << "nothing to compare";
  if (*got == want) return ::testing::AssertionSuccess();
  std::size_t at = 0;
  while (at < got->size() && at < want.size() && (*got)[at] == want[at]) ++at;
  // If one string is the start of the other, the byte named is the shorter one's size.
  return ::testing::AssertionFailure() << "sizes " << got->size() << " and " << want.size()
                                       << ", first difference at byte " << at;
}

inline int mode_of(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 07777);
}

// The copy of a font held in the store, or nothing.
inline std::optional<RecoveryCopy> stored_copy(RecoveryStore& store, const std::string& font) {
  Result<std::optional<RecoveryCopy>> r = store.read(font);
  // A failed read and a missing copy look the same to the caller.
  if (!r) return std::nullopt;
  return *r;
}

struct ProgramRun {
  int status = -1;  // exit status, or 128 + signal
  std::string out, err;
};

// Runs the real program with args and the environment vars (added to the test's own).
inline ProgramRun run_program(const std::vector<std::string>& args,
                              const std::map<std::string, std::string>& vars,
                              const std::string& cwd = "") {
  TempDir io("kalvoset-run");
  std::vector<std::string> env_strings;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    // An inherited variable that the test sets is left out, so its name does not appear twice.
    if (vars.count(name) == 0) env_strings.push_back(entry);
  }
  for (const auto& [k, v] : vars) env_strings.push_back(k + "=" + v);
  std::vector<char*> envp;
  // The pointers lead into env_strings, which must not grow from here on.
  for (std::string& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_strings = {KALVOSET_PROGRAM};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : argv_strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  const std::string out_path = io / "out", err_path = io / "err";
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int in = ::open("/dev/null", O_RDONLY);
    // _exit keeps the child from running the test's exit handlers or flushing its copied output
    // buffers.
    if (out < 0 || err < 0 || in < 0) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  int raw = 0;
  ::waitpid(pid, &raw, 0);
  ProgramRun run;
  // An abort, signal 6, gives 134.
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  run.out = read_file(out_path).value_or("");
  run.err = read_file(err_path).value_or("");
  return run;
}

}  // namespace kalvoset::testing
