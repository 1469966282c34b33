// The recovery folder: names of copies and locks, writing, reading, listing, locking.
#include "kalvoset/recovery/store.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <system_error>

namespace kalvoset {

namespace {

// Keeps one copy file and one lock file per font in a private folder, both named from the font's
// canonical path. Writing makes the folder, creates the copy file with mode 0600 if it is new,
// then hands the bytes to the file services; reading parses them back and treats an absent file as
// no copy. The lock is an advisory flock on a file that holds the owner's pid, and listing pairs
// each copy with its lock by file name. Callers must pass canonical paths, since the store hashes
// the path text as given.
constexpr std::size_t kMaxCopyBytes = 64u << 20;
constexpr std::size_t kStemChars = 40;  // of the font's own name, in the copy's name

std::string system_reason(int code) {
  return std::error_code(code, std::generic_category()).message();
}

Failure<Error> system_failure(const std::string& what, int code) {
  return fail(what + ": " + system_reason(code), code);
}

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string real_path(const std::string& path) {
  char buf[PATH_MAX];
  if (::realpath(path.c_str(), buf) == nullptr) return {};
  return buf;
}

std::string current_dir() {
  char buf[PATH_MAX];
  if (::getcwd(buf, sizeof buf) == nullptr) return "/";
  return buf;
}

// Removes "." and ".." and doubled slashes from an absolute path, as words.
std::string lexically_normal(const std::string& absolute) {
  std::vector<std::string> parts;
  std::size_t i = 0;
  while (i < absolute.size()) {
    const std::size_t slash = absolute.find('/', i);
    const std::size_t end = slash == std::string::npos ? absolute.size() : slash;
    const std::string part = absolute.substr(i, end - i);
    if (part == "..") {
      // A ".." at the root has nothing to drop and vanishes: "/../a/b/../c" becomes "/a/c".
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = end + 1;
  }
  std::string out;
  for (const std::string& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

std::string hex16(std::uint64_t v) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return std::string(buf, 16);
}

std::int64_t read_pid(int fd) {
  char buf[32] = {};
  const ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
  if (n <= 0) return 0;
  char* end = nullptr;
  const long long pid = std::strtoll(buf, &end, 10);
  return pid > 0 ? static_cast<std::int64_t>(pid) : 0;
}

bool process_alive(std::int64_t pid) {
  if (pid <= 0) return false;
  // Signal 0 delivers nothing and only tests for the process; EPERM means it exists but belongs to
  // another user.
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace

// ---- lock ----

RecoveryLock::Take RecoveryLock::take(const std::string& path, std::int64_t* other_pid,
                                      Error* error) {
  release();
  for (int attempt = 0; attempt < 5; ++attempt) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      if (error != nullptr)
        *error = Error{"cannot make the lock " + path + ": " + system_reason(errno), errno};
      return Take::Failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      // Saved before read_pid and close, which may overwrite errno.
      const int code = errno;
      const std::int64_t pid = read_pid(fd);
      ::close(fd);
      // Where the file system has no locks, the pid alone tells whether the owner lives.
      if (code == EWOULDBLOCK || process_alive(pid)) {
        // The pid is 0 when the owner has locked the file but not yet written to it.
        if (other_pid != nullptr) *other_pid = pid;
        return Take::Busy;
      }
      // These three codes are taken to mean that there are no locks here; with no live pid in the
      // file either, the take goes on without one.
      if (code != ENOLCK && code != EOPNOTSUPP && code != EINVAL) {
        if (error != nullptr)
          *error = Error{"cannot lock " + path + ": " + system_reason(code), code};
        return Take::Failed;
      }
    }
    // The file may have been removed by its last owner between the open and the lock: the
    // lock counts only on the file that has the name now.
    struct stat held {
    }, named{};
    if (::fstat(fd, &held) != 0 || ::lstat(path.c_str(), &named) != 0 ||
        held.st_ino != named.st_ino || held.st_dev != named.st_dev) {
      ::close(fd);
      // The next attempt opens whatever has the name now, or creates it; after five such races the
      // take fails with EAGAIN.
      continue;
    }
    const std::string pid = std::to_string(static_cast<long long>(::getpid())) + "\n";
    // Cut to nothing first, so that a shorter pid leaves no digits of a longer old one behind: 99
    // written over 12345 would leave 45 on a second line.
    if (::ftruncate(fd, 0) != 0 ||
        ::pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
      const int code = errno;
      ::close(fd);
      if (error != nullptr)
        *error = Error{"cannot write the lock " + path + ": " + system_reason(code), code};
      return Take::Failed;
    }
    fd_ = fd;
    path_ = path;
    return Take::Owned;
  }
  if (error != nullptr) *error = Error{"the lock " + path + " keeps changing", EAGAIN};
  return Take::Failed;
}

void RecoveryLock::release() {
  if (fd_ < 0) return;
  // Removed while still held, so that nobody locks the file on its way out.
  ::unlink(path_.c_str());
  ::close(fd_);
  fd_ = -1;
  path_.clear();
}

// Answers 0 for no live owner, the pid of a live one, or -1 when the lock is held but the file
// names no pid. It only probes: the shared lock is asked for without waiting and dropped at once,
// and no file is created. An owner in this same process is reported as well, because flock ties a
// lock to the open file, not to the process.
std::int64_t RecoveryLock::holder(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return 0;
  const std::int64_t pid = read_pid(fd);
  std::int64_t live = 0;
  if (::flock(fd, LOCK_SH | LOCK_NB) == 0) {
    ::flock(fd, LOCK_UN);
  } else if (errno == EWOULDBLOCK) {
    live = pid > 0 ? pid : -1;
  } else if (process_alive(pid)) {
    live = pid;
  }
  ::close(fd);
  return live;
}

// ---- store ----

std::string RecoveryStore::folder_from(const GetEnv& getenv) {
  const std::optional<std::string> state = getenv("XDG_STATE_HOME");
  // A relative XDG_STATE_HOME is no base folder and is not used.
  if (state && !state->empty() && (*state)[0] == '/') return *state + "/kalvoset/recovery";
  const std::optional<std::string> home = getenv("HOME");
  if (home && !home->empty()) return *home + "/.local/state/kalvoset/recovery";
  return {};
}

Status RecoveryStore::prepare() {
  if (folder_.empty())
    return fail("no folder for recovery copies (neither XDG_STATE_HOME nor HOME is set)");
  // Starts past the leading slash and makes each prefix in turn: for /a/b/c the calls are /a, /a/b
  // and /a/b/c. A prefix that is there already is accepted.
  std::size_t from = 1;
  for (;;) {
    const std::size_t slash = folder_.find('/', from);
    const std::string part = folder_.substr(0, slash);
    if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      return system_failure("cannot make " + part, errno);
    }
    if (slash == std::string::npos) break;
    from = slash + 1;
  }
  struct stat st {};
  // EEXIST above is also given for a plain file, so the type is checked here.
  if (::stat(folder_.c_str(), &st) != 0) return system_failure("cannot use " + folder_, errno);
  if (!S_ISDIR(st.st_mode)) return system_failure("cannot use " + folder_, ENOTDIR);
  // The copies are the user's unsaved work: nobody else may read the folder.
  if ((st.st_mode & 077) != 0 && ::chmod(folder_.c_str(), 0700) != 0) {
    return system_failure("cannot make " + folder_ + " private", errno);
  }
  return {};
}

// Gives a path even for a font that no longer exists: realpath fails for it, so the folder alone
// is resolved and the last name put back, which keeps the key of a plain file that was deleted
// meanwhile. If the folder cannot be resolved either, the lexical path is the result.
std::string RecoveryStore::canonical_path(const std::string& path) {
  const std::string whole = real_path(path);
  if (!whole.empty()) return whole;
  const std::string absolute =
      lexically_normal(!path.empty() && path[0] == '/' ? path : current_dir() + "/" + path);
  const std::size_t slash = absolute.find_last_of('/');
  const std::string folder = slash == 0 ? "/" : absolute.substr(0, slash);
  const std::string base = absolute.substr(slash + 1);
  const std::string real_folder = real_path(folder);
  if (real_folder.empty()) return absolute;
  // For the root folder the prefix is empty, so /x stays /x and does not become //x.
  return (real_folder == "/" ? "" : real_folder) + "/" + base;
}

// The readable part is for people; the hash covers the whole path and so separates fonts of one
// name in different folders. "my font.psf" gives "my_font.psf-" and 16 hex digits. A stem has at
// most 57 characters: 40, the dash and 16.
std::string RecoveryStore::entry_stem(const std::string& font_path) const {
  const std::size_t slash = font_path.find_last_of('/');
  std::string base = slash == std::string::npos ? font_path : font_path.substr(slash + 1);
  if (base.size() > kStemChars) base.resize(kStemChars);
  for (char& c : base) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '-' || c == '_';
    if (!plain) c = '_';
  }
  // Never hidden: the safe writer's temporaries are the only hidden files in the folder.
  if (!base.empty() && base[0] == '.') base[0] = '_';
  return base + "-" + hex16(fnv1a64(font_path));
}

std::string RecoveryStore::copy_path(const std::string& font_path) const {
  return folder_ + "/" + entry_stem(font_path) + ".copy";
}

std::string RecoveryStore::lock_path(const std::string& font_path) const {
  return folder_ + "/" + entry_stem(font_path) + ".lock";
}

Status RecoveryStore::write(const RecoveryCopy& copy) {
  return write_serialised(copy.font_path, serialise_copy(copy));
}

Status RecoveryStore::write_serialised(const std::string& font_path, std::string_view bytes) {
  KALVOSET_TRY(prepare());
  const std::string path = copy_path(font_path);
  // The safe writer keeps the mode of the file it replaces: a first copy is made private
  // before its contents go in.
  bool made = false;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd >= 0) {
    ::close(fd);
    // Marks an empty file made by this call, which is removed if the write fails so that list does
    // not find it. An older copy is left alone.
    made = true;
  } else if (errno != EEXIST) {
    return system_failure("cannot write " + path, errno);
  }
  if (const FileStatus written = files_.write(path, bytes); !written) {
    if (made) ::unlink(path.c_str());
    return system_failure("cannot write " + path, written.error().code);
  }
  return {};
}

