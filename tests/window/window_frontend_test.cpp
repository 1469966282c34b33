/*
 * Checks the SDL window front-end against the adapter it shows and the events it is fed. Pixel
 * tests change an adapter, call present, then render the same adapter with render_frame and
 * compare that picture with the window's surface, scaled and centred. Input tests go through SDL's
 * event queue, which belongs to the process: the front-end is opened first, then made-up events
 * are pushed, then its wait and poll calls must return the matching codes in order. Mapping,
 * scaling and title rules are static calls, tested without opening a window. The draws and shows
 * counters tell what was redrawn or put on the screen.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "kalvoset/console/keys.h"
#include "kalvoset/frontends/window.h"
#include "kalvoset/platform/adapter.h"
#include "kalvoset/platform/renderer.h"

namespace kalvoset {
namespace {

class WindowTest : public ::testing::Test {
 protected:
  // Runs before the test body, so the variables are set before a front-end starts SDL's video,
  // which reads them. The offscreen driver needs no display, and the last argument 1 replaces a
  // value the caller had set.
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
  }
};

// An event of the type with every other field zero.
SDL_Event event_of(Uint32 type) {
  SDL_Event ev;
  // Clears the whole union, so a field that a helper leaves unset reads as zero and not as stack
  // garbage.
  std::memset(&ev, 0, sizeof ev);
  ev.type = type;
  return ev;
}

SDL_Event key_down(SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
  // Fills the key code and modifiers alone; the scan code and repeat count stay 0, so a mapping
  // has to go by sym.
  SDL_Event ev = event_of(SDL_KEYDOWN);
  ev.key.keysym.sym = sym;
  ev.key.keysym.mod = mod;
  return ev;
}

SDL_Event text_input(const char* utf8) {
  SDL_Event ev = event_of(SDL_TEXTINPUT);
  // Copies at most one byte less than the array holds; the zero already there from event_of ends
  // the string. Longer text is cut, perhaps inside a character.
  std::strncpy(ev.text.text, utf8, sizeof ev.text.text - 1);
  return ev;
}

// What the window shows: its surface as RGBA bytes, w x h pixels.
std::vector<std::uint8_t> window_pixels(const WindowFrontEnd& fe, int* w, int* h) {
  // The surface belongs to the window and must not be freed here.
  SDL_Surface* surface = SDL_GetWindowSurface(fe.window());
  // Leaves w and h untouched, so callers set them beforehand and test for an empty result first.
  if (surface == nullptr) return {};
  *w = surface->w;
  *h = surface->h;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(surface->w) * surface->h * 4);
  // Converts from whatever format the surface has. Its rows may be padded, hence the separate
  // pitch; the output rows are packed at 4 bytes a pixel, in the byte order R, G, B, A.
  if (SDL_ConvertPixels(surface->w, surface->h, surface->format->format, surface->pixels,
                        surface->pitch, SDL_PIXELFORMAT_RGBA32, out.data(), surface->w * 4) != 0)
    return {};
  return out;
}

// How many pixels of the window differ from the picture scaled by the largest whole factor
// that fits and centred (-1 when the window cannot be read).
int window_mismatches(const WindowFrontEnd& fe, const Frame& expected) {
  int out_w = 0, out_h = 0;
  const std::vector<std::uint8_t> pixels = window_pixels(fe, &out_w, &out_h);
  if (pixels.empty()) return -1;
  // Same rule as the front-end's own scale, so the comparison follows the window's real size. A
  // 1400 x 900 window with a 640 x 400 picture gives scale 2 and borders x0 = 60, y0 = 50. The
  // window must be no smaller than the picture, or the offsets go negative.
  const int scale = WindowFrontEnd::fit_scale(out_w, out_h, expected.width, expected.height);
  const int x0 = (out_w - expected.width * scale) / 2;
  const int y0 = (out_h - expected.height * scale) / 2;
  int mismatches = 0;
  for (int y = 0; y < expected.height; ++y) {
    for (int x = 0; x < expected.width; ++x) {
      // Byte offset of the picture's pixel: x = 2, y = 1 in a picture 640 wide is (640 + 2) * 4 =
      // 2568.
      const std::size_t e = (static_cast<std::size_t>(y) * expected.width + x) * 4;
      // One picture pixel covers scale x scale window pixels and each is compared, so a single
      // wrong picture pixel can count 4 at scale 2. The border is not looked at.
      for (int sy = 0; sy < scale; ++sy) {
        for (int sx = 0; sx < scale; ++sx) {
          const std::size_t g =
              (static_cast<std::size_t>(y0 + y * scale + sy) * out_w + x0 + x * scale + sx) * 4;
          // Compares red, green and blue; the fourth byte, alpha, is left out.
          if (std::memcmp(&pixels[g], &expected.rgba[e], 3) != 0) ++mismatches;
        }
      }
    }
  }
  return mismatches;
}

TEST_F(WindowTest, WindowShowsExactlyWhatTheAdapterRenders) {
  Adapter adapter;
  // A glyph of our own in slot 65, so the window must draw from font memory, not a fixed font.
  std::vector<std::uint8_t> font(256 * 16);
  // Within one row the byte differs for each code, so a wrong glyph shows up as wrong dots. Code
  // 65, row 1: 65 ^ 37 = 100.
  for (int code = 0; code < 256; ++code)
    for (int row = 0; row < 16; ++row)
      font[static_cast<std::size_t>(code * 16 + row)] =
          static_cast<std::uint8_t>(code ^ (row * 37));
  // The BIOS call that loads a user font: AH = 11h with AL = 0, BH the bytes per glyph (16), CX
  // the number of glyphs, DX the first code, ES:BP the glyph data.
  BiosRegs r;
  r.ax = 0x1100;
  r.bx = 16 << 8;
  r.cx = 256;
  r.dx = 0;
  r.es_bp = font.data();
  adapter.int10(r);
  // Codes run on through the rows and wrap at 256: row 3, column 16 is 256, stored as 0.
  // Attributes go from 0 to 24 + 79 = 103, so bit 7 stays clear in this test.
  for (int row = 0; row < Adapter::kRows; ++row)
    for (int col = 0; col < Adapter::kCols; ++col)
      adapter.set_cell(row, col,
                       Cell{static_cast<std::uint8_t>(row * 80 + col),
                            static_cast<std::uint8_t>((row + col) & 0xFF)});
  adapter.set_cursor_pos(3, 7);
  adapter.set_cursor_shape(3);

  WindowFrontEnd fe;
  ASSERT_TRUE(fe.is_open()) << fe.error();
  fe.present(adapter);

  Frame expected;
  // Takes the blink phase from the front-end; with the cursor switched on, a picture in the other
  // phase would differ in the cursor's cell.
  render_frame(adapter, expected, fe.cursor_phase());
  // 80 columns of 8 pixels and 25 rows of 16.
  ASSERT_EQ(expected.width, 640);
  ASSERT_EQ(expected.height, 400);

  EXPECT_EQ(window_mismatches(fe, expected), 0);
}

TEST_F(WindowTest, KeysMapToTheProgramsCodes) {
  struct Case {
    SDL_Keycode sym;
    Uint16 mod;
    int code;
  };
  // Either Ctrl key counts. A letter with Ctrl gives its place in the alphabet (n is 14), and F3,
  // F7 and F10 give 1 minus their number, while F1 is 28.
  const Case cases[] = {
      {SDLK_HOME, KMOD_NONE, key::kHome},
      {SDLK_HOME, KMOD_LCTRL, key::kCtrlHome},
      {SDLK_END, KMOD_NONE, key::kEnd},
      {SDLK_END, KMOD_RCTRL, key::kCtrlEnd},
      {SDLK_PAGEUP, KMOD_NONE, key::kPgUp},
      {SDLK_PAGEUP, KMOD_LCTRL, key::kCtrlPgUp},
      {SDLK_PAGEDOWN, KMOD_NONE, key::kPgDn},
      {SDLK_PAGEDOWN, KMOD_LCTRL, key::kCtrlPgDn},
      {SDLK_LEFT, KMOD_NONE, 19},
      {SDLK_RIGHT, KMOD_NONE, 4},
      {SDLK_UP, KMOD_NONE, 5},
      {SDLK_DOWN, KMOD_NONE, 24},
      {SDLK_INSERT, KMOD_NONE, 22},
      {SDLK_DELETE, KMOD_NONE, 7},
      {SDLK_TAB, KMOD_NONE, 9},
      {SDLK_RETURN, KMOD_NONE, 13},
      {SDLK_KP_ENTER, KMOD_NONE, 13},
      {SDLK_ESCAPE, KMOD_NONE, 27},
      {SDLK_BACKSPACE, KMOD_NONE, 8},
      {SDLK_F1, KMOD_NONE, 28},
      {SDLK_F3, KMOD_NONE, -2},
      {SDLK_F7, KMOD_NONE, -6},
      {SDLK_F10, KMOD_NONE, -9},
      {SDLK_n, KMOD_LCTRL, 14},
      {SDLK_o, KMOD_LCTRL, 15},
      {SDLK_r, KMOD_LCTRL, 18},
      {SDLK_y, KMOD_LCTRL, 25},
  };
  for (const Case& c : cases) {
    const std::vector<int> got = WindowFrontEnd::keys_of(key_down(c.sym, c.mod));
    // Ends the test on an empty result, before got[0] would read past the end.
    ASSERT_EQ(got.size(), 1u) << "sym " << c.sym;
    EXPECT_EQ(got[0], c.code) << "sym " << c.sym;
  }
  // A plain letter comes as text input, not as a key press: no double key.
  EXPECT_TRUE(WindowFrontEnd::keys_of(key_down(SDLK_a)).empty());
  // One event can carry several characters and gives one code for each, in order. The unit is the
  // character, not the byte: the five bytes of the next case are U+00E9 and U+2591, so two codes.
  EXPECT_EQ(WindowFrontEnd::keys_of(text_input("a}")), (std::vector<int>{'a', '}'}));
  // Text input is mapped back to code page 437.
  EXPECT_EQ(WindowFrontEnd::keys_of(text_input("\xC3\xA9\xE2\x96\x91")),
            (std::vector<int>{130, 176}));
}

TEST_F(WindowTest, PushedEventsArriveInOrderAndClosingEndsInput) {
  Adapter adapter;
  WindowFrontEnd fe;
  ASSERT_TRUE(fe.is_open()) << fe.error();
  fe.present(adapter);
  // 0 means that no key is waiting; it does not block.
  EXPECT_EQ(fe.poll_key(), 0);
  SDL_Event a = key_down(SDLK_F1);
  SDL_Event b = text_input("x");
  SDL_Event c = key_down(SDLK_HOME, KMOD_LCTRL);
  // SDL copies the event into its queue, so the local variable may be reused or go out of scope
  // afterwards.
  SDL_PushEvent(&a);
  SDL_PushEvent(&b);
  SDL_PushEvent(&c);
  EXPECT_EQ(fe.wait_key(), std::optional<int>(28));
  EXPECT_EQ(fe.wait_key(), std::optional<int>('x'));
  EXPECT_EQ(fe.poll_key(), key::kCtrlHome);
  SDL_Event quit = event_of(SDL_QUIT);
  SDL_PushEvent(&quit);
  // An empty optional stands for the end of input, as distinct from the 0 of poll_key.
  EXPECT_EQ(fe.wait_key(), std::nullopt);
}

SDL_Event window_event(Uint8 what) {
  SDL_Event ev = event_of(SDL_WINDOWEVENT);
  ev.window.event = what;
  return ev;
}

SDL_Event quit_event() {
  return event_of(SDL_QUIT);
}

TEST_F(WindowTest, TheCloseButtonIsOneRequestAndTheWindowGoesOn) {
  Adapter adapter;
  WindowFrontEnd fe;
  ASSERT_TRUE(fe.is_open()) << fe.error();
  fe.present(adapter);
  // The close button: SDL's window event, then its quit for the last window; then a key.
  // Asked again after an answer that stayed ('b'): again one request.
  for (const char* after : {"a", "b"}) {
    SCOPED_TRACE(after);
    // The loop variable is a copy because SDL_PushEvent takes a pointer to a non-const event.
    for (SDL_Event ev : {window_event(SDL_WINDOWEVENT_CLOSE), quit_event(), text_input(after)}) {
      SDL_PushEvent(&ev);
    }
    // The close event and the quit after it must merge into one request. Were the quit left in the
    // queue, the next wait would return nothing instead of the letter.
    EXPECT_EQ(fe.wait_input(), std::optional<InputEvent>(CloseRequest{}));
    EXPECT_EQ(fe.wait_input(), std::optional<InputEvent>(InputEvent{after[0]}));
  }
  // A quit alone (SDL's answer to SIGINT or SIGTERM) ends the input, asking nothing.
  SDL_Event quit = quit_event();
  SDL_PushEvent(&quit);
  EXPECT_EQ(fe.wait_input(), std::nullopt);
}

TEST(WindowKeys, F11AndAltEnterAreTheWindowsOwn) {
  struct Case {
    SDL_Keycode sym;
    Uint16 mod;
    bool full_screen_key;
  };
  // F11 counts with Shift too, and both Enter keys count with either Alt. Enter alone or with Ctrl
  // stays a key for the program.
  const Case cases[] = {
      {SDLK_F11, KMOD_NONE, true},      {SDLK_F11, KMOD_LSHIFT, true},
      {SDLK_RETURN, KMOD_LALT, true},   {SDLK_RETURN, KMOD_RALT, true},
      {SDLK_KP_ENTER, KMOD_LALT, true}, {SDLK_RETURN, KMOD_NONE, false},
      {SDLK_RETURN, KMOD_LCTRL, false}, {SDLK_F10, KMOD_NONE, false},
      {SDLK_F1, KMOD_LALT, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(SDL_GetKeyName(c.sym)) + " mod " + std::to_string(c.mod));
    EXPECT_EQ(WindowFrontEnd::is_full_screen_key(key_down(c.sym, c.mod)), c.full_screen_key);
  }
  // A carriage return that arrives as text is no key press, so it must not switch the screen.
  EXPECT_FALSE(WindowFrontEnd::is_full_screen_key(text_input("\r")));
}

TEST(WindowTitle, NamesFromOutsideShowAsValidTextWithoutControls) {
  // Each invalid byte or control character becomes one U+FFFD (EF BF BD), and the printable rest
  // of an escape sequence stays. C2 9B is two bytes but one character, so one replacement. That
  // literal is split before "1m" because a hex escape would take the 1 as a further digit.
  const std::pair<std::string, std::string> cases[] = {
      {"Kalvoset - A.F16 *", "Kalvoset - A.F16 *"},
      {"Kalvoset - \xC3\xA9t\xC3\xA9.F16", "Kalvoset - \xC3\xA9t\xC3\xA9.F16"},
      {"Kalvoset - \xFF.F16", "Kalvoset - \xEF\xBF\xBD.F16"},                    // no UTF-8
      {"Kalvoset - a\x1B]0;x\x07", "Kalvoset - a\xEF\xBF\xBD]0;x\xEF\xBF\xBD"},  // controls
      {"Kalvoset - \xC2\x9B"
       "1m",
       "Kalvoset - \xEF\xBF\xBD"
       "1m"},  // C1 control
  };
  for (const auto& [given, shown] : cases) {
    SCOPED_TRACE(given);
    EXPECT_EQ(WindowFrontEnd::title_text(given), shown);
  }
}

TEST_F(WindowTest, TheTitleAndFullScreenReachTheWindow) {
  Adapter adapter;
  WindowFrontEnd fe;
  ASSERT_TRUE(fe.is_open()) << fe.error();
  EXPECT_STREQ(SDL_GetWindowTitle(fe.window()), "Kalvoset");
  fe.set_title("Kalvoset - A.F16 *");
  EXPECT_STREQ(SDL_GetWindowTitle(fe.window()), "Kalvoset - A.F16 *");
  fe.present(adapter);
  EXPECT_FALSE(fe.full_screen());
  // F11 and Alt-Enter switch, and no key reaches the program.
  struct Case {
    SDL_Event key;
    bool full_screen;
  };
  // The order matters: F11 must turn full screen on so that Alt-Enter can be seen to turn it off.
  for (const Case& c :
       {Case{key_down(SDLK_F11), true}, Case{key_down(SDLK_RETURN, KMOD_LALT), false}}) {
    SCOPED_TRACE(SDL_GetKeyName(c.key.key.keysym.sym));
    SDL_Event key = c.key;
    SDL_Event after = text_input("z");
    SDL_PushEvent(&key);
    SDL_PushEvent(&after);
    // The letter was pushed behind the switching key, so getting it first proves that the key
    // itself was swallowed.
    EXPECT_EQ(fe.wait_input(), std::optional<InputEvent>(InputEvent{'z'}));
    EXPECT_EQ(fe.full_screen(), c.full_screen);
  }
}

TEST_F(WindowTest, PresentRedrawsOnlyWhenTheScreenChanged) {
  Adapter adapter;
  WindowFrontEnd fe;
  ASSERT_TRUE(fe.is_open()) << fe.error();
  fe.present(adapter);
  const int first = fe.draws();
  EXPECT_GE(first, 1);
  fe.present(adapter);
  fe.present(adapter);
  EXPECT_EQ(fe.draws(), first);
  adapter.set_cell(0, 0, Cell{'x', 0x1F});
  fe.present(adapter);
  EXPECT_EQ(fe.draws(), first + 1);
  std::vector<std::uint8_t> font(256 * 16, 0xFF);
  BiosRegs r;
  r.ax = 0x1100;
  r.bx = 16 << 8;
  r.cx = 256;
  r.es_bp = font.data();
  // No cell is written here, yet new glyphs change how cells look, so a font load has to count as
  // a change.
  adapter.int10(r);
  fe.present(adapter);
  EXPECT_EQ(fe.draws(), first + 2);
  adapter.set_cursor_pos(10, 10);
  fe.present(adapter);
  EXPECT_EQ(fe.draws(), first + 3);
}

// Changes shown one after another, each only as the cells it changed: the window shows the
// full redraw of the adapter every time (8- and 9-pixel cells).
TEST_F(WindowTest, EveryChangeShownMatchesAFullRedraw) {
  for (int dots : {8, 9}) {
    SCOPED_TRACE("dots " + std::to_string(dots));
    Adapter adapter;
    adapter.set_cursor_shape(3);
    WindowFrontEnd fe(dots);
    ASSERT_TRUE(fe.is_open()) << fe.error();
    fe.present(adapter);
    // A fixed seed repeats the same run for a given build, so a failing step can be reproduced.
    // Another compiler may evaluate the arguments of set_cell in another order and so swap which
    // number is the row.
    std::mt19937 rng(static_cast<unsigned>(dots));
    std::vector<std::uint8_t> glyph(16);
    for (int step = 0; step < 12; ++step) {
      for (int i = 0; i < 6; ++i) {
        adapter.set_cell(static_cast<int>(rng() % 25), static_cast<int>(rng() % 80),
                         Cell{static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng())});
      }
      for (auto& b : glyph) b = static_cast<std::uint8_t>(rng());
      // Replaces one random glyph (CX = 1, DX its code). This alters each cell showing that code,
      // including cells not written in this step, which a redraw by changed cells must also catch.
      BiosRegs r;
      r.ax = 0x1100;
      r.bx = 16 << 8;
      r.cx = 1;
      r.dx = static_cast<std::uint16_t>(rng() % 256);
      r.es_bp = glyph.data();
      adapter.int10(r);
      adapter.set_cursor_pos(static_cast<int>(rng() % 25), static_cast<int>(rng() % 80));
      const int shows = fe.shows();
      fe.present(adapter);
      // A picture right after another is shown a moment later, at the next key poll.
      for (int wait = 0; wait < 100 && fe.showing_due(); ++wait) {
        // Up to 100 rounds of 2 ms; poll_key is what puts the postponed picture on the screen, the
        // delay merely lets its time come.
        SDL_Delay(2);
        fe.poll_key();
      }
      ASSERT_FALSE(fe.showing_due());
      // Shown at once or later, one present leads to exactly one show.
      EXPECT_EQ(fe.shows(), shows + 1);
      Frame expected;
      // Rendered after the polling, so the cursor phase is the one now in the window.
      render_frame(adapter, expected, fe.cursor_phase(), dots);
      ASSERT_EQ(expected.width, 80 * dots);
      ASSERT_EQ(window_mismatches(fe, expected), 0) << "step " << step;
    }
  }
}

// Pushes a key press into SDL's queue from a timer.
Uint32 push_key(Uint32, void*) {
  SDL_Event ev = key_down(SDLK_F1);
  SDL_PushEvent(&ev);
  // Returning 0 cancels the timer, so one key comes per SDL_AddTimer. SDL runs this callback on
  // another thread, from which pushing an event is allowed.
  return 0;
}

// Waiting for a key: with no cursor on the screen nothing is drawn or shown until the key
// comes; a blinking cursor draws its one cell about four times a second.
TEST_F(WindowTest, AnIdleWindowDrawsNothingButTheBlinkOfItsCursor) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_TIMER), 0) << SDL_GetError();
  Adapter adapter;
  WindowFrontEnd fe;
  ASSERT_TRUE(fe.is_open()) << fe.error();

  adapter.set_cursor_shape(0);
  fe.present(adapter);
  const int draws = fe.draws(), shows = fe.shows();
  const Uint32 start = SDL_GetTicks();
  // 700 ms spans three blink half periods of 230 ms, long enough for a stray blink to be counted.
  SDL_AddTimer(700, push_key, nullptr);
  EXPECT_EQ(fe.wait_key(), std::optional<int>(key::kF1));
  // Shows that the wait really blocked until the timer's key, with 10 ms of tolerance.
  EXPECT_GE(SDL_GetTicks() - start, 690u);
  EXPECT_EQ(fe.draws(), draws) << "drawn while idle";
  EXPECT_EQ(fe.shows(), shows) << "shown while idle";

  adapter.set_cursor_shape(3);
  fe.present(adapter);
  const int blink_draws = fe.draws(), blink_shows = fe.shows();
  SDL_AddTimer(1000, push_key, nullptr);
  EXPECT_EQ(fe.wait_key(), std::optional<int>(key::kF1));
  // 1000 ms at 230 ms a half period: 4 changes, 3 to 5 on a busy machine.
  EXPECT_GE(fe.draws() - blink_draws, 3);
  EXPECT_LE(fe.draws() - blink_draws, 5);
  EXPECT_EQ(fe.shows() - blink_shows, fe.draws() - blink_draws);
  SDL_QuitSubSystem(SDL_INIT_TIMER);
}

TEST(WindowScale, IntegerScaleThatFits) {
  EXPECT_EQ(WindowFrontEnd::fit_scale(640, 400, 640, 400), 1);
  EXPECT_EQ(WindowFrontEnd::fit_scale(1279, 800, 640, 400), 1);
  EXPECT_EQ(WindowFrontEnd::fit_scale(1280, 800, 640, 400), 2);
  // The smaller factor wins: 3000 / 640 gives 4, 1210 / 400 gives 3.
  EXPECT_EQ(WindowFrontEnd::fit_scale(3000, 1210, 640, 400), 3);
  // A window smaller than the picture would give 0; the scale stays at 1.
  EXPECT_EQ(WindowFrontEnd::fit_scale(100, 100, 640, 400), 1);
}

}  // namespace
}  // namespace kalvoset

namespace kalvoset {

// Lets googletest print a MouseEvent in a failing check. It is found through the namespace of its
// argument, so it must stand in kalvoset itself, which is why the unnamed namespace is closed
// before it and opened again after.
void PrintTo(const MouseEvent& e, std::ostream* os) {
  *os << "mouse(" << static_cast<int>(e.action) << " at " << e.row << "," << e.col << " button "
      << static_cast<int>(e.button) << " clicks " << e.clicks << ")";
}

namespace {

TEST(WindowMouse, PointsOfTheWindowFallOnTheirCells) {
  using G = WindowFrontEnd::Geometry;
  struct Case {
    const char* name;
    G g;
    int x, y;
    std::optional<std::pair<int, int>> cell;
  };
  // The sizes are the window in points, its output in pixels, then the picture; cells are (row,
  // column). Point (16, 32) at scale 2 is picture pixel (8, 16), so cell (1, 1).
  const G twice{1280, 800, 1280, 800, 640, 400};     // scale 2, no border
  // Point (60, 100) lies 0 and 50 pixels into the picture; 50 / 2 = 25 falls in row 1. The right
  // edge is 60 + 1280 = 1340, the first point outside.
  const G bordered{1400, 900, 1400, 900, 640, 400};  // scale 2, 60 and 50 pixels around
  // Points are turned into pixels first: (8, 16) becomes (16, 32), then (8, 16) in the picture.
  const G dense{640, 400, 1280, 800, 640, 400};      // two pixels per window point
  // Row height follows from the picture, 350 / 25 = 14: point (100, 28) is picture pixel (50, 14),
  // so row 1, column 6.
  const G ega{1280, 700, 1280, 700, 640, 350};       // 14-row cells
  const Case cases[] = {
      {"top left", twice, 0, 0, std::make_pair(0, 0)},
      {"last pixel of the first cell", twice, 15, 31, std::make_pair(0, 0)},
      {"next cell", twice, 16, 32, std::make_pair(1, 1)},
      {"bottom right", twice, 1279, 799, std::make_pair(24, 79)},
      {"left of the picture", bordered, 59, 100, std::nullopt},
      {"first column of the picture", bordered, 60, 100, std::make_pair(1, 0)},
      {"above the picture", bordered, 100, 49, std::nullopt},
      {"right of the picture", bordered, 1340, 100, std::nullopt},
      {"high density", dense, 8, 16, std::make_pair(1, 1)},
      {"14-row cells", ega, 100, 28, std::make_pair(1, 6)},
      {"nothing drawn yet", G{640, 400, 640, 400, 0, 0}, 10, 10, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(WindowFrontEnd::cell_at(c.x, c.y, c.g), c.cell) << c.name;
}

SDL_Event button(Uint32 type, Uint8 which, int x, int y, Uint8 clicks = 1) {
  SDL_Event ev = event_of(type);
  ev.button.button = which;
  ev.button.x = x;
  ev.button.y = y;
  ev.button.clicks = clicks;
  return ev;
}

SDL_Event motion(int x, int y, Uint32 held) {
  SDL_Event ev = event_of(SDL_MOUSEMOTION);
  ev.motion.x = x;
  ev.motion.y = y;
  // A mask of the buttons held during the move, not a button number; 0 means a plain move.
  ev.motion.state = held;
  return ev;
}

SDL_Event wheel(int y, int at_x, int at_y) {
  SDL_Event ev = event_of(SDL_MOUSEWHEEL);
  ev.wheel.y = y;
  ev.wheel.mouseX = at_x;
  ev.wheel.mouseY = at_y;
  return ev;
}

// Adds nothing but a suite name of its own; the driver settings come from WindowTest.
class WindowMouseTest : public WindowTest {};

TEST_F(WindowMouseTest, MouseEventsArriveAtTheirCellsBesideTheKeys) {
  Adapter adapter;
  WindowFrontEnd fe;
  ASSERT_TRUE(fe.is_open()) << fe.error();
  fe.present(adapter);
  int w = 0, h = 0;
  SDL_GetWindowSize(fe.window(), &w, &h);
  ASSERT_GT(w, 0);
  // The middle of a cell, in window points.
  auto x_of = [&](int col) { return (2 * col + 1) * w / 160; };
  // With h = 400, row 3 gives 7 * 400 / 50 = 56, the middle of pixels 48 to 63. This holds while
  // the picture fills the window without a border.
  auto y_of = [&](int row) { return (2 * row + 1) * h / 50; };
  const std::vector<SDL_Event> pushed = {
      button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, x_of(5), y_of(3)),
      motion(x_of(5) + 1, y_of(3), SDL_BUTTON_LMASK),  // the same cell: nothing
      motion(x_of(6), y_of(4), SDL_BUTTON_LMASK),
      key_down(SDLK_F1),
      motion(x_of(7), y_of(4), 0),                               // no button held: nothing
      button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, -20, y_of(4)),  // beside the window
      button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, x_of(79), y_of(24), 2),
      button(SDL_MOUSEBUTTONDOWN, 4, x_of(1), y_of(1)),  // a fourth button: nothing
      wheel(1, x_of(10), y_of(11)),
      wheel(-2, x_of(0), y_of(0)),
  };
  // Ten events go in and seven come out. The release at x = -20 is kept and moved to column 0, so
  // a drag that leaves the window still ends. A wheel step of -2 gives a single event.
  const std::vector<InputEvent> expected = {
      MouseEvent{MouseAction::kPress, 3, 5, MouseButton::kLeft, 1},
      MouseEvent{MouseAction::kDrag, 4, 6, MouseButton::kLeft, 1},
      InputEvent{key::kF1},
      MouseEvent{MouseAction::kRelease, 4, 0, MouseButton::kLeft, 1},
      MouseEvent{MouseAction::kPress, 24, 79, MouseButton::kRight, 2},
      MouseEvent{MouseAction::kWheelUp, 11, 10, MouseButton::kNone, 1},
      MouseEvent{MouseAction::kWheelDown, 0, 0, MouseButton::kNone, 1},
  };
  for (SDL_Event ev : pushed) SDL_PushEvent(&ev);
  std::vector<InputEvent> got;
  while (auto event = fe.poll_input()) got.push_back(*event);
  EXPECT_EQ(got, expected);

  // Key waits pass the mouse by.
  for (SDL_Event ev : pushed) SDL_PushEvent(&ev);
  // Skips the press and the drag that were queued ahead of F1.
  EXPECT_EQ(fe.wait_key(), std::optional<int>(key::kF1));
  // Finds no key, and in looking discards the mouse events behind F1. The next check relies on
  // that: called before this line, poll_input would still return the release.
  EXPECT_EQ(fe.poll_key(), 0);
  EXPECT_EQ(fe.poll_input(), std::nullopt);
}

}  // namespace
}  // namespace kalvoset
