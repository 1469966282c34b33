// libFuzzer target: the readers of font files (library loader, font edit, export
// destination) on arbitrary bytes of arbitrary size.
#include <cstdio>
#include <cstdlib>

#include "harness.h"

namespace {

// Totals for the report at the end of a fuzzing run.
std::size_t g_runs = 0, g_bytes = 0;

void report() {
  std::fprintf(stderr, "kalvoset fuzz: %zu files, %zu bytes\n", g_runs, g_bytes);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::atexit(report);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ++g_runs;
  g_bytes += size;
  const std::string fault = kalvoset::fuzz::run_loader_case(data, size);
  if (!fault.empty()) {
    std::fprintf(stderr, "kalvoset fuzz: %s (%zu bytes)\n", fault.c_str(), size);
    std::abort();
  }
  return 0;
}
