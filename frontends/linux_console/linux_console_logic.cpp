// The Linux console front-end's logic: font buffer, output bytes, key decoding.
#include "kalvoset/frontends/linux_console_logic.h"

#include <cstring>

#include "kalvoset/base/cp437.h"
#include "kalvoset/base/utf8.h"
#include "kalvoset/console/keys.h"
#include "kalvoset/frontends/linux_console_mouse.h"

namespace kalvoset::vt {

// The count depends on the adapter's mode, so the front-end asks again at each font load and gives
// the kernel the same number of glyphs that console_font_buffer() laid out.
int console_font_glyphs(const Adapter& adapter) {
  return adapter.two_character_sets() ? kFontGlyphsTwoSets : kFontGlyphs;
}

// Each glyph takes kFontRowsPerGlyph bytes whatever the cell height, as the kernel's font call
// expects. Only the first cell_height() bytes are filled and the rest stay zero, so the height
// must not exceed that stride or a copy would run into the next glyph.
std::vector<std::uint8_t> console_font_buffer(const Adapter& adapter) {
  const int glyphs = console_font_glyphs(adapter);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(glyphs * kFontRowsPerGlyph), 0);
  const int height = adapter.cell_height();
  for (int n = 0; n < glyphs; ++n) {
    // The first kSlots glyphs come from the block shown when attribute bit 3 is clear, the later
    // ones from the block for bit 3 set. console_cell() relies on this order when it adds kSlots
    // to a character.
    const int block = n < Adapter::kSlots ? adapter.block_bit3_clear() : adapter.block_bit3_set();
    std::memcpy(&out[static_cast<std::size_t>(n * kFontRowsPerGlyph)],
                adapter.glyph(block * Adapter::kSlots + n % Adapter::kSlots),
                static_cast<std::size_t>(height));
  }
  return out;
}

// With two character sets, bit 3 chooses the glyph and must leave the attribute, or
// attribute_bytes() would also make the cell bold. Character 0x41 with attribute 0x1F becomes
// glyph kSlots + 0x41 with attribute 0x17.
ConsoleCell console_cell(const Adapter& adapter, Cell cell) {
  if (!adapter.two_character_sets()) return ConsoleCell{cell.ch, cell.attr};
  const bool second = (cell.attr & 0x08) != 0;
  return ConsoleCell{static_cast<std::uint16_t>((second ? Adapter::kSlots : 0) + cell.ch),
                     static_cast<std::uint8_t>(cell.attr & ~0x08)};
}

// On a pixel console the dots stay the same and the cells change. Division rounds down because a
// partial cell cannot be used: 53 columns of 12 dots are 636 dots, which hold 79 columns of 8.
ConsoleSize size_with_editor_font(ConsoleKind kind, ConsoleSize size, int font_width,
                                  int font_height) {
  if (kind == ConsoleKind::Text) return size;
  return ConsoleSize{size.cols * font_width / kEditorCellWidth,
                     size.rows * font_height / kEditorCellHeight};
}

// A console's column count hides up to one dot less than a full cell at the edge. Counting those
// dots gives the upper limit: 53 columns of 12 dots may be 647 dots wide, which hold 80 columns of
// 8 instead of 79.
ConsoleSize most_with_editor_font(ConsoleKind kind, ConsoleSize size, int font_width,
                                  int font_height) {
  if (kind == ConsoleKind::Text) return size;
  return ConsoleSize{((size.cols + 1) * font_width - 1) / kEditorCellWidth,
                     ((size.rows + 1) * font_height - 1) / kEditorCellHeight};
}

bool holds_the_editor(ConsoleSize size) {
  return size.cols >= Adapter::kCols && size.rows >= Adapter::kRows;
}

namespace {

std::string size_words(ConsoleSize size) {
  return std::to_string(size.cols) + " columns and " + std::to_string(size.rows) + " rows";
}

std::string editor_needs() {
  return "the editor needs " + std::to_string(Adapter::kCols) + " and " +
         std::to_string(Adapter::kRows);
}

}  // namespace

// The decision uses the most the console could have, so a borderline one passes here and is judged
// after the font load. The message gives the plain estimate, which is never larger, so it cannot
// show a size that would have been enough. An empty string means no refusal.
std::string console_size_refusal(ConsoleKind kind, ConsoleSize size, int font_width,
                                 int font_height) {
  if (holds_the_editor(most_with_editor_font(kind, size, font_width, font_height))) return "";
  const ConsoleSize with_editor = size_with_editor_font(kind, size, font_width, font_height);
  std::string out = "the console has " + size_words(size) + "; ";
  if (kind == ConsoleKind::Pixels) {
    out += "with the editor's " + std::to_string(kEditorCellWidth) + "x" +
           std::to_string(kEditorCellHeight) + " cells it would have " + size_words(with_editor) +
           "; ";
  }
  return out + editor_needs();
}

