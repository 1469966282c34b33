// The Linux virtual console front-end's logic, kept apart from the system calls so that it
// runs (and is tested) everywhere: the font memory as the buffer the kernel's font load
// takes, the text memory as the bytes that make the console show it, and the keyboard's
// medium-raw key codes as the program's key codes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "kalvoset/platform/adapter.h"

namespace kalvoset::vt {

// ---------------------------------------------------------------------------------------
// Font
// ---------------------------------------------------------------------------------------

// The kernel's font buffer: 32 rows of one byte per glyph (8 dots wide), glyph after glyph.
inline constexpr int kFontRowsPerGlyph = 32;
inline constexpr int kFontGlyphs = 256;
inline constexpr int kFontGlyphsTwoSets = 512;

// How many glyphs the console's font gets: 256, or 512 while the adapter is in its
// 512-character mode. With 512 the kernel does what that mode does: a cell showing one of
// glyphs 256-511 carries bit 3 of its attribute (0x800 of the screen word, as /dev/vcsa
// shows it), which then no longer brightens the foreground.
int console_font_glyphs(const Adapter& adapter);

// The adapter's font memory as a font load for the console, 8 wide, of the adapter's cell
// height (the rows of each slot that the text mode shows; the rest zero): the 256 glyphs of
// the block that cells with attribute bit 3 clear show, then, in the 512-character mode, the
// 256 of the block that cells with bit 3 set show.
std::vector<std::uint8_t> console_font_buffer(const Adapter& adapter);

// What the console is told to show for a cell: the glyph of its font (0-255, or 0-511 in the
// 512-character mode) and the attribute sent with it (bit 3 cleared in that mode: the kernel
// sets it itself for glyphs 256-511).
struct ConsoleCell {
  std::uint16_t glyph = 32;
  std::uint8_t attr = 0x07;
  bool operator==(const ConsoleCell&) const = default;
};
ConsoleCell console_cell(const Adapter& adapter, Cell cell);

// ---------------------------------------------------------------------------------------
// Size
// ---------------------------------------------------------------------------------------

// What draws the console: the VGA text console, whose cells are the hardware's (8 or 9 dots
// wide, its columns fixed, whatever font is loaded), or a console of pixels (the framebuffer
// console), whose cells are its font's size, so that another font gives it another size.
enum class ConsoleKind { Text, Pixels };

// The cells the editor's fonts give a console of pixels: 8 dots wide and 16 high, the tallest
// it loads (a font of 14 rows gives at least as many rows).
inline constexpr int kEditorCellWidth = 8;
inline constexpr int kEditorCellHeight = 16;

struct ConsoleSize {
  int cols = 0;
  int rows = 0;
  bool operator==(const ConsoleSize&) const = default;
};

// The size the console will have once the editor's font is loaded: the text console's size as
// it is; on a console of pixels its pixels (its cells times its own font's font_width x
// font_height dots) in cells of 8x16 dots.
ConsoleSize size_with_editor_font(ConsoleKind kind, ConsoleSize size, int font_width,
                                  int font_height);
// The most it can have: a console of pixels may have up to a cell less one dot more of them
// than its cells cover (a screen of 640x400 in cells of 16x32 is 40x12 cells of 640x384).
ConsoleSize most_with_editor_font(ConsoleKind kind, ConsoleSize size, int font_width,
                                  int font_height);

// Whether a console of this size holds the editor's 80x25 cells.
bool holds_the_editor(ConsoleSize size);

// Why a console of size, with its own font of font_width x font_height dots, cannot show the
// editor even at the most it can have with the editor's font; empty when it may (the size
// the kernel gives it with that font then decides: loaded_size_refusal).
std::string console_size_refusal(ConsoleKind kind, ConsoleSize size, int font_width,
                                 int font_height);

// Why a console that has this size with the editor's font loaded cannot show the editor;
// empty when it can.
std::string loaded_size_refusal(ConsoleSize loaded);

// The kind of console from its own font's width and the console drivers the kernel lists
// (bound or not, by name, as /sys/class/vtconsole has them): a console of pixels where its
// font is not 8 dots wide (the text console's always is), or where the only bound drivers
// are the framebuffer console (and the dummy console); else, also where the drivers are
// not known or both the text and the framebuffer console are bound, the text console, which
// is judged by its size as it is.
struct ConsoleDriver {
  bool bound = false;
  std::string name;
};
ConsoleKind console_kind(int font_width, const std::vector<ConsoleDriver>& drivers);

// ---------------------------------------------------------------------------------------
// Screen
// ---------------------------------------------------------------------------------------

// The UTF-8 bytes of U+F000 + glyph (0-511): the console draws that glyph of its font for it
// whatever its Unicode map says.
std::string glyph_bytes(int glyph);

// The select-graphic-rendition sequence for an attribute byte: foreground from the low
// nibble (bold for the bright half), background from bits 4-6, bit 7 as blink (which the
// VGA text console shows as blink or as the bright background, as the hardware is set).
std::string attribute_bytes(std::uint8_t attr);

// Bytes that show the cursor at (row, col) in a shape (0 hidden, 1 underline, 3 block).
std::string cursor_bytes(int row, int col, int shape);

// Bytes sent when the front-end takes the console: UTF-8 output, no line wrap, the screen
// cleared.
std::string start_bytes();
// Bytes sent when it gives the console back: default colours, line wrap, the default
// cursor, the screen cleared, UTF-8 output on or off as it was (utf8).
std::string end_bytes(bool utf8);

// Remembers what the console shows and sends only what changed.
class ScreenWriter {
 public:
  // The console's picture is unknown (start, return to the console): the next update
  // writes every cell.
  void invalidate() { valid_ = false; }
  // The bytes that bring the console to the adapter's text memory and cursor; the cell at
  // pointer_cell (row * 80 + column; -1 for none) shows in the mouse pointer's attribute.
  std::string update(const Adapter& adapter, int pointer_cell = -1);

