// Giving the screen back on every way out of the program, for the front-ends that change the
// terminal or console they run on: the normal end, exit(), std::terminate, the signals that
// end the program and the faults.
//
// A signal handler cannot reach an object: the front-end keeps what it restores in a static
// record of its own and hands this module two plain functions. On a signal that ends the
// program the screen is restored and the temporaries of files being written removed, then
// the signal takes its default action; on a fault the same, then the previous handler (a
// sanitizer's, or the default) sees the fault again. Only one front-end can be armed at a
// time.
#pragma once

#include <initializer_list>

namespace kalvoset::exit_restore {

struct Restorers {
  // Called from signal handlers: async-signal-safe calls only.
  void (*on_signal)() = nullptr;
  // Called at exit and on std::terminate; may use the libraries (the terminal's own end).
  void (*on_exit)() = nullptr;
};

// Remembers the actions of the ending and fault signals and of `others` (signals the
// front-end or its libraries handle themselves), before anything is changed.
void save_actions(std::initializer_list<int> others = {});
// From now on every way out calls the restorers.
void arm(Restorers restorers);
// After the end: every action saved, and the terminate handler, as they were.
void put_back_actions();

}  // namespace kalvoset::exit_restore
