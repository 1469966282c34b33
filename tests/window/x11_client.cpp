/*
 * Reads and drives another program's window over a separate Xlib connection, addressing it only by
 * its numeric window id. A failed connection leaves the display pointer null, and the calls that
 * need it then return empty results or do nothing. The X error handler belongs to the whole
 * process, so constructing a client or restoring the default affects every connection in it.
 */
#include "x11_client.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace kalvoset::testing {

namespace {

Display* as_display(void* d) {
  return static_cast<Display*>(d);
}

}  // namespace

X11Client::X11Client(const std::string& display_name) {
  display_ = XOpenDisplay(display_name.c_str());
  // A window read while it changes size may answer with an error: the read is tried again.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
}

X11Client::~X11Client() {
  if (display_ != nullptr) XCloseDisplay(as_display(display_));
}

std::pair<int, int> X11Client::size(unsigned long window) const {
  XWindowAttributes a{};
  if (display_ == nullptr || XGetWindowAttributes(as_display(display_), window, &a) == 0) {
    return {0, 0};
  }
  return {a.width, a.height};
}

std::vector<std::uint32_t> X11Client::pixels(unsigned long window, int width, int height) const {
  std::vector<std::uint32_t> out;
  if (display_ == nullptr || width <= 0 || height <= 0) return out;
  // The rectangle must lie inside the window: if it has shrunk since its size was read, the server
  // answers BadMatch and, with an error handler that returns, the result is null.
  XImage* image = XGetImage(as_display(display_), window, 0, 0, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (image == nullptr) return out;
  out.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Rows are packed without padding: at width 4, the pixel x=1, y=2 lands at index 2*4+1 = 9.
      out[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
          static_cast<std::size_t>(x)] =
          static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF);
    }
  }
  XDestroyImage(image);
  return out;
}

void X11Client::request_close(unsigned long window) const {
  if (display_ == nullptr) return;
  Display* d = as_display(display_);
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = window;
  ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the event to the client that created the window.
  XSendEvent(d, window, False, NoEventMask, &ev);
  XFlush(d);
}

void X11Client::use_default_error_handler() {
  XSetErrorHandler(nullptr);
}

void X11Client::send_to_a_closed_window() const {
  if (display_ == nullptr) return;
  Display* d = as_display(display_);
  const Window gone = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  XDestroyWindow(d, gone);
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = gone;
  ev.xclient.format = 32;
  XSendEvent(d, gone, False, NoEventMask, &ev);
  // Errors arrive asynchronously, so this round trip makes the handler run before the method
  // returns.
  XSync(d, False);
}

}  // namespace kalvoset::testing