 private:
  std::array<ConsoleCell, Adapter::kCols * Adapter::kRows> shown_{};
  bool valid_ = false;
  int cursor_row_ = -1, cursor_col_ = -1, cursor_shape_ = -1;
};

// ---------------------------------------------------------------------------------------
// Keys
// ---------------------------------------------------------------------------------------

// Key codes of the keyboard's medium-raw mode (the kernel's input key codes).
namespace scancode {
inline constexpr int kEsc = 1, kBackspace = 14, kTab = 15, kEnter = 28, kLeftCtrl = 29;
inline constexpr int kLeftShift = 42, kRightShift = 54, kKeypadAsterisk = 55, kLeftAlt = 56;
inline constexpr int kSpace = 57, kCapsLock = 58, kF1 = 59, kF10 = 68, kNumLock = 69;
inline constexpr int kKeypad7 = 71, kKeypadMinus = 74, kKeypadPlus = 78, kKeypadDot = 83;
inline constexpr int kF11 = 87, kF12 = 88, kKeypadEnter = 96, kRightCtrl = 97;
inline constexpr int kKeypadSlash = 98, kRightAlt = 100, kHome = 102, kUp = 103, kPgUp = 104;
inline constexpr int kLeft = 105, kRight = 106, kEnd = 107, kDown = 108, kPgDn = 109;
inline constexpr int kInsert = 110, kDelete = 111;
}  // namespace scancode

// The keymap tables the front-end reads from the kernel: for each key code, the keysym of
// the plain key, with Shift, with AltGr and with Shift+AltGr, as the kernel's keymap entry
// query gives them (type in the high byte, value in the low byte; a Unicode character c as
// c ^ 0xF000).
struct KeyboardMap {
  static constexpr int kKeys = 128;
  std::array<std::uint16_t, kKeys> plain{}, shift{}, altgr{}, shift_altgr{};
};

// The US layout, used where the kernel's keymap cannot be read.
KeyboardMap us_keyboard_map();

// The character a keysym types (Latin-1 and letter keysyms, Unicode characters), or 0.
char32_t keysym_character(std::uint16_t keysym);
// True for a keysym that Caps Lock shifts (a letter).
bool keysym_is_letter(std::uint16_t keysym);

// What a key press means to the front-end.
struct KeyEvent {
  enum class Kind { None, Key, SwitchConsole };
  Kind kind = Kind::None;
  int value = 0;  // the program's key code, or the console number (1..12) to switch to
  bool operator==(const KeyEvent&) const = default;
};

// Turns medium-raw bytes into key events, tracking Shift, Ctrl, Alt, AltGr, Caps Lock and
// Num Lock itself (in this mode the kernel applies no keymap and no modifiers).
class KeyDecoder {
 public:
  explicit KeyDecoder(KeyboardMap map = us_keyboard_map(), bool num_lock = false,
                      bool caps_lock = false);
  // One byte read from the console.
  KeyEvent feed(std::uint8_t byte);
  // Forgets the held modifiers (their releases went to another console).
  void release_all();

  bool num_lock() const { return num_lock_; }
  bool caps_lock() const { return caps_lock_; }

 private:
  KeyEvent key(int code, bool down);
  KeyEvent press(int code) const;

  KeyboardMap map_;
  bool num_lock_, caps_lock_;
  bool shift_l_ = false, shift_r_ = false, ctrl_l_ = false, ctrl_r_ = false;
  bool alt_ = false, altgr_ = false;
  // A key code of 128 or more comes as three bytes: 0 (with the release bit) and two of 7 bits.
  int long_code_bytes_ = 0;
  int long_code_ = 0;
  bool long_code_down_ = false;
};

}  // namespace kalvoset::vt
