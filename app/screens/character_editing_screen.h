// The character editing screen: the EDITED and ORIGINAL grids of one character, the grid
// cursor, the key loop, the glyph commands (glyph_commands.cpp), scroll mode (scroll_mode.h),
// the store of the edited glyph into the font edit's working image and its load into the
// adapter, and the question on leaving with Esc.
#pragma once

#include "font_image.h"
#include "kalvoset/console/console.h"
#include "kalvoset/console/mouse.h"
#include "screens/font_edit_session.h"
#include "screens/run_state.h"
#include "screens/screen_layout.h"
#include "screens/undo_history.h"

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
  // Runs one key of the key loop; false when it leaves the screen.
  UntilEnd<bool> run_key(int key);
  // A mouse event: a press in the EDITED grid flips that dot and starts a stroke, a drag
  // paints the stroke; everything else is passed over.
  void run_mouse(const MouseEvent& mouse);
  // Gives the pixel at screen (row, col) of the EDITED grid the value and stores it as a
  // flipped dot is stored; nothing outside the grid or when the pixel has it already.
  void paint_dot(int row, int col, std::uint8_t value);
  bool in_edited_grid(int row, int col) const {
    return row >= layout::kGridTop && row < layout::kGridTop + height_ &&
           col >= layout::kEditedGridLeft && col <= layout::kEditedGridRight;
  }
  // Ctrl-Z and Ctrl-U: back to the glyph before the last change, or forward again.
  void undo();
  void redo();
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

  // The changes of this visit. A step's tag is true when the change loaded the font into
  // the adapter whatever auto-update said (the glyph commands), false when it loaded only
  // with auto-update on (a flipped dot, a stroke, a paste).
  static constexpr std::size_t kUndoSteps = 4000;
  UndoHistory<Glyph, bool> history_{kUndoSteps};

  // The mouse stroke under way: the value it paints and the pointer's last cell.
  bool stroke_ = false;
  std::uint8_t stroke_value_ = 0;
  int stroke_row_ = 0;
  int stroke_col_ = 0;
};

}  // namespace kalvoset
