// File services: reading regular files without blocking, safe replacement of a file's
// contents through the one safe writer (platform/safe_file.h: temporary file in the same
// folder, flushed, renamed over the target), erase, copy, directory listing, and a seam that
// makes a chosen call fail (fault injection) or runs a test's change just before a rename.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kalvoset/base/result.h"
#include "kalvoset/platform/safe_file.h"

namespace kalvoset {

struct DirEntry {
  std::string name;  // full name, as the file system has it
  std::uint64_t size = 0;
  std::string date;        // "MM/DD/YY", local time
  std::string time;        // "HH:MM:SS", local time
  std::string attributes;  // "A", "R" for read-only ...
};

// A folder's listing: the entries read, and why the reading stopped early when it did. A
// folder that cannot be read to its end still gives the entries read before the failure
// (the font selection screen shows them), so this is not a Result, which would drop them.
struct FolderListing {
  std::vector<DirEntry> entries;
  std::optional<FileError> error;  // the open or read that failed; none when read to its end
};

class Files {
 public:
  // The folder relative names are taken from; "" is the process's current directory.
  void set_base(std::string dir) { base_ = std::move(dir); }
  const std::string& base() const { return base_; }
  std::string resolve(const std::string& name) const;

  // Reads at most max_bytes of a regular file. A directory, FIFO or device is refused
  // (EISDIR / EINVAL) and never opened in a way that blocks.
  FileResult<std::string> read(const std::string& name, std::size_t max_bytes);
  // Size of a regular file, found by seeking to its end.
  FileResult<std::uint64_t> size(const std::string& name);
  bool exists(const std::string& name) const;      // any directory entry of that name
  bool is_regular(const std::string& name) const;  // follows symlinks
  FileStamp stamp(const std::string& name) const;
  // Same device and inode, whatever the spelling.
  bool same_file(const std::string& a, const std::string& b) const;
  // The one entry of the name's folder that matches it case-blind, when exactly one does.
  std::optional<std::string> find_case_blind(const std::string& name) const;

  // Replaces the file's contents with bytes through the one safe writer: a temporary file in
  // the target's folder is written, flushed and renamed over the target. A link is followed
  // as the system's protected-links rule allows, never to create a file; owner, group,
  // permissions and extended attributes are kept (new files get 0666 & ~umask); a file with
  // several hard links is rewritten in place after a copy of its old contents. On failure the
  // target is as it was and no temporary file is left.
  FileStatus write(const std::string& name, std::string_view bytes);
  // The same with the version the caller read (refused with ChangedMeanwhile when the file is
  // not that version just before the rename) and the permission to change the owner.
  struct WriteOptions {
    std::optional<FileStamp> expected;
    bool allow_owner_change = false;
    // False: the folder is not flushed after the rename; sync_folder flushes it later, once
    // for several files written into it (a batch).
    bool sync_folder = true;
  };
  FileStatus write(const std::string& name, std::string_view bytes, const WriteOptions& options);
  FileStatus erase(const std::string& name);
  // Copies from onto to, safely as write does; onto the same file it leaves it unchanged.
  // A new file gets the source's permissions less the umask.
  FileStatus copy(const std::string& from, const std::string& to);

  // Lists the regular files of a folder (names beginning with "." left out), in the order
  // the system gives them. The program's own temporaries left there by a run that could not
  // remove them, older than a day, are removed on the way (regular files of this user only).
  FolderListing list(const std::string& dir = "") const;

  // A safe writer that is filled in pieces (the map file): the temporary file is made by
  // begin, and the target is replaced only by commit; abort (or destruction) removes it.
  class Writer {
   public:
    Writer() = default;
    Writer(Writer&&) noexcept;
    Writer& operator=(Writer&&) noexcept;
    ~Writer();
    bool is_open() const { return replacer_.is_open(); }
    FileStatus append(std::string_view bytes);
    // Starts writing what was appended to the disk without waiting (see FileReplacer).
    void start_flush() { replacer_.start_flush(); }
    // The folder the file is renamed in (that of the file a link names): the one to flush.
    const std::string& folder() const { return replacer_.folder(); }
    FileStatus commit();
    void abort();

   private:
    friend class Files;
    void forget_temp();
    Files* files_ = nullptr;
    FileReplacer replacer_;
    std::string temp_;
  };
  FileResult<Writer> begin_write(const std::string& name);
  FileResult<Writer> begin_write(const std::string& name, const WriteOptions& options);
  // Commits several writers together: their flushes and renames overlap (a few threads),
  // which the disk completes in far fewer journal commits than one after another, and a
  // replaced file's old contents are released meanwhile. For each writer, in order: whether
  // it committed, and why not.
  std::vector<FileStatus> commit_together(const std::vector<Writer*>& writers);
  // Flushes a folder as a writer's folder() names it (already resolved), so that the files
  // written into it with sync_folder false last.
  FileStatus sync_folder(const std::string& folder);

  // Fault injection: the (skip + 1)-th coming call of op fails with errno err_no.
  void inject_fault(FileOp op, int err_no, int skip = 0);
  void clear_faults();
  // Arms the faults a test names: "OP:ERRNO[:SKIP]" items separated by commas. OP is open,
  // read, create, write, flush, rename, close, erase or sync (the folder's flush after the
  // rename); ERRNO a name (ENOSPC, EIO, EACCES,
  // EROFS, EPERM, EDQUOT, ENOENT) or a number; "OP:pause[:SKIP]" stops the program at that
  // step (for at most a minute) so that a test can send it a signal there. An error saying
  // which item when the text cannot be read. Only builds made for tests read it from the
  // environment.
  Status arm_faults(const std::string& spec);
  // Runs change just before the next rename (or rewrite in place) of a replacement, after the
  // new contents are flushed: another program's write in the last moment.
  void before_next_replace(std::function<void()> change) { before_replace_ = std::move(change); }

  // Temporary files currently in progress (removed by signal handlers on the way out).
  std::vector<std::string> temporaries() const;

  // Removes every temporary file in progress of every Files of the process. Only
  // async-signal-safe calls: for the handlers of the signals that end the program.
  static void remove_temporaries_on_signal();

 private:
  friend class Writer;
  // Fails as the system would when a fault armed for op is due (the errno also set).
  FileStatus fault(FileOp op, const std::string& path);
  // The safe writer's options for this Files: its fault seam and test change.
  ReplaceOptions replace_options(const WriteOptions& options, int new_mode = 0666);
  FileResult<Writer> begin_write_with(const std::string& name, ReplaceOptions options);
  FileStatus write_with(const std::string& name, std::string_view bytes, ReplaceOptions options);

  static constexpr int kPause = -1;  // a fault's err_no that stops the program instead
  struct Fault {
    FileOp op;
    int err_no;
    int skip;
  };
  std::string base_;
  // Held by the fault seam and the list of temporaries while commit_together runs.
  std::mutex* shared_lock_ = nullptr;
  std::vector<Fault> faults_;
  std::vector<std::string> temps_;
  std::function<void()> before_replace_;
};

}  // namespace kalvoset
