// A front-end presents the adapter's screen and delivers key codes. There is one screen
// model (the adapter's text memory and font); front-ends only show it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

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

// Headless: keys from a key script; presenting does nothing (the dumps read the adapter).
class HeadlessFrontEnd : public FrontEnd {
 public:
  explicit HeadlessFrontEnd(std::vector<int> keys) : keys_(std::move(keys)) {}
  void present(const Adapter&) override {}
  std::optional<int> wait_key() override;
  int poll_key() override;
  bool exhausted() const { return pos_ >= keys_.size(); }
  // True once a blocking key wait found the script empty: the run ended there.
  bool ran_out() const { return ran_out_; }

 private:
  std::vector<int> keys_;
  std::size_t pos_ = 0;
  bool ran_out_ = false;
};

// Parses a key script (see design notes): <Name> items and literal characters.
// Returns std::nullopt and fills *error on a bad item.
std::optional<std::vector<int>> parse_key_script(const std::string& script, std::string* error);

// The dumps of the headless run.
std::string dump_screen(const Adapter& adapter);  // 25 lines UTF-8 + "cursor ROW COL SHAPE"
std::string dump_attrs(const Adapter& adapter);   // 25 lines of 160 hex digits

// The terminal front-end (ncurses). nullptr and *error when no terminal can be used.
std::unique_ptr<FrontEnd> make_terminal_frontend(std::string* error);
// The window front-end (SDL2). nullptr and *error when no window can be opened or the
// program was built without it.
std::unique_ptr<FrontEnd> make_window_frontend(std::string* error);
// True when a display for the window front-end is reachable (for --ui=auto).
bool window_display_available();

}  // namespace kalvoset
