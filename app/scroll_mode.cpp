// Scroll mode of the character editing screen.
// (Being built: for now the glyph comes back unchanged.)
#include "editor.h"

namespace kalvoset {

Glyph Editor::FE_SCROLLC(const Glyph& glyph, int height) {
  (void)height;
  return glyph;
}

}  // namespace kalvoset
