#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>
#include <variant>

#include "kalvoset/base/cp437.h"
#include "kalvoset/base/escape.h"
#include "kalvoset/base/utf8.h"
#include "kalvoset/console/keys.h"
#include "kalvoset/frontends/window.h"
#include "x11_errors.h"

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

// What libraries print on the standard error while the window opens (Xlib's "No protocol
// specified", libwayland's complaints): kept out of the user's terminal, where a raw byte
// from outside could do anything, and given back as text to tell with the error.
class StderrCapture {
 public:
  StderrCapture() {
    std::fflush(stderr);
    file_ = std::tmpfile();
    if (file_ == nullptr) return;
    saved_ = ::dup(STDERR_FILENO);
    if (saved_ < 0 || ::dup2(::fileno(file_), STDERR_FILENO) < 0) {
      if (saved_ >= 0) ::close(saved_);
      saved_ = -1;
    }
  }
  ~StderrCapture() { (void)finish(); }
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  // The standard error put back; what was written meanwhile, on one line.
  std::string finish() {
    std::string text;
    if (saved_ >= 0) {
      std::fflush(stderr);
      ::dup2(saved_, STDERR_FILENO);
      ::close(saved_);
      saved_ = -1;
      std::rewind(file_);
      char buffer[512];
      const std::size_t n = std::fread(buffer, 1, sizeof buffer, file_);
      text.assign(buffer, n);
    }
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    for (char& c : text) {
      if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }

 private:
  std::FILE* file_ = nullptr;
  int saved_ = -1;
};

bool is_set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != 0;
}

}  // namespace

