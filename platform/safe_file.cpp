// The one safe writer (see safe_file.h). Every call that names a file is made relative to the
// descriptor of its folder, so that no path can be swapped between the checks and the rename.
#include "kalvoset/platform/safe_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace kalvoset {

namespace {

// Folder part and name part of a path ("a/b/c" -> "a/b", "c"; "c" -> ".", "c").
std::pair<std::string, std::string> split_path(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return {".", path};
  if (slash == 0) return {"/", path.substr(1)};
  return {path.substr(0, slash), path.substr(slash + 1)};
}

// The process's file creation mask, read without changing it (umask() sets as it reads).
// Read with plain calls: a C++ file stream would set up the C++ locale, which costs a one-font
// conversion as long as its own work.
mode_t current_umask() {
  const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    std::string text;
    char chunk[4096];
    for (;;) {
      const ssize_t n = ::read(fd, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      text.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    for (std::size_t at = 0; at < text.size();) {
      std::size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      if (text.compare(at, 6, "Umask:") == 0) {
        const std::string value = text.substr(at + 6, end - at - 6);
        return static_cast<mode_t>(std::strtoul(value.c_str(), nullptr, 8) & 0777);
      }
      at = end + 1;
    }
  }
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

// ---- The temporaries of the whole process, where a signal handler can reach them ----
//
// A fixed table: a slot is claimed by a compare-and-swap and shows its entry to the handler
// only once it is complete. A slot names its folder by descriptor and the file by name. A
// slot with a restore descriptor holds the old contents of a file being rewritten in place:
// the handler copies them back before removing it.
struct TempSlot {
  enum : int { kFree = 0, kBusy = 1, kReady = 2 };
  std::atomic<int> state{kFree};
  int dir_fd = -1;
  int restore_fd = -1;  // the file rewritten in place, or -1
  int backup_fd = -1;   // the copy of its old contents
  char name[NAME_MAX + 1] = {};
};
constexpr int kTempSlots = 64;
// Initialized when the program is loaded, not by code at its start (which would touch the
// table's pages in every run).
constinit TempSlot g_temp_slots[kTempSlots];

int claim_slot(int dir_fd, const std::string& name) {
  if (name.size() > NAME_MAX) return -1;
  for (int i = 0; i < kTempSlots; ++i) {
    TempSlot& slot = g_temp_slots[i];
    int expected = TempSlot::kFree;
    if (!slot.state.compare_exchange_strong(expected, TempSlot::kBusy)) continue;
    slot.dir_fd = dir_fd;
    slot.restore_fd = -1;
    slot.backup_fd = -1;
    std::memcpy(slot.name, name.c_str(), name.size() + 1);
    slot.state.store(TempSlot::kReady);
    return i;
  }
  return -1;  // still removed by its writer as usual; only a signal would miss it
}

void set_slot_restore(int index, int restore_fd, int backup_fd) {
  if (index < 0) return;
  TempSlot& slot = g_temp_slots[index];
  int expected = TempSlot::kReady;
  if (!slot.state.compare_exchange_strong(expected, TempSlot::kBusy)) return;
  slot.restore_fd = restore_fd;
  slot.backup_fd = backup_fd;
  slot.state.store(TempSlot::kReady);
}

void release_slot(int index) {
  if (index < 0) return;
  TempSlot& slot = g_temp_slots[index];
  int expected = TempSlot::kReady;
  if (slot.state.compare_exchange_strong(expected, TempSlot::kBusy)) {
    slot.state.store(TempSlot::kFree);
  }
}

// Copies all of from onto to from the start and cuts to where it ends. Async-signal-safe.
bool copy_contents(int from, int to) {
  char buf[8192];
  off_t at = 0;
  while (true) {
    const ssize_t n = ::pread(from, buf, sizeof buf, at);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    ssize_t done = 0;
    while (done < n) {
      const ssize_t w = ::pwrite(to, buf + done, static_cast<std::size_t>(n - done), at + done);
      if (w < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      done += w;
    }
    at += n;
  }
  return ::ftruncate(to, at) == 0 && ::fsync(to) == 0;
}

void on_end_signal(int sig) {
  const int saved_errno = errno;
  remove_temporaries_on_signal();
  // The handler was reset on entry (SA_RESETHAND) and the signal is blocked inside it: raised
  // again, it takes its default action on return.
  ::raise(sig);
  errno = saved_errno;
}

// Letters and digits, as many as the name pattern has.
std::string random_letters(std::size_t count) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[16] = {};
  if (::getrandom(bytes, count, GRND_NONBLOCK) != static_cast<ssize_t>(count)) {
    // Without the system's random numbers, the clock and a counter still differ each time.
    static std::atomic<unsigned> counter{0};
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    std::uint64_t x = static_cast<std::uint64_t>(ts.tv_nsec) ^
                      (static_cast<std::uint64_t>(::getpid()) << 32) ^ (counter++ * 0x9e3779b9u);
    for (std::size_t i = 0; i < count;
         ++i, x = x * 6364136223846793005ULL + 1442695040888963407ULL) {
      bytes[i] = static_cast<unsigned char>(x >> 56);
    }
  }
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += kAlphabet[bytes[i] % 62];
  return out;
}

constexpr std::string_view kTempInfix = ".kvs-";
constexpr std::size_t kTempLetters = 6;

// Makes "." STEM INFIX XXXXXX in the folder, mode 0600, its slot claimed before it exists.
int make_temporary(int dir_fd, const std::string& target, std::string_view infix, std::string* name,
                   int* slot) {
  // A name near the longest one a folder takes gives only its beginning.
  const std::size_t affix = 1 + infix.size() + kTempLetters;
  const std::string stem = target.substr(0, std::min(target.size(), std::size_t{NAME_MAX} - affix));
  for (int attempt = 0; attempt < 100; ++attempt) {
    *name = "." + stem + std::string(infix) + random_letters(kTempLetters);
    *slot = claim_slot(dir_fd, *name);
    const int fd =
        ::openat(dir_fd, name->c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    const int code = errno;
    release_slot(*slot);
    *slot = -1;
    if (code != EEXIST) {
      errno = code;
      return -1;
    }
  }
  errno = EEXIST;
  return -1;
}

bool is_shared_sticky(const struct stat& dir) {
  return (dir.st_mode & S_ISVTX) != 0 && (dir.st_mode & S_IWOTH) != 0;
}

}  // namespace

FileStamp stamp_of(const struct stat& st) {
  FileStamp s;
  s.valid = true;
  s.dev = static_cast<std::uint64_t>(st.st_dev);
  s.ino = static_cast<std::uint64_t>(st.st_ino);
  s.size = static_cast<std::uint64_t>(st.st_size);
  s.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000LL +
               static_cast<std::int64_t>(st.st_mtim.tv_nsec);
  return s;
}

std::string FileError::reason() const {
  std::string text;
  switch (refusal) {
    case FileRefusal::None:
      text = std::error_code(code, std::generic_category()).message();
      break;
    case FileRefusal::ForeignLink:
      text = "a link of another user in a shared folder, not followed";
      break;
    case FileRefusal::DanglingLink:
      text = "a link to a file that does not exist, not followed";
      break;
    case FileRefusal::OwnerWouldChange:
      text = "the file belongs to another user or group and would become yours";
      break;
    case FileRefusal::ChangedMeanwhile:
      text = "the file was changed by another program while it was written";
      break;
  }
  if (!detail.empty()) text += " (" + detail + ")";
  return text;
}

FileStatus sync_folder(const std::string& folder, const FaultHook& fault) {
  int code = fault ? fault(FileOp::SyncFolder) : 0;
  if (code == 0) {
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) code = errno;
    if (fd >= 0) ::close(fd);
  }
  if (code == 0) return {};
  return file_failure(
      FileError{code, FileOp::SyncFolder, folder, FileRefusal::None,
                "the files have their new contents, but they may not be on the disk yet"});
}

void remove_temporaries_on_signal() {
  for (TempSlot& slot : g_temp_slots) {
    if (slot.state.load() != TempSlot::kReady) continue;
    // A file half rewritten in place gets its old contents back; if that fails, the copy
    // of them stays.
    if (slot.restore_fd >= 0 && !copy_contents(slot.backup_fd, slot.restore_fd)) continue;
    ::unlinkat(slot.dir_fd, slot.name, 0);
  }
}

void remove_temporaries_on_end_signals() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (const int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
      struct sigaction before {};
      if (::sigaction(sig, nullptr, &before) != 0) continue;
      if ((before.sa_flags & SA_SIGINFO) != 0 || before.sa_handler != SIG_DFL) continue;
      struct sigaction action {};
      action.sa_handler = on_end_signal;
      sigemptyset(&action.sa_mask);
      action.sa_flags = SA_RESETHAND;
      ::sigaction(sig, &action, nullptr);
    }
  });
}

