// Keeping the recovery copy of one font edit while it has unsaved changes.
//
// The editor tells the keeper the working image before every key it reads (note): that only
// compares and, after a change, serialises the copy in memory. The copy is written to disk
// by a writer thread (or by service, where a test drives the clock): at most one write per
// second, and no later than a second after the first change that no copy holds yet. The
// signals that end the program (SIGHUP, SIGTERM, SIGINT, SIGQUIT) write the newest copy
// first, from bytes serialised beforehand and with async-signal-safe calls only.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "kalvoset/recovery/copy_format.h"
#include "kalvoset/recovery/store.h"

namespace kalvoset {

// When to write: a change no copy holds yet is written once it has settled a little, at
// most one write per second, so no change waits longer than about a second.
class WritePolicy {
 public:
  using time_point = std::chrono::steady_clock::time_point;
  static constexpr std::chrono::milliseconds kSettle{250};
  static constexpr std::chrono::milliseconds kGap{1000};

  // A change that no copy holds yet happened at now.
  void changed(time_point now) {
    if (!pending_) pending_ = now;
  }
  // When the next write is due; nothing when every change is held (or being written).
  std::optional<time_point> due() const {
    if (!pending_) return std::nullopt;
    time_point at = *pending_ + kSettle;
    if (last_write_ && *last_write_ + kGap > at) at = *last_write_ + kGap;
    return at;
  }
  // A write starts at now and holds every change so far.
  void writing(time_point now) {
    in_flight_ = pending_;
    pending_.reset();
    last_write_ = now;
  }
  // The write did not happen: its changes are pending again (the gap still counts).
  void failed() {
    if (in_flight_ && (!pending_ || *in_flight_ < *pending_)) pending_ = in_flight_;
    in_flight_.reset();
  }
  void succeeded() { in_flight_.reset(); }
  // No unsaved changes any more: nothing to write.
  void cleared() {
    pending_.reset();
    in_flight_.reset();
  }

 private:
  std::optional<time_point> pending_;    // the first change no copy holds
  std::optional<time_point> in_flight_;  // the first change of the write under way
  std::optional<time_point> last_write_;
};

// The clocks the keeper reads: steady for the write policy, wall for the copy's time.
struct RecoveryClock {
  std::function<std::chrono::steady_clock::time_point()> steady;
  std::function<std::int64_t()> wall;  // seconds since 1970
  static RecoveryClock system();
};

class RecoveryKeeper {
 public:
  // base: the copy without its image and time (font path as RecoveryStore::canonical_path
  // gives it, stamp, format, header, Unicode table).
  RecoveryKeeper(RecoveryStore& store, RecoveryCopy base,
                 RecoveryClock clock = RecoveryClock::system());
  RecoveryKeeper(const RecoveryKeeper&) = delete;
  RecoveryKeeper& operator=(const RecoveryKeeper&) = delete;
  // Stops the writer, writes what no copy holds yet (a headless script that ran out, a
  // closed window, an error on the way out), lets the lock go; the copy stays.
  ~RecoveryKeeper();

  // The edit goes on from a copy that is already stored: it is held, and locked as ours.
  void adopt(const RecoveryCopy& stored);
  // Before every key read: the working image and whether it differs from the file. No file
  // is written here, except that the copy and lock go once there are no unsaved changes.
  void note(std::string_view working, bool unsaved);
  // The same for a font with parts around its glyphs (a PSF font: its format, the file's
  // bytes before the glyphs and after them, which a change of its Unicode table changes).
  void note(std::string_view working, bool unsaved, std::string_view format,
            std::string_view header, std::string_view tail);
  // The file was saved: its new stamp goes into later copies.
  void set_stamp(const FileStamp& stamp);
  // The edit's work is saved or given up: the copy and the lock are removed.
  void discard();

  // Writes the copy when it is due by the clock; true when a write happened.
  bool service();
  std::optional<WritePolicy::time_point> due() const;
  // Writes at once whatever no copy holds yet.
  void flush();
  // True when a stored copy holds every change noted.
  bool holds_latest() const;
  std::uint64_t writes() const { return writes_; }

  // A writer thread that calls service when a write is due (with the system clock).
  void start_writer();
  // The ending signals write the newest copy before the program ends. One keeper at a time
  // (false when another is armed).
  bool arm_signals();

  // Makes the folder now (when the edit opens), so that one that cannot be made is told
  // before the first change.
  void check_folder();
  // "Recovery copies are off: ..." once, after the first write that failed.
  std::optional<std::string> take_notice();

 private:
  enum class Writer { Thread, Caller };
  struct Parts {
    std::string_view format;
    std::string_view header;
    std::string_view tail;
  };
  void note_parts(std::string_view working, bool unsaved, const Parts* parts);
  bool write_snapshot(Writer who);
  void drop();
  void publish_for_signals(const std::string& bytes);
  void stop_writer();
  void disarm_signals();

  RecoveryStore& store_;
  RecoveryCopy base_;
  RecoveryClock clock_;
  std::string last_image_;  // the working image as last noted
  bool unsaved_ = false;

  mutable std::mutex m_;  // the fields below, shared with the writer thread
  WritePolicy policy_;
  std::string snapshot_;          // the serialised copy of the newest change
  std::uint64_t generation_ = 0;  // of the snapshot
  std::uint64_t held_ = 0;        // the newest generation a stored copy holds
  std::uint64_t epoch_ = 0;       // counts discards: a write of an older epoch is dropped
  bool off_ = false;              // another instance holds the lock: no copies at all
  std::optional<std::string> notice_;
  bool noticed_ = false;
  bool stop_ = false;
  std::condition_variable wake_;
  std::uint64_t writes_ = 0;

  std::mutex write_m_;  // one write at a time; the lock and the store's file services
  RecoveryLock lock_;

  std::thread thread_;
  bool armed_ = false;
};

namespace recovery_signals {
// For the tests: the handler's write as a signal would run it (without ending the program).
void write_now();
}  // namespace recovery_signals

}  // namespace kalvoset
