/*
 * Loops over write(2), adding up what each call took, so a result below len means it stopped
 * early.
 */
#include "kalvoset/base/write_all.h"

#include <unistd.h>

#include <cerrno>

namespace kalvoset {

std::size_t write_all(int fd, const char* data, std::size_t len) {
  std::size_t done = 0;
  while (done < len) {
    const ssize_t n = ::write(fd, data + done, len - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

}  // namespace kalvoset
