// A guard against one harmless X error that would otherwise end the program.
#pragma once

namespace kalvoset {

// SDL wakes its own wait for events by sending an event to the window over a second
// connection to the X server. When the window closes right after such a wake-up, the server
// can take the close first and answer the wake-up with BadWindow. That answer is read when SDL
// closes that connection at its shutdown, after SDL has put back the handler that was in place
// when it started (Xlib's default, which ends the program with status 1): a run that ended well
// would report a failure. This loads the Xlib SDL will use and installs, before SDL starts, a
// handler that drops that answer (a SendEvent to a window that is gone) and hands every other
// error to the handler before it; SDL's own handler then calls it, and SDL's shutdown puts it
// back. Call it before SDL's video starts; does nothing when Xlib cannot be loaded.
void drop_late_wakeup_errors_of_x11();

}  // namespace kalvoset
