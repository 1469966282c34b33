// libSDL2 is loaded when the first window opens, not when the program starts. Linked in, it
// brings some forty libraries of its own (X11, Wayland, sound) that cost every run, also one
// in the terminal or headless, about 20 ms and 8 MiB before the first screen. The functions
// below are the SDL functions the window front-end calls, each passed on to the library;
// when the library cannot be loaded, SDL_InitSubSystem fails and SDL_GetError says why, so
// the window is reported as unavailable and the program falls back to the terminal.
#include <SDL.h>

#include <string>

#include "kalvoset/base/shared_library.h"
#include "kalvoset/frontends/window.h"

namespace {

const kalvoset::SharedLibrary& sdl() {
  static const kalvoset::SharedLibrary lib("libSDL2-2.0.so.0", "the SDL2 library");
  return lib;
}

template <typename Fn>
Fn symbol(const char* name) {
  return sdl().template symbol<Fn>(name);
}

}  // namespace

// Defines name with the header's declaration, passing every call on; without the library the
// call answers fallback (nothing for the functions that return nothing).
#define KALVOSET_SDL_FORWARD(ret, name, params, args, fallback) \
  extern "C" ret SDLCALL name params {                          \
    using Fn = ret(SDLCALL*) params;                            \
    static const Fn fn = symbol<Fn>(#name);                     \
    if (fn == nullptr) return fallback;                         \
    return fn args;                                             \
  }

KALVOSET_SDL_FORWARD(void, SDL_GetVersion, (SDL_version * version), (version), )
KALVOSET_SDL_FORWARD(int, SDL_InitSubSystem, (Uint32 flags), (flags), -1)
KALVOSET_SDL_FORWARD(const char*, SDL_GetCurrentVideoDriver, (void), (), nullptr)
KALVOSET_SDL_FORWARD(void, SDL_QuitSubSystem, (Uint32 flags), (flags), )
KALVOSET_SDL_FORWARD(int, SDL_GetDesktopDisplayMode, (int index, SDL_DisplayMode* mode),
                     (index, mode), -1)
KALVOSET_SDL_FORWARD(SDL_Window*, SDL_CreateWindow,
                     (const char* title, int x, int y, int w, int h, Uint32 flags),
                     (title, x, y, w, h, flags), nullptr)
KALVOSET_SDL_FORWARD(void, SDL_DestroyWindow, (SDL_Window * window), (window), )
KALVOSET_SDL_FORWARD(void, SDL_SetWindowMinimumSize, (SDL_Window * window, int w, int h),
                     (window, w, h), )
KALVOSET_SDL_FORWARD(SDL_bool, SDL_SetHint, (const char* name, const char* value), (name, value),
                     SDL_FALSE)
KALVOSET_SDL_FORWARD(SDL_Surface*, SDL_GetWindowSurface, (SDL_Window * window), (window), nullptr)
KALVOSET_SDL_FORWARD(int, SDL_UpdateWindowSurface, (SDL_Window * window), (window), -1)
KALVOSET_SDL_FORWARD(int, SDL_UpdateWindowSurfaceRects,
                     (SDL_Window * window, const SDL_Rect* rects, int numrects),
                     (window, rects, numrects), -1)
KALVOSET_SDL_FORWARD(SDL_Surface*, SDL_CreateRGBSurfaceWithFormatFrom,
                     (void* pixels, int width, int height, int depth, int pitch, Uint32 format),
                     (pixels, width, height, depth, pitch, format), nullptr)
KALVOSET_SDL_FORWARD(void, SDL_FreeSurface, (SDL_Surface * surface), (surface), )
KALVOSET_SDL_FORWARD(int, SDL_SetSurfaceBlendMode, (SDL_Surface * surface, SDL_BlendMode mode),
                     (surface, mode), -1)
KALVOSET_SDL_FORWARD(int, SDL_UpperBlitScaled,
                     (SDL_Surface * src, const SDL_Rect* srcrect, SDL_Surface* dst,
                      SDL_Rect* dstrect),
                     (src, srcrect, dst, dstrect), -1)
KALVOSET_SDL_FORWARD(int, SDL_FillRect, (SDL_Surface * dst, const SDL_Rect* rect, Uint32 color),
                     (dst, rect, color), -1)
KALVOSET_SDL_FORWARD(Uint32, SDL_MapRGB, (const SDL_PixelFormat* format, Uint8 r, Uint8 g, Uint8 b),
                     (format, r, g, b), 0)
KALVOSET_SDL_FORWARD(void, SDL_GetWindowSize, (SDL_Window * window, int* w, int* h),
                     (window, w, h), )
KALVOSET_SDL_FORWARD(void, SDL_SetWindowTitle, (SDL_Window * window, const char* title),
                     (window, title), )
KALVOSET_SDL_FORWARD(int, SDL_SetWindowFullscreen, (SDL_Window * window, Uint32 flags),
                     (window, flags), -1)
KALVOSET_SDL_FORWARD(Uint32, SDL_GetWindowFlags, (SDL_Window * window), (window), 0)
KALVOSET_SDL_FORWARD(void, SDL_StartTextInput, (void), (), )
KALVOSET_SDL_FORWARD(Uint32, SDL_GetTicks, (void), (), 0)
KALVOSET_SDL_FORWARD(int, SDL_WaitEventTimeout, (SDL_Event * event, int timeout), (event, timeout),
                     0)
KALVOSET_SDL_FORWARD(int, SDL_PollEvent, (SDL_Event * event), (event), 0)

// The reason the library could not be loaded comes first; after that, SDL's own.
extern "C" const char* SDLCALL SDL_GetError(void) {
  if (!sdl().loaded()) return sdl().error().c_str();
  using Fn = const char*(SDLCALL*)(void);
  static const Fn fn = symbol<Fn>("SDL_GetError");
  return fn != nullptr ? fn() : "unknown error";
}

namespace kalvoset {

std::string window_library_version() {
  const std::string built = "built with " + std::to_string(SDL_MAJOR_VERSION) + "." +
                            std::to_string(SDL_MINOR_VERSION) + "." +
                            std::to_string(SDL_PATCHLEVEL);
  if (!sdl().loaded()) return "SDL2 not found (" + sdl().error() + "; " + built + ")";
  SDL_version found{};
  SDL_GetVersion(&found);
  return "SDL2 " + std::to_string(found.major) + "." + std::to_string(found.minor) + "." +
         std::to_string(found.patch) + " (" + sdl().path() + "; " + built + ")";
}

}  // namespace kalvoset
