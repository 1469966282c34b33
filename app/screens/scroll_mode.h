// Scroll mode of the character editing screen: the arrow keys shift the whole glyph one pixel
// at a time, rotating it (wrap on, the start) or shifting blanks in (wrap off); Tab switches
// wrap. It covers the key legend, the message rows and the auto-update box while it runs.
#pragma once

#include "font_image.h"
#include "kalvoset/console/console.h"

namespace kalvoset {

class ScrollMode {
 public:
  explicit ScrollMode(Console& con) : con_(con) {}

  // The glyph as scrolled (Enter, or Esc when the user keeps the changes) or as given (Esc,
  // discarding them); the EDITED grid shows it, and what scroll mode covered is put back.
  UntilEnd<Glyph> run(const Glyph& glyph, int height);

 private:
  Console& con_;
};

}  // namespace kalvoset
