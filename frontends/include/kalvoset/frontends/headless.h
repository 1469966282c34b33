// The headless front-end: keys from a key script, the screen read back as text dumps.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kalvoset/base/result.h"
#include "kalvoset/console/frontend.h"
#include "kalvoset/console/mouse.h"
#include "kalvoset/platform/adapter.h"

namespace kalvoset {

// Keys and mouse events from a key script; presenting does nothing (the dumps read the
// adapter) but tell the observer, when there is one (a test that draws every picture).
class HeadlessFrontEnd : public FrontEnd {
 public:
  explicit HeadlessFrontEnd(std::vector<int> keys);
  // A script with mouse events (from parse_input_script).
  static HeadlessFrontEnd with_events(std::vector<InputEvent> events) {
    HeadlessFrontEnd fe;
    fe.events_ = std::move(events);
    return fe;
  }
  void present(const Adapter& adapter) override {
    if (present_observer_) present_observer_(adapter);
  }
  void set_present_observer(std::function<void(const Adapter&)> observer) {
    present_observer_ = std::move(observer);
  }
  std::optional<int> wait_key() override;
  int poll_key() override;
  std::optional<InputEvent> wait_input() override;
  std::optional<InputEvent> poll_input() override;
  bool exhausted() const { return pos_ >= events_.size(); }
  // True once a blocking wait found the script empty: the run ended there.
  bool ran_out() const { return ran_out_; }

 private:
  HeadlessFrontEnd() = default;
  std::vector<InputEvent> events_;
  std::size_t pos_ = 0;
  bool ran_out_ = false;
  std::function<void(const Adapter&)> present_observer_;
};

// Parses a key script (see the usage notes): <Name> items, literal characters and mouse
// items (<Click:R,C>, <DClick:R,C>, <Press:R,C>, <Drag:R,C>, <Release:R,C>, <WheelUp:R,C>,
// <WheelDown:R,C>; 0-based screen row and column, the left button unless a third part names
// it: <Click:R,C,right>). A click is a press and a release, a double click two of them, the
// second press with two clicks. A bad item is an error that names it.
Result<std::vector<InputEvent>> parse_input_script(const std::string& script);
// The same for a script of keys only: a mouse item is an error.
Result<std::vector<int>> parse_key_script(const std::string& script);

// The dumps of the headless run.
std::string dump_screen(const Adapter& adapter);  // 25 lines UTF-8 + "cursor ROW COL SHAPE"
std::string dump_attrs(const Adapter& adapter);   // 25 lines of 160 hex digits

}  // namespace kalvoset
