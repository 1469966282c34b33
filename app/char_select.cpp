// The character selection screen: a block cursor over the character map.
#include "editor.h"
#include "kalvoset/console/keys.h"

namespace kalvoset {

// The map stands in rows 5 to 12 and columns 1 to 32, one cell for each of 256 codes. Mode 1
// starts at the remembered cell and offers help, printing, export and saving. Other modes start at
// code 0 and only choose. Enter gives the code under the cursor and Esc an empty result.
UntilEnd<std::optional<int>> Editor::FE_SELECTC(int mode, std::string& file_name,
                                                std::string& image) {
  const bool editing = mode == 1;
  const std::string caller_colour = con.set_colour("W+/B");
  const ScreenSave saved = con.save(0, 0, 24, 79);

  int row = 5;
  int col = 1;
  con.begin_batch();
  if (editing) {
    FE_MESSAGE(1, "-+- CHARACTER SELECTION SCREEN -+-", "W+/RB");
    row = map_row;
    col = map_col;
    FE_MESSAGE(23, "Select a Character to EDIT; <Esc>=Cancel", "W+/BR");
    FE_MESSAGE(24, "<Ret>=Select, <F1>=Help, <F7>=Print Map, <F8>=Export, <F10>=Save File",
               "W+/BR");
  } else {
    // The editing screen's key legend stands in rows 17-21.
    con.clear(16, 0, 21, 53);
    con.clear(22, 0, 24, 79);
    FE_MESSAGE(23, "Select a Character to COPY", "W+/BR");
    FE_MESSAGE(24, "<Return>=Select, <Esc>=Cancel", "W+/BR");
  }
  con.end_batch();
  con.set_cursor(3);
  bool redraw = true;

  // Row 7, column 6 gives 5 + 2 * 32 = 69. The lambda holds row and col by reference, so it
  // follows the cursor.
  auto code_at = [&] { return (col - 1) + (row - 5) * 32; };
  std::optional<int> result;
  for (;;) {
    // The sample is redrawn after a handled key. Keys that do nothing clear redraw for one pass.
    if (editing && redraw) FE_DRAWSAM(code_at());
    redraw = true;
    con.set_cursor_pos(row, col);
    KALVOSET_TRY_ASSIGN(const int key, con.key_wait());
    // Esc and Enter are tested before the switch, because a break inside it would leave only the
    // switch and not the loop.
    if (key == key::kEsc) break;
    if (key == key::kEnter) {
      result = code_at();
      break;
    }
    switch (key) {
      case key::kF1:
        if (editing) {
          KALVOSET_TRY(FE_HELP(2));
        } else {
          redraw = false;
        }
        break;
      case key::kF7:
        if (editing) {
          const ScreenSave around = con.save(0, 0, 24, 79);
          KALVOSET_TRY(FE_PRINTMA(image));
          con.restore(around);
        } else {
          redraw = false;
        }
        break;
      case key::kF8:
        if (editing) {
          const ScreenSave around = con.save(0, 0, 24, 79);
          // The export's field entries need Left and Right for themselves.
          con.unbind_key(key::kLeft);
          con.unbind_key(key::kRight);
          KALVOSET_TRY(FE_EXPORT(image, code_at()));
          // The export is over, so both arrows go back to the do-nothing binding that the font
          // list gave them.
          bind_left_right_to_nothing();
          con.restore(around);
        } else {
          redraw = false;
        }
        break;
      case key::kF10:
        if (editing) {
          KALVOSET_TRY(FE_SAVEFON(file_name, image));
        } else {
          redraw = false;
        }
        break;
      case key::kCtrlHome:
        row = 5, col = 1;
        break;
      case key::kCtrlEnd:
        row = 12, col = 32;
        break;
      case key::kHome:
        col = 1;
        break;
      case key::kEnd:
        col = 32;
        break;
      case key::kLeft:
        // Left runs on to the end of the row above and stops at code 0, while Up and Down wrap
        // round within their column.
        if (col > 1) {
          --col;
        } else if (row > 5) {
          col = 32, --row;
        }
        break;
      case key::kRight:
        if (col < 32) {
          ++col;
        } else if (row < 12) {
          col = 1, ++row;
        }
        break;
      case key::kUp:
        row = row == 5 ? 12 : row - 1;
        break;
      case key::kDown:
        row = row == 12 ? 5 : row + 1;
        break;
      default:
        redraw = false;
        break;
    }
  }

  // Esc arrives here as Enter does, so a cancelled selection also moves the remembered cell. A
  // copy selection leaves it alone.
  if (editing) {
    map_row = row;
    map_col = col;
  }
  con.restore(saved);
  con.set_colour(caller_colour);
  con.set_cursor(0);
  return result;
}

}  // namespace kalvoset
