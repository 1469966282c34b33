// The help pages of the character selection and the character editing screen.
#pragma once

#include "kalvoset/console/console.h"

namespace kalvoset {

enum class HelpPage {
  None,             // the page frame only
  Selection,        // the character selection screen's keys
  PsfSelection,     // the same for a PSF font: the Unicode values besides
  Psf512Selection,  // the same for a PSF font of 512 glyphs: the map's pages besides
  Editing,          // the character editing screen's keys
};

// Shows the page over the screen below the title rows until any key (which is not passed
// on), then puts the screen, colour and cursor back.
UntilEnd<> show_help(Console& con, HelpPage page);

}  // namespace kalvoset
