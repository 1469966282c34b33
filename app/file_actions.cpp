// Font file actions of the font list (convert, delete, copy).
// Placeholder: filled in with the font file actions; until then these keys do nothing.
#include "editor.h"

namespace kalvoset {

int Editor::FE_CONVERT(int) { return 2; }
int Editor::FE_DELFILE(int) { return 2; }
int Editor::FE_COPYFIL(int) { return 2; }

}  // namespace kalvoset
