// Putting the terminal back as it was on every way out of the program: the normal end, exit(),
// std::terminate, the signals that end it and the faults.
//
// A signal handler cannot reach an object, so the little it needs (the terminal modes from
// before the start and the reset sequences) is kept in this module, written once at start
// while no handler can run. Only one terminal front-end can be active at a time.
#pragma once

#include <termios.h>

#include <string>

namespace kalvoset::terminal_restore {

// True while a terminal front-end has the terminal.
bool active();
// Remembers the signal actions in place, before the terminal library installs its own.
void save_signal_actions();
// From now on every way out restores the terminal: `saved` are the modes to put back on `fd`,
// `reset` the bytes that leave the screen as the terminal library's end would, `modes_off`
// the bytes that end the modes the program itself turned on (mouse reports), which the
// terminal library does not know of; `reset` holds them too.
void arm(int fd, const termios& saved, const std::string& reset, const std::string& modes_off);
// After arm: `bytes` end something more the program turned on (the picture), on every way out
// before the rest.
void also_undo(const std::string& bytes);
// The normal end (also at exit and on std::terminate): the terminal library puts the
// terminal back itself, and the saved modes are written once more in case it could not.
void restore();
// After the end: the signal actions and the terminate handler as they were before the start.
void put_back_signal_actions();

}  // namespace kalvoset::terminal_restore
