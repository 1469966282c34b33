// The glyph edit commands of the character editing screen: the reworkings of a whole glyph
// as plain functions on Glyph, and the screen-side command dispatch that uses them.
#pragma once

#include "editor.h"
#include "font_image.h"

namespace kalvoset {

// The state of one visit to the character editing screen.
struct CharEditState {
  int code = 0;
  int height = 16;
  Glyph working;   // the character as being edited
  Glyph original;  // deep copy of the working glyph as it was when the screen opened
  int row = 5;     // grid cursor: screen row 5 .. height + 4
  int col = 57;    // grid cursor: screen column 57 .. 64

  int cursor_row() const { return row - 4; }       // pixel row 1 .. height
  int cursor_element() const { return 65 - col; }  // element 8 (leftmost) .. 1 (rightmost)
  void cursor_home() {
    row = 5;
    col = 57;
  }
};

namespace glyph_ops {

// Each takes the glyph by value and returns the reworked copy; only rows 1..height are used.
// row is a pixel row 1..height, element a row element 1..8 (1 the rightmost pixel).
Glyph delete_line(Glyph glyph, int height,
                  int row);  // rows below move up, blank enters at the bottom
Glyph insert_line(Glyph glyph, int height, int row);  // blank row at row, the bottom row is lost
Glyph delete_dot(Glyph glyph, int row,
                 int element);  // pixels to the right move left, blank enters right
Glyph insert_dot(Glyph glyph, int row, int element);  // pixel and those right of it move right
Glyph mirror_horizontal(Glyph glyph, int height);     // left to right
Glyph mirror_vertical(Glyph glyph, int height);       // top to bottom
Glyph invert(Glyph glyph, int height);                // "." becomes ink, anything else "."
Glyph clear(Glyph glyph, int height);                 // every pixel "."
// The clipboard glyph as a glyph of height rows: the same rows when the heights agree;
// 16 rows into 14 drop the first and the last row; 14 rows into 16 gain a blank row at the
// top and at the bottom.
Glyph paste(const Glyph& clipboard, int height);
// The flipped value of one pixel: "." becomes ink, any other value ".".
std::uint8_t flipped(std::uint8_t pixel);

}  // namespace glyph_ops

// Store: the working glyph into the working image of the font edit.
void store_glyph(Editor& ed, const CharEditState& st);
// Load: the working image into the adapter.
void load_working(Editor& ed);
// Repaints the EDITED grid with the working glyph.
void redraw_edited(Editor& ed, const CharEditState& st);

// Runs the glyph command of key on the editing screen; false when key is not one of them.
UntilEnd<bool> run_glyph_command(Editor& ed, CharEditState& st, int key);

}  // namespace kalvoset
