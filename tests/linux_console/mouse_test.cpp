// The Linux console front-end's mouse: device events gathered into reports, reports moving
// the pointer and becoming the program's mouse events, double clicks by the events' times.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kalvoset/frontends/linux_console_mouse.h"

namespace kalvoset {
namespace {

using vt::AxisRange;
using vt::DeviceDecoder;
using vt::DeviceEvent;
using vt::Pointer;
using vt::PointerReport;
namespace ic = vt::input_code;

// The time defaults to 0, so a case spells out milliseconds only where a report's time or a
// click's timing matters.
DeviceEvent ev(std::uint16_t type, std::uint16_t code, std::int32_t value, long ms = 0) {
  return DeviceEvent{type, code, value, ms};
}
// A sync closes the report being gathered. Its own ms is what the expected reports carry as
// time_ms, whatever times the events before it had.
DeviceEvent sync(long ms = 0) {
  return ev(ic::kEvSyn, ic::kSynReport, 0, ms);
}

// Feeds the events one by one and keeps just the reports that feed() hands back; an event that
// completes nothing gives an empty optional. The decoder is taken by value, so motion, touches or
// buttons left over from one case cannot reach the next.
std::vector<PointerReport> decode(DeviceDecoder d, const std::vector<DeviceEvent>& events) {
  std::vector<PointerReport> out;
  for (const DeviceEvent& e : events) {
    if (auto r = d.feed(e)) out.push_back(*r);
  }
  return out;
}

// Relative motion only: x and y keep their defaults, which is how a report says that the device
// gave no absolute position.
PointerReport report(int dx, int dy, long ms = 0) {
  PointerReport r;
  r.dx = dx;
  r.dy = dy;
  r.time_ms = ms;
  return r;
}
// An absolute position in pixels of the 640 by 400 area; dx and dy keep their defaults.
PointerReport at_pixel(int x, int y, long ms = 0) {
  PointerReport r;
  r.x = x;
  r.y = y;
  r.time_ms = ms;
  return r;
}
// The order of the pairs matters: the pointer turns them into events in this order, and one button
// may appear twice, as a tap does with its press and release.
PointerReport buttons(std::vector<std::pair<MouseButton, bool>> b, long ms = 0) {
  PointerReport r;
  r.buttons = std::move(b);
  r.time_ms = ms;
  return r;
}

// Scaling counts both ends of the range, then drops the fraction. For 100 to 199 across 640
// pixels, 150 gives 50 * 640 / 100 = 320; for -50 to 49 across 400 pixels, 1000 is held at 49 and
// gives 99 * 400 / 100 = 396, not 399. On the tablet 32767 * 640 / 32768 is just under 640, hence
// 639.
TEST(LinuxConsoleMouseDecoder, ReportsGatherTheEventsUpToEachSync) {
  constexpr AxisRange tablet{0, 32767};
  const auto l = MouseButton::kLeft;
  struct Case {
    std::string name;
    AxisRange x, y;
    std::vector<DeviceEvent> events;
    std::vector<PointerReport> want;
  };
  // Changes a copy of a report and returns it, so a report with a single unusual field can be
  // written inside the table below.
  auto with = [](PointerReport r, auto change) {
    change(r);
    return r;
  };
  // Relative devices leave both ranges empty. In the case of dropped events the motion of 5
  // gathered before the drop is discarded along with the 6 after it, and the sync that ends the
  // gap gives no report; only the 7 that follows counts.
  const std::vector<Case> cases = {
      {"relative motion is summed until the sync, which gives its time",
       {},
       {},
       {ev(ic::kEvRel, ic::kRelX, 3), ev(ic::kEvRel, ic::kRelX, 4), ev(ic::kEvRel, ic::kRelY, -2),
        sync(500)},
       {report(7, -2, 500)}},
      {"two syncs, two reports; an empty sync none",
       {},
       {},
       {ev(ic::kEvRel, ic::kRelX, 1), sync(1), sync(2), ev(ic::kEvRel, ic::kRelY, 1), sync(3)},
       {report(1, 0, 1), report(0, 1, 3)}},
      {"absolute positions are scaled to the pointer's pixels, both ends included",
       tablet,
       tablet,
       {ev(ic::kEvAbs, ic::kAbsX, 0), ev(ic::kEvAbs, ic::kAbsY, 32767), sync(),
        ev(ic::kEvAbs, ic::kAbsX, 16384), ev(ic::kEvAbs, ic::kAbsY, 16384), sync(),
        ev(ic::kEvAbs, ic::kAbsX, 32767), sync()},
       {at_pixel(0, 399), at_pixel(320, 200), with(PointerReport{}, [](auto& r) { r.x = 639; })}},
      {"an axis whose range starts above zero; values outside it are held at its ends",
       {100, 199},
       {-50, 49},
       {ev(ic::kEvAbs, ic::kAbsX, 150), ev(ic::kEvAbs, ic::kAbsY, 0), sync(),
        ev(ic::kEvAbs, ic::kAbsX, 99), ev(ic::kEvAbs, ic::kAbsY, 1000), sync()},
       {at_pixel(320, 200), at_pixel(0, 396)}},
      {"an axis without a usable range is ignored",
       {5, 5},
       {},
       {ev(ic::kEvAbs, ic::kAbsX, 5), ev(ic::kEvAbs, ic::kAbsY, 9), sync()},
       {}},
      {"buttons in the order they changed; a repeat value and other buttons are left out",
       {},
       {},
       {ev(ic::kEvKey, ic::kBtnLeft, 1), ev(ic::kEvKey, ic::kBtnLeft, 2),
        ev(ic::kEvKey, 0x113 /* side button */, 1), ev(ic::kEvKey, ic::kBtnRight, 1),
        ev(ic::kEvKey, ic::kBtnLeft, 0), ev(ic::kEvKey, ic::kBtnMiddle, 1), sync(9)},
       {buttons({{l, true}, {MouseButton::kRight, true}, {l, false}, {MouseButton::kMiddle, true}},
                9)}},
      {"wheel notches are summed, up positive",
       {},
       {},
       {ev(ic::kEvRel, ic::kRelWheel, 1), ev(ic::kEvRel, ic::kRelWheel, 1), sync(),
        ev(ic::kEvRel, ic::kRelWheel, -1), sync()},
       {with(PointerReport{}, [](auto& r) { r.wheel = 2; }),
        with(PointerReport{}, [](auto& r) { r.wheel = -1; })}},
      {"after dropped events everything up to the next sync is left out",
       {},
       {},
       {ev(ic::kEvRel, ic::kRelX, 5), ev(ic::kEvSyn, ic::kSynDropped, 0),
        ev(ic::kEvKey, ic::kBtnLeft, 1), ev(ic::kEvRel, ic::kRelX, 6), sync(),
        ev(ic::kEvRel, ic::kRelY, 7), sync(4)},
       {report(0, 7, 4)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Whole lists are compared, so a report too many, such as one from an empty sync, fails just
    // as a wrong value does.
    EXPECT_EQ(decode(DeviceDecoder(c.x, c.y), c.events), c.want);
  }
}

// The defaults are a single click of the left button. Drags and releases are expected with clicks
// at 1 too; wheel events pass kNone as their button.
MouseEvent mouse(MouseAction action, int row, int col, MouseButton button = MouseButton::kLeft,
                 int clicks = 1) {
  MouseEvent e;
  e.action = action;
  e.row = row;
  e.col = col;
  e.button = button;
  e.clicks = clicks;
  return e;
}

// Turns events into text so that two lists can be compared as strings and a failure shows both in
// readable form. Action and button appear as their enum numbers, and only the five fields written
// here are compared.
std::string describe(const std::vector<MouseEvent>& events) {
  std::string out;
  for (const MouseEvent& e : events) {
    out += "(" + std::to_string(static_cast<int>(e.action)) + " " + std::to_string(e.row) + "," +
           std::to_string(e.col) + " b" + std::to_string(static_cast<int>(e.button)) + " x" +
           std::to_string(e.clicks) + ")";
  }
  return out;
}

// Here absolute positions become relative motion: each report is the difference from the last
// position of the same touch. The first position after a touch is only a starting point, so
// lifting at 110 and touching again at 500 yields no jump, and the move to 510 gives 10 units *
// 0.8 = 8 pixels.
TEST(LinuxConsoleMouseDecoder, ATouchpadMovesByTheFingersMotionOnly) {
  const DeviceEvent touch = ev(ic::kEvKey, ic::kBtnTouch, 1),
                    lift = ev(ic::kEvKey, ic::kBtnTouch, 0);
  const auto x = [](int v) { return ev(ic::kEvAbs, ic::kAbsX, v); };
  const auto y = [](int v) { return ev(ic::kEvAbs, ic::kAbsY, v); };
  struct Case {
    std::string name;
    AxisRange x, y;
    std::vector<DeviceEvent> events;
    std::vector<PointerReport> want;
  };
  // The third number is the resolution in units a millimetre. With 10, a unit is 0.8 pixels, so 50
  // units are 40. With 0, the scale is 640 / 8000 = 0.08 pixels a unit: 7999 units give 639, and
  // 800 units down give 64, because the vertical axis follows the screen's width as well and not
  // its height.
  constexpr AxisRange pad{0, 999, 10}, unknown{0, 7999, 0};
  PointerReport click;
  click.buttons = {{MouseButton::kLeft, true}};
  // In the case of kept fractions, 3 units are 2.4 pixels: 2 go out and 0.4 stays, then 2.8 gives
  // 2 and leaves 0.8, then 3.2 gives 3. Without the carry, slow motion would lose distance.
  const std::vector<Case> cases = {
      {"a finger put down moves nothing; its motion 8 pixels a millimetre",
       pad,
       pad,
       {touch, x(100), y(500), sync(), x(150), y(490), sync(), x(100), sync()},
       {report(40, -8), report(-40, 0)}},
      {"parts of a pixel are kept for the next motion (2.4, 2.4, 2.4 pixels)",
       pad,
       pad,
       {touch, x(0), sync(), x(3), sync(), x(6), sync(), x(9), sync()},
       {report(2, 0), report(2, 0), report(3, 0)}},
      {"a finger lifted and put down elsewhere does not jump; without a finger nothing moves",
       pad,
       pad,
       {touch, x(100), sync(), x(110), sync(), lift, x(900), sync(), touch, x(500), sync(), x(510),
        sync()},
       {report(8, 0), report(8, 0)}},
      {"without a resolution the pad's width is the screen's",
       unknown,
       unknown,
       {touch, x(0), y(0), sync(), x(7999), y(800), sync()},
       {report(639, 64)}},
      {"the pad's button", pad, pad, {ev(ic::kEvKey, ic::kBtnLeft, 1), sync()}, {click}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode(DeviceDecoder::touchpad(c.x, c.y), c.events), c.want);
  }
}

// A tap is judged at the lift, from how long the touch lasted, how far the finger moved, the most
// fingers seen and whether the pad's own button was used. The limit of 180 ms is inclusive: 1000
// to 1180 clicks, 1181 does not.
TEST(LinuxConsoleMouseDecoder, ATapOnATouchpadIsAClick) {
  const auto touch = [](long ms) { return ev(ic::kEvKey, ic::kBtnTouch, 1, ms); };
  const auto lift = [](long ms) { return ev(ic::kEvKey, ic::kBtnTouch, 0, ms); };
  // The codes tell how many fingers are down. When a third finger joins, the code for two goes to
  // 0 and the one for three to 1; both are off again by the lift, so the count has to be
  // remembered during the touch.
  const auto fingers = [](std::uint16_t code, int on, long ms) {
    return ev(ic::kEvKey, code, on, ms);
  };
  // Position events carry time 0 here; the times that count come from the touch, lift and sync
  // events.
  const auto x = [](int v) { return ev(ic::kEvAbs, ic::kAbsX, v); };
  const auto L = MouseButton::kLeft, R = MouseButton::kRight, M = MouseButton::kMiddle;
  // Press and release share one report and one time, since a tap is known only once the finger has
  // gone.
  const auto click = [](MouseButton b, long ms) { return buttons({{b, true}, {b, false}}, ms); };
  constexpr AxisRange pad{0, 999, 10};  // 10 units a millimetre: 1 unit is 0.8 pixels
  const std::uint16_t two = ic::kBtnToolDoubleTap, three = ic::kBtnToolTripleTap;
  struct Case {
    std::string name;
    std::vector<DeviceEvent> events;
    std::vector<PointerReport> want;
  };
  // Motion during a touch is still reported even when the touch ends as a tap: 5 units move the
  // pointer 4 pixels and then click, while 10 units, a whole millimetre, move it 8 and rule the
  // click out. A touch held too long, from 1000 to 1500, must not spoil the tap that starts at
  // 2000.
  const std::vector<Case> cases = {
      {"one finger touching and let go at once: a left click, in the report of the lift",
       {touch(1000), x(100), sync(1000), lift(1100), sync(1100)},
       {click(L, 1100)}},
      {"let go at the tap time still is one",
       {touch(1000), sync(1000), lift(1180), sync(1180)},
       {click(L, 1180)}},
      {"held longer is no click", {touch(1000), sync(1000), lift(1181), sync(1181)}, {}},
      {"a finger that moves half a millimetre still taps",
       {touch(1000), x(100), sync(1000), x(105), sync(1050), lift(1100), sync(1100)},
       {report(4, 0, 1050), click(L, 1100)}},
      {"a finger that moves a millimetre moves the pointer and does not click",
       {touch(1000), x(100), sync(1000), x(110), sync(1050), lift(1100), sync(1100)},
       {report(8, 0, 1050)}},
      {"two fingers: the right button",
       {touch(1000), fingers(two, 1, 1000), sync(1000), fingers(two, 0, 1100), lift(1100),
        sync(1100)},
       {click(R, 1100)}},
      {"two fingers told before the touch in the same report",
       {fingers(two, 1, 1000), touch(1000), sync(1000), fingers(two, 0, 1100), lift(1100),
        sync(1100)},
       {click(R, 1100)}},
      {"three fingers: the middle button",
       {touch(1000), fingers(two, 1, 1000), sync(1000), fingers(two, 0, 1020),
        fingers(three, 1, 1020), sync(1020), fingers(three, 0, 1100), lift(1100), sync(1100)},
       {click(M, 1100)}},
      {"the pad's button pressed during the touch is that button alone",
       {touch(1000), ev(ic::kEvKey, ic::kBtnLeft, 1, 1010), sync(1010),
        ev(ic::kEvKey, ic::kBtnLeft, 0, 1050), sync(1050), lift(1100), sync(1100)},
       {buttons({{L, true}}, 1010), buttons({{L, false}}, 1050)}},
      {"the next touch is a tap of its own",
       {touch(1000), sync(1000), lift(1500), sync(1500), touch(2000), sync(2000), lift(2100),
        sync(2100)},
       {click(L, 2100)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode(DeviceDecoder::touchpad(pad, pad), c.events), c.want);
  }

  // Two taps in a row on one cell are a double click, as two clicks of a mouse are.
  DeviceDecoder decoder = DeviceDecoder::touchpad(pad, pad);
  Pointer pointer;
  std::vector<int> presses;
  // The presses come at the lifts, 1080 and 1260, so they are 180 ms apart and well inside the
  // double-click time. No motion lies between them, which keeps both on one cell.
  for (const DeviceEvent& e : {touch(1000), sync(1000), lift(1080), sync(1080), touch(1200),
                               sync(1200), lift(1260), sync(1260)}) {
    if (const std::optional<PointerReport> r = decoder.feed(e)) {
      for (const MouseEvent& m : pointer.apply(*r)) {
        if (m.action == MouseAction::kPress) presses.push_back(m.clicks);
      }
    }
  }
  EXPECT_EQ(presses, (std::vector<int>{1, 2}));
}

// The pointer keeps its position in pixels and derives the cell by dividing by 8 and 16. It starts
// at pixel 320,200, which is row 12, column 40. Moving by 7,7 reaches 327,207 in the same cell;
// one more pixel right makes 328, column 41. Then -9,1 gives 319,208, which is column 39, row 13.
TEST(LinuxConsoleMousePointer, ReportsMoveThePointerAndBecomeMouseEvents) {
  using A = MouseAction;
  const auto L = MouseButton::kLeft, R = MouseButton::kRight, M = MouseButton::kMiddle;
  const auto N = MouseButton::kNone;
  // Steps of a case share one pointer, so each expectation builds on the position and held buttons
  // left by the steps before it.
  struct Step {
    PointerReport report;
    std::vector<MouseEvent> want;
    int row, col;  // where the pointer is after it
  };
  struct Case {
    std::string name;
    std::vector<Step> steps;
  };
  // Motion is applied before the buttons of the same report. The press therefore lands on the new
  // cell, and no drag is sent because the button was not yet down while moving.
  PointerReport press_at_move = report(8, 16, 0);
  press_at_move.buttons = {{L, true}};
  // The same order seen from the other side: the button is still held during the motion, so a drag
  // to the new cell comes first and the release follows there.
  PointerReport move_and_release = report(-16, 0, 0);
  move_and_release.buttons = {{L, false}};
  PointerReport wheel_up = report(0, 0);
  wheel_up.wheel = 2;
  PointerReport wheel_down = report(0, 0);
  wheel_down.wheel = -1;
  // At the edges the position itself is held, not just the cell. After a huge move right and down
  // it is 639,399, so a small move back of -8,-16 gives 631,383 or less and changes the cell at
  // once, with no overshoot to undo first.
  const std::vector<Case> cases = {
      {"motion without a button moves the pointer only; a cell is 8 by 16 counts",
       {{report(0, 0), {}, 12, 40},
        {report(7, 7), {}, 12, 40},
        {report(1, 0), {}, 12, 41},
        {report(-9, 1), {}, 13, 39}}},
      {"press, drag through cells, motion inside a cell, release",
       {{buttons({{L, true}}), {mouse(A::kPress, 12, 40)}, 12, 40},
        {report(8, 0), {mouse(A::kDrag, 12, 41)}, 12, 41},
        {report(3, 3), {}, 12, 41},
        {report(0, 32), {mouse(A::kDrag, 14, 41)}, 14, 41},
        {buttons({{L, false}}), {mouse(A::kRelease, 14, 41)}, 14, 41},
        {report(8, 0), {}, 14, 42}}},
      {"motion and a press in one report: the press at the new cell, no drag",
       {{press_at_move, {mouse(A::kPress, 13, 41)}, 13, 41},
        {move_and_release, {mouse(A::kDrag, 13, 39), mouse(A::kRelease, 13, 39)}, 13, 39}}},
      {"the pointer stops at the screen's edges",
       {{report(-100000, -100000), {}, 0, 0},
        {report(100000, 100000), {}, 24, 79},
        {report(-1, 0), {}, 24, 79},
        {report(-8, -16), {}, 23, 78}}},
      {"absolute positions put the pointer where they say",
       {{at_pixel(0, 0), {}, 0, 0},
        {at_pixel(639, 399), {}, 24, 79},
        {at_pixel(84, 33), {}, 2, 10}}},
      {"with two buttons held a drag names the left one",
       {{buttons({{R, true}}), {mouse(A::kPress, 12, 40, R)}, 12, 40},
        {report(8, 0), {mouse(A::kDrag, 12, 41, R)}, 12, 41},
        {buttons({{L, true}}), {mouse(A::kPress, 12, 41, L)}, 12, 41},
        {report(8, 0), {mouse(A::kDrag, 12, 42, L)}, 12, 42},
        {buttons({{L, false}, {R, false}}),
         {mouse(A::kRelease, 12, 42, L), mouse(A::kRelease, 12, 42, R)},
         12,
         42}}},
      {"a press of a held button and a release of one not held are left out",
       {{buttons({{M, false}}), {}, 12, 40},
        {buttons({{M, true}}), {mouse(A::kPress, 12, 40, M)}, 12, 40},
        {buttons({{M, true}}), {}, 12, 40}}},
      {"one wheel event a notch, at the pointer's cell",
       {{wheel_up, {mouse(A::kWheelUp, 12, 40, N), mouse(A::kWheelUp, 12, 40, N)}, 12, 40},
        {wheel_down, {mouse(A::kWheelDown, 12, 40, N)}, 12, 40}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new pointer is hidden and has cell index -1 until its first report; even one with no
    // motion makes it visible, as the first step of the first case shows.
    Pointer p;
    EXPECT_FALSE(p.visible());
    EXPECT_EQ(p.cell_index(), -1);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE(i);
      const Step& s = c.steps[i];
      // apply() changes the pointer, so it is called exactly once a step and before the position
      // is checked.
      EXPECT_EQ(describe(p.apply(s.report)), describe(s.want));
      EXPECT_TRUE(p.visible());
      EXPECT_EQ(p.row(), s.row);
      EXPECT_EQ(p.col(), s.col);
      // Cells are numbered row by row on a screen 80 columns wide, from 0 to 24 * 80 + 79 = 1999.
      EXPECT_EQ(p.cell_index(), s.row * 80 + s.col);
    }
  }
}

// The time limit is 400 ms, inclusive: presses at 1000 and 1400 pair up, 1000 and 1401 do not. A
// completed pair is used up, so four quick presses count 1, 2, 1, 2 instead of climbing to 4.
TEST(LinuxConsoleMousePointer, DoubleClicksAreTwoPressesOfOneButtonOnOneCellInTime) {
  const auto L = MouseButton::kLeft, R = MouseButton::kRight;
  struct Press {
    MouseButton button;
    long ms;
    int dx = 0;  // motion just before the press
  };
  struct Case {
    std::string name;
    std::vector<Press> presses;
    std::vector<int> clicks;
  };
  // From the starting pixel 320, motion of 8 reaches 328 and column 41, which breaks the pair;
  // motion of 3 stops at 323, still column 40.
  const std::vector<Case> cases = {
      {"second press in time", {{L, 1000}, {L, 1400}}, {1, 2}},
      {"second press too late", {{L, 1000}, {L, 1401}}, {1, 1}},
      {"a third press starts again", {{L, 0}, {L, 100}, {L, 200}, {L, 300}}, {1, 2, 1, 2}},
      {"another button", {{L, 0}, {R, 100}}, {1, 1}},
      {"another cell", {{L, 0}, {L, 100, 8}}, {1, 1}},
      {"motion inside the cell keeps it", {{L, 0}, {L, 100, 3}}, {1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pointer p;
    std::vector<int> got;
    for (const Press& press : c.presses) {
      // The motion goes in as a report of its own while no button is held, so it yields no drag
      // and the press that follows is already on the right cell.
      p.apply(report(press.dx, 0, press.ms));
      for (const MouseEvent& e : p.apply(buttons({{press.button, true}}, press.ms))) {
        if (e.action == MouseAction::kPress) got.push_back(e.clicks);
      }
      // The release is needed before the next press: a press of a button still held is left out
      // and would give no click count at all.
      p.apply(buttons({{press.button, false}}, press.ms + 10));
    }
    EXPECT_EQ(got, c.clicks);
  }
}

TEST(LinuxConsoleMousePointer, ButtonsHeldWhileAwayAreForgotten) {
  Pointer p;
  p.apply(buttons({{MouseButton::kLeft, true}}, 0));
  p.apply(buttons({{MouseButton::kLeft, false}}, 10));
  // This press is still held when release_all() is called, so the pointer has a button to forget.
  p.apply(buttons({{MouseButton::kLeft, true}}, 20));
  p.release_all();
  // The release of a press made before is not delivered, no drag follows, and the next press
  // is a first click even in double-click time.
  EXPECT_EQ(describe(p.apply(buttons({{MouseButton::kLeft, false}}, 30))), "");
  // Motion without a held button sends nothing but still moves the pointer, from column 40 to 41,
  // which is where the press below is expected.
  EXPECT_EQ(describe(p.apply(report(8, 0, 40))), "");
  EXPECT_EQ(describe(p.apply(buttons({{MouseButton::kLeft, true}}, 50))),
            describe({mouse(MouseAction::kPress, 12, 41)}));
}

// The three colour bits of the foreground, 0 to 2, trade places with those of the background, 4 to
// 6, while bits 3 and 7 stay. For 0x1F, foreground 7 and background 1 swap and bit 3 remains set,
// giving 0x79; for 0x8F bit 7 stays too, giving 0xF8.
TEST(LinuxConsoleMousePointer, PointerAttributeSwapsTheColoursAndKeepsBrightAndBlink) {
  // When both colours are equal, as in 0x00 and 0xFF, the swap changes nothing.
  const std::vector<std::pair<int, int>> cases = {{0x07, 0x70}, {0x70, 0x07}, {0x1F, 0x79},
                                                  {0x4E, 0x6C}, {0x8F, 0xF8}, {0x00, 0x00},
                                                  {0xFF, 0xFF}, {0x3A, 0x2B}};
  for (const auto& [attr, want] : cases) {
    // attr stays an int in the table so that the failure message prints it as a hex number; as a
    // std::uint8_t it would be streamed as a character.
    EXPECT_EQ(vt::pointer_attribute(static_cast<std::uint8_t>(attr)), want) << std::hex << attr;
  }
}

}  // namespace
}  // namespace kalvoset
