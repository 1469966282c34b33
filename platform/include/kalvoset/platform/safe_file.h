// The one safe writer of the program: a file's contents are replaced by a temporary file in
// the same folder that is written, flushed and renamed over it, every step relative to an
// open descriptor of that folder. Failure leaves the old file and says why.
//
// What a replacement keeps and refuses:
// - a symbolic link is followed only as the system's protected-links rule allows: in a
//   sticky folder that everyone may write to, only a link of this user or of the folder's
//   owner; a link naming nothing is never followed to create a file;
// - the file's owner, group, permissions and extended attributes (ACLs, security labels)
//   are carried to the new file; where the owner or group cannot be kept the replacement is
//   refused unless the caller allows the change, and setuid/setgid never survive a change;
// - a file with more than one hard link is rewritten in place, after a complete copy of its
//   old contents beside it, so that every name keeps showing the same file;
// - the file's version is compared again just before the rename: a change made meanwhile
//   refuses the replacement instead of being overwritten.
// Temporaries of writes in progress are removed when a signal ends the program.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kalvoset/base/result.h"

struct stat;

namespace kalvoset {

// SyncFolder: the flush of the folder after the rename, which makes the rename itself last.
enum class FileOp { Open, Read, Create, Write, Flush, Rename, Close, Erase, SyncFolder };

// Refusals that are not an error of the system.
enum class FileRefusal {
  None,
  ForeignLink,       // a link of another user in a shared sticky folder
  DanglingLink,      // a link that names no file
  OwnerWouldChange,  // the new file could not keep the owner or group
  ChangedMeanwhile,  // another program changed the file while it was being written
};

struct FileError {
  int code = 0;  // errno value (0 for a refusal)
  FileOp op = FileOp::Open;
  std::string path;
  FileRefusal refusal = FileRefusal::None;
  // Said after the reason: a temporary that could not be removed, a replacement that took
  // place but may not be on the disk yet.
  std::string detail;
  // The system's reason ("No space left on device") or the refusal's, with the detail.
  std::string reason() const;
};

// What the safe writer and the file services give: a value, or the FileError that says which step
// failed, on which path and why (the messages the screens show are made from it).
template <class T>
using FileResult = Result<T, FileError>;
using FileStatus = Result<void, FileError>;
inline Failure<FileError> file_failure(FileError error) {
  return Failure<FileError>(std::move(error));
}

// Identity of a file's contents as the system sees it, to notice another program's change.
struct FileStamp {
  bool valid = false;
  std::uint64_t dev = 0, ino = 0, size = 0;
  std::int64_t mtime_ns = 0;
  bool operator==(const FileStamp&) const = default;
};
FileStamp stamp_of(const struct stat& st);

// Called before each step of a replacement: the errno the step fails with, or 0.
using FaultHook = std::function<int(FileOp)>;

struct ReplaceOptions {
  // Permissions of a file that does not exist yet, before the umask (default 0666).
  int new_mode = 0666;
  // The version of the file the caller read: the replacement is refused (ChangedMeanwhile)
  // when the file is not that version just before the rename.
  std::optional<FileStamp> expected;
  // Replace a file whose owner or group the new file cannot keep (it becomes this user's).
  bool allow_owner_change = false;
  FaultHook fault;
  // Called just before the final check and rename (tests make their changes there).
  std::function<void()> before_replace;
  // False: commit does not flush the folder after the rename; the caller flushes it once
  // for several replacements in it (sync_folder), after which their renames last.
  bool sync_folder = true;
};

class FileReplacer {
 public:
  FileReplacer() = default;
  FileReplacer(FileReplacer&&) noexcept;
  FileReplacer& operator=(FileReplacer&&) noexcept;
  FileReplacer(const FileReplacer&) = delete;
  FileReplacer& operator=(const FileReplacer&) = delete;
  ~FileReplacer();

  // Starts replacing path: checks the target and makes the temporary file.
  static FileResult<FileReplacer> begin(const std::string& path, ReplaceOptions options);
  bool is_open() const { return temp_fd_ >= 0; }
  FileStatus append(std::string_view bytes);
  // Starts writing the temporary to the disk without waiting for it, so that the flush in
  // commit waits less when several replacements are under way. Changes nothing else.
  void start_flush();
  // Flushes, carries owner, mode and attributes over, checks the version again and renames
  // (or rewrites in place). A failure leaves the target as it was, but see FileError::detail.
  FileStatus commit();
  // Removes the temporary; the target is untouched. An error removing it is returned.
  int abort();
  // The temporary's path, in the folder of the file replaced ("" once gone).
  std::string temporary() const;
  // The folder of the file replaced (that of the file a link names), where the rename is.
  const std::string& folder() const { return folder_; }

 private:
  // Records the failure (a later append or commit gives it again) and removes the temporary.
  Failure<FileError> fail(FileOp op, int code, FileRefusal refusal = FileRefusal::None);
  int fault(FileOp op) const { return options_.fault ? options_.fault(op) : 0; }
  FileStatus check_unchanged();
  FileStatus carry_attributes();
  FileStatus rewrite_in_place();
  void close_all();

  ReplaceOptions options_;
  std::string path_;       // as the caller named it
  std::string folder_;     // the target's folder (that of the file a link names)
  std::string name_;       // the target's name in its folder
  std::string temp_name_;  // the temporary's name in that folder
  int dir_fd_ = -1;
  int temp_fd_ = -1;
  int target_fd_ = -1;  // the existing target, read-only (-1 for a new file)
  int temp_slot_ = -1;  // its entry in the table the signal handlers empty
  bool exists_ = false;
  FileStamp begun_;  // the target's version when the replacement began
  std::uint32_t uid_ = 0, gid_ = 0, mode_ = 0;
  bool owner_kept_ = true, group_kept_ = true;
  bool in_place_ = false;
  bool failed_ = false;
  FileError error_;
};

// Flushes a folder, so that the renames made in it last (after replacements made with
// ReplaceOptions::sync_folder false). fault is called with FileOp::SyncFolder first.
FileStatus sync_folder(const std::string& folder, const FaultHook& fault = {});

// Removes every temporary of a replacement in progress in the process (and puts back the
// old contents of a file being rewritten in place). Only async-signal-safe calls.
void remove_temporaries_on_signal();
// Makes SIGTERM, SIGHUP, SIGINT and SIGQUIT remove the temporaries before they end the
// program, where those signals still have their default action. Done by the first
// replacement; a front-end with handlers of its own calls remove_temporaries_on_signal.
void remove_temporaries_on_end_signals();

// True for a name of the program's temporaries: "." NAME ".kvs-" and six letters or digits.
bool is_temporary_name(std::string_view name);
// Removes the temporaries left in a folder by a program that could not remove them: of the
// names given (the folder's entries, as its listing read them), only regular files of this
// user with a temporary's name, last changed more than max_age_seconds ago. The number removed.
int remove_stale_temporaries(int dir_fd, const std::vector<std::string>& names,
                             std::int64_t max_age_seconds = 24 * 60 * 60);

}  // namespace kalvoset
