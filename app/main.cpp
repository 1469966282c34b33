// The kalvoset program.
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "kalvoset/base/write_all.h"
#include "run.h"
#include "tools/tools.h"

#if defined(__GLIBCXX__)
#include <ext/stdio_sync_filebuf.h>
#else
#include <iostream>
#endif

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  // A font converted without options is done before any stream is set up (see
  // run_without_streams).
  if (const std::optional<kalvoset::ToolOutcome> early = kalvoset::run_without_streams(args)) {
    kalvoset::write_all(STDERR_FILENO, early->message);
    return early->status;
  }
  kalvoset::RunEnv env;
  env.out_is_standard_output = true;
#if defined(__GLIBCXX__)
  // The standard output and error, written through C's stdio as std::cout and std::cerr write
  // (and buffered as they are). The program sets up no std::cout of its own: that is done for
  // every run when the program starts (tools/cli11.h), the run above too.
  __gnu_cxx::stdio_sync_filebuf<char> out_buffer(stdout);
  __gnu_cxx::stdio_sync_filebuf<char> err_buffer(stderr);
  std::ostream out(&out_buffer);
  std::ostream err(&err_buffer);
  return kalvoset::run_kalvoset(args, out, err, env);
#else
  return kalvoset::run_kalvoset(args, std::cout, std::cerr, env);
#endif
}
