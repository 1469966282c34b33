// The character editing screen: its layout, grid cursor and key loop.
#include "screens/character_editing_screen.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <variant>

#include "glyph_edits.h"
#include "kalvoset/console/keys.h"
#include "screens/glyph_view.h"
#include "screens/help_screen.h"
#include "screens/message_line.h"
#include "screens/scroll_mode.h"

namespace kalvoset {

namespace {

// The key legend, rows 17 to 21 from column 0; every line is 54 characters.
constexpr const char* kLegend[5] = {
    "<F1> Help                   <F7>  Scroll Character    ",
    "<F3> Copy to Clipboard      <F8>  Copy Character      ",
    "<F4> Paste from Clipboard   <F9>  Invert Character    ",
    "<F5> Mirror Horizontally    <F10> Clear Character     ",
    "<F6> Mirror Vertically      Space Flip Dot            ",
};

using layout::kEditedGridLeft;
using layout::kEditedGridRight;
using layout::kGridTop;

}  // namespace

void CharacterEditingScreen::redraw_edited() const {
  draw_glyph_grid(con_, height_, working_, kGridTop, kEditedGridLeft);
}

bool CharacterEditingScreen::move_cursor(int code) {
  const int bottom = height_ + kGridTop - 1;
  switch (code) {
    case key::kCtrlHome:
      row_ = kGridTop;
      col_ = kEditedGridLeft;
      return true;
    case key::kCtrlEnd:
      row_ = bottom;
      col_ = kEditedGridRight;
      return true;
    case key::kHome:
      col_ = kEditedGridLeft;
      return true;
    case key::kEnd:
      col_ = kEditedGridRight;
      return true;
    case key::kLeft:
      if (col_ > kEditedGridLeft) {
        --col_;
      } else if (row_ > kGridTop) {
        --row_;
        col_ = kEditedGridRight;
      }
      return true;
    case key::kRight:
      if (col_ < kEditedGridRight) {
        ++col_;
      } else if (row_ < bottom) {
        ++row_;
        col_ = kEditedGridLeft;
      }
      return true;
    case key::kUp:
      row_ = row_ > kGridTop ? row_ - 1 : bottom;
      return true;
    case key::kDown:
      row_ = row_ < bottom ? row_ + 1 : kGridTop;
      return true;
    default:
      return false;
  }
}

void CharacterEditingScreen::paint_dot(int row, int col, std::uint8_t value) {
  if (!in_edited_grid(row, col)) return;
  std::uint8_t& pixel = working_.at(row - kGridTop + 1, kEditedGridRight + 1 - col);
  if (pixel == value) return;
  pixel = value;
  store();
  if (session_.auto_update()) load();
  con_.write_at(row, col, std::string(1, static_cast<char>(pixel)));
}

void CharacterEditingScreen::run_mouse(const MouseEvent& mouse) {
  switch (mouse.action) {
    case MouseAction::kPress: {
      stroke_ = false;
      if (mouse.button != MouseButton::kLeft || !in_edited_grid(mouse.row, mouse.col)) return;
      // Every press is a click: the dot flips as Space flips it, and the cursor stays on it.
      row_ = mouse.row;
      col_ = mouse.col;
      stroke_value_ = glyph_ops::flipped(working_.at(cursor_row(), cursor_element()));
      paint_dot(mouse.row, mouse.col, stroke_value_);
      stroke_ = true;
      stroke_row_ = mouse.row;
      stroke_col_ = mouse.col;
      return;
    }
    case MouseAction::kDrag: {
      if (!stroke_) return;
      // Every dot on the straight line from the last pointer cell takes the stroke's value;
      // the part of the line outside the grid paints nothing.
      const int dr = mouse.row - stroke_row_;
      const int dc = mouse.col - stroke_col_;
      const int steps = std::max(std::abs(dr), std::abs(dc));
      for (int i = 1; i <= steps; ++i) {
        // Rounded to the nearest cell, halves away from the start.
        const int r = stroke_row_ + (2 * dr * i + (dr < 0 ? -steps : steps)) / (2 * steps);
        const int c = stroke_col_ + (2 * dc * i + (dc < 0 ? -steps : steps)) / (2 * steps);
        paint_dot(r, c, stroke_value_);
      }
      stroke_row_ = mouse.row;
      stroke_col_ = mouse.col;
      if (in_edited_grid(mouse.row, mouse.col)) {
        row_ = mouse.row;
        col_ = mouse.col;
      }
      return;
    }
    case MouseAction::kRelease:
      stroke_ = false;
      return;
    case MouseAction::kWheelUp:
    case MouseAction::kWheelDown:
      return;
  }
}

void CharacterEditingScreen::undo() {
  const std::optional<UndoHistory<Glyph, bool>::Step> step = history_.undo(working_);
  if (!step) return;
  working_ = step->state;
  redraw_edited();
  store();
  if (step->tag || session_.auto_update()) load();
}

void CharacterEditingScreen::redo() {
  const std::optional<UndoHistory<Glyph, bool>::Step> step = history_.redo(working_);
  if (!step) return;
  working_ = step->state;
  redraw_edited();
  store();
  if (step->tag || session_.auto_update()) load();
}

UntilEnd<bool> CharacterEditingScreen::run_key(int key_code) {
  Console& con = con_;
  switch (key_code) {
    case key::kEnter:
      con.set_cursor(CursorShape::Hidden);
      return false;
    case key::kEsc: {
      if (glyphs_differ(original_, working_, height_)) {
        KALVOSET_TRY_ASSIGN(const int answer,
                            con.message_box("Save the changed character ?", {"Yes", "No"}));
        if (answer == 2) {
          // Back to the character as it was when the screen opened, in the font and on screen.
          working_ = original_;
          store();
          load();
        }
      }
      con.set_cursor(CursorShape::Hidden);
      return false;
    }
    case key::kTab:
      session_.set_auto_update(!session_.auto_update());
      if (session_.auto_update()) {
        store();
        load();
      }
      draw_auto_update(con, session_.auto_update());
      return true;
    case key::kSpace: {
      std::uint8_t& pixel = working_.at(cursor_row(), cursor_element());
      pixel = glyph_ops::flipped(pixel);
      store();
      if (session_.auto_update()) load();
      // Only the one changed cell is written.
      con.write_at(row_, col_, std::string(1, static_cast<char>(pixel)));
      // The next key read moves on as Right does.
      con.push_keys({key::kRight});
      return true;
    }
    case key::kCtrlZ:
      undo();
      return true;
    case key::kCtrlU:
      redo();
      return true;
    case key::kF1:
      KALVOSET_TRY(show_help(con, HelpPage::Editing));
      return true;
    case key::kF7: {
      // A close request answered in scroll mode puts its answer into the font at once, so
      // that the font's question after it saves what the user chose.
      KALVOSET_TRY_ASSIGN(working_, ScrollMode(con, [this](const Glyph& kept) {
                                      session_.store(code_, kept);
                                    }).run(working_, height_));
      store();
      load();
      return true;
    }
    default:
      if (!move_cursor(key_code)) KALVOSET_TRY(run_glyph_command(key_code));
      return true;
  }
}

UntilEnd<> CharacterEditingScreen::run(int code) {
  Console& con = con_;
  // A glyph of the font (0-511 in a font of 512), else the code's cell on the first page.
  code_ = code >= 0 && code < session_.glyph_count() ? code : code & 0xFF;
  height_ = session_.height();
  cursor_home();

  const ScreenSave saved = con.save();
  con.begin_batch();
  {
    const std::string kept = con.set_colour("W+/RB");
    for (int i = 0; i < 5; ++i) con.write_at(layout::kLegendTop + i, 0, kLegend[i]);
    con.set_colour(kept);
  }
  show_message(con, layout::kPromptRow, "EDIT the character", "W+/RB");
  show_message(con, layout::kKeysRow, "<Return> = Exit,Keep Changes  <Esc> = Exit,Discard Changes",
               "W+/RB");

  working_ = session_.glyph(code_);
  original_ = working_;

  con.clear(3, 55, 21, 66);
  con.clear(3, 68, 21, 79);
  con.clear(layout::kAutoBoxTop, layout::kAutoBoxLeft, layout::kAutoBoxBottom,
            layout::kAutoBoxRight);
  con.write_at(3, 58, "EDITED");
  con.write_at(3, 70, "ORIGINAL");
  con.write_at(9, 37, "Auto-Update=");
  con.write_at(10, 37, "<Tab> To Change");
  con.box(4, 55, 21, 66);
  con.box(4, 68, 21, 79);
  con.box(layout::kAutoBoxTop, layout::kAutoBoxLeft, layout::kAutoBoxBottom, layout::kAutoBoxRight);
  draw_sample_character(con, code_);
  draw_glyph_grid(con, height_, working_, kGridTop, layout::kOriginalGridLeft);
  draw_glyph_grid(con, height_, working_, kGridTop, kEditedGridLeft);
  draw_auto_update(con, session_.auto_update());
  con.set_cursor(CursorShape::Block);
  con.set_cursor_pos(row_, col_);
  con.end_batch();

  for (bool editing = true; editing;) {
    con.set_cursor_pos(row_, col_);
    KALVOSET_TRY_ASSIGN(const InputEvent input, con.input_wait());
    const Glyph before = working_;
    if (const MouseEvent* mouse = std::get_if<MouseEvent>(&input)) {
      run_mouse(*mouse);
      // A press starts a change (a flipped dot, a stroke); what the stroke paints later
      // belongs to the same step.
      if (mouse->action == MouseAction::kPress && glyphs_differ(before, working_, height_)) {
        history_.record(before, false);
      }
      continue;
    }
    const int key_code = std::get<int>(input);
    // A key ends a stroke.
    stroke_ = false;
    KALVOSET_TRY_ASSIGN(editing, run_key(key_code));
    if (editing && key_code != key::kCtrlZ && key_code != key::kCtrlU &&
        glyphs_differ(before, working_, height_)) {
      // A flipped dot and a paste load only with auto-update on; every other change loads.
      history_.record(before, key_code != key::kSpace && key_code != key::kF4);
    }
  }
  con.restore(saved);
  return {};
}

}  // namespace kalvoset
