// The character editing screen: the EDITED and ORIGINAL grids, the grid cursor, the key loop,
// the store and load of the edited glyph, and the question on leaving with Esc.
#include <string>

#include "editor.h"
#include "glyph_commands.h"
#include "kalvoset/console/keys.h"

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

constexpr int kTopRow = 5;
constexpr int kLeftCol = 57;
constexpr int kRightCol = 64;

// Moves the grid cursor for the movement keys; false for any other key.
bool move_cursor(CharEditState& st, int code) {
  const int bottom = st.height + 4;
  switch (code) {
    case key::kCtrlHome:
      st.row = kTopRow;
      st.col = kLeftCol;
      return true;
    case key::kCtrlEnd:
      st.row = bottom;
      st.col = kRightCol;
      return true;
    case key::kHome:
      st.col = kLeftCol;
      return true;
    case key::kEnd:
      st.col = kRightCol;
      return true;
    case key::kLeft:
      if (st.col > kLeftCol) {
        --st.col;
      } else if (st.row > kTopRow) {
        --st.row;
        st.col = kRightCol;
      }
      return true;
    case key::kRight:
      if (st.col < kRightCol) {
        ++st.col;
      } else if (st.row < bottom) {
        ++st.row;
        st.col = kLeftCol;
      }
      return true;
    case key::kUp:
      st.row = st.row > kTopRow ? st.row - 1 : bottom;
      return true;
    case key::kDown:
      st.row = st.row < bottom ? st.row + 1 : kTopRow;
      return true;
    default:
      return false;
  }
}

}  // namespace

UntilEnd<> Editor::FE_EDITCHR(int code) {
  if (edit == nullptr) return {};
  CharEditState st;
  st.code = code & 0xFF;
  st.height = edit->height;

  const ScreenSave saved = con.save();
  con.begin_batch();
  {
    const std::string kept = con.set_colour("W+/RB");
    for (int i = 0; i < 5; ++i) con.write_at(17 + i, 0, kLegend[i]);
    con.set_colour(kept);
  }
  FE_MESSAGE(23, "EDIT the character", "W+/RB");
  FE_MESSAGE(24, "<Return> = Exit,Keep Changes  <Esc> = Exit,Discard Changes", "W+/RB");

  st.working = FE_GETCHAR(st.code, st.height, edit->working);
  st.original = st.working;

  con.clear(3, 55, 21, 66);
  con.clear(3, 68, 21, 79);
  con.clear(8, 35, 11, 53);
  con.write_at(3, 58, "EDITED");
  con.write_at(3, 70, "ORIGINAL");
  con.write_at(9, 37, "Auto-Update=");
  con.write_at(10, 37, "<Tab> To Change");
  con.box(4, 55, 21, 66);
  con.box(4, 68, 21, 79);
  con.box(8, 35, 11, 53);
  FE_DRAWSAM(st.code);
  FE_DRAWCHA(st.height, st.working, 5, 70);
  FE_DRAWCHA(st.height, st.working, 5, 57);
  FE_DRAWAUT(edit->auto_update);
  con.set_cursor(3);
  con.set_cursor_pos(st.row, st.col);
  con.end_batch();

  for (bool editing = true; editing;) {
    con.set_cursor_pos(st.row, st.col);
    KALVOSET_TRY_ASSIGN(const int key_code, con.key_wait());
    switch (key_code) {
      case key::kEnter:
        con.set_cursor(0);
        editing = false;
        break;
      case key::kEsc: {
        if (FE_ARRDIFF(st.original, st.working, st.height)) {
          KALVOSET_TRY_ASSIGN(const int answer,
                              con.message_box("Save the changed character ?", {"Yes", "No"}));
          if (answer == 2) {
            // Back to the character as it was when the screen opened, in the font and on screen.
            st.working = st.original;
            store_glyph(*this, st);
            load_working(*this);
          }
        }
        con.set_cursor(0);
        editing = false;
        break;
      }
      case key::kTab:
        edit->auto_update = !edit->auto_update;
        if (edit->auto_update) {
          store_glyph(*this, st);
          load_working(*this);
        }
        FE_DRAWAUT(edit->auto_update);
        break;
      case key::kSpace: {
        std::uint8_t& pixel = st.working.at(st.cursor_row(), st.cursor_element());
        pixel = glyph_ops::flipped(pixel);
        store_glyph(*this, st);
        if (edit->auto_update) load_working(*this);
        // Only the one changed cell is written.
        con.write_at(st.row, st.col, std::string(1, static_cast<char>(pixel)));
        // The next key read moves on as Right does.
        con.push_keys({key::kRight});
        break;
      }
      case key::kF1:
        KALVOSET_TRY(FE_HELP(3));
        break;
      case key::kF7: {
        KALVOSET_TRY_ASSIGN(st.working, FE_SCROLLC(st.working, st.height));
        store_glyph(*this, st);
        load_working(*this);
        break;
      }
      default:
        if (!move_cursor(st, key_code)) KALVOSET_TRY(run_glyph_command(*this, st, key_code));
        break;
    }
  }
  con.restore(saved);
  return {};
}

}  // namespace kalvoset
