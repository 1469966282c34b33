// The export of characters: ranges of glyphs of the font being edited copied into another
// font file, padded or trimmed row-wise when the heights differ. The destination is read
// whole, changed in memory over one or more passes, and written back once at the end.
#pragma once

#include <string>

#include "kalvoset/console/console.h"
#include "screens/run_state.h"

namespace kalvoset {

class ExportDialog {
 public:
  // The destination's name is remembered in the run state from one export to the next.
  ExportDialog(Console& con, RunState& run_state) : con_(con), run_state_(run_state) {}

  // Exports from image (the working image), offering code as first and last character.
  UntilEnd<> run(const std::string& image, int code);

 private:
  Console& con_;
  RunState& run_state_;
};

}  // namespace kalvoset
