// The terminal front-end (ncurses): the screen as Unicode pictures of its code page 437
// characters, keys from the terminal's byte sequences.
#pragma once

#include <memory>
#include <string>

#include "kalvoset/base/result.h"
#include "kalvoset/console/frontend.h"

namespace kalvoset {

// The terminal front-end, or why no terminal can be used.
Result<std::unique_ptr<FrontEnd>> make_terminal_frontend();

}  // namespace kalvoset
