// File services over POSIX calls. Every primitive goes through fault() first, so a test can
// make any single step of a write, copy, erase or read fail as the system would.
#include "kalvoset/console/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <limits>
#include <system_error>
#include <utility>

namespace kalvoset {

namespace {

void set_error(FileError* err, FileOp op, int code, const std::string& path) {
  if (err == nullptr) return;
  err->code = code;
  err->op = op;
  err->path = path;
}

// Opens a regular file for reading; a directory (EISDIR), FIFO or device (EINVAL) is
// refused. O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused just after.
int open_regular(const std::string& path, struct stat* st, FileError* err) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    set_error(err, FileOp::Open, errno, path);
    return -1;
  }
  if (::fstat(fd, st) != 0) {
    set_error(err, FileOp::Open, errno, path);
    ::close(fd);
    return -1;
  }
  if (!S_ISREG(st->st_mode)) {
    set_error(err, FileOp::Open, S_ISDIR(st->st_mode) ? EISDIR : EINVAL, path);
    ::close(fd);
    return -1;
  }
  return fd;
}

// Folder part and name part of a path ("a/b/c" -> "a/b", "c"; "c" -> ".", "c").
std::pair<std::string, std::string> split_path(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return {".", path};
  if (slash == 0) return {"/", path.substr(1)};
  return {path.substr(0, slash), path.substr(slash + 1)};
}

// The process's file creation mask, read without changing it (umask() sets as it reads).
mode_t current_umask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) {
      return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8) & 0777);
    }
  }
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

// Follows symlinks at the end of path so that the file a link names is the one replaced.
// A dangling link gives the path it points to (the file will be created there).
bool follow_links(const std::string& path, std::string* out, int* code) {
  std::string current = path;
  for (int depth = 0; depth < 40; ++depth) {
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      *out = current;
      return true;
    }
    std::string target(PATH_MAX, '\0');
    const ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
    if (n < 0) {
      *code = errno;
      return false;
    }
    target.resize(static_cast<std::size_t>(n));
    if (!target.empty() && target[0] != '/') {
      const auto slash = current.find_last_of('/');
      if (slash != std::string::npos) target = current.substr(0, slash + 1) + target;
    }
    current = target;
  }
  *code = ELOOP;
  return false;
}

// Read-only as the listing shows it: no write permission for anyone, or none for this user.
// Such a file is neither replaced nor erased (a rename or unlink would bypass its mode).
bool read_only(const struct stat& st, int dir_fd, const char* path) {
  return (st.st_mode & 0222) == 0 || ::faccessat(dir_fd, path, W_OK, AT_EACCESS) != 0;
}

char ascii_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equal_case_blind(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

// The temporaries of the whole process, where a signal handler can reach them: a fixed table
// of fixed-size paths. A slot is claimed by a compare-and-swap and shows its path to the
// handler only once the path is complete. A temporary whose path does not fit, or that finds
// the table full, is still removed by its writer as usual; only a signal would miss it.
struct TempSlot {
  enum : int { kFree = 0, kBusy = 1, kReady = 2 };
  std::atomic<int> state{kFree};
  char path[PATH_MAX];
};
constexpr std::size_t kTempSlots = 64;
TempSlot g_temp_slots[kTempSlots];

void register_temporary(const std::string& path) {
  if (path.size() >= PATH_MAX) return;
  for (TempSlot& slot : g_temp_slots) {
    int expected = TempSlot::kFree;
    if (!slot.state.compare_exchange_strong(expected, TempSlot::kBusy)) continue;
    std::memcpy(slot.path, path.c_str(), path.size() + 1);
    slot.state.store(TempSlot::kReady);
    return;
  }
}

void unregister_temporary(const std::string& path) {
  for (TempSlot& slot : g_temp_slots) {
    if (slot.state.load() != TempSlot::kReady || path != slot.path) continue;
    int expected = TempSlot::kReady;
    if (slot.state.compare_exchange_strong(expected, TempSlot::kBusy)) {
      slot.state.store(TempSlot::kFree);
      return;
    }
  }
}

}  // namespace

void Files::remove_temporaries_on_signal() {
  for (TempSlot& slot : g_temp_slots) {
    if (slot.state.load() == TempSlot::kReady) ::unlink(slot.path);
  }
}

