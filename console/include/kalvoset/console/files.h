// File services: reading regular files without blocking, safe replacement of a file's
// contents (temporary file in the same folder, flushed, renamed over the target), erase,
// copy, directory listing, and a seam that makes a chosen call fail (fault injection).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kalvoset {

enum class FileOp { Open, Read, Create, Write, Flush, Rename, Close, Erase };

struct FileError {
  int code = 0;  // errno value
  FileOp op = FileOp::Open;
  std::string path;
  // The system's reason, e.g. "No space left on device".
  std::string reason() const;
};

struct DirEntry {
  std::string name;  // full name, as the file system has it
  std::uint64_t size = 0;
  std::string date;        // "MM/DD/YY", local time
  std::string time;        // "HH:MM:SS", local time
  std::string attributes;  // "A", "R" for read-only ...
};

// Identity of a file's contents as the system sees it, to notice another program's change.
struct FileStamp {
  bool valid = false;
  std::uint64_t dev = 0, ino = 0, size = 0;
  std::int64_t mtime_ns = 0;
  bool operator==(const FileStamp&) const = default;
};

class Files {
 public:
  // The folder relative names are taken from; "" is the process's current directory.
  void set_base(std::string dir) { base_ = std::move(dir); }
  const std::string& base() const { return base_; }
  std::string resolve(const std::string& name) const;

  // Reads at most max_bytes of a regular file. A directory, FIFO or device is refused
  // (EISDIR / EINVAL) and never opened in a way that blocks.
  std::optional<std::string> read(const std::string& name, std::size_t max_bytes,
                                  FileError* err = nullptr);
  // Size of a regular file, found by seeking to its end.
  std::optional<std::uint64_t> size(const std::string& name, FileError* err = nullptr);
  bool exists(const std::string& name) const;      // any directory entry of that name
  bool is_regular(const std::string& name) const;  // follows symlinks
  FileStamp stamp(const std::string& name) const;
  // Same device and inode, whatever the spelling.
  bool same_file(const std::string& a, const std::string& b) const;
  // The one entry of the name's folder that matches it case-blind, when exactly one does.
  std::optional<std::string> find_case_blind(const std::string& name) const;

  // Replaces the file's contents with bytes: a temporary file in the target's folder is
  // written, flushed and renamed over the target; a symlinked target is written through to
  // the file it names; the target's permissions are kept (new files get 0666 & ~umask).
  // On failure the target is as it was and no temporary file is left.
  bool write(const std::string& name, std::string_view bytes, FileError* err = nullptr);
  bool erase(const std::string& name, FileError* err = nullptr);
  // Copies from onto to, safely as write does; onto the same file it leaves it unchanged.
  bool copy(const std::string& from, const std::string& to, FileError* err = nullptr);

  // Lists the regular files of a folder (names beginning with "." left out), in the order
  // the system gives them.
  std::vector<DirEntry> list(const std::string& dir = "", FileError* err = nullptr) const;

  // A safe writer that is filled in pieces (the map file): the temporary file is made by
  // begin, and the target is replaced only by commit; abort (or destruction) removes it.
  class Writer {
   public:
    Writer() = default;
    Writer(Writer&&) noexcept;
    Writer& operator=(Writer&&) noexcept;
    ~Writer();
    bool is_open() const { return fd_ >= 0; }
    bool append(std::string_view bytes, FileError* err = nullptr);
    bool commit(FileError* err = nullptr);
    void abort();

   private:
    friend class Files;
    bool fail(FileOp op, int code, FileError* err);
    void forget_temp();
    Files* files_ = nullptr;
    int fd_ = -1;
    std::string target_, temp_;
    int mode_ = 0;
    bool failed_ = false;
    FileError error_;
  };
  std::optional<Writer> begin_write(const std::string& name, FileError* err = nullptr);

  // Fault injection: the (skip + 1)-th coming call of op fails with errno err_no.
  void inject_fault(FileOp op, int err_no, int skip = 0);
  void clear_faults();

  // Temporary files currently in progress (removed by signal handlers on the way out).
  std::vector<std::string> temporaries() const;

  // Removes every temporary file in progress of every Files of the process. Only
  // async-signal-safe calls: for the handlers of the signals that end the program.
  static void remove_temporaries_on_signal();

 private:
  friend class Writer;
  bool fault(FileOp op, FileError* err, const std::string& path);
  // new_mode: permissions for a target that does not exist yet (else 0666 & ~umask).
  std::optional<Writer> begin_write_mode(const std::string& name, std::optional<int> new_mode,
                                         FileError* err);
  bool write_mode(const std::string& name, std::string_view bytes, std::optional<int> new_mode,
                  FileError* err);

  struct Fault {
    FileOp op;
    int err_no;
    int skip;
  };
  std::string base_;
  std::vector<Fault> faults_;
  std::vector<std::string> temps_;
};

}  // namespace kalvoset
