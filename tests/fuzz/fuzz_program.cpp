// libFuzzer target: the whole program, headless, on a key script made from the input, in a
// folder of fixture fonts. Any broken invariant aborts, so libFuzzer keeps the input.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "harness.h"

namespace {

// Totals for the report at the end of a fuzzing run.
std::size_t g_runs = 0, g_keys = 0;

void report() {
  std::fprintf(stderr, "kalvoset fuzz: %zu runs, %zu keys\n", g_runs, g_keys);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::atexit(report);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ++g_runs;
  const bool named = size >= 2 && data[0] == '!' && data[1] >= '0' && data[1] <= '9';
  g_keys += std::min(size - (named ? 2 : 0), kalvoset::fuzz::kMaxKeys);
  const std::string fault = kalvoset::fuzz::run_program_case(data, size);
  if (!fault.empty()) {
    std::fprintf(stderr, "kalvoset fuzz: %s\nkeys: %s\n", fault.c_str(),
                 kalvoset::fuzz::key_script_for(data, size).c_str());
    std::abort();
  }
  return 0;
}