Result<std::optional<RecoveryCopy>> RecoveryStore::read(const std::string& font_path) {
  if (folder_.empty()) return std::optional<RecoveryCopy>();
  const std::string path = copy_path(font_path);
  const FileResult<std::string> bytes = files_.read(path, kMaxCopyBytes);
  if (!bytes) {
    // No folder (or something else where it should be) holds no copy either.
    const int code = bytes.error().code;
    if (code == ENOENT || code == ENOTDIR) return std::optional<RecoveryCopy>();
    return system_failure("cannot read " + path, code);
  }
  Result<RecoveryCopy> copy = parse_copy(*bytes);
  if (!copy) return Failure(copy.error());
  return std::optional<RecoveryCopy>(std::move(*copy));
}

Status RecoveryStore::remove(const std::string& font_path) {
  if (folder_.empty()) return {};
  const std::string path = copy_path(font_path);
  if (const FileStatus erased = files_.erase(path); !erased && erased.error().code != ENOENT) {
    return system_failure("cannot remove " + path, erased.error().code);
  }
  return {};
}

// Damaged copies stay in the list with their error, so the caller can show them. A missing folder
// gives an empty list.
std::vector<RecoveryStore::Entry> RecoveryStore::list() {
  std::vector<std::string> names;
  if (DIR* dir = folder_.empty() ? nullptr : ::opendir(folder_.c_str())) {
    while (const dirent* e = ::readdir(dir)) {
      const std::string name = e->d_name;
      if (!name.empty() && name[0] != '.' && ends_with(name, ".copy")) names.push_back(name);
    }
    ::closedir(dir);
  }
  std::sort(names.begin(), names.end());
  std::vector<Entry> out;
  for (const std::string& name : names) {
    const std::string path = folder_ + "/" + name;
    const FileResult<std::string> bytes = files_.read(path, kMaxCopyBytes);
    Result<RecoveryCopy> copy =
        bytes ? parse_copy(*bytes)
              : Result<RecoveryCopy>(system_failure("cannot read", bytes.error().code));
    // Takes off the 5 characters of ".copy", which gives the name lock_path makes without needing
    // the font path, which a damaged copy cannot supply.
    const std::string lock = path.substr(0, path.size() - 5) + ".lock";
    out.push_back(Entry{name, std::move(copy), RecoveryLock::holder(lock)});
  }
  return out;
}

std::string local_date_time(std::int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  // Null when the year does not fit in tm; the placeholder is as wide as a real time.
  if (::localtime_r(&t, &tm) == nullptr) return "--/--/-- --:--:--";
  char buf[32];
  std::strftime(buf, sizeof buf, "%m/%d/%y %H:%M:%S", &tm);
  return buf;
}

}  // namespace kalvoset
