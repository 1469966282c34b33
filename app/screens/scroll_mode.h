// Scroll mode of the character editing screen: the arrow keys shift the whole glyph one pixel
// at a time, rotating it (wrap on, the start) or shifting blanks in (wrap off); Tab switches
// wrap. It covers the key legend, the message rows and the auto-update box while it runs.
#pragma once

#include <functional>
#include <utility>

#include "font_image.h"
#include "kalvoset/console/console.h"

namespace kalvoset {

class ScrollMode {
 public:
  // `keep` puts a glyph into the font at once (see run); it may be empty.
  using KeepGlyph = std::function<void(const Glyph&)>;
  explicit ScrollMode(Console& con, KeepGlyph keep = {}) : con_(con), keep_(std::move(keep)) {}

  // The glyph as scrolled (Enter, or Esc when the user keeps the changes) or as given (Esc,
  // discarding them); the EDITED grid shows it, and what scroll mode covered is put back.
  //
  // A close request (the window's close button) while the glyph shown differs from the one
  // given is answered first as Esc is: "Save the Changed Character ?" ("Yes" keeps the
  // scrolled glyph, "No" gives it up; `keep` puts the answer into the font), and then handed
  // on to the close handler there was (the font's own question), so that the font's question
  // and the title speak of the font as the answer left it. Esc on the character's question
  // goes back to scrolling; after it was answered, scroll mode ends with that answer (also
  // when the font's question then goes back to editing). An unchanged glyph hands the close
  // on at once.
  UntilEnd<Glyph> run(const Glyph& glyph, int height);

 private:
  Console& con_;
  KeepGlyph keep_;
};

}  // namespace kalvoset
