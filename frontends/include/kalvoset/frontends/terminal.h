// The terminal front-end (ncurses): the screen as Unicode pictures of its code page 437
// characters (ASCII and the terminal's line-drawing set where the locale is not UTF-8),
// optionally with the adapter's picture over them (sixel or the kitty graphics protocol),
// keys from the terminal's byte sequences.
#pragma once

#include <memory>
#include <string>

#include "kalvoset/base/result.h"
#include "kalvoset/console/frontend.h"

namespace kalvoset {

// Whether the terminal shows the adapter's picture over its text: kAuto asks the terminal
// which protocol it speaks (none when it does not answer); kOff shows only the text.
enum class TerminalGraphics { kAuto, kSixel, kKitty, kOff };

// The terminal front-end, or why no terminal can be used.
Result<std::unique_ptr<FrontEnd>> make_terminal_frontend(
    TerminalGraphics graphics = TerminalGraphics::kOff);

}  // namespace kalvoset