std::string FileError::reason() const {
  return std::error_code(code, std::generic_category()).message();
}

std::string Files::resolve(const std::string& name) const {
  if (base_.empty() || (!name.empty() && name[0] == '/')) return name.empty() ? "." : name;
  if (name.empty()) return base_;
  if (base_.back() == '/') return base_ + name;
  return base_ + "/" + name;
}

bool Files::fault(FileOp op, FileError* err, const std::string& path) {
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    if (it->op != op) continue;
    if (it->skip > 0) {
      --it->skip;
      return false;
    }
    const int code = it->err_no;
    faults_.erase(it);
    set_error(err, op, code, path);
    errno = code;
    return true;
  }
  return false;
}

void Files::inject_fault(FileOp op, int err_no, int skip) {
  faults_.push_back(Fault{op, err_no, skip < 0 ? 0 : skip});
}

void Files::clear_faults() {
  faults_.clear();
}

std::vector<std::string> Files::temporaries() const {
  return temps_;
}

std::optional<std::string> Files::read(const std::string& name, std::size_t max_bytes,
                                       FileError* err) {
  const std::string path = resolve(name);
  if (fault(FileOp::Open, err, path)) return std::nullopt;
  struct stat st {};
  const int fd = open_regular(path, &st, err);
  if (fd < 0) return std::nullopt;
  std::string data;
  const auto expected = static_cast<std::uint64_t>(st.st_size > 0 ? st.st_size : 0);
  data.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(expected, max_bytes)));
  char buf[65536];
  while (data.size() < max_bytes) {
    if (fault(FileOp::Read, err, path)) {
      ::close(fd);
      return std::nullopt;
    }
    const std::size_t want = std::min(sizeof buf, max_bytes - data.size());
    const ssize_t n = ::read(fd, buf, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      set_error(err, FileOp::Read, errno, path);
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    data.append(buf, static_cast<std::size_t>(n));
  }
  // Closing a descriptor that was only read from has nothing to report.
  ::close(fd);
  return data;
}

std::optional<std::uint64_t> Files::size(const std::string& name, FileError* err) {
  const std::string path = resolve(name);
  if (fault(FileOp::Open, err, path)) return std::nullopt;
  struct stat st {};
  const int fd = open_regular(path, &st, err);
  if (fd < 0) return std::nullopt;
  const off_t end = ::lseek(fd, 0, SEEK_END);
  if (end < 0) {
    set_error(err, FileOp::Read, errno, path);
    ::close(fd);
    return std::nullopt;
  }
  ::close(fd);
  return static_cast<std::uint64_t>(end);
}

bool Files::exists(const std::string& name) const {
  struct stat st {};
  return ::lstat(resolve(name).c_str(), &st) == 0;
}

