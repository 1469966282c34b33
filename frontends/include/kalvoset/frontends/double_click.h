// Double clicks, for the front-ends whose mouse reports single presses (the terminal, the
// Linux console): the second press of one button on one cell soon after the first has two
// clicks; a third starts again with one.
#pragma once

#include <optional>

#include "kalvoset/console/mouse.h"

namespace kalvoset {

class DoubleClickCounter {
 public:
  // How close together the two presses must be.
  static constexpr long kWindowMs = 400;

  // Sets the clicks of a press that happened at time_ms (any clock that only goes forward).
  void count(MouseEvent& press, long time_ms) {
    if (last_ && last_->clicks == 1 && last_->button == press.button && last_->row == press.row &&
        last_->col == press.col && time_ms - last_ms_ <= kWindowMs) {
      press.clicks = 2;
    }
    last_ = press;
    last_ms_ = time_ms;
  }
  // The next press is a first click whenever it comes.
  void forget() { last_.reset(); }

 private:
  std::optional<MouseEvent> last_;
  long last_ms_ = 0;
};

}  // namespace kalvoset
