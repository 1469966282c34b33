// A connection to an X display for the window tests, kept apart from the test code (Xlib's
// macros clash with GoogleTest's names): what a window shows, its size, and the close request
// a window manager sends for the window's close button.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kalvoset::testing {

class X11Client {
 public:
  explicit X11Client(const std::string& display_name);
  ~X11Client();
  X11Client(const X11Client&) = delete;
  X11Client& operator=(const X11Client&) = delete;

  bool connected() const { return display_ != nullptr; }
  // The window's size; 0 x 0 when it cannot be read.
  std::pair<int, int> size(unsigned long window) const;
  // The window's pixels as 0xRRGGBB, row by row; empty when it cannot be read.
  std::vector<std::uint32_t> pixels(unsigned long window, int width, int height) const;
  // WM_PROTOCOLS / WM_DELETE_WINDOW, as a window manager sends it.
  void request_close(unsigned long window) const;
  // Sends an event to a window that has just been destroyed and waits for the server's answer
  // (BadWindow), so that the process' X error handler in place takes it.
  void send_to_a_closed_window() const;
  // Puts back Xlib's own error handler (the one a program starts with: it ends the program).
  static void use_default_error_handler();

 private:
  void* display_ = nullptr;
};

}  // namespace kalvoset::testing
