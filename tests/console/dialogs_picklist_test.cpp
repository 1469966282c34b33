// Pick list: moves, window drawing, callback modes and results, key redirection.
#include <string>
#include <tuple>
#include <vector>

#include "dialogs_support.h"

namespace kalvoset::dialogs_test {
namespace {

using namespace kalvoset::key;

using Event = PickEvent;
using Answer = PickAnswer;

// Runs the console's pick list against scripted keys and checks the item it returns, the window it
// draws and the calls it makes to its callback. The list handles the move keys itself and passes
// other keys to the callback, whose answer chooses, closes, jumps or goes on; a key bound on the
// console runs its action instead. A choice returns the item's number from 1, closing returns 0,
// and a script that runs out returns no value with the list still drawn, which is how the drawing
// tests read it. The recorder keeps its calls in the fixture, so a test that runs several lists
// clears them in between.
struct Call {
  Event event;
  // The item counts from 1 over the whole list, the row from 0 at the top of the window: item 4 of
  // an unscrolled list is on row 3. An empty list reports 0 for both.
  int item, row, key;
  // Lets whole call sequences be compared with one EXPECT_EQ, so order and count are checked along
  // with the contents.
  bool operator==(const Call&) const = default;
};

// "Line 01" .. "Line NN".
std::vector<std::string> numbered(int n) {
  std::vector<std::string> v;
  for (int i = 1; i <= n; ++i)
    v.push_back("Line " + std::string(i < 10 ? "0" : "") + std::to_string(i));
  return v;
}

class PickListTest : public DialogTest {
 protected:
  // A callback like the font list's: Enter chooses, Esc leaves, characters jump, other
  // keys and modes go on. Every call is recorded with the last key it saw.
  Console::PickCallback recorder(Answer idle_answer = Answer::GoOn) {
    // The callback holds the fixture's pointer and must not outlive the test. The return type is
    // spelled out because the answer travels inside UntilEnd, which can also carry the end of
    // input.
    return [this, idle_answer](Event event, int item, int row) -> UntilEnd<Answer> {
      calls.push_back({event, item, row, console.last_key()});
      // Tested before the key check because an idle call brings no new key: last_key() still holds
      // the previous one, and an old Enter must not choose again.
      if (event == Event::Idle) return idle_answer;
      if (event != Event::Key) return Answer::GoOn;
      const int k = console.last_key();
      if (k == kEnter) return Answer::Choose;
      if (k == kEsc) return Answer::Close;
      if (k > 31 && k < 126) return Answer::JumpToKey;
      return Answer::GoOn;
    };
  }
  // Keeps the order of the calls, so a test can check one kind of event without listing the others
  // around it.
  std::vector<Call> calls_of(Event event) const {
    std::vector<Call> out;
    for (const auto& c : calls) {
      if (c.event == event) out.push_back(c);
    }
    return out;
  }

