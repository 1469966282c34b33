// The character editing screen: the EDITED and ORIGINAL grids of one character, the grid
// cursor, the key loop, the glyph commands (glyph_commands.cpp), scroll mode (scroll_mode.h),
// the store of the edited glyph into the font edit's working image and its load into the
// adapter, and the question on leaving with Esc.
#pragma once

#include "font_image.h"
#include "kalvoset/console/console.h"
#include "screens/font_edit_session.h"
#include "screens/run_state.h"
#include "screens/screen_layout.h"

namespace kalvoset {

class CharacterEditingScreen {
 public:
  CharacterEditingScreen(Console& con, RunState& run_state, FontEditSession& session)
      : con_(con), run_state_(run_state), session_(session) {}

  // Edits the glyph of code until Enter keeps or Esc (after asking) discards the changes;
  // the screen is put back.
  UntilEnd<> run(int code);

 private:
  // Moves the grid cursor for the movement keys; false for any other key.
  bool move_cursor(int key);
  // Runs the glyph command of key (glyph_commands.cpp); false when key is none of them.
  UntilEnd<bool> run_glyph_command(int key);
  UntilEnd<> copy_character();
  void restore_original();
  void copy_from_rom();

  // The pixel under the grid cursor: row 1 .. height, element 8 (leftmost) .. 1.
  int cursor_row() const { return row_ - layout::kGridTop + 1; }
  int cursor_element() const { return layout::kEditedGridRight + 1 - col_; }
  void cursor_home() {
    row_ = layout::kGridTop;
    col_ = layout::kEditedGridLeft;
  }

  // Store: the working glyph into the session's working image. Load: that image into the
  // adapter. Finish: redraw the EDITED grid, store and load.
  void store() { session_.store(code_, working_); }
  void load() { session_.load_into_adapter(); }
  void redraw_edited() const;
  void finish() {
    redraw_edited();
    store();
    load();
  }

  Console& con_;
  RunState& run_state_;
  FontEditSession& session_;
  int code_ = 0;
  int height_ = 16;
  Glyph working_;                      // the character as being edited
  Glyph original_;                     // the character as it was when the screen opened
  int row_ = layout::kGridTop;         // grid cursor: screen row 5 .. height + 4
  int col_ = layout::kEditedGridLeft;  // grid cursor: screen column 57 .. 64
};

}  // namespace kalvoset
