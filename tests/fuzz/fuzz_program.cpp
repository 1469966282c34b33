// libFuzzer target: the whole program, headless, on a key script made from the input, in a
// folder of fixture fonts. Any broken invariant aborts, so libFuzzer keeps the input.
#include <cstdio>
#include <cstdlib>

#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string fault = kalvoset::fuzz::run_program_case(data, size);
  if (!fault.empty()) {
    std::fprintf(stderr, "kalvoset fuzz: %s\nkeys: %s\n", fault.c_str(),
                 kalvoset::fuzz::key_script_for(data, size).c_str());
    std::abort();
  }
  return 0;
}
