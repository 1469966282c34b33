// Font map printing.
// Placeholder: filled in with the map printing; until then F7 does nothing.
#include "editor.h"

namespace kalvoset {

void Editor::FE_PRINTMA(const std::string&) {}

}  // namespace kalvoset
