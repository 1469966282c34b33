#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "kalvoset/base/cp437.h"
#include "kalvoset/base/utf8.h"
#include "kalvoset/console/keys.h"
#include "kalvoset/frontends/window.h"

namespace kalvoset {
namespace {

// Half a blink period of the cursor, close to the VGA's 16 frames at 70 Hz.
constexpr std::uint32_t kBlinkMs = 230;

// The shortest time between two pictures shown: changes that come faster (the progress of a
// print) are gathered into the next picture instead of making the program wait for the
// display.
constexpr std::uint32_t kFrameMs = 10;

// Whether the adapter shows a cursor that blinks (underline or block).
bool cursor_shown(const Adapter& adapter) {
  return adapter.cursor_shape() == 1 || adapter.cursor_shape() == 3;
}

}  // namespace

WindowFrontEnd::WindowFrontEnd(int dots) : screen_(dots) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error_ = std::string("cannot open a window: ") + SDL_GetError();
    return;
  }
  int scale = 2;
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
    scale = std::min(2, fit_scale(mode.w * 9 / 10, mode.h * 9 / 10, screen_width(), 400));
  }
  window_ = SDL_CreateWindow("Kalvoset", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             screen_width() * scale, 400 * scale,
                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (window_ == nullptr) {
    error_ = std::string("cannot open a window: ") + SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return;
  }
  // No vsync: a picture is shown when it is ready, never waiting for the display's refresh.
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
  if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (renderer_ == nullptr) {
    error_ = std::string("cannot draw in the window: ") + SDL_GetError();
    SDL_DestroyWindow(window_);
    window_ = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return;
  }
  SDL_SetWindowMinimumSize(window_, screen_width(), 400);
  SDL_StartTextInput();
  next_blink_ = SDL_GetTicks() + kBlinkMs;
}

WindowFrontEnd::~WindowFrontEnd() {
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) {
    SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
}

int WindowFrontEnd::fit_scale(int w, int h, int screen_w, int screen_h) {
  if (screen_w <= 0 || screen_h <= 0) return 1;
  return std::max(1, std::min(w / screen_w, h / screen_h));
}

std::vector<int> WindowFrontEnd::keys_of(const SDL_Event& ev) {
  std::vector<int> out;
  if (ev.type == SDL_TEXTINPUT) {
    for (char32_t cp : utf8_decode_skipping_invalid(ev.text.text)) {
      int code = unicode_to_cp437(cp);
      if (code > 0) out.push_back(code);
    }
    return out;
  }
  if (ev.type != SDL_KEYDOWN) return out;
  const SDL_Keycode sym = ev.key.keysym.sym;
  const bool ctrl = (ev.key.keysym.mod & KMOD_CTRL) != 0;
  const bool shift = (ev.key.keysym.mod & KMOD_SHIFT) != 0;
  int code = key::kNone;
  switch (sym) {
    case SDLK_HOME:
      code = ctrl ? key::kCtrlHome : key::kHome;
      break;
    case SDLK_END:
      code = ctrl ? key::kCtrlEnd : key::kEnd;
      break;
    case SDLK_PAGEUP:
      code = ctrl ? key::kCtrlPgUp : key::kPgUp;
      break;
    case SDLK_PAGEDOWN:
      code = ctrl ? key::kCtrlPgDn : key::kPgDn;
      break;
    case SDLK_LEFT:
      code = key::kLeft;
      break;
    case SDLK_RIGHT:
      code = key::kRight;
      break;
    case SDLK_UP:
      code = key::kUp;
      break;
    case SDLK_DOWN:
      code = key::kDown;
      break;
    case SDLK_INSERT:
      code = key::kIns;
      break;
    case SDLK_DELETE:
      code = key::kDel;
      break;
    case SDLK_BACKSPACE:
      code = key::kBackspace;
      break;
    case SDLK_TAB:
      code = shift ? key::kShiftTab : key::kTab;
      break;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      code = key::kEnter;
      break;
    case SDLK_ESCAPE:
      code = key::kEsc;
      break;
    case SDLK_F1:
      code = key::kF1;
      break;
    case SDLK_F2:
      code = key::kF2;
      break;
    case SDLK_F3:
      code = key::kF3;
      break;
    case SDLK_F4:
      code = key::kF4;
      break;
    case SDLK_F5:
      code = key::kF5;
      break;
    case SDLK_F6:
      code = key::kF6;
      break;
    case SDLK_F7:
      code = key::kF7;
      break;
    case SDLK_F8:
      code = key::kF8;
      break;
    case SDLK_F9:
      code = key::kF9;
      break;
    case SDLK_F10:
      code = key::kF10;
      break;
    default:
      // Ctrl with a letter gives 1..26; plain characters arrive as text input.
      if (ctrl && sym >= SDLK_a && sym <= SDLK_z) code = static_cast<int>(sym - SDLK_a) + 1;
      break;
  }
  if (code != key::kNone) out.push_back(code);
  return out;
}

