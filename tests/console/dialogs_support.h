// Shared pieces of the dialog tests: a scripted front-end and a fixture that reads the
// screen back from the adapter.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "kalvoset/console/console.h"
#include "kalvoset/console/keys.h"

namespace kalvoset::dialogs_test {

// Keys from a script. With polls_see_keys false a key poll never finds a key waiting (a slow
// typist), so the pick list's idle calls happen; wait still delivers the script.
class ScriptedFrontEnd : public FrontEnd {
 public:
  void present(const Adapter&) override {}
  std::optional<int> wait_key() override {
    if (keys.empty()) return std::nullopt;
    const int k = keys.front();
    keys.pop_front();
    return k;
  }
  int poll_key() override {
    if (!polls_see_keys || keys.empty()) return 0;
    const int k = keys.front();
    keys.pop_front();
    return k;
  }

  std::deque<int> keys;
  bool polls_see_keys = true;
};

class DialogTest : public ::testing::Test {
 protected:
  DialogTest() : console(adapter, &fe) {}

  void press(std::initializer_list<int> codes) {
    for (int c : codes) fe.keys.push_back(c);
  }
  void type(std::string_view text) {
    for (char c : text) fe.keys.push_back(static_cast<std::uint8_t>(c));
  }

  std::string text(int row, int col, int len) const {
    std::string s;
    for (int c = col; c < col + len; ++c) s.push_back(static_cast<char>(adapter.cell(row, c).ch));
    return s;
  }
  // True when every cell of the run has the attribute.
  bool attrs_are(int row, int col, int len, std::uint8_t attr) const {
    for (int c = col; c < col + len; ++c) {
      if (adapter.cell(row, c).attr != attr) return false;
    }
    return true;
  }
  // Fills the screen with a pattern of glyphs and colours that no dialog draws.
  void fill_pattern() {
    for (int r = 0; r < Adapter::kRows; ++r) {
      for (int c = 0; c < Adapter::kCols; ++c) {
        adapter.set_cell(r, c,
                         Cell{static_cast<std::uint8_t>(128 + (r * 7 + c) % 100),
                              static_cast<std::uint8_t>(0x21 + (r + c) % 13)});
      }
    }
  }

  Adapter adapter;
  ScriptedFrontEnd fe;
  Console console;
};

}  // namespace kalvoset::dialogs_test