WindowFrontEnd::WindowFrontEnd(int dots) : screen_(dots) {
  // SDL's fallbacks (an off-screen or a dummy display) would run the program invisibly:
  // unless SDL_VIDEODRIVER names a driver, only the displays the environment names are tried.
  if (!is_set("SDL_VIDEODRIVER")) {
    std::string drivers;
    if (is_set("DISPLAY")) drivers = "x11";
    if (is_set("WAYLAND_DISPLAY")) drivers += drivers.empty() ? "wayland" : ",wayland";
    if (drivers.empty()) {
      error_ = "no display to show it on (DISPLAY and WAYLAND_DISPLAY are not set)";
      return;
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
  }
  if (is_set("DISPLAY") &&
      (!is_set("SDL_VIDEODRIVER") || std::strstr(std::getenv("SDL_VIDEODRIVER"), "x11"))) {
    drop_late_wakeup_errors_of_x11();
  }
  StderrCapture printed;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    std::string displays;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
      if (!is_set(name) || is_set("SDL_VIDEODRIVER")) continue;
      displays += (displays.empty() ? "" : " or ") + std::string(std::getenv(name));
    }
    error_ = displays.empty()
                 ? std::string(SDL_GetError())
                 : "the display " + displays + " cannot be reached (" + SDL_GetError() + ")";
    const std::string said = printed.finish();
    if (!said.empty()) error_ += ": " + said;
    return;
  }
  (void)printed.finish();
  // The window's surface in memory shared with the display server (under X11), not the
  // texture of a 3D renderer, which presents the whole window for every change and costs a
  // software renderer (a virtual or remote display) milliseconds for a cursor blink.
  // SDL_FRAMEBUFFER_ACCELERATION in the environment still decides.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  int scale = 2;
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
    scale = std::min(2, fit_scale(mode.w * 9 / 10, mode.h * 9 / 10, screen_width(), 400));
  }
  window_ = SDL_CreateWindow("Kalvoset", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             screen_width() * scale, 400 * scale,
                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (window_ == nullptr) {
    error_ = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return;
  }
  // The picture goes into the window's own surface, so that a change updates only the part of
  // the window it covers, and is shown without waiting for the display's refresh.
  if (SDL_GetWindowSurface(window_) == nullptr) {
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

bool WindowFrontEnd::is_full_screen_key(const SDL_Event& ev) {
  if (ev.type != SDL_KEYDOWN) return false;
  const SDL_Keycode sym = ev.key.keysym.sym;
  const bool alt = (ev.key.keysym.mod & KMOD_ALT) != 0;
  return sym == SDLK_F11 || (alt && (sym == SDLK_RETURN || sym == SDLK_KP_ENTER));
}

std::string WindowFrontEnd::title_text(std::string_view title) {
  return title_for_display(title);
}

void WindowFrontEnd::set_title(const std::string& title) {
  if (window_ != nullptr) SDL_SetWindowTitle(window_, title_text(title).c_str());
}

void WindowFrontEnd::toggle_full_screen() {
  const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
  // The desktop's own mode: the picture is scaled into it as into any window size.
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  unshown_full_ = true;
  show();
}

bool WindowFrontEnd::full_screen() const {
  return window_ != nullptr && (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
}

void WindowFrontEnd::handle(const SDL_Event& ev) {
  const bool after_close = std::exchange(close_just_requested_, false);
  switch (ev.type) {
    case SDL_QUIT:
      // The close button gives a window event, then (for the last window) this quit: the
      // same request. A quit alone comes from a signal (SIGINT, SIGTERM): nobody at the
      // window asked, so the run ends where it stands, as at the end of input.
      if (!after_close) closed_ = true;
      return;
    case SDL_WINDOWEVENT:
      if (ev.window.event == SDL_WINDOWEVENT_CLOSE) {
        events_.emplace_back(CloseRequest{});
        close_just_requested_ = true;
        return;
      }
      // The picture is the same; the window needs all of it again.
      if (ev.window.event == SDL_WINDOWEVENT_EXPOSED ||
          ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        unshown_full_ = true;
        show();
      }
      return;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEMOTION:
    case SDL_MOUSEWHEEL:
      handle_mouse(ev);
      return;
    case SDL_KEYDOWN:
    case SDL_TEXTINPUT:
      // The window's own keys: never passed on to the program.
      if (is_full_screen_key(ev)) {
        if (ev.key.repeat == 0) toggle_full_screen();
        return;
      }
      for (int code : keys_of(ev)) events_.emplace_back(code);
      // A key shows the cursor at once, as text editors do.
      cursor_on_ = true;
      next_blink_ = SDL_GetTicks() + kBlinkMs;
      return;
    default:
      return;
  }
}

void WindowFrontEnd::gather(const Damage& damage) {
  if (damage.full) {
    unshown_full_ = true;
    return;
  }
  for (int row = 0; row < Adapter::kRows; ++row) {
    const Damage::Span& span = damage.rows[static_cast<std::size_t>(row)];
    if (span.empty()) continue;
    Damage::Span& into = unshown_.rows[static_cast<std::size_t>(row)];
    into.first = std::min(into.first, span.first);
    into.last = std::max(into.last, span.last);
  }
  unshown_.cells += damage.cells;
}

void WindowFrontEnd::refresh() {
  if (window_ == nullptr || adapter_ == nullptr) return;
  const Damage& damage = screen_.update(*adapter_, cursor_on_);
  if (!damage.empty()) {
    ++draws_;
    gather(damage);
  }
  if (!showing_due()) return;
  // Shown at once unless a picture went up a moment ago; then when the moment is over.
  if (shows_ > 0 && SDL_GetTicks() - last_show_ < kFrameMs) return;
  show();
}

void WindowFrontEnd::show() {
  if (window_ == nullptr || adapter_ == nullptr) return;
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr) return;
  const Frame& frame = screen_.frame();
  if (frame.rgba.empty()) return;
  // SDL only reads the picture here (it is the source of the blits).
  SDL_Surface* picture =
      SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(frame.rgba.data()), frame.width,
                                         frame.height, 32, frame.width * 4, SDL_PIXELFORMAT_RGBA32);
  if (picture == nullptr) return;
  SDL_SetSurfaceBlendMode(picture, SDL_BLENDMODE_NONE);
  const int scale = fit_scale(surface->w, surface->h, frame.width, frame.height);
  const int x0 = (surface->w - frame.width * scale) / 2;
  const int y0 = (surface->h - frame.height * scale) / 2;
  if (unshown_full_ || shows_ == 0 || surface != shown_surface_) {
    // All of it, centred on black.
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    SDL_Rect dst{x0, y0, frame.width * scale, frame.height * scale};
    SDL_BlitScaled(picture, nullptr, surface, &dst);
    SDL_UpdateWindowSurface(window_);
  } else {
    // Only the rows of cells drawn again, each as wide as its cells drawn.
    const int dots = screen_.dots();
    const int cell_h = frame.height / Adapter::kRows;
    std::array<SDL_Rect, Adapter::kRows> rects;
    int count = 0;
    for (int row = 0; row < Adapter::kRows; ++row) {
      const Damage::Span& span = unshown_.rows[static_cast<std::size_t>(row)];
      if (span.empty()) continue;
      const SDL_Rect src{span.first * dots, row * cell_h, (span.last - span.first + 1) * dots,
                         cell_h};
      SDL_Rect dst{x0 + src.x * scale, y0 + src.y * scale, src.w * scale, src.h * scale};
      SDL_BlitScaled(picture, &src, surface, &dst);
      rects[static_cast<std::size_t>(count++)] =
          SDL_Rect{x0 + src.x * scale, y0 + src.y * scale, src.w * scale, src.h * scale};
    }
    if (count > 0) SDL_UpdateWindowSurfaceRects(window_, rects.data(), count);
  }
  SDL_FreeSurface(picture);
  shown_surface_ = surface;
  ++shows_;
  last_show_ = SDL_GetTicks();
  unshown_.clear();
  unshown_full_ = false;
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
  if (showing_due()) sooner(last_show_ + kFrameMs);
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

namespace {

// The cell under a window point; outside the picture nullopt, or with `nearest` the cell at
// the picture's edge nearest to it.
std::optional<std::pair<int, int>> cell_of(int x, int y, const WindowFrontEnd::Geometry& g,
                                           bool nearest) {
  if (g.window_w <= 0 || g.window_h <= 0 || g.frame_w <= 0 || g.frame_h <= 0) return std::nullopt;
  // Window coordinates to drawing pixels (they differ on a high-density display), then into
  // the picture, which is scaled by a whole factor and centred.
  const long scale = WindowFrontEnd::fit_scale(g.output_w, g.output_h, g.frame_w, g.frame_h);
  const long picture_w = g.frame_w * scale, picture_h = g.frame_h * scale;
  long px = static_cast<long>(x) * g.output_w / g.window_w - (g.output_w - picture_w) / 2;
  long py = static_cast<long>(y) * g.output_h / g.window_h - (g.output_h - picture_h) / 2;
  if (px < 0 || py < 0 || px >= picture_w || py >= picture_h) {
    if (!nearest) return std::nullopt;
    px = std::clamp(px, 0L, picture_w - 1);
    py = std::clamp(py, 0L, picture_h - 1);
  }
  return std::make_pair(static_cast<int>(py * Adapter::kRows / picture_h),
                        static_cast<int>(px * Adapter::kCols / picture_w));
}

}  // namespace

std::optional<std::pair<int, int>> WindowFrontEnd::cell_at(int x, int y, const Geometry& g) {
  return cell_of(x, y, g, false);
}

void WindowFrontEnd::handle_mouse(const SDL_Event& ev) {
  Geometry g;
  SDL_GetWindowSize(window_, &g.window_w, &g.window_h);
  const SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr) return;
  g.output_w = surface->w;
  g.output_h = surface->h;
  g.frame_w = screen_.frame().width;
  g.frame_h = screen_.frame().height;
  auto button_of = [](Uint8 b) -> std::optional<MouseButton> {
    if (b == SDL_BUTTON_LEFT) return MouseButton::kLeft;
    if (b == SDL_BUTTON_MIDDLE) return MouseButton::kMiddle;
    if (b == SDL_BUTTON_RIGHT) return MouseButton::kRight;
    return std::nullopt;
  };
  MouseEvent e;
  std::optional<std::pair<int, int>> cell;
  if (ev.type == SDL_MOUSEBUTTONDOWN || ev.type == SDL_MOUSEBUTTONUP) {
    const std::optional<MouseButton> button = button_of(ev.button.button);
    if (!button) return;
    e.button = *button;
    if (ev.type == SDL_MOUSEBUTTONDOWN) {
      cell = cell_at(ev.button.x, ev.button.y, g);
      e.action = MouseAction::kPress;
      // SDL counts on (3 for a third press); every second press is a double click.
      e.clicks = ev.button.clicks % 2 == 0 ? 2 : 1;
      drag_cell_ = cell;
    } else {
      e.action = MouseAction::kRelease;
      // Let go outside the picture: at the nearest cell, so that a held button is released.
      cell = cell_of(ev.button.x, ev.button.y, g, true);
      drag_cell_.reset();
    }
  } else if (ev.type == SDL_MOUSEMOTION) {
    const Uint32 held = ev.motion.state;
    if ((held & SDL_BUTTON_LMASK) != 0) {
      e.button = MouseButton::kLeft;
    } else if ((held & SDL_BUTTON_MMASK) != 0) {
      e.button = MouseButton::kMiddle;
    } else if ((held & SDL_BUTTON_RMASK) != 0) {
      e.button = MouseButton::kRight;
    } else {
      return;  // motion with no button held
    }
    e.action = MouseAction::kDrag;
    cell = cell_at(ev.motion.x, ev.motion.y, g);
    if (!cell || cell == drag_cell_) return;  // outside, or still in the same cell
    drag_cell_ = cell;
  } else {  // SDL_MOUSEWHEEL
    int y = ev.wheel.y;
    if (ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
    if (y == 0) return;  // sideways
    e.action = y > 0 ? MouseAction::kWheelUp : MouseAction::kWheelDown;
    e.button = MouseButton::kNone;
    cell = cell_at(ev.wheel.mouseX, ev.wheel.mouseY, g);
  }
  if (!cell) return;
  e.row = cell->first;
  e.col = cell->second;
  events_.emplace_back(e);
}

std::optional<InputEvent> WindowFrontEnd::next_input(bool blocking) {
  SDL_Event ev;
  if (blocking) {
    while (events_.empty() && !closed_) {
      if (SDL_WaitEventTimeout(&ev, next_wake()) != 0) {
        handle(ev);
        while (SDL_PollEvent(&ev) != 0) handle(ev);
      }
      tick();
    }
  } else {
    while (SDL_PollEvent(&ev) != 0) handle(ev);
    tick();
  }
  if (events_.empty()) return std::nullopt;  // none waiting, or the window was closed
  const InputEvent event = events_.front();
  events_.pop_front();
  return event;
}

std::optional<InputEvent> WindowFrontEnd::wait_input() {
  return next_input(true);
}

std::optional<InputEvent> WindowFrontEnd::poll_input() {
  return next_input(false);
}

std::optional<int> WindowFrontEnd::wait_key() {
  for (;;) {
    const std::optional<InputEvent> event = next_input(true);
    if (!event) return std::nullopt;  // the window was closed
    if (const int* code = std::get_if<int>(&*event)) return *code;
    if (std::holds_alternative<CloseRequest>(*event)) {
      closed_ = true;  // keys alone cannot answer it
      return std::nullopt;
    }
  }
}

int WindowFrontEnd::poll_key() {
  for (;;) {
    const std::optional<InputEvent> event = next_input(false);
    if (!event) return 0;
    if (const int* code = std::get_if<int>(&*event)) return *code;
    if (std::holds_alternative<CloseRequest>(*event)) {
      closed_ = true;
      return 0;
    }
  }
}

Result<std::unique_ptr<FrontEnd>> make_window_frontend(int dots) {
  auto fe = std::make_unique<WindowFrontEnd>(dots);
  if (!fe->is_open()) return fail(fe->error());
  return std::unique_ptr<FrontEnd>(std::move(fe));
}

bool window_display_available() {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (driver != nullptr && *driver != 0) return true;
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 != nullptr && *x11 != 0) || (wayland != nullptr && *wayland != 0);
}

}  // namespace kalvoset