  // Grows over all lists run in one test; clear it before a second run whose calls are to be
  // compared.
  std::vector<Call> calls;
};

// One row of the move table: the list's length, the item it opens on, the moves, and the item that
// a final Enter should choose.
struct MoveCase {
  const char* name;
  int count;
  int start;
  std::vector<int> keys;
  int expected;
};

// Window of 5 rows (rows 5-9).
TEST_F(PickListTest, MovesChooseTheExpectedItem) {
  // A list opened on item 12 has it on the bottom line, with items 8 to 12 showing; hence
  // Ctrl-Home gives 8. Page down moves by the 5 window rows: five of them go 1, 6, 11, 16, 21, 26,
  // and the sixth, with 26 to 30 already showing, goes to 30.
  const std::vector<MoveCase> cases = {
      {"start", 30, 1, {}, 1},
      {"start zero is the first", 30, 0, {}, 1},
      {"start past the end is the first", 30, 99, {}, 1},
      {"start negative is the first", 30, -1, {}, 1},
      {"down twice", 30, 1, {kDown, kDown}, 3},
      {"up on the first stays", 30, 1, {kUp}, 1},
      {"down past the last stays", 30, 28, {kDown, kDown, kDown, kDown}, 30},
      {"up from the middle", 30, 12, {kUp, kUp}, 10},
      {"page down from the first page", 30, 1, {kPgDn}, 6},
      {"page down keeps the window row", 30, 1, {kDown, kDown, kPgDn}, 8},
      {"page down to the last page", 30, 1, {kPgDn, kPgDn, kPgDn, kPgDn, kPgDn}, 26},
      {"page down on the last page goes to the last",
       30,
       1,
       {kPgDn, kPgDn, kPgDn, kPgDn, kPgDn, kPgDn},
       30},
      {"page up keeps the window row", 30, 12, {kPgUp}, 7},
      {"page up on the first page goes to the first", 30, 3, {kPgUp}, 1},
      {"ctrl-pgdn is the last", 30, 4, {kCtrlPgDn}, 30},
      {"ctrl-pgup is the first", 30, 17, {kCtrlPgUp}, 1},
      {"ctrl-home is the window's top line", 30, 12, {kCtrlHome}, 8},
      {"ctrl-end is the window's bottom line", 30, 1, {kDown, kCtrlEnd}, 5},
      {"ctrl-end on a short list is its last", 3, 1, {kCtrlEnd}, 3},
      {"page down on a short list is its last", 3, 1, {kPgDn}, 3},
      {"one item", 1, 1, {kDown, kUp, kPgDn, kCtrlEnd}, 1},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    fe.keys.assign(tc.keys.begin(), tc.keys.end());
    // Enter is added to each script so that the recorder chooses, turning the highlight's position
    // into the return value.
    press({kEnter});
    calls.clear();
    EXPECT_EQ(console.pick_list(5, 10, 9, 30, numbered(tc.count), tc.start, recorder()),
              tc.expected);
    // An early end, for instance on a move past an edge, would leave keys here.
    EXPECT_TRUE(fe.keys.empty());
  }
}

TEST_F(PickListTest, LinesAreCutAndPaddedToTheWindow) {
  fill_pattern();
  // The cells just outside the window are saved first, to show that cutting and padding stay
  // within columns 10 to 14 and rows 3 to 5.
  const Cell outside_left = adapter.cell(3, 9);
  const Cell outside_right = adapter.cell(3, 15);
  const Cell below = adapter.cell(6, 12);
  console.set_colour("W+/B");
  // Both corners belong to the window: columns 10 to 14 are 5 wide and rows 3 to 5 are 3 lines,
  // one more than the list has.
  EXPECT_FALSE(console.pick_list(3, 10, 5, 14, {"ABCDEFGHIJ", "xy"}, 1, recorder()).has_value());
  EXPECT_EQ(text(3, 10, 5), "ABCDE");
  EXPECT_TRUE(attrs_are(3, 10, 5, kHighlightAttr));
  EXPECT_EQ(text(4, 10, 5), "xy   ");
  EXPECT_TRUE(attrs_are(4, 10, 5, 0x1F));
  EXPECT_EQ(text(5, 10, 5), "     ");  // a window row with no line
  EXPECT_TRUE(attrs_are(5, 10, 5, 0x1F));
  EXPECT_EQ(adapter.cell(3, 9), outside_left);
  EXPECT_EQ(adapter.cell(3, 15), outside_right);
  EXPECT_EQ(adapter.cell(6, 12), below);
  // The cursor is left on the first column of the highlighted line.
  EXPECT_EQ(adapter.cursor_row(), 3);
  EXPECT_EQ(adapter.cursor_col(), 10);
}

TEST_F(PickListTest, TheWindowScrollsWithTheHighlight) {
  console.set_colour("W+/B");
  press({kDown, kDown, kDown, kDown, kDown, kDown});  // to item 7 in a 5-row window
  EXPECT_FALSE(console.pick_list(5, 10, 9, 30, numbered(30), 1, recorder()).has_value());
  for (int r = 0; r < 5; ++r) {
    SCOPED_TRACE(r);
    // Item 7 on the bottom line puts item 3 at the top, which is index 2 of the vector.
    EXPECT_EQ(text(5 + r, 10, 7), numbered(30)[static_cast<std::size_t>(2 + r)]);
    EXPECT_TRUE(attrs_are(5 + r, 10, 21, r == 4 ? kHighlightAttr : 0x1F));
  }
  EXPECT_EQ(adapter.cursor_row(), 9);

  press({kCtrlHome, kUp});  // top line of the window (item 3), then one up: scrolls by one
  // Opening on item 7 shows items 3 to 7 again, so Ctrl-Home lands on 3 and Up brings in item 2
  // with the window now on 2 to 6.
  EXPECT_FALSE(console.pick_list(5, 10, 9, 30, numbered(30), 7, recorder()).has_value());
  EXPECT_EQ(text(5, 10, 7), "Line 02");
  EXPECT_TRUE(attrs_are(5, 10, 21, kHighlightAttr));
  EXPECT_EQ(text(9, 10, 7), "Line 06");
  EXPECT_EQ(adapter.cursor_row(), 5);
}

TEST_F(PickListTest, CallbackResultsEndOrGoOn) {
  struct Case {
    Answer answer;
    int expected;
  };
  // The -1 stands for no value: after GoOn the list asks for another key and the script is empty.
  for (const Case tc : {Case{Answer::Close, 0}, Case{Answer::Choose, 4}, Case{Answer::GoOn, -1}}) {
    SCOPED_TRACE(static_cast<int>(tc.answer));
    fe.keys.clear();
    press({kDown, kDown, kDown, 'x'});
    int seen = 0;
    auto cb = [&](Event event, int item, int row) -> UntilEnd<Answer> {
      // The three Downs are handled by the list and never arrive as a Key event, so the checks
      // below see only the 'x'.
      if (event != Event::Key) return Answer::GoOn;
      EXPECT_EQ(console.last_key(), 'x');
      EXPECT_EQ(item, 4);
      EXPECT_EQ(row, 3);
      ++seen;
      return tc.answer;
    };
    if (tc.expected < 0) {
      EXPECT_FALSE(console.pick_list(5, 10, 9, 30, numbered(30), 1, cb).has_value());
    } else {
      EXPECT_EQ(console.pick_list(5, 10, 9, 30, numbered(30), 1, cb), tc.expected);
    }
    // Guards against a callback that was not called at all, in which case the checks inside it
    // would pass unseen.
    EXPECT_EQ(seen, 1);
  }
}

TEST_F(PickListTest, JumpGoesToTheNextLineWithTheKeysFirstCharacterCaseBlind) {
  // The empty sixth item has no first character to match, yet a search that wraps has to pass it:
  // from "blueberry", 'b' goes on past items 6, 7 and 1 to "Banana".
  const std::vector<std::string> items = {"apple",     "Banana", "cherry", "avocado",
                                          "blueberry", "",       "7up"};
  struct Case {
    std::vector<int> keys;
    int expected;
  };
  // The search starts after the current item and comes back to it last, so repeating a letter
  // walks through its matches.
  const std::vector<Case> cases = {
      {{'b'}, 2},
      {{'B'}, 2},
      {{'b', 'b'}, 5},
      {{'b', 'b', 'b'}, 2},      // wraps
      {{'a'}, 4},                // the next one after the current "apple"
      {{'a', 'a'}, 1},           // wraps back to the first
      {{'z'}, 1},                // none: stays
      {{kDown, kDown, 'C'}, 3},  // only the current one matches: stays
      {{'7'}, 7},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(::testing::PrintToString(tc.keys));
    fe.keys.assign(tc.keys.begin(), tc.keys.end());
    press({kEnter});
    EXPECT_EQ(console.pick_list(2, 0, 6, 20, items, 1, recorder()), tc.expected);
  }
}

TEST_F(PickListTest, JumpScrollsTheFoundLineIntoTheWindow) {
  std::vector<std::string> items = numbered(20);
  // Index 14 is item 15; with it on the last of 5 rows the top line is item 11.
  items[14] = "Zebra";
  console.set_colour("W+/B");
  type("z");
  EXPECT_FALSE(console.pick_list(0, 0, 4, 20, items, 1, recorder()).has_value());
  EXPECT_EQ(text(4, 0, 5), "Zebra");
  EXPECT_TRUE(attrs_are(4, 0, 21, kHighlightAttr));
  EXPECT_EQ(text(0, 0, 7), "Line 11");
}

TEST_F(PickListTest, UpOnTheFirstAndDownOnTheLastTellTheCallback) {
  press({kUp, kDown, kDown, kDown, kEnter});
  EXPECT_EQ(console.pick_list(5, 10, 9, 30, numbered(3), 1, recorder()), 3);
  // The item and row are those of the highlight, which has not moved, and last_key() is the key
  // that tried to.
  EXPECT_EQ(calls_of(Event::PastTop), (std::vector<Call>{{Event::PastTop, 1, 0, kUp}}));
  EXPECT_EQ(calls_of(Event::PastBottom), (std::vector<Call>{{Event::PastBottom, 3, 2, kDown}}));

  // Their answers act as for a key: close ends with 0, choose with the current item.
  auto answer = [](Event on, Answer result) {
    return [on, result](Event event, int, int) -> UntilEnd<Answer> {
      return event == on ? result : Answer::GoOn;
    };
  };
  fe.keys.clear();
  press({kUp});
  EXPECT_EQ(console.pick_list(5, 10, 9, 30, numbered(3), 1, answer(Event::PastTop, Answer::Close)),
            0);
  fe.keys.clear();
  // Two Downs reach item 3; only the third goes past the end and brings the answer that chooses
  // it.
  press({kDown, kDown, kDown});
  EXPECT_EQ(
      console.pick_list(5, 10, 9, 30, numbered(3), 1, answer(Event::PastBottom, Answer::Choose)),
      3);
  EXPECT_TRUE(fe.keys.empty());
}

TEST_F(PickListTest, AnEmptyListTellsNoItemsAndNeverAKey) {
  std::vector<Call> seen;
  Answer answer = Answer::Close;
  auto cb = [&](Event event, int item, int row) -> UntilEnd<Answer> {
    // The key is set to 0 rather than read, since these calls are about the list being empty and
    // not about a key.
    seen.push_back({event, item, row, 0});
    return answer;
  };
  press({'a'});
  EXPECT_EQ(console.pick_list(5, 10, 9, 30, {}, 1, cb), 0);
  EXPECT_EQ(seen, (std::vector<Call>{{Event::NoItems, 0, 0, 0}}));
  EXPECT_EQ(fe.keys.size(), 1u);  // no key was read

  // Going on: keys ask again, Esc leaves.
  seen.clear();
  answer = Answer::GoOn;
  fe.keys.clear();
  press({'a', kEnter, kEsc});
  EXPECT_EQ(console.pick_list(5, 10, 9, 30, {}, 1, cb), 0);
  // One call on opening, one after 'a' and one after Enter, which cannot choose from an empty
  // list; Esc then ends it without asking.
  EXPECT_EQ(seen, (std::vector<Call>(3, Call{Event::NoItems, 0, 0, 0})));
  EXPECT_TRUE(fe.keys.empty());
}

TEST_F(PickListTest, IdleIsCalledOnlyWhenNoKeyIsWaiting) {
  // Keys waiting all the time: no idle call.
  press({kDown, kDown, kEnter});
  EXPECT_EQ(console.pick_list(5, 10, 9, 30, numbered(10), 1, recorder()), 3);
  EXPECT_TRUE(calls_of(Event::Idle).empty());

  // A slow typist: idle at the start and after each key the list handled.
  calls.clear();
  // Polls now report no key while wait_key still delivers the script, so the list finds itself
  // idle before each wait.
  fe.polls_see_keys = false;
  press({kDown, kDown, kEnter});
  EXPECT_EQ(console.pick_list(5, 10, 9, 30, numbered(10), 1, recorder()), 3);
  // The first call still shows the Enter that ended the list above, because last_key() keeps its
  // value between lists.
  EXPECT_EQ(calls_of(Event::Idle), (std::vector<Call>{{Event::Idle, 1, 0, kEnter},
                                                      {Event::Idle, 2, 1, kDown},
                                                      {Event::Idle, 3, 2, kDown}}));

  // An idle answer "choose" chooses the current item before any key.
  calls.clear();
  fe.keys.clear();
  // The script is empty, so only the idle answer can give 6; a list that waited for a key first
  // would return no value.
  EXPECT_EQ(console.pick_list(5, 10, 9, 30, numbered(10), 6, recorder(Answer::Choose)), 6);
}

TEST_F(PickListTest, APeekedKeyIsNotLost) {
  // The idle check looks at the waiting key; the list must still get it.
  calls.clear();
  // The front-end's poll takes the key off the script, so a key found by the idle check has to be
  // kept for the next read. Losing Down would leave item 1, and losing 'x' would drop its Key
  // call.
  press({kDown, 'x', kEnter});
  EXPECT_EQ(console.pick_list(5, 10, 9, 30, numbered(10), 1, recorder()), 2);
  EXPECT_EQ(calls_of(Event::Key),
            (std::vector<Call>{{Event::Key, 2, 1, 'x'}, {Event::Key, 2, 1, kEnter}}));
}

TEST_F(PickListTest, BoundKeysRunTheirActionInstead) {
  console.bind_key(kLeft, [] {});
  console.bind_key(kRight, [] {});
  int downs = 0;
  // A move key is bound here to show that the binding comes before the list's own handling: the
  // highlight stays on item 1.
  console.bind_key(kDown, [&] { ++downs; });
  press({kLeft, kRight, kDown, kDown, kEnter});
  EXPECT_EQ(console.pick_list(5, 10, 9, 30, numbered(10), 1, recorder()), 1);
  EXPECT_EQ(downs, 2);
  EXPECT_EQ(calls_of(Event::Key), (std::vector<Call>{{Event::Key, 1, 0, kEnter}}));

  // Unbound, Left goes to the callback.
  console.unbind_key(kLeft);
  calls.clear();
  press({kLeft, kEnter});
  EXPECT_EQ(console.pick_list(5, 10, 9, 30, numbered(10), 1, recorder()), 1);
  // Left reaches the callback once its binding is gone, as the list has no move of its own for it.
  EXPECT_EQ(calls_of(Event::Key),
            (std::vector<Call>{{Event::Key, 1, 0, kLeft}, {Event::Key, 1, 0, kEnter}}));
}

TEST_F(PickListTest, OtherKeysGoToTheCallback) {
  // Home and End are not moves of the list.
  press({kDown, kHome, kEnd, kF1, kEnter});
  EXPECT_EQ(console.pick_list(5, 10, 9, 30, numbered(10), 1, recorder()), 2);
  // Home, End, F1 and Enter; Down is missing because the list used it itself.
  EXPECT_EQ(calls_of(Event::Key).size(), 4u);
}

TEST_F(PickListTest, WithoutACallbackEnterChoosesAndEscLeaves) {
  // With no callback a character does not jump or end the list, so Enter still chooses item 2.
  press({kDown, 'q', kEnter});
  EXPECT_EQ(console.pick_list(5, 10, 9, 30, numbered(10), 1, nullptr), 2);
  press({kDown, kEsc});
  EXPECT_EQ(console.pick_list(5, 10, 9, 30, numbered(10), 1, nullptr), 0);
  // Returns 0 although no key is left, so an empty list without a callback closes without waiting
  // for input.
  EXPECT_EQ(console.pick_list(5, 10, 9, 30, {}, 1, nullptr), 0);
}

TEST_F(PickListTest, TheLinesKeepTheColourTheListOpenedIn) {
  console.set_colour("W+/B");
  // The 'x' makes the callback change the colour before Down redraws both lines, which must still
  // use the colour from the opening.
  press({'x', kDown});
  auto cb = [&](Event, int, int) -> UntilEnd<Answer> {
    console.set_colour("R/G");
    return Answer::GoOn;
  };
  EXPECT_FALSE(console.pick_list(5, 10, 9, 30, numbered(10), 1, cb).has_value());
  EXPECT_TRUE(attrs_are(5, 10, 21, 0x1F));
  EXPECT_TRUE(attrs_are(6, 10, 21, kHighlightAttr));
}

TEST_F(PickListTest, TheEndOfInputInTheCallbackEndsTheListWhereItStands) {
  // The callback's own dialogue ran out of keys: the list returns at once, reading no more
  // keys and drawing nothing more.
  press({kDown, 'x', kDown, kEnter});
  int calls_after_end = 0;
  bool ended = false;
  auto cb = [&](Event event, int, int) -> UntilEnd<Answer> {
    if (ended) ++calls_after_end;
    if (event == Event::Key && console.last_key() == 'x') {
      ended = true;
      // The failure passes through the list as its own result, which is why the lambda names its
      // return type: a plain Answer could not carry it.
      return Failure(InputEnded{});
    }
    return Answer::GoOn;
  };
  EXPECT_FALSE(console.pick_list(5, 10, 9, 30, numbered(10), 1, cb).has_value());
  EXPECT_EQ(calls_after_end, 0);
  // Down and Enter are still waiting, so nothing was read after the callback failed, not even by
  // an idle poll.
  EXPECT_EQ(fe.keys.size(), 2u);
  EXPECT_TRUE(attrs_are(6, 10, 21, kHighlightAttr));  // still on line 2, where it stood
}

}  // namespace
}  // namespace kalvoset::dialogs_test