// Here the size is what the kernel reports after the load, so there is no rounding leeway.
// try_editor_cells() passes the text on, and empty means the console will do.
std::string loaded_size_refusal(ConsoleSize loaded) {
  if (holds_the_editor(loaded)) return "";
  return "the console has " + size_words(loaded) + " with the editor's font loaded; " +
         editor_needs();
}

// Decides whether the size follows the font. A font of another width than the editor's already
// settles it as Pixels; otherwise the bound drivers decide.
ConsoleKind console_kind(int font_width, const std::vector<ConsoleDriver>& drivers) {
  if (font_width != kEditorCellWidth) return ConsoleKind::Pixels;
  bool framebuffer = false;
  for (const ConsoleDriver& d : drivers) {
    if (!d.bound || d.name.find("dummy device") != std::string::npos) continue;
    // One bound driver that is neither a dummy nor a framebuffer is enough for Text, even if a
    // framebuffer driver came earlier in the list.
    if (d.name.find("frame buffer device") == std::string::npos) return ConsoleKind::Text;
    framebuffer = true;
  }
  // With no usable driver listed, Text is the answer, so the console's size is taken as it stands.
  return framebuffer ? ConsoleKind::Pixels : ConsoleKind::Text;
}

// The Linux console maps U+F000 to U+F1FF straight to font positions, so the loaded Unicode map
// plays no part. The mask keeps the number within 512 glyphs; glyph 0x141 gives EF 85 81.
std::string glyph_bytes(int glyph) {
  // U+F000 + glyph in UTF-8: EF, 80 + (glyph >> 6), 80 + (glyph & 3F).
  const int g = glyph & 0x1FF;
  std::string out(3, '\0');
  out[0] = static_cast<char>(0xEF);
  out[1] = static_cast<char>(0x80 | (g >> 6));
  out[2] = static_cast<char>(0x80 | (g & 0x3F));
  return out;
}

namespace {

// The adapter's colour numbers have blue in bit 0 and red in bit 2; the console's colour
// parameters have red in bit 0 and blue in bit 2.
int ansi_colour(int adapter_colour) {
  // Bit 1, green, stays where it is while bits 0 and 2 change places: 1 becomes 4, and 6 becomes
  // 3.
  return ((adapter_colour & 1) << 2) | (adapter_colour & 2) | ((adapter_colour & 4) >> 2);
}

}  // namespace

// The leading 0 resets everything first, so bold or blink from an earlier cell cannot carry over.
// Attribute 0x1E gives ESC[0;1;33;44m: bold for bit 3, then foreground 6 as 3 and background 1 as
// 4.
std::string attribute_bytes(std::uint8_t attr) {
  std::string out = "\033[0";
  if (attr & 0x08) out += ";1";
  if (attr & 0x80) out += ";5";
  out += ";3" + std::to_string(ansi_colour(attr & 7));
  out += ";4" + std::to_string(ansi_colour((attr >> 4) & 7));
  out += "m";
  return out;
}

// Rows and columns count from 0 here and from 1 in the console's sequence. Shape 0 hides the
// cursor but still places it.
std::string cursor_bytes(int row, int col, int shape) {
  std::string out = "\033[" + std::to_string(row + 1) + ";" + std::to_string(col + 1) + "H";
  if (shape == 0) {
    out += "\033[?25l";
  } else {
    // The console's cursor types: 2 underline, 6 full block.
    out += shape == 3 ? "\033[?6c" : "\033[?2c";
    // Hiding lasts until it is undone, and start_bytes() hides the cursor too, so a visible shape
    // has to switch it on again.
    out += "\033[?25h";
  }
  return out;
}

// UTF-8 goes first because glyph_bytes() needs it. Line wrap is turned off so that writing the
// bottom right cell cannot scroll the screen, and colours are reset before the clear so that the
// blank cells get the default ones.
std::string start_bytes() {
  return "\033%G\033[?7l\033[0m\033[?25l\033[H\033[2J";
}

