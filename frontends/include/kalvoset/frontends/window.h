// The window front-end: the emulated VGA text screen drawn pixel by pixel in an SDL2
// window, from the adapter's text memory and its current font.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kalvoset/base/result.h"
#include "kalvoset/console/frontend.h"
#include "kalvoset/platform/renderer.h"

struct SDL_Window;
struct SDL_Surface;
union SDL_Event;

namespace kalvoset {

// The window front-end, or why no window can be opened (or that the program was built
// without it). dots: the width of a cell in pixels, 8 or 9 (as the VGA text mode draws it).
Result<std::unique_ptr<FrontEnd>> make_window_frontend(int dots = kNarrowDots);
// True when a display for the window front-end is reachable (for --ui=auto).
bool window_display_available();
// The SDL2 library the window front-end loads, as --version tells it: its version and the
// file it was found in, or why it cannot be loaded. Loads the library.
std::string window_library_version();

class WindowFrontEnd : public FrontEnd {
 public:
  // Opens the window for cells dots pixels wide (8 or 9); is_open() tells whether it worked,
  // error() why not.
  explicit WindowFrontEnd(int dots = kNarrowDots);
  ~WindowFrontEnd() override;
  WindowFrontEnd(const WindowFrontEnd&) = delete;
  WindowFrontEnd& operator=(const WindowFrontEnd&) = delete;

  bool is_open() const { return window_ != nullptr; }
  const std::string& error() const { return error_; }

  void present(const Adapter& adapter) override;
  std::optional<int> wait_key() override;
  int poll_key() override;
  std::optional<InputEvent> wait_input() override;
  std::optional<InputEvent> poll_input() override;

  // Shows the title in the window's title bar (a name that is no UTF-8, or that holds
  // control characters, shows U+FFFD in their place).
  void set_title(const std::string& title) override;

  // The key codes an SDL event gives (exposed for the tests).
  static std::vector<int> keys_of(const SDL_Event& ev);
  // F11 and Alt-Enter switch full screen on and off; the program never sees them.
  static bool is_full_screen_key(const SDL_Event& ev);
  // The title as the window shows it: valid UTF-8 without control characters.
  static std::string title_text(std::string_view title);
  bool full_screen() const;
  // The integer scale that fits the screen into a window of w x h pixels (at least 1).
  static int fit_scale(int w, int h, int screen_w, int screen_h);

  // The sizes that place a point of the window on the screen: the window in its own
  // coordinates (SDL's mouse events), its drawing area in pixels, the picture of the screen.
  struct Geometry {
    int window_w = 0, window_h = 0;
    int output_w = 0, output_h = 0;
    int frame_w = 0, frame_h = 0;
  };
  // The cell (row, column) under the window point x, y; nullopt outside the picture.
  static std::optional<std::pair<int, int>> cell_at(int x, int y, const Geometry& g);

  // The picture last drawn into the window (before scaling), for the tests.
  const Frame& frame() const { return screen_.frame(); }
  SDL_Window* window() const { return window_; }
  // How many times the picture was drawn again (some cells or all) because the screen changed.
  int draws() const { return draws_; }
  // How many times a picture was shown in the window (presented).
  int shows() const { return shows_; }
  // Whether a picture drawn is still waiting to be shown (it follows within a few ms).
  bool showing_due() const { return unshown_full_ || !unshown_.empty(); }
  // Whether the cursor is in the shown half of its blink.
  bool cursor_phase() const { return cursor_on_; }

 private:
  void handle(const SDL_Event& ev);
  void toggle_full_screen();
  void handle_mouse(const SDL_Event& ev);
  // Waits (blocking) or looks (not) for the next event; nullopt when none or closed.
  std::optional<InputEvent> next_input(bool blocking);
  // Draws what changed into the picture and shows it, at once or when the time comes.
  void refresh();
  // Adds the cells an update drew to those waiting to be shown.
  void gather(const Damage& damage);
  // Shows what is waiting in the window, scaled to fit.
  void show();
  // The cursor's blink and a picture whose time has come.
  void tick();
  // Milliseconds until tick() has something to do; -1 when only an event can bring work.
  int next_wake() const;
  int screen_width() const { return Adapter::kCols * screen_.dots(); }

  SDL_Window* window_ = nullptr;
  const SDL_Surface* shown_surface_ = nullptr;  // the window's surface at the last show
  std::string error_;
  const Adapter* adapter_ = nullptr;
  ScreenRenderer screen_;
  std::deque<InputEvent> events_;
  // The cell of the last drag, so that motion inside one cell is one event.
  std::optional<std::pair<int, int>> drag_cell_;
  bool closed_ = false;
  // The last event was the window's close: the quit that follows is the same request.
  bool close_just_requested_ = false;
  bool cursor_on_ = true;
  bool blinking_ = false;  // the adapter showed a cursor at the last present
  std::uint32_t next_blink_ = 0;
  // What changed in the picture since it was last shown.
  Damage unshown_;
  bool unshown_full_ = false;
  std::uint32_t last_show_ = 0;
  int draws_ = 0;
  int shows_ = 0;
};

}  // namespace kalvoset
