// Saving the font: the image replaces the file's contents safely (temporary file, renamed
// over the target); a failure is told with the file's name and the system's reason.
//
// Before replacing the file of a font edit the save asks when the file is not the version
// the font edit read (another program changed it since), or when it holds more than the
// font (a longer file is edited as its first 4096 bytes): the rest would be lost.
#include "editor.h"
#include "kalvoset/base/text.h"

namespace kalvoset {

namespace {

// True when the user agrees to replace the file (option 2, "YES").
// A long name is folded onto the box's lines, so that the question stays whole.
UntilEnd<bool> ask_replace(Console& con, const std::string& message) {
  KALVOSET_TRY_ASSIGN(const int answer, con.message_box(fold_for_box(message), {"NO", "YES"}));
  return answer == 2;
}

}  // namespace

UntilEnd<bool> Editor::FE_SAVEFON(std::string& file_name, std::string& image) {
  const ScreenSave saved = con.save(0, 0, 24, 79);
  const int shape = con.cursor();
  const std::string path = font_file_name(file_name);
  auto done = [&](bool result) -> UntilEnd<bool> {
    con.restore(saved);
    con.set_cursor(shape);
    return result;
  };

  if (edit != nullptr && !path.empty()) {
    const FileStamp now = con.files().stamp(path);
    // A file that has gone meanwhile is simply written anew: nobody's work is replaced.
    if (now.valid && edit->stamp.valid && now != edit->stamp) {
      KALVOSET_TRY_ASSIGN(const bool replace,
                          ask_replace(con, "File [" + path +
                                               "];was changed by another program since it was "
                                               "read !;;Replace it ?"));
      if (!replace) return done(false);
    }
    if (now.valid && now.size > image.size()) {
      KALVOSET_TRY_ASSIGN(
          const bool replace,
          ask_replace(con, "File [" + path + "];holds " + std::to_string(now.size) +
                               " bytes: only the first " + std::to_string(image.size()) +
                               " are the font !;;Replace it with the font ?"));
      if (!replace) return done(false);
    }
  }

  // The version the user agreed to replace: the safe writer checks it again just before the
  // rename, and a change made meanwhile, or an owner that would change, is asked about.
  Files::WriteOptions options;
  if (edit != nullptr && !path.empty()) {
    const FileStamp agreed = con.files().stamp(path);
    if (agreed.valid) options.expected = agreed;
  }
  FileError error;
  bool written = !path.empty() && con.files().write(path, image, options, &error);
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
    written = con.files().write(path, image, options, &error);
  }
  if (written) {
    // The saved image is what the file now holds: leaving right after the save asks nothing.
    if (edit != nullptr) {
      reference_image = image;
      edit->stamp = con.files().stamp(path);
    }
  } else {
    const std::string reason = path.empty() ? std::string("No file name") : error.reason();
    // Folded, so that a long name does not push the reason out of the box.
    KALVOSET_TRY(con.message_box(fold_for_box("Error saving " + path + ": " + reason)));
  }
  return done(written);
}

}  // namespace kalvoset
