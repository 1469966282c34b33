// Saving the font: the image replaces the file's contents safely (temporary file, renamed
// over the target); a failure is told with the file's name and the system's reason.
#include "editor.h"

namespace kalvoset {

bool Editor::FE_SAVEFON(std::string& file_name, std::string& image) {
  const ScreenSave saved = con.save(0, 0, 24, 79);
  const int shape = con.cursor();
  const std::string path = font_file_name(file_name);

  FileError error;
  const bool written = !path.empty() && con.files().write(path, image, &error);
  if (written) {
    // The saved image is what the file now holds: leaving right after the save asks nothing.
    if (edit != nullptr) {
      reference_image = image;
      edit->stamp = con.files().stamp(path);
    }
  } else {
    const std::string reason = path.empty() ? std::string("No file name") : error.reason();
    con.message_box("Error saving " + path + ": " + reason);
  }

  con.restore(saved);
  con.set_cursor(shape);
  return written;
}

}  // namespace kalvoset
