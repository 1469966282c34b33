// libFuzzer target: the readers of font files (library loader, font edit, export
// destination) on arbitrary bytes of arbitrary size.
#include <cstdio>
#include <cstdlib>

#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string fault = kalvoset::fuzz::run_loader_case(data, size);
  if (!fault.empty()) {
    std::fprintf(stderr, "kalvoset fuzz: %s (%zu bytes)\n", fault.c_str(), size);
    std::abort();
  }
  return 0;
}
