// The glyph commands of the character editing screen: delete and insert of lines and dots,
// mirrors, invert, clear, the clipboard, and copies from the original glyph, the ROM font and
// another character of the font. Each reworking is redrawn, stored and loaded.
#include "glyph_edits.h"
#include "kalvoset/console/keys.h"
#include "screens/character_editing_screen.h"
#include "screens/character_selection.h"

namespace kalvoset {

void CharacterEditingScreen::restore_original() {
  working_ = original_;
  finish();
  cursor_home();
}

void CharacterEditingScreen::copy_from_rom() {
  working_ = session_.rom_glyph(code_);
  finish();
  cursor_home();
}

UntilEnd<> CharacterEditingScreen::copy_character() {
  KALVOSET_TRY_ASSIGN(const int answer, con_.message_box("-+- COPY CHARACTER FROM : -+-",
                                                         {"CHARACTER MAP", "ORIGINAL",
                                                          "DEFAULT ROM FONT", "CANCEL"}));
  switch (answer) {
    case 1: {
      CharacterSelection selection(con_, run_state_, session_);
      KALVOSET_TRY_ASSIGN(const std::optional<int> chosen, selection.run(SelectionMode::Copy));
      // Copy selection hides the cursor; the rest of this visit shows an underline.
      con_.set_cursor(CursorShape::Underline);
      if (chosen) {
        working_ = session_.glyph(*chosen);
        finish();
      }
      break;
    }
    case 2:
      restore_original();
      break;
    case 3:
      copy_from_rom();
      break;
    default:  // "CANCEL" or Esc: nothing changes, nothing is stored
      break;
  }
  cursor_home();
  return {};
}

UntilEnd<bool> CharacterEditingScreen::run_glyph_command(int key) {
  const int h = height_;
  switch (key) {
    case key::kCtrlY:
      working_ = glyph_ops::delete_line(std::move(working_), h, cursor_row());
      break;
    case key::kCtrlN:
      working_ = glyph_ops::insert_line(std::move(working_), h, cursor_row());
      break;
    case key::kDel:
      working_ = glyph_ops::delete_dot(std::move(working_), cursor_row(), cursor_element());
      break;
    case key::kIns:
      working_ = glyph_ops::insert_dot(std::move(working_), cursor_row(), cursor_element());
      break;
    case key::kF5:
      working_ = glyph_ops::mirror_horizontal(std::move(working_), h);
      break;
    case key::kF6:
      working_ = glyph_ops::mirror_vertical(std::move(working_), h);
      break;
    case key::kF9:
      working_ = glyph_ops::invert(std::move(working_), h);
      break;
    case key::kF10:
      working_ = glyph_ops::clear(std::move(working_), h);
      break;
    case key::kF3:
      run_state_.clipboard = working_;
      KALVOSET_TRY(con_.message_box("Character copied to CLIPBOARD. <F4>=Paste"));
      return true;
    case key::kF4:
      if (!run_state_.clipboard) {
        KALVOSET_TRY(con_.message_box("Empty clipboard."));
        return true;
      }
      working_ = glyph_ops::paste(*run_state_.clipboard, h);
      redraw_edited();
      store();
      if (session_.auto_update()) load();
      return true;
    case key::kCtrlO:
      restore_original();
      return true;
    case key::kCtrlR:
      copy_from_rom();
      return true;
    case key::kF8:
      KALVOSET_TRY(copy_character());
      return true;
    default:
      return false;
  }
  // The eight reworkings above: redraw, store, load; the cursor stays.
  finish();
  return true;
}

}  // namespace kalvoset
