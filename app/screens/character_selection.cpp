// The character selection screen.
#include "screens/character_selection.h"

#include <optional>
#include <variant>

#include "kalvoset/console/keys.h"
#include "screens/export_dialog.h"
#include "screens/glyph_view.h"
#include "screens/help_screen.h"
#include "screens/key_redirection.h"
#include "screens/map_printing.h"
#include "screens/message_line.h"
#include "screens/screen_layout.h"
#include "screens/unicode_dialog.h"

namespace kalvoset {

using layout::kMapBottom;
using layout::kMapLeft;
using layout::kMapRight;
using layout::kMapTop;

UntilEnd<std::optional<int>> CharacterSelection::run(SelectionMode mode) {
  Console& con = con_;
  const bool editing = mode == SelectionMode::Edit;
  const std::string caller_colour = con.set_colour("W+/B");
  const ScreenSave saved = con.save();

  MapPosition at;
  con.begin_batch();
  if (editing) {
    show_message(con, layout::kScreenTitleRow, "-+- CHARACTER SELECTION SCREEN -+-", "W+/RB");
    at = run_state_.map_position;
    show_message(con, layout::kPromptRow, "Select a Character to EDIT; <Esc>=Cancel", "W+/BR");
    show_message(con, layout::kKeysRow,
                 "<Ret>=Select, <F1>=Help, <F7>=Print Map, <F8>=Export, <F10>=Save File", "W+/BR");
  } else {
    // The editing screen's key legend stands in rows 17-21.
    con.clear(16, 0, layout::kLegendBottom, layout::kLegendRight);
    con.clear(22, 0, layout::kKeysRow, Adapter::kCols - 1);
    show_message(con, layout::kPromptRow, "Select a Character to COPY", "W+/BR");
    show_message(con, layout::kKeysRow, "<Return>=Select, <Esc>=Cancel", "W+/BR");
  }
  con.end_batch();
  con.set_cursor(CursorShape::Block);
  bool redraw = true;

  // The glyph under the cursor: its cell on the page in view.
  auto code_at = [&] {
    return session_.page() * 256 + (at.col - kMapLeft) + (at.row - kMapTop) * 32;
  };
  std::optional<int> result;
  for (;;) {
    if (editing && redraw) {
      draw_sample_character(con, code_at());
      draw_unicode_values(con, session_, code_at());
    }
    redraw = true;
    con.set_cursor_pos(at.row, at.col);
    KALVOSET_TRY_ASSIGN(const InputEvent input, con.input_wait());
    int key = 0;
    if (const MouseEvent* mouse = std::get_if<MouseEvent>(&input)) {
      // A click moves the cursor to its code, a double click is Enter on it, the wheel
      // moves one row a notch and stops at the map's edge.
      const bool in_map = mouse->row >= kMapTop && mouse->row <= kMapBottom &&
                          mouse->col >= kMapLeft && mouse->col <= kMapRight;
      if (mouse->action == MouseAction::kPress && mouse->button == MouseButton::kLeft && in_map) {
        at = MapPosition{mouse->row, mouse->col};
        if (mouse->clicks < 2) continue;
        key = key::kEnter;
      } else if (mouse->action == MouseAction::kWheelUp) {
        if (at.row > kMapTop) --at.row;
        continue;
      } else if (mouse->action == MouseAction::kWheelDown) {
        if (at.row < kMapBottom) ++at.row;
        continue;
      } else {
        redraw = false;
        continue;
      }
    } else {
      key = std::get<int>(input);
    }
    if (key == key::kEsc) break;
    if (key == key::kEnter) {
      result = code_at();
      break;
    }
    // F1, F7, F8 and F10 belong to selection for editing; for a copy they are no keys.
    const bool editing_key = key == key::kF1 || key == key::kF2 || key == key::kF7 ||
                             key == key::kF8 || key == key::kF10;
    if (editing_key && !editing) {
      redraw = false;
      continue;
    }
    switch (key) {
      case key::kF1:
        KALVOSET_TRY(show_help(con, !session_.is_psf()          ? HelpPage::Selection
                                    : session_.page_count() > 1 ? HelpPage::Psf512Selection
                                                                : HelpPage::PsfSelection));
        break;
      case key::kF2:
        // The Unicode values belong to PSF fonts; a raw font has no table to hold them.
        if (!session_.is_psf()) {
          redraw = false;
          break;
        }
        KALVOSET_TRY(UnicodeDialog(con, session_).run(code_at()));
        break;
      case key::kPgDn:
      case key::kPgUp: {
        // The cursor keeps its cell: the code under it is 256 more or less.
        const int page = key == key::kPgDn ? 1 : 0;
        if (page == session_.page() || page >= session_.page_count()) {
          redraw = false;
          break;
        }
        session_.show_page(page);
        break;
      }
      case key::kF7: {
        const ScreenSave around = con.save();
        KALVOSET_TRY(MapPrinting(con).run(session_.working()));
        con.restore(around);
        break;
      }
      case key::kF8: {
        const ScreenSave around = con.save();
        // The export's field entries need Left and Right for themselves.
        unbind_left_right(con);
        KALVOSET_TRY(ExportDialog(con, run_state_).run(session_.font(), code_at()));
        bind_left_right_to_nothing(con);
        con.restore(around);
        break;
      }
      case key::kF10:
        KALVOSET_TRY(session_.save());
        break;
      case key::kCtrlZ:
      case key::kCtrlU: {
        // Undo and redo of kept character edits belong to selection for editing.
        const std::optional<int> changed =
            !editing ? std::nullopt
                     : (key == key::kCtrlZ ? session_.undo_kept_edit() : session_.redo_kept_edit());
        if (!changed) {
          redraw = false;
          break;
        }
        // The cursor goes to the changed code, on its page.
        if (*changed / 256 != session_.page()) session_.show_page(*changed / 256);
        const int cell = *changed % 256;
        at = MapPosition{kMapTop + cell / 32, kMapLeft + cell % 32};
        break;
      }
      case key::kCtrlHome:
        at = MapPosition{kMapTop, kMapLeft};
        break;
      case key::kCtrlEnd:
        at = MapPosition{kMapBottom, kMapRight};
        break;
      case key::kHome:
        at.col = kMapLeft;
        break;
      case key::kEnd:
        at.col = kMapRight;
        break;
      case key::kLeft:
        if (at.col > kMapLeft) {
          --at.col;
        } else if (at.row > kMapTop) {
          at.col = kMapRight, --at.row;
        }
        break;
      case key::kRight:
        if (at.col < kMapRight) {
          ++at.col;
        } else if (at.row < kMapBottom) {
          at.col = kMapLeft, ++at.row;
        }
        break;
      case key::kUp:
        at.row = at.row == kMapTop ? kMapBottom : at.row - 1;
        break;
      case key::kDown:
        at.row = at.row == kMapBottom ? kMapTop : at.row + 1;
        break;
      default:
        redraw = false;
        break;
    }
  }

  if (editing) run_state_.map_position = at;
  con.restore(saved);
  // The map keeps the page last in view, also while the glyph chosen on it is edited.
  if (session_.page_count() > 1) session_.show_page(session_.page());
  con.set_colour(caller_colour);
  con.set_cursor(CursorShape::Hidden);
  return result;
}

}  // namespace kalvoset
