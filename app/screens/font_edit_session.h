// The font edit session: one open font (its file name, the working image, the image as the
// file holds it, its height, the auto-update switch and the file's stamp) and the screen
// that shows its character map and status box and alternates character selection and
// character editing until the user leaves. It lives exactly as long as the font edit.
#pragma once

#include <optional>
#include <string>

#include "font_image.h"
#include "kalvoset/console/console.h"
#include "kalvoset/fontlib.h"
#include "screens/run_state.h"
#include "screens/undo_history.h"

namespace kalvoset {

class FontEditSession {
 public:
  // A session on image as the font of file_name (kept exactly as given: the blanks that end
  // it are no part of the file's name). stamp is the file as read; an invalid one makes no
  // claim about the file's version.
  FontEditSession(Console& con, FontLib& lib, std::string file_name, std::string image,
                  FileStamp stamp = {});

  // Starts from recovered work instead of the file's: the working image and the stamp of
  // the file as that earlier edit read it. The file as read stays the original.
  void start_from(std::string working, FileStamp stamp);

  // How the user left the font edit.
  enum class Ending {
    Unchanged,    // nothing to save
    Saved,        // saved on leaving
    GivenUp,      // "No" to saving
    LeftUnsaved,  // Esc at the question: the work is neither saved nor given up
  };
  // Paints the character map and the status box, then alternates character selection and
  // character editing until the user leaves (asking to save a modified font).
  UntilEnd<Ending> run(RunState& run_state);

  // The answer to a close request (the window's close button) during the font edit: a
  // modified font asks the question of leaving; "Yes" saves and ends the run, "No" gives the
  // changes up and ends it, Esc (or a save that did not happen) goes back to the edit.
  UntilEnd<CloseAnswer> answer_close();
  // How the font edit ended when a close request ended the run; nothing otherwise.
  const std::optional<Ending>& closed_with() const { return closed_with_; }

  // Writes the working image over the file safely; asks first when the file is not the
  // version that was read, or when it holds more than the font. A failure is told. True
  // when the file now holds the working image.
  UntilEnd<bool> save();

  const std::string& file_name() const { return file_name_; }
  int height() const { return height_; }
  const std::string& working() const { return working_; }
  // The font as the file holds it: as read, or as last saved.
  const std::string& original() const { return original_; }
  bool modified() const { return working_ != original_; }
  // The file as read or last saved, to notice another program's change.
  const FileStamp& stamp() const { return stamp_; }
  bool auto_update() const { return auto_update_; }
  void set_auto_update(bool on) { auto_update_ = on; }

  Glyph glyph(int code) const { return glyph_from_image(code, height_, working_); }
  // The glyph of code in the adapter's ROM font of the session's height.
  Glyph rom_glyph(int code) const { return glyph_from_image(code, height_, rom_image_); }
  // Stores the glyph of code into the working image.
  void store(int code, const Glyph& glyph);
  // Loads the working image into the adapter: every cell shows it.
  void load_into_adapter();

  // Kept character edits, undone and redone on the character selection screen: each one is
  // the working image before the edit and the code whose glyph it changed.
  void record_kept_edit(std::string before, int code) {
    kept_edits_.record(std::move(before), code);
  }
  // Takes back the last kept edit (or makes the last one taken back again): the working
  // image goes back and the adapter shows it. The code whose glyph changed, or nothing when
  // there is no such edit.
  std::optional<int> undo_kept_edit();
  std::optional<int> redo_kept_edit();

 private:
  // The window's title: the font's name, marked while the working image is not the file's.
  void show_title();

  Console& con_;
  FontLib& lib_;
  std::string file_name_;
  std::string working_;
  std::string original_;
  std::string rom_image_;
  int height_;
  bool auto_update_ = false;
  FileStamp stamp_;
  std::optional<Ending> closed_with_;
  static constexpr std::size_t kKeptEditSteps = 1000;
  UndoHistory<std::string, int> kept_edits_{kKeptEditSteps};
};

// The name of the file that a font edit's name stands for: trailing blanks are not part of it.
std::string font_file_name(const std::string& name);

// Reads the font file and runs a font edit session on it until the user leaves; a file that
// is not a font (neither 4096 nor 3584 bytes) is told and nothing is edited. A blank name
// returns at once.
UntilEnd<> K_FNTEDIT(Console& con, FontLib& lib, RunState& run_state, const std::string& file_name);

}  // namespace kalvoset
