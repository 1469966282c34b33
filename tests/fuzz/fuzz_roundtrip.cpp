// libFuzzer target: the font formats library's round trip on arbitrary bytes (a font read,
// written in its own format and read back is the same).
#include <cstdio>
#include <cstdlib>

#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string fault = kalvoset::fuzz::run_roundtrip_case(data, size);
  if (!fault.empty()) {
    std::fprintf(stderr, "kalvoset fuzz: %s (%zu bytes)\n", fault.c_str(), size);
    std::abort();
  }
  return 0;
}
