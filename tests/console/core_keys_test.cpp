#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <vector>

#include "core_fake_frontend.h"
#include "kalvoset/console/console.h"

namespace kalvoset {
namespace {

class ConsoleKeys : public ::testing::Test {
 protected:
  Adapter adapter;
  test::FakeFrontEnd fe;
  Console con{adapter, &fe};
};

TEST_F(ConsoleKeys, PushedKeysComeBeforeFrontEndKeysInOrder) {
  fe.keys = {'a', 'b'};
  con.push_keys({key::kRight, key::kDown});
  con.push_keys({key::kEnter});  // appended behind the ones already queued
  std::vector<int> got;
  for (int i = 0; i < 5; ++i) {
    got.push_back(con.key_wait().value_or(-1));
    EXPECT_EQ(con.last_key(), got.back());
  }
  EXPECT_EQ(got, (std::vector<int>{key::kRight, key::kDown, key::kEnter, 'a', 'b'}));
  EXPECT_EQ(fe.waits, 2);  // the front-end was asked only for its own keys
}

TEST_F(ConsoleKeys, PushThenWaitMakesLastKey) {
  // The list refresh: a pushed 1 read back at once makes the last key 1.
  fe.keys = {key::kEsc};
  con.push_keys({1});
  EXPECT_EQ(con.key_wait(), 1);
  EXPECT_EQ(con.last_key(), 1);
  EXPECT_EQ(fe.keys.size(), 1u);
}

TEST_F(ConsoleKeys, WaitGivesTheEndOfInputWhenNoKeyWillCome) {
  fe.keys = {'x'};
  EXPECT_EQ(con.key_wait(), 'x');
  EXPECT_FALSE(con.key_wait().has_value());
  EXPECT_EQ(con.last_key(), 'x');
  Console without{adapter, nullptr};
  EXPECT_FALSE(without.key_wait().has_value());
  EXPECT_EQ(without.key_poll(), 0);
}

TEST_F(ConsoleKeys, IdlePollsPastTheLimitEndTheInput) {
  con.set_idle_poll_limit(3);
  fe.keys = {'a'};
  EXPECT_EQ(con.key_poll(), 'a');  // a poll that finds a key does not count
  EXPECT_EQ(con.key_poll(), 0);
  EXPECT_EQ(con.key_poll(), 0);
  const UntilEnd<int> third = con.key_poll();
  ASSERT_FALSE(third.has_value());
  EXPECT_TRUE(third.error().poll_limit);
  // Key waits still get the keys there are; a wait that finds none is a plain end.
  fe.keys = {'b'};
  EXPECT_EQ(con.key_wait(), 'b');
  const UntilEnd<int> wait = con.key_wait();
  ASSERT_FALSE(wait.has_value());
  EXPECT_FALSE(wait.error().poll_limit);
  // The pick list's look-ahead counts too: its first idle check is the fourth empty poll.
  fe.keys = {key::kEnter};
  fe.polls_see_keys = false;
  const UntilEnd<int> picked = con.pick_list(0, 0, 3, 10, {"A", "B"}, 1, nullptr);
  ASSERT_FALSE(picked.has_value());
  EXPECT_TRUE(picked.error().poll_limit);
  EXPECT_EQ(fe.keys.size(), 1u);
}

TEST_F(ConsoleKeys, WithoutALimitPollsNeverEndTheInput) {
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(con.key_poll(), 0);
}

TEST_F(ConsoleKeys, PollTakesOneKeyAndSetsLastKeyOnlyForARealKey) {
  fe.keys = {key::kF3, key::kEsc};
  EXPECT_EQ(con.key_poll(), key::kF3);
  EXPECT_EQ(con.last_key(), key::kF3);
  EXPECT_EQ(con.key_poll(), key::kEsc);
  EXPECT_EQ(con.key_poll(), 0);
  EXPECT_EQ(con.key_poll(), 0);
  EXPECT_EQ(con.last_key(), key::kEsc);
  con.push_keys({key::kPgUp});
  EXPECT_EQ(con.key_poll(), key::kPgUp);
  EXPECT_EQ(con.last_key(), key::kPgUp);
  EXPECT_EQ(con.key_poll(), 0);
}

TEST_F(ConsoleKeys, ZeroIsNeverAKey) {
  fe.keys = {0, 'k'};
  con.push_keys({0});
  EXPECT_EQ(con.key_wait(), 'k');
  EXPECT_EQ(con.last_key(), 'k');
}

TEST_F(ConsoleKeys, BoundKeysStillComeThroughKeyWait) {
  int runs = 0;
  con.bind_key(key::kLeft, [&] { ++runs; });
  fe.keys = {key::kLeft};
  EXPECT_EQ(con.key_wait(), key::kLeft);
  EXPECT_EQ(runs, 0);
}

TEST_F(ConsoleKeys, BindUnbindQueryRun) {
  int left = 0, right = 0;
  EXPECT_FALSE(con.is_bound(key::kLeft));
  EXPECT_FALSE(con.run_binding(key::kLeft));
  con.bind_key(key::kLeft, [&] { ++left; });
  con.bind_key(key::kRight, [&] { ++right; });
  EXPECT_TRUE(con.is_bound(key::kLeft));
  EXPECT_TRUE(con.run_binding(key::kLeft));
  EXPECT_TRUE(con.run_binding(key::kLeft));
  EXPECT_EQ(left, 2);
  EXPECT_EQ(right, 0);
  // A new action replaces the old one.
  int other = 0;
  con.bind_key(key::kLeft, [&] { ++other; });
  EXPECT_TRUE(con.run_binding(key::kLeft));
  EXPECT_EQ(left, 2);
  EXPECT_EQ(other, 1);
  // Unbinding, either way.
  con.unbind_key(key::kLeft);
  EXPECT_FALSE(con.is_bound(key::kLeft));
  EXPECT_FALSE(con.run_binding(key::kLeft));
  con.bind_key(key::kRight, nullptr);
  EXPECT_FALSE(con.is_bound(key::kRight));
  EXPECT_FALSE(con.run_binding(key::kRight));
  EXPECT_EQ(right, 0);
}

TEST_F(ConsoleKeys, ActionMayChangeBindingsWhileItRuns) {
  int runs = 0;
  con.bind_key(key::kF1, [&] {
    ++runs;
    con.unbind_key(key::kF1);  // destroys the stored action while it runs
    con.bind_key(key::kF2, [&] { runs += 10; });
  });
  EXPECT_TRUE(con.run_binding(key::kF1));
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(con.is_bound(key::kF1));
  EXPECT_TRUE(con.run_binding(key::kF2));
  EXPECT_EQ(runs, 11);
}

}  // namespace
}  // namespace kalvoset