bool is_temporary_name(std::string_view name) {
  const std::size_t tail = kTempInfix.size() + kTempLetters;
  if (name.size() < 1 + 1 + tail || name[0] != '.') return false;
  const std::string_view end = name.substr(name.size() - tail);
  if (end.substr(0, kTempInfix.size()) != kTempInfix) return false;
  for (const char c : end.substr(kTempInfix.size())) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!letter) return false;
  }
  return true;
}

int remove_stale_temporaries(int dir_fd, const std::vector<std::string>& names,
                             std::int64_t max_age_seconds) {
  const std::time_t now = std::time(nullptr);
  const uid_t euid = ::geteuid();
  int removed = 0;
  for (const std::string& name : names) {
    if (!is_temporary_name(name)) continue;
    struct stat st {};
    if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_uid != euid) continue;
    if (now - st.st_mtim.tv_sec <= max_age_seconds) continue;
    if (::unlinkat(dir_fd, name.c_str(), 0) == 0) ++removed;
  }
  return removed;
}

// ---- FileReplacer ----

std::string FileReplacer::temporary() const {
  if (temp_name_.empty()) return "";
  return (folder_ == "/" ? "/" : folder_ + "/") + temp_name_;
}

FileReplacer::FileReplacer(FileReplacer&& other) noexcept {
  *this = std::move(other);
}

