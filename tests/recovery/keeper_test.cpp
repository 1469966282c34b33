// The keeper with a fake clock: when copies are written while keys come, what a copy holds,
// removal, the end of a run, failures that leave editing going on, and the lock.
#include <gtest/gtest.h>

#include "recovery_util.h"

namespace kalvoset {
namespace {

using namespace kalvoset::testing;
using std::chrono::milliseconds;

constexpr const char* kFont = "/fonts/VGA.F16";

RecoveryCopy base_copy() {
  RecoveryCopy c;
  c.font_path = kFont;
  c.stamp = FileStamp{true, 1, 2, 4096, 3};
  return c;
}

struct KeeperRig {
  TempDir state;
  RecoveryStore store{state / "kalvoset/recovery"};
  FakeClock clock;
  std::string original = fixture_font(16, 1);
  std::string working = original;

  std::optional<RecoveryCopy> copy() { return stored_copy(store, kFont); }
  // One key that changes one byte of the image.
  void edit(RecoveryKeeper& k, std::size_t at) {
    working[at % working.size()] = static_cast<char>(working[at % working.size()] ^ 0x5A);
    k.note(working, working != original);
  }
};

TEST(RecoveryPolicy, WritesSettleAndKeepAGapOfASecond) {
  using tp = WritePolicy::time_point;
  const tp t0{std::chrono::hours(1)};
  WritePolicy p;
  EXPECT_FALSE(p.due());
  p.changed(t0);
  EXPECT_EQ(p.due(), t0 + WritePolicy::kSettle);
  p.changed(t0 + milliseconds(200));  // a later change does not push the write back
  EXPECT_EQ(p.due(), t0 + WritePolicy::kSettle);
  p.writing(t0 + milliseconds(250));
  p.succeeded();
  EXPECT_FALSE(p.due());
  p.changed(t0 + milliseconds(300));  // soon after a write: the gap decides
  EXPECT_EQ(p.due(), t0 + milliseconds(1250));
  p.writing(t0 + milliseconds(1250));
  p.changed(t0 + milliseconds(1300));
  p.failed();  // the change of the failed write is pending again, from its own time
  EXPECT_EQ(p.due(), t0 + milliseconds(2250));
  p.cleared();
  EXPECT_FALSE(p.due());
}

TEST(RecoveryKeeperTiming, ContinuousTypingWritesOncePerSecondAndNoChangeWaitsTwo) {
  // Keys every interval for eight seconds; the writer is served every 10 ms as the thread
  // would be. Each change must be in a stored copy within two seconds.
  for (const int interval_ms : {20, 90, 333, 700, 1500}) {
    SCOPED_TRACE(interval_ms);
    KeeperRig rig;
    RecoveryKeeper k(rig.store, base_copy(), rig.clock.clock());
    std::vector<std::pair<std::chrono::steady_clock::time_point, std::string>> changes;
    std::vector<std::chrono::steady_clock::time_point> write_times;
    int next_key = 0;
    for (int ms = 0; ms <= 10000; ms += 10) {
      if (ms < 8000 && ms >= next_key) {
        rig.edit(k, static_cast<std::size_t>(ms) * 7);
        changes.emplace_back(rig.clock.now, rig.working);
        next_key += interval_ms;
      }
      if (k.service()) write_times.push_back(rig.clock.now);
      // Every change older than two seconds is in the stored copy or superseded by a newer
      // one that is.
      for (const auto& [when, image] : changes) {
        if (rig.clock.now - when < milliseconds(2000)) continue;
        const std::optional<RecoveryCopy> c = rig.copy();
        ASSERT_TRUE(c) << "no copy at " << ms << " ms";
        bool held = false;
        for (const auto& [w2, image2] : changes) {
          if (w2 >= when && image2 == c->image) held = true;
        }
        ASSERT_TRUE(held) << "a change of " << (when - changes[0].first).count() / 1000000
                          << " ms is not held at " << ms << " ms";
      }
      rig.clock.advance(milliseconds(10));
    }
    ASSERT_FALSE(write_times.empty());
    for (std::size_t i = 1; i < write_times.size(); ++i) {
      EXPECT_GE(write_times[i] - write_times[i - 1], milliseconds(1000));
    }
    EXPECT_EQ(rig.copy()->image, rig.working);
    EXPECT_TRUE(k.holds_latest());
    // After the keys stop, nothing more is written.
    const std::uint64_t writes = k.writes();
    rig.clock.advance(milliseconds(5000));
    EXPECT_FALSE(k.service());
    EXPECT_EQ(k.writes(), writes);
  }
}

TEST(RecoveryKeeper, TheCopyHoldsTheImageTheStampAndTheTimeOfTheNewestChange) {
  KeeperRig rig;
  RecoveryKeeper k(rig.store, base_copy(), rig.clock.clock());
  k.note(rig.working, false);  // the font as read: nothing to keep
  rig.clock.advance(milliseconds(5000));
  EXPECT_FALSE(k.service());
  EXPECT_FALSE(rig.copy());
  EXPECT_FALSE(std::filesystem::exists(rig.store.folder())) << "no folder made for nothing";

  rig.edit(k, 100);
  EXPECT_FALSE(rig.copy()) << "nothing is written on the key's path";
  rig.clock.advance(milliseconds(100));
  EXPECT_FALSE(k.service()) << "not due yet";
  rig.clock.advance(milliseconds(200));
  const std::int64_t change_time = rig.clock.wall;
  ASSERT_TRUE(k.service());
  const std::optional<RecoveryCopy> c = rig.copy();
  ASSERT_TRUE(c);
  EXPECT_EQ(c->image, rig.working);
  EXPECT_EQ(c->font_path, kFont);
  EXPECT_EQ(c->stamp, base_copy().stamp);
  EXPECT_EQ(c->pid, ::getpid());
  EXPECT_LE(c->time, change_time);
  EXPECT_GE(c->time, change_time - 1);
  // The same image noted again is no change.
  k.note(rig.working, true);
  rig.clock.advance(milliseconds(3000));
  EXPECT_FALSE(k.service());
  // A save gives later copies the file's new stamp.
  const FileStamp saved{true, 1, 2, 4096, 99};
  k.set_stamp(saved);
  rig.edit(k, 200);
  rig.clock.advance(milliseconds(1000));
  ASSERT_TRUE(k.service());
  EXPECT_EQ(rig.copy()->stamp, saved);
}

TEST(RecoveryKeeper, CopyAndLockGoWhenNoUnsavedChangesAreLeft) {
  struct Case {
    const char* what;
    void (*end)(KeeperRig&, RecoveryKeeper&);
  };
  const std::vector<Case> cases = {
      {"discarded (saved, or answered No)", [](KeeperRig&, RecoveryKeeper& k) { k.discard(); }},
      {"the edit is back to the file's contents",
       [](KeeperRig& rig, RecoveryKeeper& k) { k.note(rig.original, false); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KeeperRig rig;
    {
      RecoveryKeeper k(rig.store, base_copy(), rig.clock.clock());
      rig.edit(k, 1);
      rig.clock.advance(milliseconds(1000));
      ASSERT_TRUE(k.service());
      ASSERT_TRUE(rig.copy());
      EXPECT_EQ(RecoveryLock::holder(rig.store.lock_path(kFont)), ::getpid());
      c.end(rig, k);
      EXPECT_FALSE(rig.copy());
      EXPECT_FALSE(std::filesystem::exists(rig.store.lock_path(kFont)));
      rig.clock.advance(milliseconds(3000));
      EXPECT_FALSE(k.service());
    }
    EXPECT_FALSE(rig.copy()) << "the end of the keeper brings nothing back";
  }
}

TEST(RecoveryKeeper, TheEndOfTheEditWritesWhatNoCopyHoldsAndKeepsIt) {
  KeeperRig rig;
  {
    RecoveryKeeper k(rig.store, base_copy(), rig.clock.clock());
    rig.edit(k, 1);
    rig.clock.advance(milliseconds(1000));
    ASSERT_TRUE(k.service());
    rig.edit(k, 2);  // a last key, then the script runs out
    EXPECT_FALSE(k.holds_latest());
  }
  ASSERT_TRUE(rig.copy());
  EXPECT_EQ(rig.copy()->image, rig.working);
  // The copy stays; the lock goes with its owner.
  EXPECT_FALSE(std::filesystem::exists(rig.store.lock_path(kFont)));
}

TEST(RecoveryKeeper, AFailingFolderIsToldOnceAndEditingGoesOn) {
  struct Case {
    const char* what;
    FileOp op;
    int err_no;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"full disk", FileOp::Write, ENOSPC, "No space left on device"},
      {"flush fails", FileOp::Flush, EIO, "Input/output error"},
      {"read-only", FileOp::Create, EROFS, "Read-only file system"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KeeperRig rig;
    RecoveryKeeper k(rig.store, base_copy(), rig.clock.clock());
    // Three writes in a row fail, then the disk has room again.
    for (int i = 0; i < 3; ++i) rig.store.files().inject_fault(c.op, c.err_no);
    rig.edit(k, 1);
    rig.clock.advance(milliseconds(300));
    EXPECT_FALSE(k.service());
    const std::optional<std::string> notice = k.take_notice();
    ASSERT_TRUE(notice);
    EXPECT_EQ(*notice, std::string("Recovery copies are off: ") + c.reason);
    for (int i = 0; i < 2; ++i) {
      rig.edit(k, 10 + static_cast<std::size_t>(i));
      rig.clock.advance(milliseconds(1000));
      EXPECT_FALSE(k.service());
      EXPECT_FALSE(k.take_notice()) << "told once";
    }
    EXPECT_FALSE(rig.copy());
    // Tried again once a second; the first that succeeds holds everything.
    rig.clock.advance(milliseconds(1000));
    ASSERT_TRUE(k.service());
    EXPECT_EQ(rig.copy()->image, rig.working);
    EXPECT_TRUE(k.holds_latest());
  }
}

TEST(RecoveryKeeper, AFolderThatCannotExistIsToldAndNothingBreaks) {
  KeeperRig rig;
  put_file(rig.state / "kalvoset", "a file");
  RecoveryKeeper k(rig.store, base_copy(), rig.clock.clock());
  rig.edit(k, 1);
  rig.clock.advance(milliseconds(300));
  EXPECT_FALSE(k.service());
  const std::optional<std::string> notice = k.take_notice();
  ASSERT_TRUE(notice);
  EXPECT_EQ(*notice, "Recovery copies are off: Not a directory");
  k.discard();
  // Checked when the edit opens, before any change.
  RecoveryKeeper opened(rig.store, base_copy(), rig.clock.clock());
  opened.check_folder();
  EXPECT_EQ(opened.take_notice(), "Recovery copies are off: Not a directory");
  EXPECT_FALSE(opened.take_notice());
}

TEST(RecoveryKeeper, AnotherInstanceWithUnsavedChangesTurnsCopiesOff) {
  KeeperRig rig;
  RecoveryKeeper first(rig.store, base_copy(), rig.clock.clock());
  rig.edit(first, 1);
  rig.clock.advance(milliseconds(300));
  ASSERT_TRUE(first.service());
  const std::string first_image = rig.working;

  RecoveryKeeper second(rig.store, base_copy(), rig.clock.clock());
  rig.edit(second, 2);
  rig.clock.advance(milliseconds(1000));
  EXPECT_FALSE(second.service());
  const std::optional<std::string> notice = second.take_notice();
  ASSERT_TRUE(notice);
  EXPECT_EQ(*notice, "Recovery copies are off: another instance (pid " +
                         std::to_string(::getpid()) + ") has unsaved changes");
  // The first instance's copy is left alone, and the second does not try again.
  EXPECT_EQ(rig.copy()->image, first_image);
  rig.edit(second, 3);
  rig.clock.advance(milliseconds(2000));
  EXPECT_FALSE(second.service());
  EXPECT_FALSE(second.due());
}

TEST(RecoveryKeeper, AnAdoptedCopyIsHeldAndLockedWithoutAWrite) {
  KeeperRig rig;
  RecoveryCopy stored = base_copy();
  stored.image = fixture_font(16, 7);
  stored.time = 1700000000;
  ASSERT_TRUE(rig.store.write(stored));
  RecoveryKeeper k(rig.store, base_copy(), rig.clock.clock());
  k.adopt(stored);
  EXPECT_EQ(RecoveryLock::holder(rig.store.lock_path(kFont)), ::getpid());
  k.note(stored.image, true);
  rig.clock.advance(milliseconds(3000));
  EXPECT_FALSE(k.service());
  EXPECT_EQ(rig.copy()->time, 1700000000) << "the copy keeps the time of its change";
  // The next change is kept as any other.
  rig.working = stored.image;
  rig.edit(k, 5);
  rig.clock.advance(milliseconds(1000));
  ASSERT_TRUE(k.service());
  EXPECT_EQ(rig.copy()->image, rig.working);
}

TEST(RecoveryKeeper, TheWriterThreadWritesWithinTwoSecondsWhileNoKeyComes) {
  TempDir state;
  RecoveryStore store(state / "recovery");
  RecoveryKeeper k(store, base_copy());
  k.start_writer();
  std::string image = fixture_font(16, 3);
  k.note(image, true);
  const auto start = std::chrono::steady_clock::now();
  while (!k.holds_latest() && std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
    std::this_thread::sleep_for(milliseconds(10));
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(2000));
  ASSERT_TRUE(stored_copy(store, kFont));
  EXPECT_EQ(stored_copy(store, kFont)->image, image);
  // Keys coming fast for three seconds: about one write a second, the last one holding all.
  for (int i = 0; i < 150; ++i) {
    image[static_cast<std::size_t>(i)] ^= 1;
    k.note(image, true);
    std::this_thread::sleep_for(milliseconds(20));
  }
  std::this_thread::sleep_for(milliseconds(1500));
  EXPECT_TRUE(k.holds_latest());
  EXPECT_EQ(stored_copy(store, kFont)->image, image);
  EXPECT_GE(k.writes(), 3u);
  EXPECT_LE(k.writes(), 6u);
}

}  // namespace
}  // namespace kalvoset
