// Glyph drawing: the enlarged grid, the sample character of the status box and the
// auto-update indicator. Every cell is drawn by the adapter in the loaded font.
#include <cstdio>

#include "editor.h"

namespace kalvoset {

void Editor::FE_DRAWCHA(int height, const Glyph& glyph, int top, int left) {
  // A glyph shorter than the height draws the rows it has and no more.
  const int rows = height < glyph.height() ? height : glyph.height();
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= 8; ++c) {
      // Element 8 is the leftmost pixel, so grid column c shows element 9 - c.
      const char pixel = static_cast<char>(glyph.at(r, 9 - c));
      con.write_at(top + r - 1, left + c - 1, std::string(1, pixel));
    }
  }
}

void Editor::FE_DRAWSAM(int code) {
  const int shape = con.set_cursor(0);
  const std::string previous = con.set_colour("W+/BG");
  con.write_at(5, 51, std::string(1, static_cast<char>(code & 0xFF)));
  char number[8];
  std::snprintf(number, sizeof number, "%3d", code & 0xFF);
  con.write_at(6, 49, number);
  con.set_colour(previous);
  con.set_cursor(shape);
}

void Editor::FE_DRAWAUT(bool on) {
  const int shape = con.set_cursor(0);
  con.write_at(9, 49, on ? " ON" : "OFF");
  con.set_cursor(shape);
}

}  // namespace kalvoset
