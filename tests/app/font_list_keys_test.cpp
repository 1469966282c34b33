// The key handler of the font selection list and the wrapper that opens the list.
#include <gtest/gtest.h>

#include "e2e_util.h"
#include "kalvoset/console/keys.h"

namespace kalvoset {
namespace {

using testing::EditorRig;

// The handler's answer to a key, the key being the last one read.
UntilEnd<PickAnswer> answer(EditorRig& rig, PickEvent event, int code) {
  // The key is pushed and read back before the handler is called, because the handler is given
  // just the event and the line and has to ask the console for the last key.
  rig.con.push_keys({code});
  EXPECT_EQ(rig.con.key_wait(), code);
  return rig.actions.handle_list_key(event, 1);
}

// Printable keys from the blank up to '}' jump to a line. The table holds both sides of the upper
// limit: '}' (125) still jumps, '~' (126) does not.
TEST(FontListKeys, Answers) {
  constexpr PickAnswer kClose = PickAnswer::Close, kChoose = PickAnswer::Choose,
                       kGoOn = PickAnswer::GoOn, kJump = PickAnswer::JumpToKey;
  const struct {
    int code;
    PickAnswer result;
  } cases[] = {
      {key::kEnter, kChoose}, {key::kEsc, kClose},  {' ', kJump},         {'!', kJump},
      {'A', kJump},           {'z', kJump},         {'}', kJump},         {'~', kGoOn},
      {127, kGoOn},           {200, kGoOn},         {key::kHome, kGoOn},  {key::kEnd, kGoOn},
      {key::kF1, kGoOn},      {key::kF3, kGoOn},    {key::kF10, kGoOn},   {key::kCtrlHome, kGoOn},
      {key::kCtrlEnd, kGoOn}, {key::kCtrlN, kGoOn}, {key::kCtrlY, kGoOn}, {key::kUp, kGoOn},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    // A new rig for each case keeps keys and screen of one case out of the next.
    EditorRig rig;
    EXPECT_EQ(answer(rig, PickEvent::Key, c.code), c.result);
  }
}

TEST(FontListKeys, AnyOtherEventGoesOnWhateverTheKey) {
  for (PickEvent event :
       {PickEvent::Idle, PickEvent::PastTop, PickEvent::PastBottom, PickEvent::NoItems}) {
    // The list holds keys that choose, close, jump or might start an action when the event is
    // PickEvent::Key. A braced list in a range-for needs a single element type, so 'A' is made an
    // int.
    for (int code : {key::kEnter, key::kEsc, int{'A'}, key::kDel, key::kIns, key::kTab}) {
      SCOPED_TRACE(::testing::Message() << "event " << static_cast<int>(event) << " key " << code);
      EditorRig rig;
      rig.con.write_at(3, 3, "kept");
      EXPECT_EQ(answer(rig, event, code), PickAnswer::GoOn);
      // Nothing was started: the screen is as it was.
      EXPECT_EQ(rig.text(3, 3, 4), "kept");
    }
  }
}

TEST(FontListKeys, EveryCallKeepsACopyOfTheScreenAndTheCursorShape) {
  EditorRig rig;
  rig.con.set_cursor(CursorShape::Block);
  rig.con.write_at(7, 9, "first");
  // An idle call that does nothing else must still take the copy.
  EXPECT_EQ(answer(rig, PickEvent::Idle, 'x'), PickAnswer::GoOn);
  EXPECT_EQ(rig.actions.screen_copy().cells, rig.con.save().cells);
  EXPECT_EQ(rig.actions.screen_copy_cursor(), CursorShape::Block);
  // Shape and text are both changed before the second call, so a copy kept from the first one
  // would fail the checks that follow.
  rig.con.set_cursor(CursorShape::Underline);
  rig.con.write_at(7, 9, "again");
  EXPECT_EQ(answer(rig, PickEvent::Key, key::kHome), PickAnswer::GoOn);
  EXPECT_EQ(rig.actions.screen_copy().cells, rig.con.save().cells);
  EXPECT_EQ(rig.actions.screen_copy_cursor(), CursorShape::Underline);
}

TEST(FontListChoice, OpensTheListAndLeavesLeftAndRightBoundToNothing) {
  const std::vector<std::string> lines = {"A.FNT", "B", "C"};
  const struct {
    int start;
    std::vector<int> keys;
    int result;
  } cases[] = {
      {0, {key::kEnter}, 1},  // 0 highlights the first line
      {2, {key::kEnter}, 2},
      {2, {key::kLeft, key::kRight, key::kEnter}, 2},  // Left and Right do nothing
      {1, {'c', key::kEnter}, 3},                      // first-letter jump, case-blind
      {3, {key::kEsc}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    EditorRig rig(c.keys);
    EXPECT_EQ(rig.selection.choose_font(lines, c.start), c.result);
    // Both keys must still be bound when the list has closed; the case above with Left and Right
    // shows that they do not move the bar.
    EXPECT_TRUE(rig.con.is_bound(key::kLeft));
    EXPECT_TRUE(rig.con.is_bound(key::kRight));
  }
}

}  // namespace
}  // namespace kalvoset
