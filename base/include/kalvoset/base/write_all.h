// Writing a whole buffer to a file descriptor.
#pragma once

#include <cstddef>
#include <string_view>

namespace kalvoset {

// Writes all len bytes to fd, again after a signal interrupts the write and on with the rest
// after a short write; stops at the first error (a terminal that went away, a full disk).
// The number of bytes written (len when all of them were). Makes no call but write(2), so a
// signal handler may use it.
std::size_t write_all(int fd, const char* data, std::size_t len);

inline std::size_t write_all(int fd, std::string_view bytes) {
  return write_all(fd, bytes.data(), bytes.size());
}

}  // namespace kalvoset
