// The Linux console front-end's mouse, without a mouse server: the kernel's event devices
// (mice with relative motion, tablets with absolute positions) read directly, their events
// gathered into reports, the reports moved into a pointer on the 80 x 25 screen and turned
// into the program's mouse events. This part is pure (no system calls) and runs everywhere;
// the devices themselves are opened and read in linux_console_mouse_devices.cpp.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "kalvoset/console/mouse.h"
#include "kalvoset/frontends/double_click.h"

namespace kalvoset::vt {

// The kernel's input event types and codes that the mouse uses (linux/input-event-codes.h).
namespace input_code {
inline constexpr std::uint16_t kEvSyn = 0x00, kEvKey = 0x01, kEvRel = 0x02, kEvAbs = 0x03;
inline constexpr std::uint16_t kSynReport = 0, kSynDropped = 3;
inline constexpr std::uint16_t kRelX = 0x00, kRelY = 0x01, kRelWheel = 0x08;
inline constexpr std::uint16_t kAbsX = 0x00, kAbsY = 0x01;
inline constexpr std::uint16_t kBtnLeft = 0x110, kBtnRight = 0x111, kBtnMiddle = 0x112;
inline constexpr std::uint16_t kBtnTouch = 0x14A;
inline constexpr std::uint16_t kBtnToolDoubleTap = 0x14D, kBtnToolTripleTap = 0x14E;
}  // namespace input_code

// One event of an event device, its time in milliseconds of the monotonic clock.
struct DeviceEvent {
  std::uint16_t type = 0;
  std::uint16_t code = 0;
  std::int32_t value = 0;
  long time_ms = 0;
};

// The range of an absolute axis as the device tells it (minimum <= value <= maximum), and
// its units a millimetre where the device tells them (0 where not).
struct AxisRange {
  int minimum = 0;
  int maximum = 0;
  int resolution = 0;
};

// What one device told between two sync events.
struct PointerReport {
  int dx = 0, dy = 0;       // relative motion, in the device's counts
  std::optional<int> x, y;  // absolute position, in screen pixels (see Pointer)
  int wheel = 0;            // notches, positive away from the user (up)
  std::vector<std::pair<MouseButton, bool>> buttons;  // changes in order: button, down
  long time_ms = 0;
  bool operator==(const PointerReport&) const = default;
};

// Gathers one device's events into reports. Absolute positions are scaled from the axis
// ranges to the pointer's pixels; an axis without a usable range is ignored. A touchpad's
// positions are where the finger is on the pad: its motion while it touches moves the pointer
// 8 pixels a millimetre (where the pad does not tell its resolution, its width is the
// screen's), and a finger put down elsewhere does not move it. A tap (the pad touched and let
// go within kTapMs, the finger moving less than a millimetre, no button pressed meanwhile) is a
// click where the pointer is: of the left button with one finger, the right with two, the
// middle with three. After the kernel dropped events (its buffer was full) everything up to
// the next sync is left out.
class DeviceDecoder {
 public:
  static constexpr int kTouchpadPixelsPerMm = 8;
  static constexpr long kTapMs = 180;

  DeviceDecoder() = default;
  DeviceDecoder(AxisRange x, AxisRange y) : x_range_(x), y_range_(y) {}
  static DeviceDecoder touchpad(AxisRange x, AxisRange y);
  // One event; the report it completes, when it was the sync that ends one with something in.
  std::optional<PointerReport> feed(const DeviceEvent& event);

 private:
  struct FingerAxis {
    int units_per_mm = 1;
    std::optional<int> last;  // the finger's last position on this axis while it touches
    long long eighths = 0;    // motion not yet a whole pixel, in units times 8
    int pixels(int value);    // the pixels the finger moved to value
  };
  void feed_touchpad(const DeviceEvent& event);

  AxisRange x_range_, y_range_;
  bool touchpad_ = false;
  bool touching_ = false;
  // The touch going on, as a tap: when it began, how far the finger moved (pixels), the most
  // fingers on the pad, and whether it can still be one.
  long touch_start_ms_ = 0;
  int touch_travel_ = 0;
  int touch_fingers_ = 1;
  int tool_fingers_ = 1;  // the fingers on the pad as its last count told (BTN_TOOL_*)
  bool tap_possible_ = false;
  FingerAxis finger_x_, finger_y_;
  PointerReport pending_;
  bool dropping_ = false;
};

// The pointer: a position on a screen of 640 x 400 pixels (cells of 8 x 16), moved by the
// reports of every device, and the buttons held. It shows from its first report on.
class Pointer {
 public:
  static constexpr int kWidth = 640, kHeight = 400;
  static constexpr int kCellWidth = kWidth / 80, kCellHeight = kHeight / 25;

  // The mouse events of one report: a drag to the new cell when it moved to another cell
  // with a button held, then the button changes at the (new) cell, then one wheel event a
  // notch. A press of a button held already and a release of one not held are left out.
  std::vector<MouseEvent> apply(const PointerReport& report);
  // Forgets the buttons held and the last press (their releases went to another console).
  void release_all();

  bool visible() const { return visible_; }
  int row() const { return y_ / kCellHeight; }
  int col() const { return x_ / kCellWidth; }
  // The cell under the pointer as row * 80 + column, or -1 while it is not shown.
  int cell_index() const { return visible_ ? row() * 80 + col() : -1; }

 private:
  std::optional<MouseButton> first_held() const;

  int x_ = kWidth / 2, y_ = kHeight / 2;
  bool visible_ = false;
  bool held_[3] = {false, false, false};  // left, middle, right
  DoubleClickCounter clicks_;             // by the events' time stamps
};

// The attribute the pointer's cell is shown in: foreground and background colours swapped,
// the bright and blink bits (3 and 7) kept, as the kernel's own selection pointer does.
std::uint8_t pointer_attribute(std::uint8_t attr);

}  // namespace kalvoset::vt
