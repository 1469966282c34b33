// The export of characters: ranges of glyphs of the font being edited copied into another
// font file, padded or trimmed row-wise when the heights differ. The destination is read
// whole, changed in memory over one or more passes, and written back once at the end.
#pragma once

#include <string>

#include "kalvoset/console/console.h"
#include "kalvoset/formats/font_file.h"
#include "screens/run_state.h"

namespace kalvoset {

class ExportDialog {
 public:
  // The destination's name is remembered in the run state from one export to the next.
  ExportDialog(Console& con, RunState& run_state) : con_(con), run_state_(run_state) {}

  // Exports from image (the working image of a raw font), offering code as first and last
  // character.
  UntilEnd<> run(const std::string& image, int code);
  // Exports from the glyphs of a font (256 or 512): codes 0-511 where the font or the
  // destination has 512 glyphs. A destination named as a PSF font (.psf, .psfu, .psf.gz,
  // .psfu.gz) is a PSF font of 256 or 512 glyphs and is written back in its format, its
  // table and header kept; any other is a raw font as ever. A code that one side does not
  // have is not exported.
  UntilEnd<> run(const FontFile& font, int code);

 private:
  UntilEnd<> run_glyphs(const std::string& glyphs, int glyph_count, int height, int code);

  Console& con_;
  RunState& run_state_;
};

}  // namespace kalvoset
