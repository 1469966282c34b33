// The character editing screen: its layout, grid cursor and key loop.
#include "screens/character_editing_screen.h"

#include <string>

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
    KALVOSET_TRY_ASSIGN(const int key_code, con.key_wait());
    switch (key_code) {
      case key::kEnter:
        con.set_cursor(CursorShape::Hidden);
        editing = false;
        break;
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
        editing = false;
        break;
      }
      case key::kTab:
        session_.set_auto_update(!session_.auto_update());
        if (session_.auto_update()) {
          store();
          load();
        }
        draw_auto_update(con, session_.auto_update());
        break;
      case key::kSpace: {
        std::uint8_t& pixel = working_.at(cursor_row(), cursor_element());
        pixel = glyph_ops::flipped(pixel);
        store();
        if (session_.auto_update()) load();
        // Only the one changed cell is written.
        con.write_at(row_, col_, std::string(1, static_cast<char>(pixel)));
        // The next key read moves on as Right does.
        con.push_keys({key::kRight});
        break;
      }
      case key::kF1:
        KALVOSET_TRY(show_help(con, HelpPage::Editing));
        break;
      case key::kF7: {
        KALVOSET_TRY_ASSIGN(working_, ScrollMode(con).run(working_, height_));
        store();
        load();
        break;
      }
      default:
        if (!move_cursor(key_code)) KALVOSET_TRY(run_glyph_command(key_code));
        break;
    }
  }
  con.restore(saved);
  return {};
}

}  // namespace kalvoset
