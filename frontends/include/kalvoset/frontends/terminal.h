// The terminal front-end (ncurses): the screen as Unicode pictures of its code page 437
// characters, keys from the terminal's byte sequences.
#pragma once

#include <memory>
#include <string>

#include "kalvoset/console/frontend.h"

namespace kalvoset {

// nullptr and *error when no terminal can be used.
std::unique_ptr<FrontEnd> make_terminal_frontend(std::string* error);

}  // namespace kalvoset