// Undoes start_bytes() and the cursor type. The front-end builds this ahead for its signal handler
// and copies it into a 128-byte array without a length check, so it must stay shorter than that.
std::string end_bytes(bool utf8) {
  std::string out = "\033[0m\033[?7h\033[?0c\033[?25h\033[H\033[2J";
  out += utf8 ? "\033%G" : "\033%@";
  return out;
}

// Returns only what differs from shown_, or nothing when all is the same. Cells are recorded as
// shown at once, so the caller must write out the whole string. The pointer is just a cell with
// other colours: when it moves, its old cell differs from shown_ and is redrawn.
std::string ScreenWriter::update(const Adapter& adapter, int pointer_cell) {
  std::string out;
  // No attribute equals -1, so the first cell written in each call sends its colours.
  int last_attr = -1;
  // Where the console's cursor stands after the bytes so far (-1: not known).
  int at_row = -1, at_col = -1;
  const auto& text = adapter.text();
  for (int row = 0; row < Adapter::kRows; ++row) {
    for (int col = 0; col < Adapter::kCols; ++col) {
      const std::size_t i = static_cast<std::size_t>(row * Adapter::kCols + col);
      Cell cell = text[i];
      // Bit 3 stays with the pointer's colours: in the 512-character mode it picks the glyph.
      if (static_cast<int>(i) == pointer_cell) cell.attr = pointer_attribute(cell.attr);
      const ConsoleCell c = console_cell(adapter, cell);
      if (valid_ && shown_[i] == c) continue;
      // The console moves its cursor on after each character, so a run of changed neighbours needs
      // one move at its start.
      if (at_row != row || at_col != col) {
        out += "\033[" + std::to_string(row + 1) + ";" + std::to_string(col + 1) + "H";
      }
      if (c.attr != last_attr) {
        out += attribute_bytes(c.attr);
        last_attr = c.attr;
      }
      out += glyph_bytes(c.glyph);
      shown_[i] = c;
      at_row = row;
      // The last column leaves the cursor where it is (no line wrap).
      at_col = col + 1 < Adapter::kCols ? col + 1 : -1;
    }
  }
  // Writing cells leaves the console's cursor at the last one, so it must be placed again even if
  // the adapter's cursor has not changed.
  const bool text_written = !out.empty();
  if (text_written || !valid_ || adapter.cursor_row() != cursor_row_ ||
      adapter.cursor_col() != cursor_col_ || adapter.cursor_shape() != cursor_shape_) {
    cursor_row_ = adapter.cursor_row();
    cursor_col_ = adapter.cursor_col();
    cursor_shape_ = adapter.cursor_shape();
    out += cursor_bytes(cursor_row_, cursor_col_, cursor_shape_);
  }
  valid_ = true;
  return out;
}

// ---------------------------------------------------------------------------------------
// Keys
// ---------------------------------------------------------------------------------------

namespace {

// A keysym's high byte is its type and its low byte the value. Letters have their own type because
// Caps Lock acts on them alone.
constexpr std::uint16_t kTypeLatin = 0x00;
constexpr std::uint16_t kTypeLetter = 0x0B;
// Keysym types are below this; a larger "type" is a Unicode character (c ^ 0xF000).
constexpr std::uint16_t kTypeCount = 0x10;

// The step through unsigned char keeps a character above 127 from being sign-extended into the
// type byte.
std::uint16_t latin(char c) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(c));
}
std::uint16_t letter(char c) {
  return static_cast<std::uint16_t>((kTypeLetter << 8) | static_cast<unsigned char>(c));
}

}  // namespace

KeyboardMap us_keyboard_map() {
  KeyboardMap m;
  // Both strings must have the same length, since only plain is tested for its end. Whether the
  // plain character is a letter decides the type of both entries.
  auto row = [&m](int first, const char* plain, const char* shifted) {
    for (int i = 0; plain[i] != '\0'; ++i) {
      const bool is_letter = plain[i] >= 'a' && plain[i] <= 'z';
      m.plain[static_cast<std::size_t>(first + i)] = is_letter ? letter(plain[i]) : latin(plain[i]);
      m.shift[static_cast<std::size_t>(first + i)] =
          is_letter ? letter(shifted[i]) : latin(shifted[i]);
    }
  };
  row(2, "1234567890-=", "!@#$%^&*()_+");
  row(16, "qwertyuiop[]", "QWERTYUIOP{}");
  // These twelve keys end at code 41 with the backquote. Code 42 is left Shift, so the next row
  // starts at 43 with the backslash.
  row(30, "asdfghjkl;'`", "ASDFGHJKL:\"~");
  row(43, "\\zxcvbnm,./", "|ZXCVBNM<>?");
  row(scancode::kSpace, " ", " ");
  return m;
}

