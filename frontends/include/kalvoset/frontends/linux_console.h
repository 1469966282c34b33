// The Linux virtual console front-end: the adapter's font memory is loaded as the console's
// font, every cell is shown by its glyph code, keys are read in the keyboard's medium-raw
// mode. The console's font, Unicode map, screen map, keyboard mode, terminal settings and
// cursor are given back on every way out.
#pragma once

#include <memory>
#include <string>

#include "kalvoset/base/result.h"
#include "kalvoset/console/frontend.h"

namespace kalvoset {

// True when standard input is a Linux virtual console whose font can be read.
bool linux_console_available();

// The front-end on the virtual console that is standard input, or why it cannot be used (one
// line; nothing on the console changed): not a virtual console, its font cannot be read, no
// right to change it, or fewer than 80 columns and 25 rows.
Result<std::unique_ptr<FrontEnd>> make_linux_console_frontend();

}  // namespace kalvoset
