// The font selection list's key handler and its file actions on the highlighted font file:
// conversion between the 14-row and the 16-row format (Tab), deletion (Del) and copy (Ins).
// Each action answers the list: go on when it is declined, cancelled or fails; close, with
// the last key 1, when it changed the folder, so that the list is read again.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "kalvoset/console/console.h"

namespace kalvoset {

// A line of the font selection list: the 45-character display text and the file's full name;
// for a PSF font the height of its glyphs (0 for a raw font, whose size tells it).
struct FontListLine {
  std::string text;
  std::string name;
  int psf_height = 0;
};

// The 45-character line of the font selection list for a folder entry: its type is "VGA" or
// "EGA" by the size of a raw font, or the type given ("PSF").
std::string font_list_line(const DirEntry& entry, const char* type = nullptr);

// The name the conversion of a PSF font suggests: the rule of suggested_output_name applied
// to the name without its PSF ending (.psf, .psfu, .psf.gz, .psfu.gz, any case), and that
// ending put back as written ("Lat15-Fixed16.psf.gz" -> "Lat15-Fixed16KSE.psf.gz").
std::string suggested_psf_output_name(const std::string& input_name, int input_height);

class FileActions {
 public:
  // list is the font list shown (line 1 is its first element); it must outlive the actions.
  FileActions(Console& con, const std::vector<FontListLine>& list) : con_(con), list_(list) {}

  // The list's answer to its event for the highlighted line: Enter chooses, Esc closes,
  // a character jumps, Tab, Del and Ins run their action. Every call first takes a copy of
  // the whole screen and the cursor shape, which an action puts back when it is declined,
  // cancelled or fails.
  UntilEnd<PickAnswer> handle_list_key(PickEvent event, int line);
  // Takes the copy of the screen and the cursor shape that the actions put back.
  void take_screen_copy();

  UntilEnd<PickAnswer> convert(int line);
  UntilEnd<PickAnswer> delete_file(int line);
  UntilEnd<PickAnswer> copy_file(int line);

  const ScreenSave& screen_copy() const { return screen_copy_; }
  CursorShape screen_copy_cursor() const { return screen_copy_cursor_; }

 private:
  const FontListLine* line_at(int line) const;
  PickAnswer restore_and_go_on();
  UntilEnd<PickAnswer> read_list_again();
  UntilEnd<bool> enter_output_name(const std::string& row11, const std::string& label,
                                   std::string& output);
  // The output name of a conversion or copy, entered (starting from suggestion) until it
  // names no file or the user agrees to overwrite that file; none when the entry or the
  // question is cancelled.
  UntilEnd<std::optional<std::string>> choose_output_name(const std::string& row11,
                                                          const std::string& label,
                                                          std::string suggestion);
  UntilEnd<PickAnswer> convert_psf(const FontListLine& entry);
  // Asks to convert input (of type source) to target, asks the output name (starting from
  // suggested_output) and writes converted there.
  UntilEnd<PickAnswer> convert_and_write(const std::string& input, const std::string& source,
                                         const std::string& target, std::string suggested_output,
                                         const std::string& converted);

  Console& con_;
  const std::vector<FontListLine>& list_;
  ScreenSave screen_copy_;
  CursorShape screen_copy_cursor_ = CursorShape::Hidden;
};

}  // namespace kalvoset