// Gives the character a keysym stands for, or 0 for types such as function or dead keys, which
// press() then drops. The euro sign U+20AC arrives as 0xD0AC; its type 0xD0 is above the known
// types, and the XOR brings 0x20AC back.
char32_t keysym_character(std::uint16_t keysym) {
  const std::uint16_t type = static_cast<std::uint16_t>(keysym >> 8);
  if (type == kTypeLatin || type == kTypeLetter) return keysym & 0xFF;
  if (type >= kTypeCount) return static_cast<char32_t>(keysym ^ 0xF000);
  return 0;
}

bool keysym_is_letter(std::uint16_t keysym) {
  return (keysym >> 8) == kTypeLetter;
}

// The lock states must be handed in, because the key bytes tell only that a lock key was pressed,
// not whether its lock was on before.
KeyDecoder::KeyDecoder(KeyboardMap map, bool num_lock, bool caps_lock)
    : map_(map), num_lock_(num_lock), caps_lock_(caps_lock) {}

// Keys let go while another console is in front are never reported here, so the Alt that began a
// switch would seem held for good. A half-read long code is dropped as well; the locks keep their
// state.
void KeyDecoder::release_all() {
  shift_l_ = shift_r_ = ctrl_l_ = ctrl_r_ = alt_ = altgr_ = false;
  long_code_bytes_ = 0;
}

// Takes one byte of the medium raw keyboard stream: bit 7 means release, the rest is the key code.
// Code 0 announces a longer code in the next two bytes, seven bits each, high part first: 00 81 85
// is a press of key 133. The parts are kept in members, so a sequence may be split between reads.
KeyEvent KeyDecoder::feed(std::uint8_t byte) {
  if (long_code_bytes_ > 0) {
    long_code_ = (long_code_ << 7) | (byte & 0x7F);
    if (--long_code_bytes_ == 0) return key(long_code_, long_code_down_);
    return {};
  }
  const int code = byte & 0x7F;
  const bool down = (byte & 0x80) == 0;
  if (code == 0) {
    long_code_bytes_ = 2;
    long_code_ = 0;
    long_code_down_ = down;
    return {};
  }
  return key(code, down);
}

// Left and right modifiers are tracked apart, so letting go of one Shift while the other is held
// keeps Shift on. Locks change on the press only.
KeyEvent KeyDecoder::key(int code, bool down) {
  switch (code) {
    case scancode::kLeftShift:
      shift_l_ = down;
      return {};
    case scancode::kRightShift:
      shift_r_ = down;
      return {};
    case scancode::kLeftCtrl:
      ctrl_l_ = down;
      return {};
    case scancode::kRightCtrl:
      ctrl_r_ = down;
      return {};
    case scancode::kLeftAlt:
      alt_ = down;
      return {};
    case scancode::kRightAlt:
      altgr_ = down;
      return {};
    case scancode::kCapsLock:
      if (down) caps_lock_ = !caps_lock_;
      return {};
    case scancode::kNumLock:
      if (down) num_lock_ = !num_lock_;
      return {};
    default:
      break;
  }
  if (!down) return {};
  return press(code);
}

