// Export of characters into another font file.
// Placeholder: filled in with the export; until then F8 does nothing.
#include "editor.h"

namespace kalvoset {

void Editor::FE_EXPORT(const std::string&, int) {}

}  // namespace kalvoset
