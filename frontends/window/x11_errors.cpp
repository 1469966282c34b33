#include "x11_errors.h"

#include <dlfcn.h>

#include <cstring>

#if __has_include(<X11/Xlib.h>)
#include <X11/Xlib.h>
#include <X11/Xproto.h>

namespace kalvoset {
namespace {

using ErrorHandler = int (*)(Display*, XErrorEvent*);
ErrorHandler handler_before = nullptr;

int drop_late_wakeup_errors(Display* display, XErrorEvent* error) {
  if (error->request_code == X_SendEvent && error->error_code == BadWindow) return 0;
  return handler_before != nullptr ? handler_before(display, error) : 0;
}

}  // namespace

void drop_late_wakeup_errors_of_x11() {
  // The same Xlib SDL loads by this name; kept loaded for the run, since the handler lives in it.
  static void* const xlib = ::dlopen("libX11.so.6", RTLD_LAZY);
  if (xlib == nullptr) return;
  using SetHandler = ErrorHandler (*)(ErrorHandler);
  SetHandler set_handler = nullptr;
  void* address = ::dlsym(xlib, "XSetErrorHandler");
  static_assert(sizeof set_handler == sizeof address);
  std::memcpy(&set_handler, &address, sizeof set_handler);
  if (set_handler == nullptr) return;
  const ErrorHandler before = set_handler(drop_late_wakeup_errors);
  if (before != drop_late_wakeup_errors) handler_before = before;
}

}  // namespace kalvoset

#else

namespace kalvoset {
void drop_late_wakeup_errors_of_x11() {}
}  // namespace kalvoset

#endif
