// Scroll mode of the character editing screen.
#include "screens/scroll_mode.h"

#include <string>
#include <utility>

#include "glyph_edits.h"
#include "kalvoset/console/keys.h"
#include "screens/glyph_view.h"
#include "screens/message_line.h"
#include "screens/screen_layout.h"

namespace kalvoset {

namespace {

// What scroll mode covers of the editing screen, and puts back on every way out.
struct ScrollCallerState {
  CursorShape shape = CursorShape::Hidden;
  ScreenSave legend;    // rows 17-21, columns 0-53: the key legend
  ScreenSave messages;  // rows 22-24: the message rows
  ScreenSave auto_box;  // rows 8-11, columns 35-53: the auto-update box

  // The three areas do not overlap (rows 8-11, 17-21 and 22-24), so the order of restoring them
  // does not matter. The EDITED grid is not among them; run redraws it itself.
  void put_back(Console& con) const {
    con.restore(legend);
    con.restore(messages);
    con.restore(auto_box);
    con.set_cursor(shape);
  }
};

}  // namespace

// Works on the copy scrolled and keeps entry as given, to compare with and to fall back on. The
// font is reached from here only through keep_, on a close request.
UntilEnd<Glyph> ScrollMode::run(const Glyph& glyph, int height) {
  Console& con = con_;
  ScrollCallerState caller;
  caller.shape = con.set_cursor(CursorShape::Hidden);
  const Glyph entry = glyph;
  Glyph scrolled = glyph;
  bool wrap = true;

  // All three saves come before the first clear or message; otherwise put_back would bring back
  // what scroll mode itself drew.
  caller.legend = con.save(layout::kLegendTop, 0, layout::kLegendBottom, layout::kLegendRight);
  caller.messages = con.save(22, 0, layout::kKeysRow, Adapter::kCols - 1);
  caller.auto_box = con.save(layout::kAutoBoxTop, layout::kAutoBoxLeft, layout::kAutoBoxBottom,
                             layout::kAutoBoxRight);

  {
    const std::string kept = con.set_colour("W+/B");
    con.clear(layout::kLegendTop, 0, layout::kLegendBottom, layout::kLegendRight);
    con.clear(layout::kAutoBoxTop, layout::kAutoBoxLeft, layout::kAutoBoxBottom,
              layout::kAutoBoxRight);
    con.set_colour(kept);
  }
  show_message(con, layout::kPromptRow,
               "SCROLL - Use arrow keys to scroll the character                       WRAP =  ON",
               "W+/R");
  show_message(con, layout::kKeysRow,
               "<Tab>=Change WRAP Status  <Return>=Exit,Keep Changes  <Esc>=Exit,Discard Changes",
               "W+/R");

  // A close request asks about the scrolled glyph first (see scroll_mode.h); the handler
  // before comes back on every way out.
  struct OuterClose {
    // set_close_handler(nullptr) hands over the caller's handler, held here for the lambda below
    // to call. outer is declared after entry and scrolled and so is destroyed before them: the
    // lambda, which refers to both, is replaced while they still exist.
    Console& con;
    Console::CloseHandler handler;
    ~OuterClose() { con.set_close_handler(std::move(handler)); }
  } outer{con, con.set_close_handler(nullptr)};
  con.set_close_handler([&]() -> UntilEnd<CloseAnswer> {
    bool answered = false;
    if (glyphs_differ(entry, scrolled, height)) {
      // The answer is 1 for "Yes", 2 for "No" and 0 for Esc.
      KALVOSET_TRY_ASSIGN(const int answer,
                          con.message_box("Save the Changed Character ?", {"Yes", "No"}));
      if (answer == 0) return CloseAnswer::Stay;
      if (answer == 2) {
        // Once scrolled equals entry again, a second close request does not repeat the question,
        // and the Enter pushed below returns the glyph as given.
        scrolled = entry;
        draw_glyph_grid(con, height, entry, layout::kGridTop, layout::kEditedGridLeft);
      }
      // Runs after either answer, so "No" puts entry into the font. It has to come before
      // outer.handler(), whose question is about the font.
      if (keep_) keep_(scrolled);
      answered = true;
    }
    if (!outer.handler) return CloseAnswer::End;
    KALVOSET_TRY_ASSIGN(const CloseAnswer then, outer.handler());
    // Back to editing: scroll mode ends with the answer given, as its Enter would end it.
    if (answered && then == CloseAnswer::Stay) con.push_keys({key::kEnter});
    return then;
  });

  for (;;) {
    KALVOSET_TRY_ASSIGN(const int code, con.key_wait());
    switch (code) {
      case key::kLeft:
        scrolled = scroll_ops::left(std::move(scrolled), height, wrap);
        draw_glyph_grid(con, height, scrolled, layout::kGridTop, layout::kEditedGridLeft);
        break;
      case key::kRight:
        scrolled = scroll_ops::right(std::move(scrolled), height, wrap);
        draw_glyph_grid(con, height, scrolled, layout::kGridTop, layout::kEditedGridLeft);
        break;
      case key::kUp:
        scrolled = scroll_ops::up(std::move(scrolled), height, wrap);
        draw_glyph_grid(con, height, scrolled, layout::kGridTop, layout::kEditedGridLeft);
        break;
      case key::kDown:
        scrolled = scroll_ops::down(std::move(scrolled), height, wrap);
        draw_glyph_grid(con, height, scrolled, layout::kGridTop, layout::kEditedGridLeft);
        break;
      case key::kTab: {
        wrap = !wrap;
        const std::string kept = con.set_colour("W+/R");
        // Both words are three characters wide (columns 77-79), so each fully covers the other.
        con.write_at(layout::kPromptRow, 77, wrap ? " ON" : "OFF");
        con.set_colour(kept);
        break;
      }
      case key::kEnter:
        caller.put_back(con);
        return scrolled;
      case key::kEsc:
        con.set_cursor(caller.shape);
        // The glyphs are compared, not the keys counted: eight wrapped moves to the left bring
        // each 8-pixel row back to its start, and Esc then leaves without a question.
        if (glyphs_differ(entry, scrolled, height)) {
          KALVOSET_TRY_ASSIGN(const int answer,
                              con.message_box("Save the Changed Character ?", {"Yes", "No"}));
          // Only "No" discards. Esc at the question (0) keeps the changes here, whereas in the
          // close handler it goes back to scrolling.
          if (answer == 2) {
            draw_glyph_grid(con, height, entry, layout::kGridTop, layout::kEditedGridLeft);
            caller.put_back(con);
            return entry;
          }
        }
        caller.put_back(con);
        return scrolled;
      default:
        break;
    }
  }
}

}  // namespace kalvoset
