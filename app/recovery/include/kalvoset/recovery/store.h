// The folder of recovery copies ($XDG_STATE_HOME/kalvoset/recovery, by default
// ~/.local/state/kalvoset/recovery): one copy per font, named after the font's full path,
// and beside it a lock file that holds the pid of the process keeping that copy.
//
// The folder is made with mode 0700 and the copies with 0600; copies are written through
// the program's safe writer (temporary file in the folder, flushed, renamed over the copy).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kalvoset/base/result.h"
#include "kalvoset/console/files.h"
#include "kalvoset/recovery/copy_format.h"

namespace kalvoset {

// The lock of one font's copy: a file ending in ".lock" that holds the owner's pid and is
// held with flock while the owner lives, so that a lock left by a dead process (a crash, a
// kill, a power cut) is known as stale and taken over.
class RecoveryLock {
 public:
  RecoveryLock() = default;
  RecoveryLock(const RecoveryLock&) = delete;
  RecoveryLock& operator=(const RecoveryLock&) = delete;
  ~RecoveryLock() { release(); }

  enum class Take { Owned, Busy, Failed };
  // Takes the lock at path (a stale one is taken over). Busy: another live process holds it
  // (*other_pid); Failed: the file cannot be made (*error).
  Take take(const std::string& path, std::int64_t* other_pid, Error* error);
  bool owned() const { return fd_ >= 0; }
  // Removes the lock file and lets the lock go.
  void release();

  // The pid of the live process that holds the lock at path; 0 when nobody does (no file,
  // or a stale one).
  static std::int64_t holder(const std::string& path);

 private:
  int fd_ = -1;
  std::string path_;
};

class RecoveryStore {
 public:
  // An empty folder means no recovery copies can be kept (nowhere to keep them).
  explicit RecoveryStore(std::string folder) : folder_(std::move(folder)) {}

  using GetEnv = std::function<std::optional<std::string>(const std::string&)>;
  // $XDG_STATE_HOME/kalvoset/recovery when XDG_STATE_HOME is an absolute path, else
  // $HOME/.local/state/kalvoset/recovery; "" when neither can be used.
  static std::string folder_from(const GetEnv& getenv);

  const std::string& folder() const { return folder_; }
  // The store's own file services (their fault seam serves the tests).
  Files& files() { return files_; }

  // Makes the folder and missing parents with mode 0700.
  Status prepare();

  // The font's full path: absolute, with symbolic links resolved (as far as they exist).
  static std::string canonical_path(const std::string& path);
  // The copy and the lock of a font given by its full path.
  std::string copy_path(const std::string& font_path) const;
  std::string lock_path(const std::string& font_path) const;

  // Stores a copy (copy.font_path is the full path): a new copy file gets mode 0600.
  Status write(const RecoveryCopy& copy);
  // The same with the copy serialised already.
  Status write_serialised(const std::string& font_path, std::string_view bytes);
  // The copy of a font; no value when there is none, an error when it cannot be read.
  Result<std::optional<RecoveryCopy>> read(const std::string& font_path);
  Status remove(const std::string& font_path);

  struct Entry {
    std::string file;            // the copy's file name in the folder
    Result<RecoveryCopy> copy;   // an error for a damaged copy
    std::int64_t owner_pid = 0;  // the live process keeping it, 0 when none
  };
  // Every copy in the folder, in the order of their file names.
  std::vector<Entry> list();

 private:
  std::string entry_stem(const std::string& font_path) const;
  std::string folder_;
  Files files_;
};

// "MM/DD/YY HH:MM:SS" in the local time zone, as the file list shows dates and times.
std::string local_date_time(std::int64_t seconds);

}  // namespace kalvoset