namespace kalvoset {
namespace {

// A front-end whose events include close requests (the window's close button).
class ClosingFrontEnd : public FrontEnd {
 public:
  void present(const Adapter&) override {}
  std::optional<int> wait_key() override { return std::nullopt; }
  int poll_key() override { return 0; }
  std::optional<InputEvent> wait_input() override { return next(); }
  std::optional<InputEvent> poll_input() override { return next(); }
  std::deque<InputEvent> events;

 private:
  std::optional<InputEvent> next() {
    if (events.empty()) return std::nullopt;
    InputEvent e = events.front();
    events.pop_front();
    return e;
  }
};

TEST(ConsoleClose, ACloseIsAnsweredByTheHandlerAndNeverSeenAsAKey) {
  Adapter adapter;
  ClosingFrontEnd fe;
  Console con{adapter, &fe};
  const MouseEvent click{MouseAction::kPress, 3, 4};
  // Without a handler a close ends the input, for waits and polls alike, and for good.
  fe.events = {InputEvent{'a'}, InputEvent{click}, InputEvent{CloseRequest{}}, InputEvent{'b'}};
  EXPECT_EQ(con.key_wait().value_or(-1), 'a');
  UntilEnd<int> ended = con.key_wait();
  ASSERT_FALSE(ended);
  EXPECT_TRUE(ended.error().closed);
  EXPECT_FALSE(con.key_poll());
  EXPECT_FALSE(con.key_wait());
  EXPECT_EQ(fe.events.size(), 1u);  // 'b' was never read

  // Stay: the read goes on to the next key. The handler's own reads see a second close as
  // Esc; so does a read while close_is_esc is on.
  Console con2{adapter, &fe};
  std::vector<int> handler_read;
  int asked = 0;
  con2.set_close_handler([&]() -> UntilEnd<CloseAnswer> {
    ++asked;
    KALVOSET_TRY_ASSIGN(const int k, con2.key_wait());
    handler_read.push_back(k);
    return k == 'y' ? CloseAnswer::End : CloseAnswer::Stay;
  });
  fe.events = {InputEvent{CloseRequest{}}, InputEvent{CloseRequest{}}, InputEvent{'x'},
               InputEvent{CloseRequest{}}, InputEvent{'n'}};
  EXPECT_EQ(con2.key_wait().value_or(-1), 'x');
  EXPECT_EQ(con2.key_poll().value_or(-1), 0);  // answered during a poll: no key now
  EXPECT_EQ(handler_read, (std::vector<int>{key::kEsc, 'n'}));
  con2.set_close_is_esc(true);
  fe.events = {InputEvent{CloseRequest{}}};
  EXPECT_EQ(con2.key_wait().value_or(-1), key::kEsc);
  con2.set_close_is_esc(false);
  fe.events = {InputEvent{CloseRequest{}}, InputEvent{'y'}, InputEvent{'z'}};
  ended = con2.key_poll();
  ASSERT_FALSE(ended);
  EXPECT_TRUE(ended.error().closed);
  EXPECT_EQ(asked, 3);
  EXPECT_EQ(fe.events.size(), 1u);
}

}  // namespace
}  // namespace kalvoset
