// Fixture fonts and files, for every test program: font images whose bytes follow from a
// seed, a file written with given bytes, and a file's bytes read back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>

namespace kalvoset::testing {

// size bytes that follow from the seed (xorshift; no two seeds alike).
inline std::string pattern_bytes(std::size_t size, unsigned seed) {
  std::string out(size, '\0');
  std::uint32_t x = 2463534242u ^ (seed * 2654435761u);
  for (char& b : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<char>(x & 0xFF);
  }
  return out;
}

// A font image of the given height whose bytes follow from the seed (no two seeds alike).
inline std::string fixture_font(int height, unsigned seed = 1) {
  return pattern_bytes(static_cast<std::size_t>(256 * height), seed);
}

// Writes bytes as the whole file at path; throws when it cannot.
inline void put_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

// The bytes of the file at path, or nothing when it cannot be read.
inline std::optional<std::string> read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

}  // namespace kalvoset::testing
