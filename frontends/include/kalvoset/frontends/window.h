// The window front-end: the emulated VGA text screen drawn pixel by pixel in an SDL2
// window, from the adapter's text memory and its current font.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kalvoset/console/frontend.h"
#include "kalvoset/platform/renderer.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;

namespace kalvoset {

// The window front-end. nullptr and *error when no window can be opened or the program was
// built without it.
std::unique_ptr<FrontEnd> make_window_frontend(std::string* error);
// True when a display for the window front-end is reachable (for --ui=auto).
bool window_display_available();

class WindowFrontEnd : public FrontEnd {
 public:
  // Opens the window; is_open() tells whether it worked, error() why not.
  WindowFrontEnd();
  ~WindowFrontEnd() override;
  WindowFrontEnd(const WindowFrontEnd&) = delete;
  WindowFrontEnd& operator=(const WindowFrontEnd&) = delete;

  bool is_open() const { return renderer_ != nullptr; }
  const std::string& error() const { return error_; }

  void present(const Adapter& adapter) override;
  std::optional<int> wait_key() override;
  int poll_key() override;

  // The key codes an SDL event gives (exposed for the tests).
  static std::vector<int> keys_of(const SDL_Event& ev);
  // The integer scale that fits the screen into a window of w x h pixels (at least 1).
  static int fit_scale(int w, int h, int screen_w, int screen_h);

  // The picture last drawn into the window (before scaling), for the tests.
  const Frame& frame() const { return frame_; }
  SDL_Renderer* renderer() const { return renderer_; }
  // How many pictures were drawn into the window so far.
  int draws() const { return draws_; }
  // Whether the cursor is in the shown half of its blink.
  bool cursor_phase() const { return cursor_on_; }

 private:
  void handle(const SDL_Event& ev);
  void draw();

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int tex_w_ = 0, tex_h_ = 0;
  std::string error_;
  const Adapter* adapter_ = nullptr;
  Frame frame_;
  std::deque<int> keys_;
  bool closed_ = false;
  bool cursor_on_ = true;
  std::uint32_t next_blink_ = 0;
  // What the picture in the window was drawn from.
  std::uint64_t drawn_text_ = 0, drawn_font_ = 0;
  bool drawn_cursor_ = false;
  int draws_ = 0;
};

}  // namespace kalvoset
