// File services, writing side: replacement of a file's contents through the one safe writer,
// erase and copy.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "kalvoset/console/files.h"

namespace kalvoset {

namespace {

// Read-only as the listing shows it: no write permission for anyone, or none for this user.
// Such a file is not erased (an unlink would bypass its mode).
bool read_only(const struct stat& st, const char* path) {
  // Both tests are needed: a privileged user may be granted write access to a file of mode 0444,
  // which must still count as read-only. AT_EACCESS asks for the effective user, the one unlink
  // acts as.
  return (st.st_mode & 0222) == 0 || ::faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) != 0;
}

}  // namespace

ReplaceOptions Files::replace_options(const WriteOptions& options, int new_mode) {
  ReplaceOptions r;
  r.new_mode = new_mode;
  r.expected = options.expected;
  r.allow_owner_change = options.allow_owner_change;
  r.sync_folder = options.sync_folder;
  // The seam hands the safe writer an errno, or 0 to go on. It captures this Files, which must
  // therefore stay alive and in place while the replacement runs.
  r.fault = [this](FileOp op) {
    const FileStatus injected = fault(op, "");
    return injected ? 0 : injected.error().code;
  };
  // The test's change is taken out as it is handed over, so it serves one replacement only.
  r.before_replace = std::exchange(before_replace_, nullptr);
  return r;
}

FileResult<Files::Writer> Files::begin_write(const std::string& name) {
  return begin_write_with(name, replace_options({}));
}

FileResult<Files::Writer> Files::begin_write(const std::string& name, const WriteOptions& options) {
  return begin_write_with(name, replace_options(options));
}

std::vector<FileStatus> Files::commit_together(const std::vector<Writer*>& writers) {
  // The slots exist before any thread starts, and each thread writes only the slots of the indices
  // it drew, so the outcomes need no lock and keep the writers' order.
  std::vector<FileStatus> outcomes(writers.size());
  std::mutex lock;
  // Set before the first thread starts, since the commits change the shared list of temporaries.
  // The writers must be distinct and belong to this Files.
  shared_lock_ = &lock;
  std::atomic<std::size_t> next{0};
  auto commit_some = [&] {
    for (std::size_t i = next++; i < writers.size(); i = next++) {
      outcomes[i] = writers[i]->commit();
    }
  };
  constexpr std::size_t kMaxThreads = 8;
  std::vector<std::thread> threads;
  // The calling thread works too: 5 writers get 4 helpers, 20 get 7. For no writers nothing is
  // subtracted, as 0 - 1 would wrap to a huge count.
  const std::size_t helpers = std::min(kMaxThreads, writers.size()) - (writers.empty() ? 0 : 1);
  for (std::size_t t = 0; t < helpers; ++t) {
    try {
      threads.emplace_back(commit_some);
    } catch (const std::system_error&) {
      break;  // no further thread: the writers left are committed by this one
    }
  }
  commit_some();
  // The threads use the local lock, counter and outcomes, so they must all end before the pointer
  // to the lock is cleared and this function returns.
  for (std::thread& thread : threads) thread.join();
  shared_lock_ = nullptr;
  return outcomes;
}

FileStatus Files::sync_folder(const std::string& folder) {
  // The qualified name reaches the free function, which this member hides. The folder is passed on
  // without resolve.
  return kalvoset::sync_folder(folder, [this](FileOp op) {
    const FileStatus injected = fault(op, "");
    return injected ? 0 : injected.error().code;
  });
}

FileResult<Files::Writer> Files::begin_write_with(const std::string& name, ReplaceOptions options) {
  KALVOSET_TRY_ASSIGN(FileReplacer replacer,
                      FileReplacer::begin(resolve(name), std::move(options)));
  Writer w;
  w.files_ = this;
  // The temporary's name is copied before the replacer is moved away; it is the key by which
  // forget_temp later finds the entry in temps_.
  w.temp_ = replacer.temporary();
  w.replacer_ = std::move(replacer);
  temps_.push_back(w.temp_);
  return w;
}

FileStatus Files::write(const std::string& name, std::string_view bytes) {
  return write_with(name, bytes, replace_options({}));
}