FileReplacer& FileReplacer::operator=(FileReplacer&& other) noexcept {
  if (this != &other) {
    abort();
    options_ = std::move(other.options_);
    path_ = std::move(other.path_);
    folder_ = std::move(other.folder_);
    name_ = std::move(other.name_);
    temp_name_ = std::exchange(other.temp_name_, std::string());
    dir_fd_ = std::exchange(other.dir_fd_, -1);
    temp_fd_ = std::exchange(other.temp_fd_, -1);
    target_fd_ = std::exchange(other.target_fd_, -1);
    temp_slot_ = std::exchange(other.temp_slot_, -1);
    exists_ = other.exists_;
    begun_ = other.begun_;
    uid_ = other.uid_;
    gid_ = other.gid_;
    mode_ = other.mode_;
    owner_kept_ = other.owner_kept_;
    group_kept_ = other.group_kept_;
    in_place_ = other.in_place_;
    failed_ = std::exchange(other.failed_, false);
    error_ = std::move(other.error_);
  }
  return *this;
}

FileReplacer::~FileReplacer() {
  abort();
}

void FileReplacer::close_all() {
  for (int* fd : {&temp_fd_, &target_fd_, &dir_fd_}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}

int FileReplacer::abort() {
  if (temp_fd_ >= 0) {
    ::close(temp_fd_);
    temp_fd_ = -1;
  }
  int code = 0;
  if (!temp_name_.empty()) {
    if (::unlinkat(dir_fd_, temp_name_.c_str(), 0) != 0 && errno != ENOENT) code = errno;
    release_slot(temp_slot_);
    temp_slot_ = -1;
    if (code == 0) temp_name_.clear();
  }
  close_all();
  return code;
}

Failure<FileError> FileReplacer::fail(FileOp op, int code, FileRefusal refusal) {
  failed_ = true;
  error_.code = code;
  error_.op = op;
  error_.path = path_;
  error_.refusal = refusal;
  const std::string temp = temporary();
  if (const int left = abort(); left != 0) {
    error_.detail = "the temporary file " + temp + " could not be removed: " +
                    std::error_code(left, std::generic_category()).message();
    temp_name_.clear();
  }
  return file_failure(error_);
}

FileResult<FileReplacer> FileReplacer::begin(const std::string& path, ReplaceOptions options) {
  remove_temporaries_on_end_signals();
  FileReplacer r;
  r.options_ = std::move(options);
  r.path_ = path;
  auto refuse = [&r](FileOp op, int code, FileRefusal why = FileRefusal::None) {
    return FileResult<FileReplacer>(r.fail(op, code, why));
  };
  auto [folder, name] = split_path(path);
  if (name.empty() || name == "." || name == "..") return refuse(FileOp::Open, EISDIR);
  // A folder that cannot be opened is one the temporary cannot be made in.
  r.dir_fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (r.dir_fd_ < 0) return refuse(FileOp::Create, errno);
  r.folder_ = folder;
  r.name_ = name;

  struct stat dir_st {};
  struct stat entry {};
  struct stat st {};
  if (::fstat(r.dir_fd_, &dir_st) != 0) return refuse(FileOp::Open, errno);
  if (::fstatat(r.dir_fd_, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(entry.st_mode)) {
      // The protected-links rule, kept here too where the system does not keep it.
      if (is_shared_sticky(dir_st) && entry.st_uid != ::geteuid() &&
          entry.st_uid != dir_st.st_uid) {
        return refuse(FileOp::Open, 0, FileRefusal::ForeignLink);
      }
      // The system follows the link (and applies its own rule on the way).
      r.target_fd_ =
          ::openat(r.dir_fd_, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      if (r.target_fd_ < 0) {
        if (errno == ENOENT) return refuse(FileOp::Open, 0, FileRefusal::DanglingLink);
        return refuse(FileOp::Open, errno);
      }
      if (::fstat(r.target_fd_, &st) != 0) return refuse(FileOp::Open, errno);
      if (!S_ISREG(st.st_mode)) return refuse(FileOp::Open, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
      // The file the system reached, in its own folder: its name there must still be it.
      std::string real(PATH_MAX, '\0');
      const std::string self = "/proc/self/fd/" + std::to_string(r.target_fd_);
      const ssize_t n = ::readlink(self.c_str(), real.data(), real.size());
      if (n <= 0 || real[0] != '/') return refuse(FileOp::Open, n < 0 ? errno : ENOENT);
      real.resize(static_cast<std::size_t>(n));
      auto [real_folder, real_name] = split_path(real);
      const int real_dir = ::open(real_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (real_dir < 0) return refuse(FileOp::Open, errno);
      ::close(r.dir_fd_);
      r.dir_fd_ = real_dir;
      r.folder_ = real_folder;
      r.name_ = real_name;
      struct stat there {};
      if (::fstatat(r.dir_fd_, r.name_.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 ||
          there.st_dev != st.st_dev || there.st_ino != st.st_ino) {
        return refuse(FileOp::Open, 0, FileRefusal::ChangedMeanwhile);
      }
    } else if (S_ISREG(entry.st_mode)) {
      r.target_fd_ = ::openat(r.dir_fd_, name.c_str(),
                              O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      if (r.target_fd_ < 0) return refuse(FileOp::Open, errno);
      if (::fstat(r.target_fd_, &st) != 0) return refuse(FileOp::Open, errno);
      if (st.st_dev != entry.st_dev || st.st_ino != entry.st_ino) {
        return refuse(FileOp::Open, 0, FileRefusal::ChangedMeanwhile);
      }
    } else {
      // A directory, FIFO or device is never opened for writing.
      return refuse(FileOp::Open, S_ISDIR(entry.st_mode) ? EISDIR : EINVAL);
    }
    r.exists_ = true;
  } else if (errno != ENOENT) {
    return refuse(FileOp::Open, errno);
  }

  if (r.exists_) {
    // Read-only as the listing shows it: no write permission for anyone, or none for this
    // user. Such a file is not replaced (a rename would bypass its mode).
    if ((st.st_mode & 0222) == 0 ||
        ::faccessat(r.dir_fd_, r.name_.c_str(), W_OK, AT_EACCESS) != 0) {
      return refuse(FileOp::Open, EACCES);
    }
    r.begun_ = stamp_of(st);
    if (r.options_.expected && r.options_.expected->valid && *r.options_.expected != r.begun_) {
      return refuse(FileOp::Open, 0, FileRefusal::ChangedMeanwhile);
    }
    r.uid_ = st.st_uid;
    r.gid_ = st.st_gid;
    r.mode_ = st.st_mode & 07777;
    r.in_place_ = st.st_nlink > 1;
  } else {
    // A new file never gets setuid, setgid or sticky bits, whatever its model had.
    r.mode_ = static_cast<std::uint32_t>(r.options_.new_mode) & 0777 & ~current_umask();
  }

  if (const int code = r.fault(FileOp::Create)) return refuse(FileOp::Create, code);
  r.temp_fd_ = make_temporary(r.dir_fd_, r.name_, kTempInfix, &r.temp_name_, &r.temp_slot_);
  if (r.temp_fd_ < 0) return refuse(FileOp::Create, errno);

  if (r.exists_ && !r.in_place_ && (r.uid_ != ::geteuid() || r.gid_ != ::getegid())) {
    if (::fchown(r.temp_fd_, r.uid_, r.gid_) != 0) {
      // The owner cannot be given away; perhaps the group can still be kept.
      r.owner_kept_ = r.uid_ == ::geteuid();
      r.group_kept_ = ::fchown(r.temp_fd_, static_cast<uid_t>(-1), r.gid_) == 0;
      if (!r.options_.allow_owner_change) {
        return refuse(FileOp::Create, 0, FileRefusal::OwnerWouldChange);
      }
    }
  }
  return r;
}

FileStatus FileReplacer::append(std::string_view bytes) {
  if (failed_) return file_failure(error_);
  if (temp_fd_ < 0) return fail(FileOp::Write, EBADF);
  while (!bytes.empty()) {
    if (const int code = fault(FileOp::Write)) return fail(FileOp::Write, code);
    const ssize_t n = ::write(temp_fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(FileOp::Write, errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

FileStatus FileReplacer::check_unchanged() {
  if (options_.before_replace) options_.before_replace();
  struct stat now {};
  const bool there = ::fstatat(dir_fd_, name_.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0;
  if (!there && errno != ENOENT) return fail(FileOp::Rename, errno);
  const bool same = exists_ ? there && S_ISREG(now.st_mode) && stamp_of(now) == begun_ : !there;
  if (!same) return fail(FileOp::Rename, 0, FileRefusal::ChangedMeanwhile);
  return {};
}

FileStatus FileReplacer::carry_attributes() {
  if (target_fd_ < 0) return {};
  ssize_t size = ::flistxattr(target_fd_, nullptr, 0);
  if (size < 0) {
    if (errno == ENOTSUP) return {};
    return fail(FileOp::Create, errno);
  }
  std::vector<char> names(static_cast<std::size_t>(size) + 1);
  size = ::flistxattr(target_fd_, names.data(), names.size());
  if (size < 0) return fail(FileOp::Create, errno);
  for (std::size_t at = 0; at < static_cast<std::size_t>(size);) {
    const char* attr = names.data() + at;
    at += std::strlen(attr) + 1;
    const ssize_t length = ::fgetxattr(target_fd_, attr, nullptr, 0);
    if (length < 0) {
      if (errno == ENODATA) continue;  // gone meanwhile
      return fail(FileOp::Create, errno);
    }
    std::vector<char> value(static_cast<std::size_t>(length) + 1);
    const ssize_t got = ::fgetxattr(target_fd_, attr, value.data(), value.size());
    if (got < 0) return fail(FileOp::Create, errno);
    if (::fsetxattr(temp_fd_, attr, value.data(), static_cast<std::size_t>(got), 0) != 0) {
      return fail(FileOp::Create, errno);
    }
  }
  return {};
}

void FileReplacer::start_flush() {
  if (temp_fd_ >= 0 && !failed_) {
    ::sync_file_range(temp_fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
  }
}

FileStatus FileReplacer::commit() {
  if (failed_) return file_failure(error_);
  if (temp_fd_ < 0) return fail(FileOp::Close, EBADF);
  if (const int code = fault(FileOp::Flush)) return fail(FileOp::Flush, code);
  if (::fsync(temp_fd_) != 0) return fail(FileOp::Flush, errno);
  if (in_place_) return rewrite_in_place();

  std::uint32_t mode = mode_;
  if (!owner_kept_) mode &= ~static_cast<std::uint32_t>(S_ISUID | S_ISGID);
  if (!group_kept_) mode &= ~static_cast<std::uint32_t>(S_ISGID);
  if (::fchmod(temp_fd_, static_cast<mode_t>(mode)) != 0) return fail(FileOp::Create, errno);
  KALVOSET_TRY(carry_attributes());
  // A failing close of the temporary is reported as such; the descriptor is released anyway.
  if (const int code = fault(FileOp::Close)) return fail(FileOp::Close, code);
  const int fd = std::exchange(temp_fd_, -1);
  if (::close(fd) != 0 && errno != EINTR) return fail(FileOp::Close, errno);

  KALVOSET_TRY(check_unchanged());
  if (const int code = fault(FileOp::Rename)) return fail(FileOp::Rename, code);
  int renamed = -1;
  if (!exists_) {
    // A file that appeared meanwhile is not replaced without a word.
    renamed = ::renameat2(dir_fd_, temp_name_.c_str(), dir_fd_, name_.c_str(), RENAME_NOREPLACE);
    if (renamed != 0 && errno == EEXIST) {
      return fail(FileOp::Rename, 0, FileRefusal::ChangedMeanwhile);
    }
  }
  if (renamed != 0 && (exists_ || errno == EINVAL || errno == ENOSYS)) {
    renamed = ::renameat(dir_fd_, temp_name_.c_str(), dir_fd_, name_.c_str());
  }
  if (renamed != 0) return fail(FileOp::Rename, errno);
  release_slot(temp_slot_);
  temp_slot_ = -1;
  temp_name_.clear();
  // The rename itself reaches the disk with the folder (flushed here, or by the caller once
  // for several replacements).
  if (!options_.sync_folder) {
    close_all();
    return {};
  }
  int code = fault(FileOp::SyncFolder);
  const bool synced = code == 0 && ::fsync(dir_fd_) == 0;
  if (code == 0 && !synced) code = errno;
  close_all();
  if (!synced) {
    failed_ = true;
    error_ = FileError{code, FileOp::SyncFolder, path_, FileRefusal::None,
                       "the file has its new contents, but they may not be on the disk yet"};
    return file_failure(error_);
  }
  return {};
}

FileStatus FileReplacer::rewrite_in_place() {
  KALVOSET_TRY(check_unchanged());
  const int target = ::openat(dir_fd_, name_.c_str(), O_RDWR | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (target < 0) return fail(FileOp::Open, errno);
  struct stat st {};
  if (::fstat(target, &st) != 0 || st.st_dev != begun_.dev || st.st_ino != begun_.ino) {
    ::close(target);
    return fail(FileOp::Open, 0, FileRefusal::ChangedMeanwhile);
  }
  // First a complete copy of the old contents beside the file, flushed.
  std::string backup_name;
  int backup_slot = -1;
  const int backup = make_temporary(dir_fd_, name_, ".kvs-old-", &backup_name, &backup_slot);
  auto drop_backup = [&] {
    release_slot(backup_slot);
    if (backup >= 0) ::close(backup);
    ::unlinkat(dir_fd_, backup_name.c_str(), 0);
  };
  if (backup < 0) {
    const int code = errno;
    ::close(target);
    return fail(FileOp::Create, code);
  }
  if (!copy_contents(target, backup)) {
    const int code = errno;
    drop_backup();
    ::close(target);
    return fail(FileOp::Flush, code);
  }
  // From here a signal puts the old contents back before the program ends.
  set_slot_restore(backup_slot, target, backup);
  int code = fault(FileOp::Write);
  if (code == 0 && !copy_contents(temp_fd_, target)) code = errno != 0 ? errno : EIO;
  if (code == 0) {
    release_slot(backup_slot);
    ::close(backup);
    ::close(target);
    ::unlinkat(dir_fd_, backup_name.c_str(), 0);
    abort();  // the temporary with the new contents
    return {};
  }
  if (copy_contents(backup, target)) {
    drop_backup();
    ::close(target);
    return fail(FileOp::Write, code);
  }
  // The old contents could not be put back: their copy stays, and is named.
  release_slot(backup_slot);
  ::close(backup);
  ::close(target);
  static_cast<void>(fail(FileOp::Write, code));
  error_.detail = "its old contents are kept in " + backup_name;
  return file_failure(error_);
}

}  // namespace kalvoset
