// The centred message line and the help pages.
#include <algorithm>
#include <utility>
#include <vector>

#include "editor.h"

namespace kalvoset {

void Editor::FE_MESSAGE(int row, const std::string& text,
                        const std::optional<std::string>& colour) {
  const std::string previous = con.set_colour(colour.value_or("W+/B"));
  // The whole row takes the colour's background, so a shorter text leaves nothing of a longer one.
  con.clear(row, 0, row, 79);
  const int column = (79 - static_cast<int>(text.size())) / 2;
  con.write_at(row, std::max(column, 0), text);
  con.set_colour(previous);
}

namespace {

using HelpLine = std::pair<int, const char*>;

const std::vector<HelpLine>& help_page(int page) {
  static const std::vector<HelpLine> kNone;
  static const std::vector<HelpLine> kSelection = {
      {6, "CHARACTER SELECTION SCREEN"},
      {8, "<^Home> : Upper Left Corner            <^End> : Lower Right Corner"},
      {9, "<Home>  : Begin of Line                <End>  : End of Line"},
  };
  static const std::vector<HelpLine> kEditing = {
      {6, "CHARACTER EDITING SCREEN"},
      {8, "<^Home> : Upper Left Corner            <^End> : Lower Right Corner"},
      {9, "<Home>  : Begin of Line                <End>  : End of Line"},
      {10, "<^N>    : Insert Line                  <^Y>   : Delete Line"},
      {11, "<Ins>   : Insert Character             <Del>  : Delete Character"},
      {13, "<^O>    : Restore Original Character"},
      {14, "<^R>    : Copy Char from ROM Font"},
  };
  if (page == 2) return kSelection;
  if (page == 3) return kEditing;
  return kNone;
}

}  // namespace

UntilEnd<> Editor::FE_HELP(int page) {
  const ScreenSave saved = con.save(0, 0, 24, 79);
  const int shape = con.set_cursor(0);
  const std::string previous = con.set_colour("W+/B");
  // The title bar and the screen title (rows 0 and 1) stay visible.
  con.clear(2, 0);
  con.write_at(4, 6, "KALVOSET HELP SCREEN");
  for (const auto& [row, text] : help_page(page)) con.write_at(row, 6, text);
  // Any key closes the page; it is not passed on.
  KALVOSET_TRY(con.key_wait());
  con.set_colour(previous);
  con.restore(saved);
  con.set_cursor(shape);
  return {};
}

}  // namespace kalvoset
