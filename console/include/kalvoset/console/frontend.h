// What the console needs of a front-end: present the adapter's screen, deliver key codes and
// mouse events. There is one screen model (the adapter's text memory and font); front-ends
// only show it. The front-ends themselves (headless, terminal, window) live in frontends/,
// above the console; the console knows them only through this interface.
#pragma once

#include <optional>
#include <string>

#include "kalvoset/console/mouse.h"
#include "kalvoset/platform/adapter.h"

namespace kalvoset {

class FrontEnd {
 public:
  virtual ~FrontEnd() = default;
  // Shows the adapter's current state. The console calls it when output settles: before a
  // key wait or poll and at the end of a display batch.
  virtual void present(const Adapter& adapter) = 0;
  // Blocking: the next key code; std::nullopt when no key will ever come. Mouse events on
  // the way are passed over; a close request ends the keys (nullopt), since a reader of keys
  // alone cannot answer it.
  virtual std::optional<int> wait_key() = 0;
  // Non-blocking: the next key code, or 0 when none is waiting. Mouse events on the way are
  // passed over.
  virtual int poll_key() = 0;

  // Keys, mouse events and close requests in the order they came. A front-end without a
  // mouse delivers its keys only; only one with a close button delivers close requests.
  // Blocking: the next event; std::nullopt when none will ever come.
  virtual std::optional<InputEvent> wait_input() {
    const std::optional<int> code = wait_key();
    if (!code) return std::nullopt;
    return InputEvent{*code};
  }
  // Non-blocking: the next event, std::nullopt when none is waiting.
  virtual std::optional<InputEvent> poll_input() {
    const int code = poll_key();
    if (code == 0) return std::nullopt;
    return InputEvent{code};
  }

  // The title of the program's window (UTF-8; a name from outside may be anything). A
  // front-end without a title of its own ignores it.
  virtual void set_title(const std::string& /*title*/) {}
};

}  // namespace kalvoset
