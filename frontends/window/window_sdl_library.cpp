// libSDL2 is loaded when the first window opens, not when the program starts. Linked in, it
// brings some forty libraries of its own (X11, Wayland, sound) that cost every run, also one
// in the terminal or headless, about 20 ms and 8 MiB before the first screen. The functions
// below are the SDL functions the window front-end calls, each passed on to the library;
// when the library cannot be loaded, SDL_InitSubSystem fails and SDL_GetError says why, so
// the window is reported as unavailable and the program falls back to the terminal.
#include <SDL.h>

#include <string>

#include "kalvoset/base/shared_library.h"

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

KALVOSET_SDL_FORWARD(int, SDL_InitSubSystem, (Uint32 flags), (flags), -1)
KALVOSET_SDL_FORWARD(void, SDL_QuitSubSystem, (Uint32 flags), (flags), )
KALVOSET_SDL_FORWARD(int, SDL_GetDesktopDisplayMode, (int index, SDL_DisplayMode* mode),
                     (index, mode), -1)
KALVOSET_SDL_FORWARD(SDL_Window*, SDL_CreateWindow,
                     (const char* title, int x, int y, int w, int h, Uint32 flags),
                     (title, x, y, w, h, flags), nullptr)
KALVOSET_SDL_FORWARD(void, SDL_DestroyWindow, (SDL_Window * window), (window), )
KALVOSET_SDL_FORWARD(void, SDL_SetWindowMinimumSize, (SDL_Window * window, int w, int h),
                     (window, w, h), )
KALVOSET_SDL_FORWARD(SDL_Renderer*, SDL_CreateRenderer,
                     (SDL_Window * window, int index, Uint32 flags), (window, index, flags),
                     nullptr)
KALVOSET_SDL_FORWARD(void, SDL_DestroyRenderer, (SDL_Renderer * renderer), (renderer), )
KALVOSET_SDL_FORWARD(SDL_Texture*, SDL_CreateTexture,
                     (SDL_Renderer * renderer, Uint32 format, int access, int w, int h),
                     (renderer, format, access, w, h), nullptr)
KALVOSET_SDL_FORWARD(void, SDL_DestroyTexture, (SDL_Texture * texture), (texture), )
KALVOSET_SDL_FORWARD(int, SDL_UpdateTexture,
                     (SDL_Texture * texture, const SDL_Rect* rect, const void* pixels, int pitch),
                     (texture, rect, pixels, pitch), -1)
KALVOSET_SDL_FORWARD(int, SDL_GetRendererOutputSize, (SDL_Renderer * renderer, int* w, int* h),
                     (renderer, w, h), -1)
KALVOSET_SDL_FORWARD(int, SDL_SetRenderDrawColor,
                     (SDL_Renderer * renderer, Uint8 r, Uint8 g, Uint8 b, Uint8 a),
                     (renderer, r, g, b, a), -1)
KALVOSET_SDL_FORWARD(int, SDL_RenderClear, (SDL_Renderer * renderer), (renderer), -1)
KALVOSET_SDL_FORWARD(int, SDL_RenderCopy,
                     (SDL_Renderer * renderer, SDL_Texture* texture, const SDL_Rect* src,
                      const SDL_Rect* dst),
                     (renderer, texture, src, dst), -1)
KALVOSET_SDL_FORWARD(void, SDL_RenderPresent, (SDL_Renderer * renderer), (renderer), )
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
