// Helpers of the reliability tests: whole runs with the file services' fault seam armed
// (KALVOSET_FAULT), snapshots of a folder with its hidden files, and the faults to try.
#pragma once

#include <dirent.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../app/e2e_util.h"

namespace kalvoset::testing {

// Every regular file of a folder, hidden ones included (a temporary file is hidden), with its
// bytes.
inline std::map<std::string, std::string> snapshot(const std::string& dir) {
  std::map<std::string, std::string> out;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::error_code ec;
    if (!entry.is_regular_file(ec) || entry.is_symlink(ec)) continue;
    out[entry.path().filename().string()] =
        read_file(entry.path().string()).value_or("<unreadable>");
  }
  return out;
}

// A snapshot as names, sizes and a hash of the bytes: short enough for a failure message.
inline std::string summary(const std::map<std::string, std::string>& files) {
  std::string out;
  for (const auto& [name, bytes] : files) {
    out += name + " " + std::to_string(bytes.size()) + " " +
           std::to_string(std::hash<std::string>{}(bytes) % 1000000) + "\n";
  }
  return out;
}

// Names of the folder's entries of any kind, hidden ones included.
inline std::vector<std::string> entry_names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A temporary file of the safe writer is named ".NAME.kvs-XXXXXX".
inline std::vector<std::string> temporaries_in(const std::string& dir) {
  std::vector<std::string> temps;
  for (const std::string& name : entry_names(dir)) {
    if (name.find(".kvs-") != std::string::npos) temps.push_back(name);
  }
  return temps;
}

// A call of the file services made to fail, as KALVOSET_FAULT names it.
struct Fault {
  const char* op;       // create, write, flush, rename, close ...
  const char* errname;  // ENOSPC ...
  int code;
  std::string spec() const { return std::string(op) + ":" + errname; }
  std::string reason() const { return std::strerror(code); }
};

// Every step of a safe write, each with the three errors a disk gives most.
inline std::vector<Fault> write_faults() {
  std::vector<Fault> out;
  for (const char* op : {"create", "write", "flush", "close", "rename"}) {
    out.push_back({op, "ENOSPC", ENOSPC});
    out.push_back({op, "EIO", EIO});
    out.push_back({op, "EACCES", EACCES});
  }
  return out;
}

// The fault seam is read from the environment (KALVOSET_FAULT) only in builds made for tests.
#ifdef KALVOSET_TEST_HOOKS
#define KALVOSET_NEED_TEST_HOOKS() (void)0
#else
#define KALVOSET_NEED_TEST_HOOKS()                                                           \
  GTEST_SKIP() << "needs a build made for tests (-DKALVOSET_TEST_HOOKS=ON): this one never " \
                  "reads KALVOSET_FAULT"
#endif

// A whole run in folder cwd with the fault seam armed by spec ("" arms nothing).
inline RunResult run_with_fault(const std::string& cwd, const std::string& keys,
                                const std::string& spec, const std::vector<std::string>& extra = {},
                                std::map<std::string, std::string> env = {}) {
  TempDir home;
  if (env.find("HOME") == env.end()) env["HOME"] = home.path();
  if (!spec.empty()) env["KALVOSET_FAULT"] = spec;
  return run_app(cwd, keys, extra, env);
}

}  // namespace kalvoset::testing
