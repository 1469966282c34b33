// One run of the whole program from a command line, as main() and the tests use it.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kalvoset/platform/adapter.h"

namespace kalvoset {

struct RunEnv {
  // The folder the program works in (its current directory); "" is the process's own.
  std::string cwd;
  // Environment variables as the program sees them (HOME, XDG_DATA_HOME, KALVOSET_PRINTER,
  // DISPLAY...); std::nullopt means the process's real environment.
  std::optional<std::map<std::string, std::string>> env;
  AdapterKind adapter = AdapterKind::Vga;
  // Headless only: when > 0, a run whose key polls found no key this many times is stopped
  // (exit status 4), so a polling loop that never ends shows up in a test or the fuzzer.
  std::uint64_t idle_poll_limit = 0;
  // Headless only, for tests: called with the adapter at every present (as a front-end that
  // draws would be), e.g. to check the picture drawn from the changed cells.
  std::function<void(const Adapter&)> present_observer;
  // The out stream given to run_kalvoset is the process's standard output (the program's
  // main): where that is a terminal, the key test shows its screen there instead of a log.
  bool out_is_standard_output = false;
};

// An environment variable as the run sees it: RunEnv::env when given, else the process's own.
std::optional<std::string> environment_value(const RunEnv& env, const std::string& name);

// Runs kalvoset with args (argv without the program name). Returns the exit status:
// 0 normal end, 2 wrong command line, 3 a headless script ran out, 4 a headless run stopped
// by idle_poll_limit.
//
// For tests only: the environment variable KALVOSET_FAULT=OP:ERRNO[:SKIP][,...] arms the
// fault seam of the run's file services, so that the (SKIP+1)-th call of OP fails with ERRNO.
// OP is open, read, create, write, flush, rename, close or erase; ERRNO a name (ENOSPC, EIO,
// EACCES, EROFS, EPERM, EDQUOT, ENOENT) or a number. A malformed value is a wrong command line.
int run_kalvoset(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                 const RunEnv& env = {});

}  // namespace kalvoset
