// Stand-ins used when the program is built without the window front-end.
#include "kalvoset/console/frontend.h"

#ifndef KALVOSET_HAVE_SDL
namespace kalvoset {

std::unique_ptr<FrontEnd> make_window_frontend(std::string* error) {
  if (error != nullptr) *error = "this build of kalvoset has no window front-end";
  return nullptr;
}

bool window_display_available() {
  return false;
}

}  // namespace kalvoset
#endif
