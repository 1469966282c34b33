// Mouse events, delivered by the front-ends beside the keys: a button pressed or released at
// a cell, the pointer moved with a button held, the wheel turned; and the window's close
// request.
#pragma once

#include <variant>

namespace kalvoset {

enum class MouseAction {
  kPress,    // a button went down; `clicks` is 2 for the second press of a double click
  kRelease,  // a button went up
  kDrag,     // the pointer moved to another cell with a button held
  kWheelUp,
  kWheelDown,
};

enum class MouseButton { kLeft, kMiddle, kRight, kNone };

struct MouseEvent {
  MouseAction action = MouseAction::kPress;
  int row = 0;  // 0-based screen row and column of the cell under the pointer
  int col = 0;
  MouseButton button = MouseButton::kLeft;
  int clicks = 1;  // presses only: 1, or 2 for a double click

  friend bool operator==(const MouseEvent&, const MouseEvent&) = default;
};

// The user asked to close the program's window (its close button). The console passes it to
// whoever answers it (see Console::set_close_handler), never to a screen as a key.
struct CloseRequest {
  friend bool operator==(const CloseRequest&, const CloseRequest&) = default;
};

// What a front-end delivers: a key code (see keys.h), a mouse event or a close request.
using InputEvent = std::variant<int, MouseEvent, CloseRequest>;

}  // namespace kalvoset
