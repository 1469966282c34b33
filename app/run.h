// One run of the whole program from a command line, as main() and the tests use it.
#pragma once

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
};

// Runs kalvoset with args (argv without the program name). Returns the exit status:
// 0 normal end, 2 wrong command line, 3 a headless script ran out.
int run_kalvoset(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                 const RunEnv& env = {});

}  // namespace kalvoset
