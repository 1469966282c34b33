// The glyph edit commands of the character editing screen: delete and insert of lines and
// dots, mirrors, invert, clear, the clipboard, and copies from the original glyph, the ROM
// font and another character of the font.
#include "glyph_commands.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "kalvoset/console/keys.h"

namespace kalvoset {

namespace glyph_ops {

namespace {

// Reworks the character being edited in answer to a key. run_glyph_command picks a plain function
// on the glyph, puts its result back in st.working and lets finish repaint the grid, store the
// glyph in the font edit's working image and load that image into the adapter. Storing comes
// before loading because load_working sends the image, not st.working. Copies from the original,
// the ROM font or another character take the same finish but also send the cursor home, while
// copying to the clipboard changes no glyph.
PixelRow blank_row() {
  PixelRow row;
  row.fill(kBlankPixel);
  return row;
}

// Rows 1..height that the glyph really has (callers always pass glyphs of height rows).
int rows_of(const Glyph& glyph, int height) {
  return std::min(height, glyph.height());
}

}  // namespace

std::uint8_t flipped(std::uint8_t pixel) {
  return pixel == kBlankPixel ? kInkPixel : kBlankPixel;
}

Glyph delete_line(Glyph glyph, int height, int row) {
  const int h = rows_of(glyph, height);
  // Also refuses every row of a glyph without rows, so the index h - 1 below cannot wrap around.
  if (row < 1 || row > h) return glyph;
  // Runs downwards so each row is read before it is overwritten: deleting row 14 of 16 copies 15
  // to 14 and 16 to 15, then row 16 turns blank.
  for (int i = row; i < h; ++i)
    glyph.rows[static_cast<std::size_t>(i - 1)] = glyph.rows[static_cast<std::size_t>(i)];
  glyph.rows[static_cast<std::size_t>(h - 1)] = blank_row();
  return glyph;
}

Glyph insert_line(Glyph glyph, int height, int row) {
  const int h = rows_of(glyph, height);
  if (row < 1 || row > h) return glyph;
  // Starts at the bottom; from the top, the row at the insertion point would be copied over all
  // rows below it.
  for (int i = h; i > row; --i)
    glyph.rows[static_cast<std::size_t>(i - 1)] = glyph.rows[static_cast<std::size_t>(i - 2)];
  glyph.rows[static_cast<std::size_t>(row - 1)] = blank_row();
  return glyph;
}

Glyph delete_dot(Glyph glyph, int row, int element) {
  if (row < 1 || row > glyph.height() || element < 1 || element > 8) return glyph;
  // With element 3, element 2 moves to 3 and 1 to 2, then 1 turns blank; elements 4 to 8, left of
  // the cursor, stay.
  for (int k = element; k >= 2; --k) glyph.at(row, k) = glyph.at(row, k - 1);
  glyph.at(row, 1) = kBlankPixel;
  return glyph;
}

Glyph insert_dot(Glyph glyph, int row, int element) {
  if (row < 1 || row > glyph.height() || element < 1 || element > 8) return glyph;
  // The rightmost pixel is lost: with element 3, 2 moves to 1 and 3 to 2, then 3 turns blank.
  for (int k = 1; k <= element - 1; ++k) glyph.at(row, k) = glyph.at(row, k + 1);
  glyph.at(row, element) = kBlankPixel;
  return glyph;
}

Glyph mirror_horizontal(Glyph glyph, int height) {
  const int h = rows_of(glyph, height);
  for (int r = 1; r <= h; ++r) {
    // Each swap settles two pixels, so k stops at 4; going on to 8 would swap them all back.
    for (int k = 1; k <= 4; ++k) std::swap(glyph.at(r, k), glyph.at(r, 9 - k));
  }
  return glyph;
}

Glyph mirror_vertical(Glyph glyph, int height) {
  const int h = rows_of(glyph, height);
  for (int i = 1; i <= h / 2; ++i) {
    std::swap(glyph.rows[static_cast<std::size_t>(i - 1)],
              glyph.rows[static_cast<std::size_t>(h - i)]);
  }
  return glyph;
}

Glyph invert(Glyph glyph, int height) {
  const int h = rows_of(glyph, height);
  for (int r = 1; r <= h; ++r) {
    for (int k = 1; k <= 8; ++k) glyph.at(r, k) = flipped(glyph.at(r, k));
  }
  return glyph;
}

Glyph clear(Glyph glyph, int height) {
  const int h = rows_of(glyph, height);
  for (int r = 1; r <= h; ++r) glyph.rows[static_cast<std::size_t>(r - 1)] = blank_row();
  return glyph;
}

Glyph paste(const Glyph& clipboard, int height) {
  const int have = clipboard.height();
  if (have == height) return clipboard;
  Glyph glyph;
  glyph.rows.reserve(static_cast<std::size_t>(height));
  if (have > height) {
    // A taller glyph loses its first row and as many rows at the bottom as do not fit.
    const int first = have > height + 1 ? 2 : 1;
    // For 16 rows into 14, first is 2 and rows 2 to 15 are kept; 15 into 14 has only one row to
    // lose, so first is 1 and the last row goes.
    for (int r = first; r < first + height; ++r)
      glyph.rows.push_back(clipboard.rows[static_cast<std::size_t>(r - 1)]);
  } else {
    // A shorter glyph gains a blank row at the top and blank rows below it.
    glyph.rows.push_back(blank_row());
    for (const PixelRow& row : clipboard.rows) {
      if (glyph.height() == height) break;
      glyph.rows.push_back(row);
    }
    while (glyph.height() < height) glyph.rows.push_back(blank_row());
  }
  return glyph;
}

}  // namespace glyph_ops

void store_glyph(Editor& ed, const CharEditState& st) {
  if (ed.edit == nullptr) return;
  ed.edit->working = FE_PUTCHAR(st.code, st.working, st.height, ed.edit->working);
}

void load_working(Editor& ed) {
  if (ed.edit == nullptr) return;
  ed.lib.load_image(ed.edit->working);
}

void redraw_edited(Editor& ed, const CharEditState& st) {
  ed.FE_DRAWCHA(st.height, st.working, 5, 57);
}

namespace {

// Redraw, store, load: the finish of every whole-glyph command.
void finish(Editor& ed, const CharEditState& st) {
  redraw_edited(ed, st);
  store_glyph(ed, st);
  load_working(ed);
}

void restore_original(Editor& ed, CharEditState& st) {
  // A copy, so st.original stays intact and the command can be repeated after further edits.
  st.working = st.original;
  finish(ed, st);
  st.cursor_home();
}

void copy_from_rom(Editor& ed, CharEditState& st) {
  st.working = FE_GETCHAR(st.code, st.height, ed.rom_image);
  finish(ed, st);
  st.cursor_home();
}

UntilEnd<> copy_character(Editor& ed, CharEditState& st) {
  KALVOSET_TRY_ASSIGN(const int answer, ed.con.message_box("-+- COPY CHARACTER FROM : -+-",
                                                           {"CHARACTER MAP", "ORIGINAL",
                                                            "DEFAULT ROM FONT", "CANCEL"}));
  switch (answer) {
    case 1: {
      KALVOSET_TRY_ASSIGN(const std::optional<int> chosen,
                          ed.FE_SELECTC(2, ed.edit->file_name, ed.edit->working));
      // Copy selection hides the cursor; the rest of this visit shows an underline.
      ed.con.set_cursor(1);
      if (chosen) {
        // Reads the working image, so changes already stored for the chosen character are copied
        // too.
        st.working = FE_GETCHAR(*chosen, st.height, ed.edit->working);
        finish(ed, st);
      }
      break;
    }
    case 2:
      restore_original(ed, st);
      break;
    case 3:
      copy_from_rom(ed, st);
      break;
    default:  // "CANCEL" or Esc: nothing changes, nothing is stored
      break;
  }
  // The cursor goes home even when the choice was cancelled and the glyph is unchanged.
  st.cursor_home();
  return {};
}

}  // namespace

// Returns true for a key handled here, even when only a message was shown, and false to leave the
// key to the caller. Cases that break hand their reworked glyph to finish; the others do their own
// work and return.
UntilEnd<bool> run_glyph_command(Editor& ed, CharEditState& st, int key) {
  const int h = st.height;
  switch (key) {
    case key::kCtrlY:
      st.working = glyph_ops::delete_line(std::move(st.working), h, st.cursor_row());
      break;
    case key::kCtrlN:
      st.working = glyph_ops::insert_line(std::move(st.working), h, st.cursor_row());
      break;
    case key::kDel:
      st.working =
          glyph_ops::delete_dot(std::move(st.working), st.cursor_row(), st.cursor_element());
      break;
    case key::kIns:
      st.working =
          glyph_ops::insert_dot(std::move(st.working), st.cursor_row(), st.cursor_element());
      break;
    case key::kF5:
      st.working = glyph_ops::mirror_horizontal(std::move(st.working), h);
      break;
    case key::kF6:
      st.working = glyph_ops::mirror_vertical(std::move(st.working), h);
      break;
    case key::kF9:
      st.working = glyph_ops::invert(std::move(st.working), h);
      break;
    case key::kF10:
      st.working = glyph_ops::clear(std::move(st.working), h);
      break;
    case key::kF3:
      ed.clipboard = st.working;
      KALVOSET_TRY(ed.con.message_box("Character copied to CLIPBOARD. <F4>=Paste"));
      return true;
    case key::kF4:
      if (!ed.clipboard) {
        KALVOSET_TRY(ed.con.message_box("Empty clipboard."));
        return true;
      }
      st.working = glyph_ops::paste(*ed.clipboard, h);
      redraw_edited(ed, st);
      store_glyph(ed, st);
      // Unlike finish, a paste reaches the adapter only with auto_update on; otherwise it is
      // stored in the working image but not loaded by this command.
      if (ed.edit != nullptr && ed.edit->auto_update) load_working(ed);
      return true;
    case key::kCtrlO:
      restore_original(ed, st);
      return true;
    case key::kCtrlR:
      copy_from_rom(ed, st);
      return true;
    case key::kF8:
      KALVOSET_TRY(copy_character(ed, st));
      return true;
    default:
      return false;
  }
  // The eight reworkings above: redraw, store, load; the cursor stays.
  finish(ed, st);
  return true;
}

}  // namespace kalvoset
