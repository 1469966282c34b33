// One run of the editor: its screens and dialogues, and the program-wide state they share.
// Each screen or dialogue is implemented in a module of its own (see the comment at each).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "font_image.h"
#include "kalvoset/console/console.h"
#include "kalvoset/fontlib.h"
#include "kalvoset/recovery/store.h"
#include "kalvoset/value.h"

namespace kalvoset {

// The progress bar record: saved screen, top, left, cells drawn, window colour, bar colour.
struct BarRecord {
  ScreenSave saved;
  int top = 10;
  int left = 13;
  int cells = 0;
  std::string window_colour;
  std::string bar_colour;
};

// The 45-character line of the font selection list for a directory entry.
std::string font_list_line(const DirEntry& entry);

// The name of the file that a font edit's name stands for: trailing blanks are not part of it.
std::string font_file_name(const std::string& name);

class Editor {
 public:
  Editor(Console& console, FontLib& font_lib) : con(console), lib(font_lib) {}

  Console& con;
  FontLib& lib;

  // ---- program entry and font selection screen (main_screen.cpp) ----
  UntilEnd<> MAIN(const std::string& file_name = "");
  UntilEnd<int> FE_ACHOICE(int top, int left, int bottom, int right,
                           const std::vector<std::string>& lines, int start,
                           const std::string& handler);
  // ---- font list key handler (font_list_keys.cpp) ----
  UntilEnd<PickAnswer> FE_USERFNC(PickEvent event, int line, int row);
  // Binds Left and Right to an action that does nothing (from the first font list on, and
  // again after a field entry that released them).
  void bind_left_right_to_nothing();

  // ---- message line and help (help.cpp) ----
  void FE_MESSAGE(int row, const std::string& text,
                  const std::optional<std::string>& colour = std::nullopt);
  UntilEnd<> FE_HELP(int page);

  // ---- glyph drawing (glyph_draw.cpp) ----
  void FE_DRAWCHA(int height, const Glyph& glyph, int top, int left);
  void FE_DRAWSAM(int code);
  void FE_DRAWAUT(bool on);

  // ---- font edit (font_edit.cpp), character selection (char_select.cpp), save (save_font.cpp)
  // ----
  UntilEnd<> K_FNTEDIT(const std::string& file_name);
  UntilEnd<std::optional<int>> FE_SELECTC(int mode, std::string& file_name, std::string& image);
  UntilEnd<bool> FE_SAVEFON(std::string& file_name, std::string& image);

  // ---- character editing screen (char_edit.cpp, glyph_commands.cpp, scroll_mode.cpp) ----
  // Edits the glyph of code in the current font edit.
  UntilEnd<> FE_EDITCHR(int code);
  UntilEnd<Glyph> FE_SCROLLC(const Glyph& glyph, int height);

  // ---- export (export.cpp), map printing (map_print.cpp), progress bar (progress_bar.cpp) ----
  UntilEnd<> FE_EXPORT(const std::string& image, int code);
  UntilEnd<> FE_PRINTMA(const std::string& image);
  // Arguments: title, subtitle, top, left, window colour, bar colour (each may be missing);
  // caller names the routine on whose behalf the bar is opened.
  BarRecord FE_OPNBAR(const Args& args = {}, const std::string& caller = "");
  // A null record stands for a missing one: nothing is drawn. The update writes the record's
  // cells drawn.
  bool FE_UPDBAR(BarRecord* record, double percent);
  void FE_CLSBAR(const BarRecord* record);

  // ---- font file actions (file_actions.cpp): the handler's result ----
  UntilEnd<PickAnswer> FE_CONVERT(int line);
  UntilEnd<PickAnswer> FE_DELFILE(int line);
  UntilEnd<PickAnswer> FE_COPYFIL(int line);

  // ---- state of the run ----
  // A line of the font selection list: the 45-character display text and the file's full name.
  struct ListLine {
    std::string text;
    std::string name;
  };
  std::vector<ListLine> font_list;
  int list_pos = 1;
  std::string start_colour;
  // The font file as read when a font edit opened; the file actions' conversion buffer between
  // edits.
  std::string reference_image;
  std::optional<Glyph> clipboard;  // set only by F3; never cleared
  std::string rom_image;           // the ROM font of the font edit's height
  std::string dest_name;           // remembered destination of the export
  int map_row = 5, map_col = 1;    // remembered map position
  // The whole-screen copy and cursor shape taken by the font list key handler at each call.
  ScreenSave screen_copy;
  int screen_copy_cursor = 0;

  // The font edit in progress (null between font edits).
  struct FontEdit {
    std::string file_name;  // exactly as passed (may end in blanks)
    std::string working;    // the working image
    int height = 16;
    bool auto_update = false;
    FileStamp stamp;  // the file as read or last saved, to notice another program's change
  };
  FontEdit* edit = nullptr;
  // Where unsaved work is kept (null: nowhere, as in tests that run single routines).
  RecoveryStore* recovery = nullptr;
};

}  // namespace kalvoset
