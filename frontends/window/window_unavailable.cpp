// The window front-end's entry points in a build without it (KALVOSET_WITH_SDL=OFF).
#include "kalvoset/frontends/window.h"

namespace kalvoset {

Result<std::unique_ptr<FrontEnd>> make_window_frontend(int /*dots*/) {
  return fail("this build of kalvoset has no window front-end");
}

bool window_display_available() {
  return false;
}

std::string window_library_version() {
  return "SDL2 not used (this build of kalvoset has no window front-end)";
}

}  // namespace kalvoset
