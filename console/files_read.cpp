// File services, reading side: regular files read and sized without blocking, identities
// and stamps of files, the case-blind lookup of a name.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>

#include "kalvoset/console/files.h"

namespace kalvoset {

namespace {

// Turns a name into a path and answers questions about the file there. Reading and sizing share
// one route: resolve the path, let the fault seam fail the open, then take a descriptor from
// open_regular, which the caller must close on every way out. Failures on that route come back as
// a FileError with the step, errno and path. The remaining lookups use stat, lstat or a directory
// scan and report trouble as false, a default stamp or no value.
Failure<FileError> failed(FileOp op, int code, const std::string& path) {
  FileError err;
  err.code = code;
  err.op = op;
  err.path = path;
  return file_failure(std::move(err));
}

// Opens a regular file for reading (the descriptor); a directory (EISDIR), FIFO or device
// (EINVAL) is refused. O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused
// just after.
FileResult<int> open_regular(const std::string& path, struct stat* st) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return failed(FileOp::Open, errno, path);
  // Checking the open descriptor rather than the path means the file judged is the file read.
  // errno is saved first because close may overwrite it.
  if (::fstat(fd, st) != 0) {
    const int code = errno;
    ::close(fd);
    return failed(FileOp::Open, code, path);
  }
  if (!S_ISREG(st->st_mode)) {
    ::close(fd);
    return failed(FileOp::Open, S_ISDIR(st->st_mode) ? EISDIR : EINVAL, path);
  }
  return fd;
}

char ascii_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only A to Z are folded, so bytes outside ASCII must match exactly, whatever the locale.
bool equal_case_blind(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

}  // namespace

std::string Files::resolve(const std::string& name) const {
  // An absolute name ignores the base. With base "/data", "a.fnt" gives "/data/a.fnt"; an empty
  // name gives the base itself, or "." when there is none.
  if (base_.empty() || (!name.empty() && name[0] == '/')) return name.empty() ? "." : name;
  if (name.empty()) return base_;
  if (base_.back() == '/') return base_ + name;
  return base_ + "/" + name;
}

FileResult<std::string> Files::read(const std::string& name, std::size_t max_bytes) {
  const std::string path = resolve(name);
  KALVOSET_TRY(fault(FileOp::Open, path));
  struct stat st {};
  KALVOSET_TRY_ASSIGN(const int fd, open_regular(path, &st));
  std::string data;
  // The size is only a hint for reserving: the loop reads to end of file or max_bytes, so a file
  // that grows is still read on.
  const auto expected = static_cast<std::uint64_t>(st.st_size > 0 ? st.st_size : 0);
  data.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(expected, max_bytes)));
  char buf[65536];
  while (data.size() < max_bytes) {
    // Each round passes the seam, so a fault can also strike after some chunks were read.
    if (FileStatus injected = fault(FileOp::Read, path); !injected) {
      ::close(fd);
      return file_failure(std::move(injected).error());
    }
    // With max_bytes 70000, a full first read of 65536 leaves 4464 for the next, so the result
    // never exceeds the limit.
    const std::size_t want = std::min(sizeof buf, max_bytes - data.size());
    const ssize_t n = ::read(fd, buf, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int code = errno;
      ::close(fd);
      return failed(FileOp::Read, code, path);
    }
    if (n == 0) break;
    data.append(buf, static_cast<std::size_t>(n));
  }
  // Closing a descriptor that was only read from has nothing to report.
  ::close(fd);
  return data;
}

FileResult<std::uint64_t> Files::size(const std::string& name) {
  const std::string path = resolve(name);
  KALVOSET_TRY(fault(FileOp::Open, path));
  struct stat st {};
  KALVOSET_TRY_ASSIGN(const int fd, open_regular(path, &st));
  const off_t end = ::lseek(fd, 0, SEEK_END);
  if (end < 0) {
    const int code = errno;
    ::close(fd);
    return failed(FileOp::Read, code, path);
  }
  ::close(fd);
  return static_cast<std::uint64_t>(end);
}

bool Files::exists(const std::string& name) const {
  struct stat st {};
  // lstat looks at the link itself, so a dangling symlink exists here although is_regular denies
  // it.
  return ::lstat(resolve(name).c_str(), &st) == 0;
}

bool Files::is_regular(const std::string& name) const {
  struct stat st {};
  return ::stat(resolve(name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

FileStamp Files::stamp(const std::string& name) const {
  struct stat st {};
  if (::stat(resolve(name).c_str(), &st) != 0) return FileStamp{};
  return stamp_of(st);
}

bool Files::same_file(const std::string& a, const std::string& b) const {
  struct stat sa {
  }, sb{};
  if (::stat(resolve(a).c_str(), &sa) != 0 || ::stat(resolve(b).c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::optional<std::string> Files::find_case_blind(const std::string& name) const {
  const auto slash = name.find_last_of('/');
  // The slash stays in the prefix: "fonts/ABC" splits into "fonts/" and "ABC", and the result
  // joins the caller's folder spelling to the entry's own name.
  const std::string prefix = slash == std::string::npos ? "" : name.substr(0, slash + 1);
  const std::string wanted = slash == std::string::npos ? name : name.substr(slash + 1);
  if (wanted.empty()) return std::nullopt;
  std::string folder = prefix.empty() ? resolve("") : resolve(prefix);
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return std::nullopt;
  std::optional<std::string> found;
  int matches = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string entry_name = entry->d_name;
    if (entry_name == "." || entry_name == "..") continue;
    if (equal_case_blind(entry_name, wanted)) {
      ++matches;
      found = prefix + entry_name;
    }
  }
  ::closedir(dir);
  // Two entries such as "a.fnt" and "A.FNT" are ambiguous and give nothing, even when one equals
  // the name exactly.
  if (matches != 1) return std::nullopt;
  return found;
}

}  // namespace kalvoset
