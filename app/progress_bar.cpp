// The progress bar window.
// Placeholder: filled in with the map printing; until then the bar shows nothing.
#include "editor.h"

namespace kalvoset {

BarRecord Editor::FE_OPNBAR(const Args&, const std::string&) { return BarRecord{}; }
bool Editor::FE_UPDBAR(const BarRecord*, double) { return false; }
void Editor::FE_CLSBAR(const BarRecord*) {}

}  // namespace kalvoset
