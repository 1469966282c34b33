// The Unicode values of a PSF font's glyphs on the character selection screen: the values
// of the glyph under the cursor, shown right of the map, and the dialogue (F2) that adds and
// removes them. A font without a table gets one with its first value.
#pragma once

#include "kalvoset/console/console.h"
#include "screens/font_edit_session.h"

namespace kalvoset {

// "Unicode: U+00C4 U+0041+0308" in rows 9-12 right of the map, folded at blanks (what does
// not fit ends in "..."); "Unicode: none" for a glyph without values, "Unicode: no table" for
// a font without one. A raw font shows nothing there.
void draw_unicode_values(Console& con, const FontEditSession& session, int glyph);

class UnicodeDialog {
 public:
  UnicodeDialog(Console& con, FontEditSession& session) : con_(con), session_(session) {}
  // Until Esc or an empty value: a value typed is removed when the glyph has it, else added
  // (taken from the glyph that had it, which the message names). The screen is put back.
  UntilEnd<> run(int glyph);

 private:
  Console& con_;
  FontEditSession& session_;
};

}  // namespace kalvoset
