// The adapter's picture in a terminal that shows pictures: the sixel graphics of the DEC
// terminals (xterm -ti vt340, foot, mlterm, WezTerm, contour) or the kitty graphics protocol
// (kitty, WezTerm, Konsole).
//
// Everything here but ask_terminal_graphics is pure: the answers of the terminal to the start-up
// questions are read from bytes, the picture is composed from the renderer's frame, and the
// encoders give the bytes to send. The front-end asks, reads and writes (terminal_frontend.cpp,
// terminal_screen.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kalvoset/frontends/terminal.h"
#include "kalvoset/platform/adapter.h"
#include "kalvoset/platform/renderer.h"

namespace kalvoset {

// The image id the kitty query uses; its answer names it.
constexpr int kKittyQueryId = 31;

// The questions asked at the start, each ending with the primary device attributes (DA1),
// which every terminal of the VT100 family answers, so that its answer ends the wait. First:
// whether the terminal knows the sixel display mode (DECRQM 80) and its cell size in pixels
// (CSI 16 t). Then, only of a terminal whose DA1 says VT220 or later, the kitty graphics
// query (a one-pixel image that is only checked, never kept): the terminal multiplexers
// (tmux, screen) call themselves VT100s and would take it for a window title.
std::string terminal_graphics_queries();
std::string kitty_graphics_query();

// What the terminal answered.
struct TerminalAnswers {
  bool device_attributes = false;       // the DA1 answer came (the end of the answers)
  int device_class = 0;                 // DA1's first number: 1 VT100, 62 VT220, 63 VT320, ...
  bool sixel = false;                   // DA1 lists 4 (sixel graphics)
  bool kitty = false;                   // the kitty query was answered OK
  int sixel_display_mode = 0;           // DECRQM 80: 0 unknown, 1/3 set, 2/4 reset
  int cell_width = 0, cell_height = 0;  // pixels, 0 unknown
  std::string other;                    // bytes that were none of the answers (typed keys)
};

// Reads the answers out of the bytes the terminal sent after the questions. A sequence cut off
// at the end stays in `*rest` (the caller reads more and calls again with it in front).
TerminalAnswers read_terminal_answers(std::string_view bytes, std::string* rest);
// Adds what `more` answered to `into`.
void merge_answers(TerminalAnswers& into, const TerminalAnswers& more);

// How long the start waits for the answers; a terminal that does not answer shows text only.
constexpr int kTerminalAnswerWaitMs = 150;

// Writes the questions to `out` and reads the answers from `in` (a terminal in raw mode)
// until the device attributes come, in all no longer than `wait_ms`; the kitty question only
// where `ask_kitty`. Bytes that are no answer (keys typed meanwhile) are kept in `other`.
TerminalAnswers ask_terminal_graphics(int in, int out, int wait_ms, bool ask_kitty);

// The protocol to use: the one asked for, or under auto the kitty protocol where it was
// answered, else sixel where DA1 says so, else none (kOff).
TerminalGraphics choose_graphics(TerminalGraphics wanted, const TerminalAnswers& answers);

// How the picture sits on the terminal's cells: every cell of the screen is drawn by the
// renderer (8 dots by the adapter's cell height), scaled by the whole factor `scale`, at the
// top-left of its terminal cell of cell_width x cell_height pixels; what of the terminal cell
// is left over is filled as the adapter's ninth column is (the eighth column repeated for the
// line-drawing codes 0xC0 to 0xDF, background for the others), and below with the cell's
// background, or its last scan line for the block and line-drawing codes 0xB0 to 0xDF. Where
// the terminal's cells are exact multiples of the adapter's the picture is the window's,
// scaled.
struct PictureGeometry {
  int cell_width = 0, cell_height = 0;  // the terminal's cell in pixels
  int scale = 0;                        // 0: the terminal's cells are too small for a picture
  int width() const { return cell_width * Adapter::kCols; }
  int height() const { return cell_height * Adapter::kRows; }
};

// The geometry for terminal cells of this size and the adapter's cell height.
PictureGeometry picture_geometry(int cell_width, int cell_height, int adapter_cell_height);

// Fills the cells of `region` in `picture` (geometry.width() x geometry.height(), made so when
// it has another size) from the renderer's frame of the adapter.
void compose_picture(const Adapter& adapter, const Frame& frame, const Damage& region,
                     const PictureGeometry& geometry, Frame& picture);

// The cells of `region` of the picture as one sixel image whose top-left is the terminal's
// top-left pixel row `origin_row` (in pixels), every other pixel left transparent; the colours
// are given in the image itself. "" when the region is empty.
std::string encode_sixel(const Frame& picture, const Damage& region,
                         const PictureGeometry& geometry, int origin_row);

// One cell row of the picture as a kitty image with this id, zlib-compressed RGBA in base64,
// placed at the cursor without moving it; the terminal is asked not to answer.
std::string encode_kitty_row(const Frame& picture, int row, const PictureGeometry& geometry,
                             int image_id);
// Deletes every image the program placed (the kitty protocol).
std::string kitty_delete_all();

// Standard base64 of bytes.
std::string base64_encode(std::string_view bytes);

}  // namespace kalvoset