void WindowFrontEnd::handle(const SDL_Event& ev) {
  switch (ev.type) {
    case SDL_QUIT:
      closed_ = true;
      return;
    case SDL_WINDOWEVENT:
      // The picture is the same; the window needs it again.
      if (ev.window.event == SDL_WINDOWEVENT_EXPOSED ||
          ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
        show();
      return;
    case SDL_KEYDOWN:
    case SDL_TEXTINPUT:
      for (int code : keys_of(ev)) keys_.push_back(code);
      // A key shows the cursor at once, as text editors do.
      cursor_on_ = true;
      next_blink_ = SDL_GetTicks() + kBlinkMs;
      return;
    default:
      return;
  }
}

void WindowFrontEnd::upload(const Damage& damage) {
  const Frame& frame = screen_.frame();
  if (texture_ == nullptr || tex_w_ != frame.width || tex_h_ != frame.height) {
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING,
                                 frame.width, frame.height);
    tex_w_ = frame.width;
    tex_h_ = frame.height;
    if (texture_ == nullptr) return;
    SDL_UpdateTexture(texture_, nullptr, frame.rgba.data(), frame.width * 4);
    return;
  }
  const int pitch = frame.width * 4;
  if (damage.full) {
    SDL_UpdateTexture(texture_, nullptr, frame.rgba.data(), pitch);
    return;
  }
  // Only the rows of cells drawn again, each as wide as its cells drawn.
  const int dots = screen_.dots();
  const int cell_h = frame.height / Adapter::kRows;
  for (int row = 0; row < Adapter::kRows; ++row) {
    const Damage::Span& span = damage.rows[static_cast<std::size_t>(row)];
    if (span.empty()) continue;
    const SDL_Rect rect{span.first * dots, row * cell_h, (span.last - span.first + 1) * dots,
                        cell_h};
    const std::uint8_t* pixels =
        frame.rgba.data() + static_cast<std::size_t>(rect.y) * static_cast<std::size_t>(pitch) +
        static_cast<std::size_t>(rect.x) * 4;
    SDL_UpdateTexture(texture_, &rect, pixels, pitch);
  }
}

void WindowFrontEnd::refresh() {
  if (renderer_ == nullptr || adapter_ == nullptr) return;
  const Damage& damage = screen_.update(*adapter_, cursor_on_);
  if (!damage.empty()) {
    ++draws_;
    upload(damage);
    unshown_ = true;
  }
  if (!unshown_) return;
  // Shown at once unless a picture went up a moment ago; then when the moment is over.
  if (shows_ > 0 && SDL_GetTicks() - last_show_ < kFrameMs) return;
  show();
}

void WindowFrontEnd::show() {
  if (renderer_ == nullptr || texture_ == nullptr) return;
  const Frame& frame = screen_.frame();
  int out_w = 0, out_h = 0;
  SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
  const int scale = fit_scale(out_w, out_h, frame.width, frame.height);
  SDL_Rect dst{(out_w - frame.width * scale) / 2, (out_h - frame.height * scale) / 2,
               frame.width * scale, frame.height * scale};
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
  SDL_RenderPresent(renderer_);
  ++shows_;
  last_show_ = SDL_GetTicks();
  unshown_ = false;
}

void WindowFrontEnd::present(const Adapter& adapter) {
  adapter_ = &adapter;
  // A cursor that appears starts its blink shown.
  const bool blinking = cursor_shown(adapter);
  if (blinking && !blinking_) {
    cursor_on_ = true;
    next_blink_ = SDL_GetTicks() + kBlinkMs;
  }
  blinking_ = blinking;
  refresh();
}

int WindowFrontEnd::next_wake() const {
  const std::uint32_t now = SDL_GetTicks();
  int timeout = -1;  // nothing to do until an event comes
  auto sooner = [&](std::uint32_t at) {
    const int wait = at > now ? static_cast<int>(at - now) : 0;
    if (timeout < 0 || wait < timeout) timeout = wait;
  };
  if (unshown_) sooner(last_show_ + kFrameMs);
  // A hidden cursor does not blink: an idle window then sleeps until an event.
  if (blinking_) sooner(next_blink_);
  return timeout;
}

void WindowFrontEnd::tick() {
  const std::uint32_t now = SDL_GetTicks();
  if (blinking_ && now >= next_blink_) {
    next_blink_ = now + kBlinkMs;
    cursor_on_ = !cursor_on_;
  }
  refresh();
}

std::optional<int> WindowFrontEnd::wait_key() {
  SDL_Event ev;
  while (keys_.empty() && !closed_) {
    if (SDL_WaitEventTimeout(&ev, next_wake()) != 0) {
      handle(ev);
      while (SDL_PollEvent(&ev) != 0) handle(ev);
    }
    tick();
  }
  if (keys_.empty()) return std::nullopt;  // the window was closed
  const int code = keys_.front();
  keys_.pop_front();
  return code;
}

int WindowFrontEnd::poll_key() {
  SDL_Event ev;
  while (SDL_PollEvent(&ev) != 0) handle(ev);
  tick();
  if (keys_.empty()) return 0;
  const int code = keys_.front();
  keys_.pop_front();
  return code;
}

std::unique_ptr<FrontEnd> make_window_frontend(std::string* error, int dots) {
  auto fe = std::make_unique<WindowFrontEnd>(dots);
  if (!fe->is_open()) {
    if (error != nullptr) *error = fe->error();
    return nullptr;
  }
  return fe;
}

bool window_display_available() {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (driver != nullptr && *driver != 0) return true;
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 != nullptr && *x11 != 0) || (wayland != nullptr && *wayland != 0);
}

}  // namespace kalvoset
