// `kalvoset keytest`: shows, for every key pressed, the key code the editor receives and the
// key's name as a key script spells it, until Esc is pressed twice.
#pragma once

#include <iosfwd>
#include <string>

#include "kalvoset/console/console.h"

namespace kalvoset {

// The key script name of a key code ("C-Home" for 29, "F3" for -2, "A" for 65, "lt" for
// "<"); where two keys give one code, the name of the key that is not a Ctrl letter ("Home"
// for 1, not "C-A").
std::string key_code_name(int code);

// The tool's loop on a console: one line "CODE NAME" per key on the screen, and on *log when
// it is given. Ends after two Esc in a row, or with the end of input when no key will come.
UntilEnd<> run_keytest(Console& con, std::ostream* log);

}  // namespace kalvoset
