// The character editing screen: the EDITED and ORIGINAL grids, the key loop, store and
// load of the edited glyph, and the question on leaving.
// (Being built: for now the screen only returns at once.)
#include "editor.h"

namespace kalvoset {

void Editor::FE_EDITCHR(int code) { (void)code; }

}  // namespace kalvoset
