// The program's first screen: the title bar and the font selection list of the font files
// in the current folder (with the file actions of the list keys); the chosen font is edited,
// and the list comes back when the font edit ends, until Esc.
#pragma once

#include <string>
#include <vector>

#include "kalvoset/console/console.h"
#include "kalvoset/fontlib.h"
#include "screens/file_actions.h"
#include "screens/run_state.h"

namespace kalvoset {

class FontSelectionScreen {
 public:
  FontSelectionScreen(Console& con, FontLib& lib, RunState& run_state)
      : con_(con), lib_(lib), run_state_(run_state), actions_(con, font_list_) {}

  // Runs the program's screens: the font file_name first when it is given (not blank),
  // then the font selection list until Esc.
  UntilEnd<> run(const std::string& file_name = "");

  // Opens the font list window on lines with the line start highlighted (one past the end:
  // the last); the key handler is the file actions'. Returns the chosen line or 0 (the last
  // key tells why). From the first list on, Left and Right do nothing.
  UntilEnd<int> choose_font(const PickItems& lines, int start);

 private:
  // What the list gave: a font file to edit, a reason to read the folder again, or the end.
  struct Choice {
    enum class Kind {
      Font,        // edit name
      ReadAgain,   // a file action changed the folder
      Quit,        // Esc, or no file in the folder: the start's font and colour come back
      QuitAsItIs,  // no font file in the folder: the screen and the font stay
    } kind;
    std::string name;
  };
  void draw_title_bar();
  void draw_screen_title();
  // Reads the folder into the font list and lets the user choose from it.
  UntilEnd<Choice> choose_from_folder();

  Console& con_;
  FontLib& lib_;
  RunState& run_state_;
  std::string start_colour_;
  std::vector<FontListLine> font_list_;
  FileActions actions_;
};

}  // namespace kalvoset
