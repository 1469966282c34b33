// A front-end for the console tests: counts presents, remembers what each present showed,
// and delivers scripted keys through wait and poll.
#pragma once

#include <array>
#include <deque>
#include <optional>
#include <vector>

#include "kalvoset/console/frontend.h"

namespace kalvoset::test {

class FakeFrontEnd : public FrontEnd {
 public:
  void present(const Adapter& adapter) override {
    ++presents;
    shown.push_back(adapter.text());
  }
  std::optional<int> wait_key() override {
    ++waits;
    if (keys.empty()) return std::nullopt;
    const int k = keys.front();
    keys.pop_front();
    return k;
  }
  int poll_key() override {
    ++polls;
    if (!polls_see_keys || keys.empty()) return 0;
    const int k = keys.front();
    keys.pop_front();
    return k;
  }

  std::deque<int> keys;
  bool polls_see_keys = true;  // false: a poll never finds a key waiting (a slow typist)
  int presents = 0;
  int waits = 0;
  int polls = 0;
  std::vector<std::array<Cell, Adapter::kCols * Adapter::kRows>> shown;
};

}  // namespace kalvoset::test
