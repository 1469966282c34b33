// A guard against one harmless X error that would otherwise end the program.
#pragma once

namespace kalvoset {

// SDL wakes its own wait for events by sending an event to the window over a second
// connection to the X server. When the window closes right after such a wake-up, the server
// can take the close first and answer the wake-up with BadWindow, which Xlib's default
// handler turns into the end of the program with status 1 while SDL shuts down: a run that
// ended well would report a failure. This puts a handler in front of the one in place (SDL's)
// in the Xlib that SDL loaded: that answer (a SendEvent to a window that is gone) is dropped,
// every other error goes on to the handler before. Does nothing when Xlib is not loaded.
void drop_late_wakeup_errors_of_x11();

}  // namespace kalvoset
