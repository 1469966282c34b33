// What the console needs of a front-end: present the adapter's screen, deliver key codes.
// There is one screen model (the adapter's text memory and font); front-ends only show it.
// The front-ends themselves (headless, terminal, window) live in frontends/, above the
// console; the console knows them only through this interface.
#pragma once

#include <optional>

#include "kalvoset/platform/adapter.h"

namespace kalvoset {

class FrontEnd {
 public:
  virtual ~FrontEnd() = default;
  // Shows the adapter's current state. The console calls it when output settles: before a
  // key wait or poll and at the end of a display batch.
  virtual void present(const Adapter& adapter) = 0;
  // Blocking: the next key code; std::nullopt when no key will ever come.
  virtual std::optional<int> wait_key() = 0;
  // Non-blocking: the next key code, or 0 when none is waiting.
  virtual int poll_key() = 0;
};

}  // namespace kalvoset
