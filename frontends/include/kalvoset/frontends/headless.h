// The headless front-end: keys from a key script, the screen read back as text dumps.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kalvoset/console/frontend.h"
#include "kalvoset/platform/adapter.h"

namespace kalvoset {

// Keys from a key script; presenting does nothing (the dumps read the adapter).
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

// Parses a key script (see the usage notes): <Name> items and literal characters.
// Returns std::nullopt and fills *error on a bad item.
std::optional<std::vector<int>> parse_key_script(const std::string& script, std::string* error);

// The dumps of the headless run.
std::string dump_screen(const Adapter& adapter);  // 25 lines UTF-8 + "cursor ROW COL SHAPE"
std::string dump_attrs(const Adapter& adapter);   // 25 lines of 160 hex digits

}  // namespace kalvoset
