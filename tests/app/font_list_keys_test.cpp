// The key handler of the font selection list and the wrapper that opens the list.
#include <gtest/gtest.h>

#include "e2e_util.h"
#include "kalvoset/console/keys.h"

namespace kalvoset {
namespace {

using testing::EditorRig;

// The handler's answer to a key, the key being the last one read.
int answer(EditorRig& rig, int mode, int code) {
  rig.con.push_keys({code});
  EXPECT_EQ(rig.con.key_wait(), code);
  return rig.ed.FE_USERFNC(mode, 1, 0);
}

TEST(FontListKeys, ResultCodes) {
  const struct {
    int code;
    int result;
  } cases[] = {
      {key::kEnter, 1},   {key::kEsc, 0},   {' ', 3},         {'!', 3},
      {'A', 3},           {'z', 3},         {'}', 3},         {'~', 2},
      {127, 2},           {200, 2},         {key::kHome, 2},  {key::kEnd, 2},
      {key::kF1, 2},      {key::kF3, 2},    {key::kF10, 2},   {key::kCtrlHome, 2},
      {key::kCtrlEnd, 2}, {key::kCtrlN, 2}, {key::kCtrlY, 2}, {key::kUp, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EditorRig rig;
    EXPECT_EQ(answer(rig, 3, c.code), c.result);
  }
}

TEST(FontListKeys, AnyOtherModeGoesOnWhateverTheKey) {
  for (int mode : {0, 1, 2, 4, -1}) {
    for (int code : {key::kEnter, key::kEsc, int{'A'}, key::kDel, key::kIns, key::kTab}) {
      SCOPED_TRACE(::testing::Message() << "mode " << mode << " key " << code);
      EditorRig rig;
      rig.con.write_at(3, 3, "kept");
      EXPECT_EQ(answer(rig, mode, code), 2);
      // Nothing was started: the screen is as it was.
      EXPECT_EQ(rig.text(3, 3, 4), "kept");
    }
  }
}

TEST(FontListKeys, EveryCallKeepsACopyOfTheScreenAndTheCursorShape) {
  EditorRig rig;
  rig.con.set_cursor(3);
  rig.con.write_at(7, 9, "first");
  answer(rig, 0, 'x');
  EXPECT_EQ(rig.ed.screen_copy.cells, rig.con.save().cells);
  EXPECT_EQ(rig.ed.screen_copy_cursor, 3);
  rig.con.set_cursor(1);
  rig.con.write_at(7, 9, "again");
  answer(rig, 3, key::kHome);
  EXPECT_EQ(rig.ed.screen_copy.cells, rig.con.save().cells);
  EXPECT_EQ(rig.ed.screen_copy_cursor, 1);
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
    EXPECT_EQ(rig.ed.FE_ACHOICE(5, 19, 18, 60, lines, c.start, "FE_USERFNC"), c.result);
    EXPECT_TRUE(rig.con.is_bound(key::kLeft));
    EXPECT_TRUE(rig.con.is_bound(key::kRight));
  }
}

}  // namespace
}  // namespace kalvoset
