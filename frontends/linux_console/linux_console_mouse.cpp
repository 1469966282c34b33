// The Linux console front-end's mouse: device events into reports, reports into the pointer
// and the program's mouse events (see linux_console_mouse.h).
#include "kalvoset/frontends/linux_console_mouse.h"

#include <algorithm>

namespace kalvoset::vt {

namespace {

// An absolute value in [range.minimum, range.maximum] as a pixel in [0, pixels).
std::optional<int> scaled(std::int32_t value, AxisRange range, int pixels) {
  // A range of one value or none gives no position, and feed then leaves that axis of the report
  // unset.
  if (range.maximum <= range.minimum) return std::nullopt;
  // Worked in 64 bits, because the distance between two 32-bit limits can exceed an int.
  const long long span = static_cast<long long>(range.maximum) - range.minimum + 1;
  const long long offset =
      std::clamp<long long>(static_cast<long long>(value) - range.minimum, 0, span - 1);
  // Dividing by the count of values, not by the maximum, keeps the result below pixels: with a
  // range of 0 to 32767 and 640 pixels, 16384 becomes 320 and 32767 becomes 639.
  return static_cast<int>(offset * pixels / span);
}

// Sums of relative values, kept well inside an int whatever a device sends.
int add_limited(int sum, std::int32_t value, int limit) {
  // The sum is taken in 64 bits and clamped before it is narrowed, so neither step can overflow.
  return static_cast<int>(
      std::clamp<long long>(static_cast<long long>(sum) + value, -limit, limit));
}

std::optional<MouseButton> button_of(std::uint16_t code) {
  switch (code) {
    case input_code::kBtnLeft:
      return MouseButton::kLeft;
    case input_code::kBtnMiddle:
      return MouseButton::kMiddle;
    case input_code::kBtnRight:
      return MouseButton::kRight;
    default:
      return std::nullopt;
  }
}

// The order must match first_held, which reads the same array by number.
int held_index(MouseButton b) {
  return b == MouseButton::kLeft ? 0 : b == MouseButton::kMiddle ? 1 : 2;
}

}  // namespace

DeviceDecoder DeviceDecoder::touchpad(AxisRange x, AxisRange y) {
  DeviceDecoder d(x, y);
  d.touchpad_ = true;
  const auto units = [](AxisRange r) {
    // Each axis has its own scale; a resolution the device reports is taken as units per
    // millimetre.
    if (r.resolution > 0) return r.resolution;
    // The pad's width as the screen's: 640 pixels at 8 a millimetre are 80 millimetres.
    const long long span = static_cast<long long>(r.maximum) - r.minimum + 1;
    // At least 1, since FingerAxis::pixels divides by it. A range of 0 to 3199 gives 3200 / 80 =
    // 40 units a millimetre.
    return static_cast<int>(std::clamp<long long>(span / 80, 1, 1 << 20));
  };
  d.finger_x_.units_per_mm = units(x);
  d.finger_y_.units_per_mm = units(y);
  return d;
}

int DeviceDecoder::FingerAxis::pixels(int value) {
  // The first value of a touch only sets the starting point, so landing elsewhere on the pad does
  // not make the pointer jump.
  if (!last) {
    last = value;
    return 0;
  }
  eighths += (static_cast<long long>(value) - *last) * kTouchpadPixelsPerMm;
  last = value;
  // What does not fill a pixel is carried over, so slow motion is not lost. At 40 units and 8
  // pixels a millimetre, a step of 3 units leaves 24 and moves nothing; the next makes 48, which
  // moves one pixel and leaves 8.
  const long long whole = eighths / units_per_mm;
  eighths -= whole * units_per_mm;
  return static_cast<int>(std::clamp<long long>(whole, -(1 << 20), 1 << 20));
}

void DeviceDecoder::feed_touchpad(const DeviceEvent& event) {
  using namespace input_code;
  if (event.type == kEvKey &&
      (event.code == kBtnToolDoubleTap || event.code == kBtnToolTripleTap)) {
    const int fingers = event.code == kBtnToolDoubleTap ? 2 : 3;
    if (event.value != 0) {
      // A release counts only for the number now in force, so a late release of two fingers does
      // not cancel three.
      tool_fingers_ = fingers;
    } else if (tool_fingers_ == fingers) {
      tool_fingers_ = 1;
    }
    // The touch keeps its highest finger count, because fingers rarely lift together and the last
    // one would turn a two-finger tap into a left click.
    if (touching_) touch_fingers_ = std::max(touch_fingers_, tool_fingers_);
    return;
  }
  if (event.type == kEvKey && event.code == kBtnTouch) {
    const bool down = event.value != 0;
    if (down && !touching_) {
      touch_start_ms_ = event.time_ms;
      touch_travel_ = 0;
      touch_fingers_ = tool_fingers_;
      // A tap must end within kTapMs, travel less than a millimetre in all and see no button
      // pressed meanwhile.
      tap_possible_ = true;
    } else if (!down && touching_ && tap_possible_ && event.time_ms - touch_start_ms_ <= kTapMs &&
               touch_travel_ < kTouchpadPixelsPerMm) {
      const MouseButton button = touch_fingers_ == 1   ? MouseButton::kLeft
                                 : touch_fingers_ == 2 ? MouseButton::kRight
                                                       : MouseButton::kMiddle;
      // Press and release go into the same report, in this order, so Pointer::apply turns a tap
      // into a complete click.
      pending_.buttons.emplace_back(button, true);
      pending_.buttons.emplace_back(button, false);
    }
    touching_ = down;
    // A finger put down again starts from where it lands.
    finger_x_.last.reset();
    finger_y_.last.reset();
    finger_x_.eighths = finger_y_.eighths = 0;
    return;
  }
  if (event.type != kEvAbs || !touching_) return;
  int moved = 0;
  if (event.code == kAbsX) moved = finger_x_.pixels(event.value);
  if (event.code == kAbsY) moved = finger_y_.pixels(event.value);
  if (event.code == kAbsX) pending_.dx = add_limited(pending_.dx, moved, 1 << 20);
  if (event.code == kAbsY) pending_.dy = add_limited(pending_.dy, moved, 1 << 20);
  // Travel adds up distances without their sign, on both axes: 5 pixels right and 5 back count as
  // 10, not 0.
  touch_travel_ = add_limited(touch_travel_, moved < 0 ? -moved : moved, 1 << 20);
}

// Events gather in pending_ until the device's SYN_REPORT closes the group; only then can a report
// come out, so both axes of one motion arrive together.
std::optional<PointerReport> DeviceDecoder::feed(const DeviceEvent& event) {
  using namespace input_code;
  if (event.type == kEvSyn) {
    // The kernel's queue overflowed and events are missing: what was gathered is discarded, as is
    // everything up to and including the next SYN_REPORT.
    if (event.code == kSynDropped) {
      dropping_ = true;
      pending_ = {};
      return std::nullopt;
    }
    if (event.code != kSynReport) return std::nullopt;
    if (dropping_) {
      dropping_ = false;
      pending_ = {};
      return std::nullopt;
    }
    PointerReport report = pending_;
    pending_ = {};
    // Compared before the time is filled in, as a report with a time would no longer equal an
    // empty one.
    if (report == PointerReport{}) return std::nullopt;
    report.time_ms = event.time_ms;
    return report;
  }
  if (dropping_) return std::nullopt;
  // Only positions and finger keys are diverted; the pad's real buttons go on to the common code
  // below.
  if (touchpad_ &&
      (event.type == kEvAbs ||
       (event.type == kEvKey && (event.code == kBtnTouch || event.code == kBtnToolDoubleTap ||
                                 event.code == kBtnToolTripleTap)))) {
    feed_touchpad(event);
    return std::nullopt;
  }
  if (event.type == kEvRel) {
    // More than the screen's width is as good as the screen's width; more notches than a
    // screen of lines are as good as that many.
    if (event.code == kRelX) pending_.dx = add_limited(pending_.dx, event.value, 1 << 20);
    if (event.code == kRelY) pending_.dy = add_limited(pending_.dy, event.value, 1 << 20);
    if (event.code == kRelWheel) pending_.wheel = add_limited(pending_.wheel, event.value, 25);
  } else if (event.type == kEvAbs) {
    if (event.code == kAbsX) {
      if (auto px = scaled(event.value, x_range_, Pointer::kWidth)) pending_.x = px;
    }
    if (event.code == kAbsY) {
      if (auto py = scaled(event.value, y_range_, Pointer::kHeight)) pending_.y = py;
    }
  } else if (event.type == kEvKey) {
    // Value 2 is the key's auto-repeat, which buttons do not have.
    if (auto b = button_of(event.code); b && (event.value == 0 || event.value == 1)) {
      pending_.buttons.emplace_back(*b, event.value == 1);
      // A touch during which the pad's button is pressed is that button's, not a tap.
      tap_possible_ = false;
    }
  }
  return std::nullopt;
}

// With several buttons held a drag names just one: left before middle before right.
std::optional<MouseButton> Pointer::first_held() const {
  if (held_[0]) return MouseButton::kLeft;
  if (held_[1]) return MouseButton::kMiddle;
  if (held_[2]) return MouseButton::kRight;
  return std::nullopt;
}

// No release events are produced here; a later release of such a button finds it already up and is
// ignored by apply.
void Pointer::release_all() {
  held_[0] = held_[1] = held_[2] = false;
  clicks_.forget();
}

std::vector<MouseEvent> Pointer::apply(const PointerReport& report) {
  std::vector<MouseEvent> out;
  visible_ = true;
  // Motion is judged by text cell, so moving within one cell gives no event.
  const int old_row = row(), old_col = col();
  if (report.x) x_ = *report.x;
  if (report.y) y_ = *report.y;
  // An absolute position is set first and relative motion added to it, then the sum is held on the
  // screen.
  x_ = std::clamp(x_ + report.dx, 0, kWidth - 1);
  y_ = std::clamp(y_ + report.dy, 0, kHeight - 1);
  const auto at = [this](MouseAction action, MouseButton button) {
    MouseEvent e;
    e.action = action;
    e.row = row();
    e.col = col();
    e.button = button;
    return e;
  };
  if (row() != old_row || col() != old_col) {
    // Done before the buttons below: a button released in this report still drags to the new cell,
    // and one pressed in it is pressed there without a drag.
    if (const std::optional<MouseButton> held = first_held()) {
      out.push_back(at(MouseAction::kDrag, *held));
    }
  }
  for (const auto& [button, down] : report.buttons) {
    bool& held = held_[held_index(button)];
    // A state that does not change gives no event, for example when a second device presses a
    // button already held.
    if (held == down) continue;
    held = down;
    if (!down) {
      out.push_back(at(MouseAction::kRelease, button));
      continue;
    }
    MouseEvent press = at(MouseAction::kPress, button);
    clicks_.count(press, report.time_ms);
    out.push_back(press);
  }
  // One event for each notch: a wheel of -2 gives two kWheelDown events.
  for (int n = report.wheel; n != 0; n += n > 0 ? -1 : 1) {
    out.push_back(at(n > 0 ? MouseAction::kWheelUp : MouseAction::kWheelDown, MouseButton::kNone));
  }
  return out;
}

std::uint8_t pointer_attribute(std::uint8_t attr) {
  // Swaps foreground and background colours but leaves bits 3 and 7 in place: 0x1E becomes 0x69.
  return static_cast<std::uint8_t>((attr & 0x88) | ((attr & 0x70) >> 4) | ((attr & 0x07) << 4));
}

}  // namespace kalvoset::vt
