// The help pages.
#include "screens/help_screen.h"

#include <utility>
#include <vector>

namespace kalvoset {

namespace {

using HelpLine = std::pair<int, const char*>;

// Each pair is a screen row and the text for it. The tables are function-local statics, filled on
// the first call and kept until the program ends, so the returned reference stays valid and
// nothing is copied.
const std::vector<HelpLine>& help_lines(HelpPage page) {
  static const std::vector<HelpLine> kNone;
  static const std::vector<HelpLine> kSelection = {
      {6, "CHARACTER SELECTION SCREEN"},
      {8, "<^Home> : Upper Left Corner            <^End> : Lower Right Corner"},
      {9, "<Home>  : Begin of Line                <End>  : End of Line"},
      {11, "<^Z>    : Undo Last Kept Edit          <^U>   : Redo Kept Edit"},
  };
  // A PSF font's selection screen has the Unicode values; one of 512 glyphs two map pages.
  static const HelpLine kPages{10,
                               "<PgUp>  : Glyphs 0-255                 <PgDn> : Glyphs 256-511"};
  static const HelpLine kUnicode{12, "<F2>    : Unicode Values of Character"};
  // The lambda runs once. It can use kSelection and kUnicode without a capture because they are
  // static, and they must stay declared above it so that they are filled before the copy.
  static const std::vector<HelpLine> kPsfSelection = [] {
    std::vector<HelpLine> lines = kSelection;
    lines.push_back(kUnicode);
    return lines;
  }();
  // The order of the entries does not matter, since each carries its own row: kPages is appended
  // after row 11 but appears on row 10, the gap that kSelection leaves between 9 and 11.
  static const std::vector<HelpLine> kPsf512Selection = [] {
    std::vector<HelpLine> lines = kSelection;
    lines.push_back(kPages);
    lines.push_back(kUnicode);
    return lines;
  }();
  static const std::vector<HelpLine> kEditing = {
      {6, "CHARACTER EDITING SCREEN"},
      {8, "<^Home> : Upper Left Corner            <^End> : Lower Right Corner"},
      {9, "<Home>  : Begin of Line                <End>  : End of Line"},
      {10, "<^N>    : Insert Line                  <^Y>   : Delete Line"},
      {11, "<Ins>   : Insert Character             <Del>  : Delete Character"},
      {12, "<^Z>    : Undo Last Change             <^U>   : Redo Change"},
      {13, "<^O>    : Restore Original Character"},
      {14, "<^R>    : Copy Char from ROM Font"},
  };
  switch (page) {
    case HelpPage::Selection:
      return kSelection;
    case HelpPage::PsfSelection:
      return kPsfSelection;
    case HelpPage::Psf512Selection:
      return kPsf512Selection;
    case HelpPage::Editing:
      return kEditing;
    // None leaves the switch for the empty table, so show_help draws its heading and no key lines.
    case HelpPage::None:
      break;
  }
  return kNone;
}

}  // namespace

UntilEnd<> show_help(Console& con, HelpPage page) {
  // Saved before anything is drawn or hidden, because the restore after the key needs the caller's
  // screen.
  const ScreenSave saved = con.save();
  const CursorShape shape = con.set_cursor(CursorShape::Hidden);
  const std::string previous = con.set_colour("W+/B");
  // The title bar and the screen title (rows 0 and 1) stay visible.
  con.clear(2, 0);
  con.write_at(4, 6, "KALVOSET HELP SCREEN");
  for (const auto& [row, text] : help_lines(page)) con.write_at(row, 6, text);
  // Any key closes the page; it is not passed on.
  KALVOSET_TRY(con.key_wait());
  con.set_colour(previous);
  con.restore(saved);
  con.set_cursor(shape);
  return {};
}

}  // namespace kalvoset
