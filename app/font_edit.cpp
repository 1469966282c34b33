// The font edit: reads a font file, paints the character map and the status box, and
// alternates character selection and character editing until the user leaves.
#include <algorithm>
#include <cerrno>

#include "editor.h"
#include "kalvoset/base/text.h"
#include "recovery_edit.h"

namespace kalvoset {

std::string font_file_name(const std::string& name) {
  return trim_right(name);
}

UntilEnd<> Editor::K_FNTEDIT(const std::string& file_name) {
  const std::string path = trim_right(file_name);
  if (path.empty()) return {};
  // Unsaved work of an earlier run is offered back first (also when the file is gone).
  KALVOSET_TRY_ASSIGN(const RecoveryChoice recovered,
                      ask_about_recovery(*this, con.files().resolve(path), path));
  if (!recovered.open) return {};

  // At most 4096 bytes; a file that cannot be opened (or is no regular file) reads as nothing.
  // The system's reason for a file that cannot be opened or read (EIO, EACCES...) is told on
  // a line of its own; a directory or a FIFO is simply no font file.
  FileError read_error;
  const std::optional<std::string> read = con.files().read(path, 4096, &read_error);
  std::string bytes = read.value_or(std::string());
  if (!recovered.copy && bytes.size() != 4096 && bytes.size() != 3584) {
    std::string message = "Invalid Font File ...";
    if (!read && read_error.code != 0 && read_error.code != EISDIR && read_error.code != EINVAL) {
      message += ";" + read_error.reason();
    }
    KALVOSET_TRY(con.message_box(message));
    return {};
  }

  FontEdit state;
  state.file_name = file_name;
  state.height = bytes.size() == 4096 ? 16 : 14;
  state.working = bytes;
  state.auto_update = false;
  state.stamp = con.files().stamp(path);
  if (recovered.copy) {
    // The file stays as it is until a save; its stamp is the one the copy's edit read, so
    // that a save over another program's change asks first.
    state.working = recovered.copy->image;
    state.height = state.working.size() == 4096 ? 16 : 14;
    state.stamp = recovered.copy->stamp;
  }
  reference_image = std::move(bytes);
  rom_image = lib.rom_image(state.height);

  // The font edit's state lives while it runs; the pointer is cleared however it ends.
  struct EditScope {
    Editor& ed;
    ~EditScope() { ed.edit = nullptr; }
  } scope{*this};
  edit = &state;
  FontEditRecovery kept(*this, con.files().resolve(path), recovered.copy);

  con.clear(2, 0);
  con.begin_batch();
  // The editing colour stays current for the rest of the font edit.
  con.set_colour("W+/BG");
  con.clear(3, 0, 14, 33);
  con.write_at(3, 10, "CHARACTER MAP");
  const std::string font_line = state.file_name + " - 8 x " + std::to_string(state.height) + " - " +
                                (state.working.size() == 4096 ? "VGA" : "EGA");
  // A name longer than 18 characters would start left of the screen: it starts at column 0.
  const int font_line_col = std::max((33 - static_cast<int>(font_line.size())) / 2, 0);
  con.write_at(14, font_line_col, font_line);
  con.box(4, 0, 13, 33, true);
  // Every code goes into its cell unchanged: control codes show their glyphs.
  for (int n = 0; n < 256; ++n) {
    con.write_at(5 + n / 32, 1 + n % 32, std::string(1, static_cast<char>(n)));
  }
  con.clear(3, 35, 7, 53);
  con.box(4, 35, 7, 53);
  con.write_at(3, 41, "STATUS");
  con.write_at(5, 37, "Sample Char");
  con.write_at(6, 37, "ASCII-Value");
  FE_DRAWSAM(0);
  map_row = 5;
  map_col = 1;
  con.end_batch();

  for (;;) {
    // The adapter draws the whole screen, the map included, with every change stored so far.
    lib.K_FNTSTR({state.working});
    KALVOSET_TRY_ASSIGN(const std::optional<int> code,
                        FE_SELECTC(1, state.file_name, state.working));
    FE_MESSAGE(1, "-+- CHARACTER EDITING SCREEN -+-", "W+/RB");
    if (code) {
      KALVOSET_TRY(FE_EDITCHR(*code));
      continue;
    }
    // Leaving. The test compares contents, so a change undone asks nothing.
    if (state.working == reference_image) {
      kept.discard();
      break;
    }
    KALVOSET_TRY_ASSIGN(const int save,
                        con.message_box("Save (modified) font file ?", {"Yes", "No"}));
    if (save != 1) {
      // "No" gives the work up; Esc leaves as well, and the copy stays as a safety net.
      if (save == 2) kept.discard();
      break;
    }
    // A save that did not happen (the disk is full, the file is read-only, the user kept
    // another program's newer version) would lose the edits: the font edit goes on instead,
    // and leaving asks again.
    KALVOSET_TRY_ASSIGN(const bool saved, FE_SAVEFON(state.file_name, state.working));
    if (saved) {
      kept.discard();
      break;
    }
  }
  return {};
}

}  // namespace kalvoset