// The order of the tests matters: console switches, function keys, keypad and cursor keys are
// settled before the keyboard map is looked at. An empty event means the key gives nothing.
KeyEvent KeyDecoder::press(int code) const {
  using K = KeyEvent::Kind;
  const bool shift = shift_l_ || shift_r_;
  const bool ctrl = ctrl_l_ || ctrl_r_;
  const auto give = [](int c) { return KeyEvent{K::Key, c}; };

  // Alt with a function key switches consoles, as the kernel's keymap does it.
  if (alt_ && ((code >= scancode::kF1 && code <= scancode::kF10) || code == scancode::kF11 ||
               code == scancode::kF12)) {
    // F11 and F12 do not follow F10 in the key codes, so they are numbered by hand.
    const int n = code == scancode::kF11   ? 11
                  : code == scancode::kF12 ? 12
                                           : code - scancode::kF1 + 1;
    return {K::SwitchConsole, n};
  }
  if (code >= scancode::kF1 && code <= scancode::kF10) {
    // The editor's codes run downwards from kF2: F4 is two keys further on and gives kF2 - 2.
    return give(code == scancode::kF1 ? key::kF1 : key::kF2 - (code - scancode::kF1 - 1));
  }

  // The keypad without Num Lock (or with Shift) acts as the cursor block.
  int nav = code;
  // Keypad minus and plus are left out because they mean the same in both modes.
  if (code >= scancode::kKeypad7 && code <= scancode::kKeypadDot &&
      code != scancode::kKeypadMinus && code != scancode::kKeypadPlus && (!num_lock_ || shift)) {
    // Indexed by distance from keypad 7, in key code order; keypad 1 is at index 8 and gives End.
    // The zeros stand for minus and plus, which never get here, and for 5, which has no cursor
    // action.
    static constexpr int kPad[] = {scancode::kHome,  scancode::kUp,
                                   scancode::kPgUp,  0,
                                   scancode::kLeft,  0,
                                   scancode::kRight, 0,
                                   scancode::kEnd,   scancode::kDown,
                                   scancode::kPgDn,  scancode::kInsert,
                                   scancode::kDelete};
    nav = kPad[code - scancode::kKeypad7];
    if (nav == 0) return {};
  }
  switch (nav) {
    case scancode::kHome:
      return give(ctrl ? key::kCtrlHome : key::kHome);
    case scancode::kEnd:
      return give(ctrl ? key::kCtrlEnd : key::kEnd);
    case scancode::kPgUp:
      return give(ctrl ? key::kCtrlPgUp : key::kPgUp);
    case scancode::kPgDn:
      return give(ctrl ? key::kCtrlPgDn : key::kPgDn);
    case scancode::kUp:
      return give(key::kUp);
    case scancode::kDown:
      return give(key::kDown);
    case scancode::kLeft:
      return give(key::kLeft);
    case scancode::kRight:
      return give(key::kRight);
    case scancode::kInsert:
      return give(key::kIns);
    case scancode::kDelete:
      return give(key::kDel);
    case scancode::kEsc:
      return give(key::kEsc);
    case scancode::kEnter:
    case scancode::kKeypadEnter:
      return give(key::kEnter);
    case scancode::kTab:
      return give(shift ? key::kShiftTab : key::kTab);
    case scancode::kBackspace:
      return give(key::kBackspace);
    case scancode::kKeypadSlash:
      return give('/');
    case scancode::kKeypadAsterisk:
      return give('*');
    case scancode::kKeypadMinus:
      return give('-');
    case scancode::kKeypadPlus:
      return give('+');
    default:
      break;
  }
  if (code >= scancode::kKeypad7 && code <= scancode::kKeypadDot) {
    // Num Lock on: the keypad's digits and point.
    static constexpr char kDigits[] = "789-456+1230.";
    // Same order as kPad. The '-' and '+' only hold their places, as the switch above has already
    // answered those keys.
    return give(kDigits[code - scancode::kKeypad7]);
  }
  // The three-byte form can carry codes up to 16383, so this check must come before the tables are
  // indexed.
  if (code >= KeyboardMap::kKeys) return {};
  const std::size_t i = static_cast<std::size_t>(code);

  if (ctrl) {
    // Ctrl with a letter: its control code, whatever the layout puts on the key.
    const char32_t c = keysym_character(map_.plain[i]);
    // Ctrl+C gives 3. Ctrl with anything but a plain a to z gives nothing, and as Ctrl is tested
    // before Alt, both together still give the control code.
    if (c >= 'a' && c <= 'z') return give(static_cast<int>(c - 'a' + 1));
    if (c >= 'A' && c <= 'Z') return give(static_cast<int>(c - 'A' + 1));
    return {};
  }
  if (alt_) return {};
  const std::uint16_t base = altgr_ ? map_.altgr[i] : map_.plain[i];
  bool shifted = shift;
  // Caps Lock reverses Shift for letters only: with both on, the A key gives a small a, while the
  // 1 key still gives its shifted character.
  if (caps_lock_ && keysym_is_letter(base)) shifted = !shifted;
  const std::uint16_t sym = altgr_ ? (shifted ? map_.shift_altgr[i] : map_.altgr[i])
                                   : (shifted ? map_.shift[i] : map_.plain[i]);
  const char32_t c = keysym_character(sym);
  // ASCII goes through unchanged, while control characters and 127 give no key.
  if (c >= 32 && c < 127) return give(static_cast<int>(c));
  if (c >= 128) {
    // Characters outside ASCII become the editor's code page 437 codes, so U+00E9 gives 130. A
    // result below 128 gives no key.
    const int glyph = unicode_to_cp437(c);
    if (glyph >= 128) return give(glyph);
  }
  return {};
}

}  // namespace kalvoset::vt