FileStatus Files::write(const std::string& name, std::string_view bytes,
                        const WriteOptions& options) {
  return write_with(name, bytes, replace_options(options));
}

FileStatus Files::write_with(const std::string& name, std::string_view bytes,
                             ReplaceOptions options) {
  KALVOSET_TRY_ASSIGN(Writer writer, begin_write_with(name, std::move(options)));
  // A failed append returns here, and the writer's destructor then aborts the replacement.
  KALVOSET_TRY(writer.append(bytes));
  return writer.commit();
}

FileStatus Files::erase(const std::string& name) {
  const std::string path = resolve(name);
  KALVOSET_TRY(fault(FileOp::Erase, path));
  auto refused = [&path](int code) {
    FileError err;
    err.code = code;
    err.op = FileOp::Erase;
    err.path = path;
    return file_failure(std::move(err));
  };
  struct stat st {};
  // lstat judges the name itself, so erasing a symlink removes the link and leaves its target
  // alone; that is also why links skip the read-only test.
  if (::lstat(path.c_str(), &st) != 0) return refused(errno);
  if (S_ISDIR(st.st_mode)) return refused(EISDIR);
  if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return refused(EINVAL);
  if (S_ISREG(st.st_mode) && read_only(st, path.c_str())) return refused(EACCES);
  if (::unlink(path.c_str()) != 0) return refused(errno);
  return {};
}

FileStatus Files::copy(const std::string& from, const std::string& to) {
  // Tested before anything is read or written, so a copy onto another spelling or a link of the
  // same file succeeds untouched.
  if (same_file(from, to)) return {};
  KALVOSET_TRY_ASSIGN(const std::string data, read(from, std::numeric_limits<std::size_t>::max()));
  struct stat st {};
  int source_mode = 0666;
  // Only the permission bits pass on: a source of mode 0100755 gives 0755. If stat fails, 0666
  // stays.
  if (::stat(resolve(from).c_str(), &st) == 0) source_mode = static_cast<int>(st.st_mode & 0777);
  return write_with(to, data, replace_options({}, source_mode));
}

// ---- Writer ----

Files::Writer::Writer(Writer&& other) noexcept
    : files_(std::exchange(other.files_, nullptr)),
      replacer_(std::move(other.replacer_)),
      temp_(std::exchange(other.temp_, std::string())) {}

Files::Writer& Files::Writer::operator=(Writer&& other) noexcept {
  if (this != &other) {
    // The replacement this writer still holds is dropped before the other's is taken over; the
    // self test keeps a writer from aborting its own work.
    abort();
    files_ = std::exchange(other.files_, nullptr);
    replacer_ = std::move(other.replacer_);
    temp_ = std::exchange(other.temp_, std::string());
  }
  return *this;
}

Files::Writer::~Writer() {
  abort();
}

void Files::Writer::forget_temp() {
  // An empty name means nothing is listed, so repeated calls and moved-from writers end here.
  if (temp_.empty()) return;
  if (files_ != nullptr) {
    std::unique_lock<std::mutex> held;
    // The lock exists only while commit_together runs; at other times the list is changed without
    // one.
    if (files_->shared_lock_ != nullptr) held = std::unique_lock<std::mutex>(*files_->shared_lock_);
    auto& temps = files_->temps_;
    const auto it = std::find(temps.begin(), temps.end(), temp_);
    if (it != temps.end()) temps.erase(it);
  }
  temp_.clear();
}

void Files::Writer::abort() {
  // The name is forgotten last, so the temporary stays listed for the signal handlers until the
  // replacer is done with it. commit keeps the same order.
  replacer_.abort();
  forget_temp();
}

FileStatus Files::Writer::append(std::string_view bytes) {
  FileStatus appended = replacer_.append(bytes);
  // A writer that failed can never complete: its temporary went at once (the disk may be
  // full), and commit reports the failure.
  if (!appended) forget_temp();
  return appended;
}

FileStatus Files::Writer::commit() {
  FileStatus committed = replacer_.commit();
  forget_temp();
  return committed;
}

}  // namespace kalvoset