bool Files::is_regular(const std::string& name) const {
  struct stat st {};
  return ::stat(resolve(name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

FileStamp Files::stamp(const std::string& name) const {
  FileStamp s;
  struct stat st {};
  if (::stat(resolve(name).c_str(), &st) != 0) return s;
  s.valid = true;
  s.dev = static_cast<std::uint64_t>(st.st_dev);
  s.ino = static_cast<std::uint64_t>(st.st_ino);
  s.size = static_cast<std::uint64_t>(st.st_size);
  s.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000LL +
               static_cast<std::int64_t>(st.st_mtim.tv_nsec);
  return s;
}

bool Files::same_file(const std::string& a, const std::string& b) const {
  struct stat sa {
  }, sb{};
  if (::stat(resolve(a).c_str(), &sa) != 0 || ::stat(resolve(b).c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::optional<std::string> Files::find_case_blind(const std::string& name) const {
  const auto slash = name.find_last_of('/');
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
  if (matches != 1) return std::nullopt;
  return found;
}

std::optional<Files::Writer> Files::begin_write(const std::string& name, FileError* err) {
  return begin_write_mode(name, std::nullopt, err);
}

std::optional<Files::Writer> Files::begin_write_mode(const std::string& name,
                                                     std::optional<int> new_mode, FileError* err) {
  const std::string path = resolve(name);
  std::string target;
  int code = 0;
  if (!follow_links(path, &target, &code)) {
    set_error(err, FileOp::Open, code, path);
    return std::nullopt;
  }
  int mode = 0;
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      set_error(err, FileOp::Open, EISDIR, target);
      return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
      set_error(err, FileOp::Open, EINVAL, target);
      return std::nullopt;
    }
    if (read_only(st, AT_FDCWD, target.c_str())) {
      set_error(err, FileOp::Open, EACCES, target);
      return std::nullopt;
    }
    mode = static_cast<int>(st.st_mode & 07777);
  } else if (errno == ENOENT) {
    mode = new_mode ? *new_mode : static_cast<int>(0666 & ~current_umask());
  } else {
    set_error(err, FileOp::Open, errno, target);
    return std::nullopt;
  }

  const auto [folder, base] = split_path(target);
  // Hidden, so that a listing made meanwhile never shows it. A name near the longest one a
  // folder takes gives only its beginning, so that the temporary's name is not too long.
  constexpr std::size_t kTempAffix = 1 + 11;  // "." before, ".kvs-XXXXXX" after
  const std::string stem =
      base.substr(0, std::min(base.size(), std::size_t{NAME_MAX} - kTempAffix));
  std::string temp = (folder == "/" ? "/" : folder + "/") + "." + stem + ".kvs-XXXXXX";
  if (fault(FileOp::Create, err, target)) return std::nullopt;
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    set_error(err, FileOp::Create, errno, target);
    return std::nullopt;
  }
  temps_.push_back(temp);
  register_temporary(temp);
  Writer w;
  w.files_ = this;
  w.fd_ = fd;
  w.target_ = target;
  w.temp_ = temp;
  w.mode_ = mode;
  return w;
}

bool Files::write(const std::string& name, std::string_view bytes, FileError* err) {
  return write_mode(name, bytes, std::nullopt, err);
}

bool Files::write_mode(const std::string& name, std::string_view bytes, std::optional<int> new_mode,
                       FileError* err) {
  auto w = begin_write_mode(name, new_mode, err);
  if (!w) return false;
  if (!w->append(bytes, err)) {
    w->abort();
    return false;
  }
  return w->commit(err);
}

bool Files::erase(const std::string& name, FileError* err) {
  const std::string path = resolve(name);
  if (fault(FileOp::Erase, err, path)) return false;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    set_error(err, FileOp::Erase, errno, path);
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    set_error(err, FileOp::Erase, EISDIR, path);
    return false;
  }
  if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
    set_error(err, FileOp::Erase, EINVAL, path);
    return false;
  }
  if (S_ISREG(st.st_mode) && read_only(st, AT_FDCWD, path.c_str())) {
    set_error(err, FileOp::Erase, EACCES, path);
    return false;
  }
  if (::unlink(path.c_str()) != 0) {
    set_error(err, FileOp::Erase, errno, path);
    return false;
  }
  return true;
}

bool Files::copy(const std::string& from, const std::string& to, FileError* err) {
  if (same_file(from, to)) return true;
  auto data = read(from, std::numeric_limits<std::size_t>::max(), err);
  if (!data) return false;
  struct stat st {};
  std::optional<int> source_mode;
  if (::stat(resolve(from).c_str(), &st) == 0) source_mode = static_cast<int>(st.st_mode & 07777);
  return write_mode(to, *data, source_mode, err);
}

std::vector<DirEntry> Files::list(const std::string& dir, FileError* err) const {
  std::vector<DirEntry> out;
  const std::string path = resolve(dir);
  DIR* d = ::opendir(path.c_str());
  if (d == nullptr) {
    set_error(err, FileOp::Open, errno, path);
    return out;
  }
  const int dfd = ::dirfd(d);
  while (true) {
    errno = 0;
    const dirent* entry = ::readdir(d);
    if (entry == nullptr) {
      if (errno != 0) set_error(err, FileOp::Read, errno, path);
      break;
    }
    if (entry->d_name[0] == '.') continue;
    struct stat st {};
    // Follows symlinks: a link to a regular file is listed with its target's size; a
    // dangling link is left out.
    if (::fstatat(dfd, entry->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
    DirEntry e;
    e.name = entry->d_name;
    e.size = static_cast<std::uint64_t>(st.st_size);
    std::tm tm{};
    const std::time_t t = st.st_mtim.tv_sec;
    if (::localtime_r(&t, &tm) != nullptr) {
      char buf[32];
      std::strftime(buf, sizeof buf, "%m/%d/%y", &tm);
      e.date = buf;
      std::strftime(buf, sizeof buf, "%H:%M:%S", &tm);
      e.time = buf;
    }
    // One character assigned as such: GCC 12 at -O3 sees a false overlap (-Wrestrict) in
    // the assignment of a string literal here.
    e.attributes.assign(1, read_only(st, dfd, entry->d_name) ? 'R' : 'A');
    out.push_back(std::move(e));
  }
  ::closedir(d);
  return out;
}

// ---- Writer ----

Files::Writer::Writer(Writer&& other) noexcept
    : files_(std::exchange(other.files_, nullptr)),
      fd_(std::exchange(other.fd_, -1)),
      target_(std::move(other.target_)),
      temp_(std::exchange(other.temp_, std::string())),
      mode_(other.mode_),
      failed_(std::exchange(other.failed_, false)),
      error_(std::move(other.error_)) {}

Files::Writer& Files::Writer::operator=(Writer&& other) noexcept {
  if (this != &other) {
    abort();
    files_ = std::exchange(other.files_, nullptr);
    fd_ = std::exchange(other.fd_, -1);
    target_ = std::move(other.target_);
    temp_ = std::exchange(other.temp_, std::string());
    mode_ = other.mode_;
    failed_ = std::exchange(other.failed_, false);
    error_ = std::move(other.error_);
  }
  return *this;
}

Files::Writer::~Writer() {
  abort();
}

void Files::Writer::forget_temp() {
  if (temp_.empty()) return;
  unregister_temporary(temp_);
  if (files_ != nullptr) {
    auto& temps = files_->temps_;
    const auto it = std::find(temps.begin(), temps.end(), temp_);
    if (it != temps.end()) temps.erase(it);
  }
  temp_.clear();
}

void Files::Writer::abort() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    forget_temp();
  }
}

bool Files::Writer::fail(FileOp op, int code, FileError* err) {
  failed_ = true;
  error_.op = op;
  error_.code = code;
  error_.path = target_;
  if (err != nullptr) *err = error_;
  return false;
}

bool Files::Writer::append(std::string_view bytes, FileError* err) {
  if (failed_) {
    if (err != nullptr) *err = error_;
    return false;
  }
  if (fd_ < 0 || files_ == nullptr) return fail(FileOp::Write, EBADF, err);
  // A writer that failed can never complete: its temporary goes at once (the disk may be
  // full), and commit reports the failure.
  auto give_up = [&](int code) {
    fail(FileOp::Write, code, err);
    abort();
    return false;
  };
  while (!bytes.empty()) {
    FileError injected;
    if (files_->fault(FileOp::Write, &injected, target_)) return give_up(injected.code);
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return give_up(errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool Files::Writer::commit(FileError* err) {
  if (failed_) {
    if (err != nullptr) *err = error_;
    abort();
    return false;
  }
  if (fd_ < 0 || files_ == nullptr) return fail(FileOp::Close, EBADF, err);
  FileError injected;
  auto give_up = [&](FileOp op, int code) {
    fail(op, code, err);
    abort();
    return false;
  };
  if (files_->fault(FileOp::Flush, &injected, target_))
    return give_up(FileOp::Flush, injected.code);
  if (::fsync(fd_) != 0) return give_up(FileOp::Flush, errno);
  if (::fchmod(fd_, static_cast<mode_t>(mode_)) != 0) return give_up(FileOp::Create, errno);
  // A failing close of the temporary is reported as such; the descriptor is released anyway.
  if (files_->fault(FileOp::Close, &injected, target_))
    return give_up(FileOp::Close, injected.code);
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0 && errno != EINTR) return give_up(FileOp::Close, errno);
  if (files_->fault(FileOp::Rename, &injected, target_))
    return give_up(FileOp::Rename, injected.code);
  if (::rename(temp_.c_str(), target_.c_str()) != 0) return give_up(FileOp::Rename, errno);
  forget_temp();
  // The rename itself reaches the disk with the folder.
  const auto folder = split_path(target_).first;
  const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

}  // namespace kalvoset
