// Glyph drawing.
#include "screens/glyph_view.h"

#include "kalvoset/base/text.h"
#include "screens/screen_layout.h"

namespace kalvoset {

void draw_glyph_grid(Console& con, int height, const Glyph& glyph, int top, int left) {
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

void draw_sample_character(Console& con, int code) {
  const CursorShape shape = con.set_cursor(CursorShape::Hidden);
  const std::string previous = con.set_colour("W+/BG");
  con.write_glyph(layout::kSampleRow, layout::kSampleCol, code & 0x1FF);
  con.write_at(layout::kValueRow, layout::kValueCol, right_aligned(code & 0x1FF, 3));
  con.set_colour(previous);
  con.set_cursor(shape);
}

void draw_auto_update(Console& con, bool on) {
  const CursorShape shape = con.set_cursor(CursorShape::Hidden);
  con.write_at(layout::kAutoRow, layout::kAutoCol, on ? " ON" : "OFF");
  con.set_cursor(shape);
}

}  // namespace kalvoset
