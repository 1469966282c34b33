// A character editing screen run in-process: one adapter, console and font library, the
// run's shared state, a font edit session of a given height, and a key script that types
// into it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "font_image.h"
#include "kalvoset/console/console.h"
#include "kalvoset/fontlib.h"
#include "kalvoset/frontends/frontends.h"
#include "kalvoset/platform/adapter.h"
#include "screens/character_editing_screen.h"
#include "screens/font_edit_session.h"
#include "screens/run_state.h"

namespace kalvoset::testing {

// A font image whose every byte differs from its neighbours, so that any row of any glyph
// moved or lost shows.
inline std::string patterned_image(int height) {
  std::string image(static_cast<std::size_t>(256 * height), '\0');
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>((i * 7 + 3) & 0xFF);
  return image;
}

class EditRig {
 public:
  EditRig(int height, const std::string& keys, std::string image = "")
      : frontend_(parse(keys)),
        con(adapter, &frontend_),
        lib(adapter),
        session(con, lib, "TEST.FNT", image.empty() ? patterned_image(height) : std::move(image)) {
    // The font edit loads the working image before every selection.
    session.load_into_adapter();
    con.set_colour("W+/BG");
    loads_before = adapter.font_generation();
  }

  // Runs the screen on code; true when it returned by itself (the script did not run out).
  bool edit(int code) { return CharacterEditingScreen(con, run, session).run(code).has_value(); }

  std::string text(int row, int col, int len) const {
    std::string s;
    for (int c = col; c < col + len; ++c) s += static_cast<char>(adapter.cell(row, c).ch);
    return s;
  }
  std::uint8_t attr(int row, int col) const { return adapter.cell(row, col).attr; }

  // The glyph of code in the adapter's font memory (what every cell of that code shows).
  Glyph shown(int code) const {
    const std::uint8_t* rows = adapter.glyph(code);
    std::string bytes(reinterpret_cast<const char*>(rows),
                      static_cast<std::size_t>(session.height()));
    return glyph_from_image(0, session.height(), bytes);
  }
  Glyph stored(int code) const { return session.glyph(code); }
  // The EDITED (left 57) or ORIGINAL (left 70) grid as a glyph, read from the screen.
  Glyph grid(int left) const {
    Glyph g;
    for (int r = 0; r < session.height(); ++r) {
      PixelRow row{};
      for (int c = 1; c <= 8; ++c)
        row[static_cast<std::size_t>(8 - c)] = adapter.cell(5 + r, left + c - 1).ch;
      g.rows.push_back(row);
    }
    return g;
  }
  int loads() const { return static_cast<int>(adapter.font_generation() - loads_before); }

  Adapter adapter;

 private:
  // Keys and mouse items.
  static HeadlessFrontEnd parse(const std::string& keys) {
    auto events = parse_input_script(keys);
    EXPECT_TRUE(events.has_value()) << (events ? "" : events.error().message);
    return HeadlessFrontEnd::with_events(events.value_or(std::vector<InputEvent>{}));
  }
  HeadlessFrontEnd frontend_;

 public:
  Console con;
  FontLib lib;
  RunState run;
  FontEditSession session;
  std::uint64_t loads_before = 0;
};

}  // namespace kalvoset::testing
