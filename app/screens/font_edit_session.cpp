// The font edit session: the open font, its screen, and saving it.
#include "screens/font_edit_session.h"

#include <algorithm>
#include <cerrno>
#include <optional>

#include "kalvoset/base/text.h"
#include "recovery_edit.h"
#include "screens/character_editing_screen.h"
#include "screens/character_selection.h"
#include "screens/glyph_view.h"
#include "screens/message_line.h"

namespace kalvoset {

namespace {

// True when the user agrees to replace the file (option 2, "YES").
// A long name is folded onto the box's lines, so that the question stays whole.
UntilEnd<bool> ask_replace(Console& con, const std::string& message) {
  KALVOSET_TRY_ASSIGN(const int answer, con.message_box(fold_for_box(message), {"NO", "YES"}));
  return answer == 2;
}

}  // namespace

std::string font_file_name(const std::string& name) {
  return trim_right(name);
}

FontEditSession::FontEditSession(Console& con, FontLib& lib, std::string file_name,
                                 std::string image, FileStamp stamp)
    : con_(con),
      lib_(lib),
      file_name_(std::move(file_name)),
      working_(image),
      original_(std::move(image)),
      height_(image_height(working_)),
      stamp_(stamp) {
  rom_image_ = lib_.rom_image(height_);
}

void FontEditSession::start_from(std::string working, FileStamp stamp) {
  working_ = std::move(working);
  height_ = image_height(working_);
  rom_image_ = lib_.rom_image(height_);
  stamp_ = stamp;
}

void FontEditSession::store(int code, const Glyph& glyph) {
  working_ = image_with_glyph(code, glyph, height_, working_);
  show_title();
}

void FontEditSession::show_title() {
  con_.set_title("Kalvoset - " + font_file_name(file_name_) + (modified() ? " *" : ""));
}

UntilEnd<CloseAnswer> FontEditSession::answer_close() {
  if (!modified()) {
    closed_with_ = Ending::Unchanged;
    return CloseAnswer::End;
  }
  KALVOSET_TRY_ASSIGN(const int answer,
                      con_.message_box("Save (modified) font file ?", {"Yes", "No"}));
  if (answer == 2) {
    closed_with_ = Ending::GivenUp;
    return CloseAnswer::End;
  }
  if (answer == 1) {
    // A save that did not happen keeps the edit open, as leaving does.
    KALVOSET_TRY_ASSIGN(const bool saved, save());
    if (saved) {
      closed_with_ = Ending::Saved;
      return CloseAnswer::End;
    }
  }
  return CloseAnswer::Stay;
}

void FontEditSession::load_into_adapter() {
  lib_.load_image(working_);
}

std::optional<int> FontEditSession::undo_kept_edit() {
  std::optional<UndoHistory<std::string, int>::Step> step = kept_edits_.undo(working_);
  if (!step) return std::nullopt;
  working_ = std::move(step->state);
  load_into_adapter();
  show_title();
  return step->tag;
}

std::optional<int> FontEditSession::redo_kept_edit() {
  std::optional<UndoHistory<std::string, int>::Step> step = kept_edits_.redo(working_);
  if (!step) return std::nullopt;
  working_ = std::move(step->state);
  load_into_adapter();
  show_title();
  return step->tag;
}

UntilEnd<FontEditSession::Ending> FontEditSession::run(RunState& run_state) {
  Console& con = con_;
  // While the font edit runs, the window's close button asks about its changes, and the
  // title names the font; both go with the edit, however it ends.
  struct WindowDuties {
    Console& con;
    ~WindowDuties() {
      con.set_close_handler(nullptr);
      con.set_title("Kalvoset");
    }
  } duties{con};
  con.set_close_handler([this] { return answer_close(); });
  show_title();
  con.clear(2, 0);
  con.begin_batch();
  // The editing colour stays current for the rest of the font edit.
  con.set_colour("W+/BG");
  con.clear(3, 0, 14, 33);
  con.write_at(3, 10, "CHARACTER MAP");
  const std::string font_line = file_name_ + " - 8 x " + std::to_string(height_) + " - " +
                                (working_.size() == 4096 ? "VGA" : "EGA");
  // A name longer than 18 characters would start left of the screen: it starts at column 0.
  const int font_line_col = std::max((33 - static_cast<int>(font_line.size())) / 2, 0);
  con.write_at(14, font_line_col, font_line);
  con.box(4, 0, 13, 33, true);
  // Every code goes into its cell unchanged: control codes show their glyphs.
  for (int n = 0; n < 256; ++n) {
    con.write_at(layout::kMapTop + n / 32, layout::kMapLeft + n % 32,
                 std::string(1, static_cast<char>(n)));
  }
  con.clear(3, 35, 7, 53);
  con.box(4, 35, 7, 53);
  con.write_at(3, 41, "STATUS");
  con.write_at(5, 37, "Sample Char");
  con.write_at(6, 37, "ASCII-Value");
  draw_sample_character(con, 0);
  run_state.map_position = MapPosition{};
  con.end_batch();

  for (;;) {
    // The adapter draws the whole screen, the map included, with every change stored so far.
    lib_.K_FNTSTR({working_});
    CharacterSelection selection(con, run_state, *this);
    KALVOSET_TRY_ASSIGN(const std::optional<int> code, selection.run(SelectionMode::Edit));
    show_message(con, layout::kScreenTitleRow, "-+- CHARACTER EDITING SCREEN -+-", "W+/RB");
    if (code) {
      // A visit that changed the glyph (Enter, or Esc answered "Yes") is one kept edit.
      std::string before = working_;
      CharacterEditingScreen editing(con, run_state, *this);
      KALVOSET_TRY(editing.run(*code));
      if (working_ != before) record_kept_edit(std::move(before), *code);
      continue;
    }
    // Leaving. The test compares contents, so a change undone asks nothing.
    if (!modified()) return Ending::Unchanged;
    // A close request while the question is open is its Esc.
    const bool close_was_esc = con.set_close_is_esc(true);
    const UntilEnd<int> asked = con.message_box("Save (modified) font file ?", {"Yes", "No"});
    con.set_close_is_esc(close_was_esc);
    KALVOSET_TRY_ASSIGN(const int answer, asked);
    if (answer == 2) return Ending::GivenUp;
    if (answer != 1) return Ending::LeftUnsaved;
    // A save that did not happen (the disk is full, the file is read-only, the user kept
    // another program's newer version) would lose the edits: the font edit goes on instead,
    // and leaving asks again.
    KALVOSET_TRY_ASSIGN(const bool saved, save());
    if (saved) return Ending::Saved;
  }
}

UntilEnd<bool> FontEditSession::save() {
  Console& con = con_;
  const ScreenSave saved = con.save();
  const CursorShape shape = con.cursor();
  const std::string path = font_file_name(file_name_);
  auto done = [&](bool result) -> UntilEnd<bool> {
    con.restore(saved);
    con.set_cursor(shape);
    return result;
  };

  if (!path.empty()) {
    const FileStamp now = con.files().stamp(path);
    // A file that has gone meanwhile is simply written anew: nobody's work is replaced.
    if (now.valid && stamp_.valid && now != stamp_) {
      KALVOSET_TRY_ASSIGN(const bool replace,
                          ask_replace(con, "File [" + path +
                                               "];was changed by another program since it was "
                                               "read !;;Replace it ?"));
      if (!replace) return done(false);
    }
    if (now.valid && now.size > working_.size()) {
      KALVOSET_TRY_ASSIGN(
          const bool replace,
          ask_replace(con, "File [" + path + "];holds " + std::to_string(now.size) +
                               " bytes: only the first " + std::to_string(working_.size()) +
                               " are the font !;;Replace it with the font ?"));
      if (!replace) return done(false);
    }
  }

  // The version the user agreed to replace: the safe writer checks it again just before the
  // rename, and a change made meanwhile, or an owner that would change, is asked about.
  Files::WriteOptions options;
  if (!path.empty()) {
    const FileStamp agreed = con.files().stamp(path);
    if (agreed.valid) options.expected = agreed;
  }
  FileError error;
  bool written = !path.empty() && con.files().write(path, working_, options, &error);
  for (int asked = 0; !written && !path.empty() && asked < 4; ++asked) {
    if (error.refusal == FileRefusal::ChangedMeanwhile) {
      KALVOSET_TRY_ASSIGN(const bool replace,
                          ask_replace(con, "File [" + path +
                                               "];was changed by another program since it was "
                                               "read !;;Replace it ?"));
      if (!replace) return done(false);
      const FileStamp agreed = con.files().stamp(path);
      options.expected = agreed.valid ? std::optional<FileStamp>(agreed) : std::nullopt;
    } else if (error.refusal == FileRefusal::OwnerWouldChange && !options.allow_owner_change) {
      KALVOSET_TRY_ASSIGN(const bool take_over,
                          ask_replace(con, "File [" + path +
                                               "];belongs to another user or group: the saved "
                                               "file will be yours !;;Save it ?"));
      if (!take_over) return done(false);
      options.allow_owner_change = true;
    } else {
      break;
    }
    written = con.files().write(path, working_, options, &error);
  }
  if (written) {
    // The saved image is what the file now holds: leaving right after the save asks nothing.
    original_ = working_;
    stamp_ = con.files().stamp(path);
    show_title();
  } else {
    const std::string reason = path.empty() ? std::string("No file name") : error.reason();
    // Folded, so that a long name does not push the reason out of the box.
    KALVOSET_TRY(con.message_box(fold_for_box("Error saving " + path + ": " + reason)));
  }
  return done(written);
}

UntilEnd<> K_FNTEDIT(Console& con, FontLib& lib, RunState& run_state,
                     const std::string& file_name) {
  const std::string path = font_file_name(file_name);
  if (path.empty()) return {};
  // Unsaved work of an earlier run is offered back first (also when the file is gone).
  KALVOSET_TRY_ASSIGN(const RecoveryChoice recovered,
                      ask_about_recovery(con, run_state.recovery, con.files().resolve(path), path));
  if (!recovered.open) return {};

  // At most 4096 bytes; a file that cannot be opened (or is no regular file) reads as nothing.
  // The system's reason for a file that cannot be opened or read (EIO, EACCES...) is told on
  // a line of its own; a directory or a FIFO is simply no font file.
  const FileResult<std::string> read = con.files().read(path, 4096);
  std::string bytes = read.value_or(std::string());
  if (!recovered.copy && bytes.size() != 4096 && bytes.size() != 3584) {
    std::string message = "Invalid Font File ...";
    const FileError read_error = read ? FileError{} : read.error();
    if (!read && read_error.code != 0 && read_error.code != EISDIR && read_error.code != EINVAL) {
      message += ";" + read_error.reason();
    }
    KALVOSET_TRY(con.message_box(message));
    return {};
  }
  FontEditSession session(con, lib, file_name, std::move(bytes), con.files().stamp(path));
  // The file stays as it is until a save; its stamp is the one the copy's edit read, so that
  // a save over another program's change asks first.
  if (recovered.copy) session.start_from(recovered.copy->image, recovered.copy->stamp);
  FontEditRecovery kept(con, run_state.recovery, session, con.files().resolve(path),
                        recovered.copy);
  const UntilEnd<FontEditSession::Ending> ran = session.run(run_state);
  // Saved or given up (on leaving or at the window's close), the copy goes; left at the
  // question with Esc, or cut off by the end of input, it stays as a safety net.
  const std::optional<FontEditSession::Ending> ending =
      ran ? std::optional<FontEditSession::Ending>(*ran) : session.closed_with();
  if (ending && *ending != FontEditSession::Ending::LeftUnsaved) kept.discard();
  if (!ran) return Failure(ran.error());
  return {};
}

}  // namespace kalvoset
