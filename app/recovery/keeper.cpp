// The keeper of one font edit's recovery copy: change tracking, the writer thread and the
// write on the signals that end the program.
#include "kalvoset/recovery/keeper.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <system_error>
#include <vector>

#include "kalvoset/base/write_all.h"

namespace kalvoset {

namespace {

// ---------------------------------------------------------------------------------------
// The signal path. A handler reaches no object, so what it needs is kept here: the paths
// (written once when the keeper is armed) and two buffers of serialised copies. The editor's
// thread fills the buffer that is not published and then publishes it; a handler that has
// started reading stops it from filling any buffer again, so the one it reads stays whole,
// whichever thread the signal arrives on.
// ---------------------------------------------------------------------------------------

constexpr std::array<int, 4> kEndSignals = {SIGHUP, SIGTERM, SIGINT, SIGQUIT};

enum WriteState : int { kIdle = 0, kThreadWriting = 1, kSignalWriting = 2, kCallerWriting = 3 };

struct SignalState {
  std::atomic<int> armed{0};
  std::atomic<int> published{-1};  // the buffer a handler writes, -1 for none
  std::atomic<int> reading{0};     // a handler has started: the buffers stay as they are
  std::atomic<int> write_state{kIdle};
  std::vector<char> buffer[2];
  char copy_path[PATH_MAX] = {};
  char temp_path[PATH_MAX] = {};
  char folder[PATH_MAX] = {};
  struct sigaction previous[NSIG] = {};
};

SignalState g_signal;

bool copy_c_string(char* dest, const std::string& s) {
  if (s.size() >= PATH_MAX) return false;
  std::memcpy(dest, s.c_str(), s.size() + 1);
  return true;
}

void sleep_a_millisecond() {
  struct timespec ts {
    0, 1000000
  };
  ::nanosleep(&ts, nullptr);
}

// The folder and its missing parents, mode 0700 (before the first copy it may not exist).
void make_folders() {
  char path[PATH_MAX];
  std::size_t n = 0;
  for (; g_signal.folder[n] != '\0' && n + 1 < sizeof path; ++n) {
    if (g_signal.folder[n] == '/' && n > 0) {
      path[n] = '\0';
      ::mkdir(path, 0700);
    }
    path[n] = g_signal.folder[n];
  }
  path[n] = '\0';
  ::mkdir(path, 0700);
}

// Async-signal-safe: mkdir, open, write, fsync, close, rename.
void write_published_copy() {
  g_signal.reading.store(1);
  const int index = g_signal.published.load();
  if (index < 0 || g_signal.copy_path[0] == '\0') return;
  // A write of the writer thread is let finish (for at most two seconds), so that no older
  // copy is renamed over the one written here. A write of the thread the signal interrupted
  // never finishes, and is not waited for.
  for (int waited = 0; waited < 2000; ++waited) {
    int expected = kIdle;
    if (g_signal.write_state.compare_exchange_strong(expected, kSignalWriting)) break;
    if (expected != kThreadWriting) break;
    sleep_a_millisecond();
  }
  g_signal.write_state.store(kSignalWriting);
  make_folders();
  const std::vector<char>& bytes = g_signal.buffer[index];
  const int fd =
      ::open(g_signal.temp_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  const std::size_t done = write_all(fd, bytes.data(), bytes.size());
  const bool whole = done == bytes.size() && ::fsync(fd) == 0;
  ::close(fd);
  if (!whole || ::rename(g_signal.temp_path, g_signal.copy_path) != 0) {
    ::unlink(g_signal.temp_path);
    return;
  }
  const int dir = ::open(g_signal.folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

// The handler before ours returned (a window library that turns the signal into a request to
// close): the program goes on, and so do the copies.
void resume_after_signal() {
  g_signal.write_state.store(kIdle);
  g_signal.reading.store(0);
}

void on_end_signal(int sig, siginfo_t* info, void* context) {
  const int saved_errno = errno;
  write_published_copy();
  const struct sigaction& before = g_signal.previous[sig];
  const bool before_is_handler = (before.sa_flags & SA_SIGINFO) != 0
                                     ? before.sa_sigaction != nullptr
                                     : before.sa_handler != SIG_DFL &&
                                           before.sa_handler != SIG_IGN &&
                                           before.sa_handler != nullptr;
  // The handler before ours is called as the system would call it: one installed to run
  // once (SA_RESETHAND) finds the default action in place, so that a signal it raises again
  // ends the program instead of coming back here.
  if (before_is_handler && (before.sa_flags & SA_RESETHAND) != 0) {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
  }
  if ((before.sa_flags & SA_SIGINFO) != 0 && before.sa_sigaction != nullptr) {
    errno = saved_errno;
    before.sa_sigaction(sig, info, context);
    resume_after_signal();
  } else if (before_is_handler) {
    errno = saved_errno;
    before.sa_handler(sig);
    resume_after_signal();
  } else {
    // Files half written go; then the signal ends the program as it would have.
    Files::remove_temporaries_on_signal();
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    ::raise(sig);  // blocked inside the handler: delivered on return
  }
  errno = saved_errno;
}

struct WriteStateScope {
  bool entered = false;
  explicit WriteStateScope(int who) {
    int expected = kIdle;
    entered = g_signal.write_state.compare_exchange_strong(expected, who);
  }
  ~WriteStateScope() {
    if (!entered) return;
    int expected = g_signal.write_state.load();
    if (expected != kSignalWriting) g_signal.write_state.store(kIdle);
  }
};

// The notices fit the message line: the system's reason without the paths.
std::string off_notice(const Error& error) {
  const std::string reason = error.code != 0
                                 ? std::error_code(error.code, std::generic_category()).message()
                                 : error.message;
  return "Recovery copies are off: " + reason;
}

std::string busy_notice(std::int64_t pid) {
  return "Recovery copies are off: another instance (pid " + std::to_string(pid) +
         ") has unsaved changes";
}

}  // namespace

namespace recovery_signals {
void write_now() {
  write_published_copy();
  g_signal.reading.store(0);
  g_signal.write_state.store(kIdle);
}
}  // namespace recovery_signals

RecoveryClock RecoveryClock::system() {
  return RecoveryClock{[] { return std::chrono::steady_clock::now(); },
                       [] { return static_cast<std::int64_t>(std::time(nullptr)); }};
}

RecoveryKeeper::RecoveryKeeper(RecoveryStore& store, RecoveryCopy base, RecoveryClock clock)
    : store_(store), base_(std::move(base)), clock_(std::move(clock)) {
  base_.pid = static_cast<std::int64_t>(::getpid());
}

RecoveryKeeper::~RecoveryKeeper() {
  stop_writer();
  flush();
  disarm_signals();
  std::lock_guard<std::mutex> w(write_m_);
  lock_.release();
}

void RecoveryKeeper::adopt(const RecoveryCopy& stored) {
  std::string bytes;
  {
    std::lock_guard<std::mutex> g(m_);
    base_.stamp = stored.stamp;
    base_.format = stored.format;
    base_.header = stored.header;
    base_.unicode_table = stored.unicode_table;
    RecoveryCopy copy = base_;
    copy.image = stored.image;
    copy.time = stored.time;
    snapshot_ = serialise_copy(copy);
    bytes = snapshot_;
    held_ = generation_;
    policy_.cleared();
  }
  last_image_ = stored.image;
  unsaved_ = true;
  publish_for_signals(bytes);
  std::lock_guard<std::mutex> w(write_m_);
  std::int64_t other = 0;
  Error error;
  if (lock_.take(store_.lock_path(base_.font_path), &other, &error) != RecoveryLock::Take::Owned) {
    std::lock_guard<std::mutex> g(m_);
    if (other != 0) off_ = true;
    if (!noticed_) notice_ = other != 0 ? busy_notice(other) : off_notice(error);
  }
}

void RecoveryKeeper::note(std::string_view working, bool unsaved) {
  note_parts(working, unsaved, nullptr);
}

void RecoveryKeeper::note(std::string_view working, bool unsaved, std::string_view format,
                          std::string_view header, std::string_view tail) {
  const Parts parts{format, header, tail};
  note_parts(working, unsaved, &parts);
}

void RecoveryKeeper::note_parts(std::string_view working, bool unsaved, const Parts* parts) {
  if (!unsaved) {
    if (unsaved_) drop();
    unsaved_ = false;
    last_image_.assign(working);
    return;
  }
  // Only this thread changes the parts: reading them here needs no lock.
  const bool parts_changed =
      parts != nullptr && (parts->format != base_.format || parts->header != base_.header ||
                           parts->tail != base_.unicode_table);
  if (unsaved_ && working == last_image_ && !parts_changed) return;
  unsaved_ = true;
  last_image_.assign(working);
  std::string bytes;
  {
    std::lock_guard<std::mutex> g(m_);
    if (parts_changed) {
      base_.format.assign(parts->format);
      base_.header.assign(parts->header);
      base_.unicode_table.assign(parts->tail);
    }
    if (off_) return;
    RecoveryCopy copy = base_;
    copy.image.assign(working);
    copy.time = clock_.wall();
    snapshot_ = serialise_copy(copy);
    ++generation_;
    const bool was_idle = !policy_.due();
    policy_.changed(clock_.steady());
    if (was_idle) wake_.notify_one();
    if (armed_) bytes = snapshot_;
  }
  if (!bytes.empty()) publish_for_signals(bytes);
}

void RecoveryKeeper::set_stamp(const FileStamp& stamp) {
  std::lock_guard<std::mutex> g(m_);
  base_.stamp = stamp;
}

void RecoveryKeeper::discard() {
  drop();
  unsaved_ = false;
}

void RecoveryKeeper::drop() {
  if (armed_ && g_signal.reading.load() == 0) g_signal.published.store(-1);
  {
    std::lock_guard<std::mutex> g(m_);
    ++epoch_;
    policy_.cleared();
    snapshot_.clear();
    held_ = generation_;
  }
  std::lock_guard<std::mutex> w(write_m_);
  const WriteStateScope scope(kCallerWriting);
  (void)store_.remove(base_.font_path);
  lock_.release();
}

void RecoveryKeeper::publish_for_signals(const std::string& bytes) {
  if (!armed_) return;
  const int current = g_signal.published.load();
  const int next = current == 0 ? 1 : 0;
  if (g_signal.reading.load() != 0) return;
  g_signal.buffer[next].assign(bytes.begin(), bytes.end());
  if (g_signal.reading.load() != 0) return;
  g_signal.published.store(next);
}

std::optional<WritePolicy::time_point> RecoveryKeeper::due() const {
  std::lock_guard<std::mutex> g(m_);
  if (off_) return std::nullopt;
  return policy_.due();
}

bool RecoveryKeeper::service() {
  {
    std::lock_guard<std::mutex> g(m_);
    const std::optional<WritePolicy::time_point> at = policy_.due();
    if (off_ || !at || *at > clock_.steady()) return false;
  }
  return write_snapshot(Writer::Thread);
}

void RecoveryKeeper::flush() {
  {
    std::lock_guard<std::mutex> g(m_);
    if (off_ || !policy_.due()) return;
  }
  write_snapshot(Writer::Caller);
}

bool RecoveryKeeper::holds_latest() const {
  std::lock_guard<std::mutex> g(m_);
  return held_ == generation_;
}

bool RecoveryKeeper::write_snapshot(Writer who) {
  std::string bytes;
  std::uint64_t generation = 0, epoch = 0;
  {
    std::lock_guard<std::mutex> g(m_);
    if (!policy_.due()) return false;
    bytes = snapshot_;
    generation = generation_;
    epoch = epoch_;
    policy_.writing(clock_.steady());
  }
  std::lock_guard<std::mutex> w(write_m_);
  const WriteStateScope scope(who == Writer::Thread ? kThreadWriting : kCallerWriting);
  Status done;
  bool busy = false;
  {
    std::lock_guard<std::mutex> g(m_);
    // Discarded meanwhile: the copy must not come back.
    if (epoch != epoch_) return false;
  }
  if (!scope.entered) {
    done = fail("the program is ending");
  } else if (!lock_.owned()) {
    std::int64_t other = 0;
    Error error;
    const RecoveryLock::Take take = lock_.take(store_.lock_path(base_.font_path), &other, &error);
    if (take == RecoveryLock::Take::Busy) {
      busy = true;
      done = fail(busy_notice(other));
    } else if (take == RecoveryLock::Take::Failed) {
      // The folder may not exist yet; preparing it says what is wrong where it is.
      const Status ready = store_.prepare();
      if (!ready) {
        done = Failure(ready.error());
      } else if (lock_.take(store_.lock_path(base_.font_path), &other, &error) ==
                 RecoveryLock::Take::Owned) {
        done = {};
      } else {
        done = Failure(error);
      }
    }
  }
  if (done) done = store_.write_serialised(base_.font_path, bytes);
  std::lock_guard<std::mutex> g(m_);
  if (done) {
    policy_.succeeded();
    if (generation > held_) held_ = generation;
    ++writes_;
    return true;
  }
  policy_.failed();
  if (busy) off_ = true;
  if (!noticed_) notice_ = busy ? done.error().message : off_notice(done.error());
  return false;
}

void RecoveryKeeper::check_folder() {
  std::lock_guard<std::mutex> w(write_m_);
  const Status ready = store_.prepare();
  std::lock_guard<std::mutex> g(m_);
  if (!ready && !noticed_ && !notice_) notice_ = off_notice(ready.error());
}

std::optional<std::string> RecoveryKeeper::take_notice() {
  std::lock_guard<std::mutex> g(m_);
  if (!notice_ || noticed_) return std::nullopt;
  noticed_ = true;
  return std::exchange(notice_, std::nullopt);
}

void RecoveryKeeper::start_writer() {
  if (thread_.joinable()) return;
  // The ending signals go to the editor's thread, never to the writer.
  sigset_t block, before;
  sigemptyset(&block);
  for (int sig : kEndSignals) sigaddset(&block, sig);
  ::pthread_sigmask(SIG_BLOCK, &block, &before);
  thread_ = std::thread([this] {
    std::unique_lock<std::mutex> g(m_);
    while (!stop_) {
      const std::optional<WritePolicy::time_point> at = off_ ? std::nullopt : policy_.due();
      if (!at) {
        wake_.wait(g);
        continue;
      }
      if (*at > clock_.steady()) {
        wake_.wait_until(g, *at);
        continue;
      }
      g.unlock();
      write_snapshot(Writer::Thread);
      g.lock();
    }
  });
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void RecoveryKeeper::stop_writer() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> g(m_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

bool RecoveryKeeper::arm_signals() {
  if (armed_) return true;
  int expected = 0;
  if (!g_signal.armed.compare_exchange_strong(expected, 1)) return false;
  const std::string copy = store_.copy_path(base_.font_path);
  const std::string folder = store_.folder();
  const std::size_t slash = copy.find_last_of('/');
  const std::string temp = copy.substr(0, slash + 1) + "." + copy.substr(slash + 1) + ".signal";
  if (!copy_c_string(g_signal.copy_path, copy) || !copy_c_string(g_signal.temp_path, temp) ||
      !copy_c_string(g_signal.folder, folder)) {
    g_signal.armed.store(0);
    return false;
  }
  g_signal.published.store(-1);
  g_signal.reading.store(0);
  g_signal.write_state.store(kIdle);
  armed_ = true;
  {
    std::lock_guard<std::mutex> g(m_);
    if (unsaved_ && !snapshot_.empty()) {
      const std::string bytes = snapshot_;
      publish_for_signals(bytes);
    }
  }
  for (int sig : kEndSignals) {
    struct sigaction before {};
    ::sigaction(sig, nullptr, &before);
    g_signal.previous[sig] = before;
    // An ignored signal (nohup) does not end the program: it stays ignored.
    if ((before.sa_flags & SA_SIGINFO) == 0 && before.sa_handler == SIG_IGN) continue;
    struct sigaction sa {};
    sa.sa_sigaction = &on_end_signal;
    sa.sa_flags = SA_SIGINFO;
    sigemptyset(&sa.sa_mask);
    for (int other : kEndSignals) sigaddset(&sa.sa_mask, other);
    ::sigaction(sig, &sa, nullptr);
  }
  return true;
}

void RecoveryKeeper::disarm_signals() {
  if (!armed_) return;
  for (int sig : kEndSignals) {
    struct sigaction now {};
    ::sigaction(sig, nullptr, &now);
    // Put back only where the handler is still ours (a front-end may have replaced it).
    if ((now.sa_flags & SA_SIGINFO) != 0 && now.sa_sigaction == &on_end_signal) {
      ::sigaction(sig, &g_signal.previous[sig], nullptr);
    }
  }
  g_signal.published.store(-1);
  g_signal.copy_path[0] = '\0';
  armed_ = false;
  g_signal.armed.store(0);
}

}  // namespace kalvoset
