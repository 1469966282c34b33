// The Linux console front-end's logic: the font load buffer, the output bytes (played on a
// small model of the console's terminal) and the key decoding from medium-raw key codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "kalvoset/console/keys.h"
#include "kalvoset/frontends/linux_console_logic.h"
#include "kalvoset/frontends/linux_console_mouse.h"
#include "run.h"
#include "tools/keytest.h"

namespace kalvoset {
namespace {

using vt::KeyEvent;
namespace sc = vt::scancode;

// ---------------------------------------------------------------------------------------
// Font buffer
// ---------------------------------------------------------------------------------------

std::vector<std::uint8_t> patterned_font(int height) {
  std::vector<std::uint8_t> f(static_cast<std::size_t>(256 * height));
  for (std::size_t i = 0; i < f.size(); ++i) f[i] = static_cast<std::uint8_t>(i * 37 + i / 7);
  return f;
}

void load_user_font(Adapter& a, const std::vector<std::uint8_t>& font, int height, int block = 0) {
  BiosRegs r;
  r.ax = 0x1100;
  r.bx = static_cast<std::uint16_t>((height << 8) | block);
  r.cx = 256;
  r.dx = 0;
  r.es_bp = font.data();
  a.int10(r);
}

TEST(LinuxConsoleFont, BufferHoldsTheShownRowsOfEveryGlyphAndZeroesBelow) {
  struct Case {
    AdapterKind kind;
    int font_height;
  };
  for (const Case& c :
       {Case{AdapterKind::Vga, 16}, Case{AdapterKind::Vga, 14}, Case{AdapterKind::EgaOnly, 14}}) {
    SCOPED_TRACE(c.font_height);
    Adapter a(c.kind);
    const std::vector<std::uint8_t> font = patterned_font(c.font_height);
    load_user_font(a, font, c.font_height);
    const std::vector<std::uint8_t> buf = vt::console_font_buffer(a);
    ASSERT_EQ(buf.size(), 256u * 32u);
    const int shown = a.cell_height();
    EXPECT_EQ(shown, c.kind == AdapterKind::Vga ? 16 : 14);
    for (int code = 0; code < 256; ++code) {
      for (int row = 0; row < 32; ++row) {
        const std::uint8_t got = buf[static_cast<std::size_t>(code * 32 + row)];
        if (row < c.font_height) {
          // The font's own rows.
          ASSERT_EQ(got, font[static_cast<std::size_t>(code * c.font_height + row)])
              << "code " << code << " row " << row;
        } else if (row < shown) {
          // A 14-row font in the 16-row mode: the rows the adapter still holds (the ROM's).
          ASSERT_EQ(got, Adapter::rom_font(16)[code * 16 + row])
              << "code " << code << " row " << row;
        } else {
          ASSERT_EQ(got, 0) << "code " << code << " row " << row;
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------------------
// Output bytes, played on a model of the console's terminal
// ---------------------------------------------------------------------------------------

// What the kernel's console does with the bytes the front-end sends: cursor addressing,
// colours (its colour table turns the colour parameters into VGA colour numbers), UTF-8
// characters of the direct-to-font range, cursor type and visibility; no line wrap.
struct ConsoleModel {
  std::array<Cell, 2000> cells{};
  int row = 0, col = 0;
  std::uint8_t colour = 0x07;
  bool bold = false, blink = false;
  bool cursor_visible = true;
  int cursor_type = 0;
  bool utf8 = false, wrap = true;
  int font_glyphs = 256;  // of the font loaded last
  std::string error;

  static int vga(int ansi) { return ((ansi & 1) << 2) | (ansi & 2) | ((ansi & 4) >> 2); }
  std::uint8_t attr() const {
    return static_cast<std::uint8_t>(colour ^ (bold ? 0x08 : 0) ^ (blink ? 0x80 : 0));
  }

  void play(const std::string& bytes) {
    std::size_t i = 0;
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    while (i < bytes.size() && error.empty()) {
      if (byte(i) == 0x1B && i + 2 < bytes.size() && bytes[i + 1] == '%') {
        utf8 = bytes[i + 2] == 'G';
        i += 3;
        continue;
      }
      if (byte(i) == 0x1B) {
        if (i + 1 >= bytes.size() || bytes[i + 1] != '[') {
          error = "escape other than CSI at " + std::to_string(i);
          return;
        }
        std::size_t j = i + 2;
        bool private_mode = false;
        if (j < bytes.size() && bytes[j] == '?') private_mode = true, ++j;
        std::vector<int> params{0};
        while (j < bytes.size() && (std::isdigit(byte(j)) || bytes[j] == ';')) {
          if (bytes[j] == ';')
            params.push_back(0);
          else
            params.back() = params.back() * 10 + (bytes[j] - '0');
          ++j;
        }
        if (j >= bytes.size()) {
          error = "cut sequence";
          return;
        }
        const char final = bytes[j];
        i = j + 1;
        if (private_mode && final == 'l' && params[0] == 25)
          cursor_visible = false;
        else if (private_mode && final == 'h' && params[0] == 25)
          cursor_visible = true;
        else if (private_mode && final == 'c')
          cursor_type = params[0];
        else if (private_mode && params[0] == 7 && (final == 'l' || final == 'h'))
          wrap = final == 'h';
        else if (!private_mode && final == 'J' && params[0] == 2)
          cells.fill(Cell{32, attr()});
        else if (!private_mode && final == 'H') {
          row = std::max(params[0], 1) - 1;
          col = params.size() > 1 ? std::max(params[1], 1) - 1 : 0;
        } else if (!private_mode && final == 'm') {
          for (int p : params) {
            if (p == 0)
              colour = 0x07, bold = false, blink = false;
            else if (p == 1)
              bold = true;
            else if (p == 5)
              blink = true;
            else if (p >= 30 && p <= 37)
              colour = static_cast<std::uint8_t>((colour & 0xF0) | vga(p - 30));
            else if (p >= 40 && p <= 47)
              colour = static_cast<std::uint8_t>((colour & 0x0F) | (vga(p - 40) << 4));
            else
              error = "SGR " + std::to_string(p);
          }
        } else {
          error = std::string("sequence ending in ") + final;
        }
        continue;
      }
      if (wrap) {
        error = "a character sent with line wrap on";
        return;
      }
      if (!utf8) {
        error = "a character sent before UTF-8 output was chosen";
        return;
      }
      // Only characters of the direct-to-font range U+F000..U+F1FF are sent: EF 80..87 80..BF.
      if (i + 2 >= bytes.size()) {
        error = "cut character";
        return;
      }
      if (byte(i) != 0xEF || (byte(i + 1) & 0xF8) != 0x80 || (byte(i + 2) & 0xC0) != 0x80) {
        error = "a character outside the direct-to-font range at " + std::to_string(i);
        return;
      }
      const int glyph = ((byte(i + 1) & 7) << 6) | (byte(i + 2) & 0x3F);
      if (glyph >= font_glyphs) {
        error = "glyph " + std::to_string(glyph) + " of a font of " + std::to_string(font_glyphs);
        return;
      }
      if (row < 0 || row >= 25 || col < 0 || col >= 80) {
        error = "a character written outside the screen";
        return;
      }
      // With 512 glyphs the screen word's bit 0x800 (the attribute's bit 3) holds the glyph's
      // ninth bit instead of the brightness, as the kernel stores it.
      const std::uint8_t shown_attr =
          font_glyphs == 512
              ? static_cast<std::uint8_t>((attr() & ~0x08) | (glyph >= 256 ? 0x08 : 0))
              : attr();
      cells[static_cast<std::size_t>(row * 80 + col)] =
          Cell{static_cast<std::uint8_t>(glyph & 0xFF), shown_attr};
      if (col < 79) ++col;  // no wrap: the last column is written over
      i += 3;
    }
  }
};

void expect_shows(const ConsoleModel& m, const Adapter& a) {
  ASSERT_EQ(m.error, "");
  for (int r = 0; r < 25; ++r) {
    for (int c = 0; c < 80; ++c) {
      const Cell want = a.cell(r, c);
      const Cell got = m.cells[static_cast<std::size_t>(r * 80 + c)];
      ASSERT_EQ(got.ch, want.ch) << "row " << r << " col " << c;
      ASSERT_EQ(got.attr, want.attr) << "row " << r << " col " << c;
    }
  }
  EXPECT_EQ(m.row, a.cursor_row());
  EXPECT_EQ(m.col, a.cursor_col());
  EXPECT_EQ(m.cursor_visible, a.cursor_shape() != 0);
  if (a.cursor_shape() != 0) {
    EXPECT_EQ(m.cursor_type, a.cursor_shape() == 3 ? 6 : 2);
  }
}

TEST(LinuxConsoleScreen, EveryGlyphCodeGoesThroughTheDirectToFontRange) {
  for (int code = 0; code < 512; ++code) {
    const std::string b = vt::glyph_bytes(code);
    ASSERT_EQ(b.size(), 3u);
    const char32_t decoded =
        (static_cast<char32_t>(static_cast<unsigned char>(b[0]) & 0x0F) << 12) |
        (static_cast<char32_t>(static_cast<unsigned char>(b[1]) & 0x3F) << 6) |
        (static_cast<unsigned char>(b[2]) & 0x3F);
    ASSERT_EQ(static_cast<unsigned char>(b[0]) & 0xF0, 0xE0);
    EXPECT_EQ(decoded, 0xF000u + static_cast<char32_t>(code)) << code;
  }
}

TEST(LinuxConsoleScreen, AttributeBytesGiveTheAdapterColours) {
  struct Case {
    std::uint8_t attr;
    const char* bytes;
  };
  for (const Case& c : {Case{0x07, "\033[0;37;40m"}, Case{0x1F, "\033[0;1;37;44m"},
                        Case{0x70, "\033[0;30;47m"}, Case{0x4E, "\033[0;1;33;41m"},
                        Case{0x9A, "\033[0;1;5;32;44m"}, Case{0xF0, "\033[0;5;30;47m"},
                        Case{0x31, "\033[0;34;46m"}, Case{0x5C, "\033[0;1;31;45m"}}) {
    EXPECT_EQ(vt::attribute_bytes(c.attr), c.bytes) << std::hex << int{c.attr};
  }
  // Every attribute byte comes back whole through the console's colour handling.
  for (int attr = 0; attr < 256; ++attr) {
    ConsoleModel m;
    m.play(vt::attribute_bytes(static_cast<std::uint8_t>(attr)));
    ASSERT_EQ(m.error, "");
    EXPECT_EQ(m.attr(), attr);
  }
}

TEST(LinuxConsoleScreen, UpdatesBringTheConsoleToTheTextMemoryAndSendOnlyChanges) {
  Adapter a;
  vt::ScreenWriter w;
  ConsoleModel m;
  m.play(vt::start_bytes());
  EXPECT_TRUE(m.utf8);
  // Start: the whole screen.
  std::string bytes = w.update(a);
  m.play(bytes);
  expect_shows(m, a);
  // Nothing changed: nothing sent.
  EXPECT_EQ(w.update(a), "");

  std::mt19937 rng(14);
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    const int changes = static_cast<int>(rng() % 12);
    for (int k = 0; k < changes; ++k) {
      const int r = static_cast<int>(rng() % 25), c = static_cast<int>(rng() % 80);
      a.set_cell(r, c, Cell{static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng())});
    }
    if (rng() % 3 == 0)
      a.set_cursor_pos(static_cast<int>(rng() % 25), static_cast<int>(rng() % 80));
    if (rng() % 5 == 0)
      a.set_cursor_shape(static_cast<int>(rng() % 2) * 2 + static_cast<int>(rng() % 2));
    bytes = w.update(a);
    m.play(bytes);
    expect_shows(m, a);
    // Each changed cell costs its three bytes and at most a move and a colour.
    EXPECT_LE(bytes.size(), static_cast<std::size_t>(changes) * (3 + 8 + 17) + 40);
  }

  // The last cell of the screen: written without scrolling, cursor put back.
  a.set_cell(24, 79, Cell{0xDB, 0x4F});
  a.set_cell(24, 78, Cell{0xB0, 0x4F});
  a.set_cursor_pos(0, 0);
  m.play(w.update(a));
  expect_shows(m, a);

  // After a return to the console everything is written again.
  w.invalidate();
  ConsoleModel fresh;
  fresh.play(vt::start_bytes() + w.update(a));
  expect_shows(fresh, a);
}

TEST(LinuxConsoleScreen, ThePointersCellShowsInvertedAndGoesBackAsItLeaves) {
  Adapter a;
  a.set_cell(3, 4, Cell{'A', 0x1E});
  a.set_cell(3, 5, Cell{'B', 0x4F});
  a.set_cell(24, 79, Cell{'C', 0x07});
  const int at_a = 3 * 80 + 4, at_b = 3 * 80 + 5, at_c = 24 * 80 + 79;
  vt::ScreenWriter w;
  ConsoleModel m;
  m.play(vt::start_bytes() + w.update(a));
  expect_shows(m, a);
  const auto shown = [&m](int i) { return m.cells[static_cast<std::size_t>(i)]; };
  struct Step {
    int pointer;
    std::vector<int> cells_written;
  };
  // Each step: where the pointer is, and the cells whose bytes change (the one it left and
  // the one it came to).
  const std::vector<Step> steps = {
      {at_a, {at_a}}, {at_a, {}}, {at_b, {at_a, at_b}}, {at_c, {at_b, at_c}}, {-1, {at_c}}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.pointer);
    const std::string bytes = w.update(a, s.pointer);
    m.play(bytes);
    ASSERT_EQ(m.error, "");
    // Every cell is sent as one character, which alone starts with EF.
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\xEF'),
              static_cast<long>(s.cells_written.size()));
    for (int i = 0; i < 2000; ++i) {
      const Cell want = a.text()[static_cast<std::size_t>(i)];
      EXPECT_EQ(shown(i).ch, want.ch) << i;
      EXPECT_EQ(shown(i).attr, i == s.pointer ? vt::pointer_attribute(want.attr) : want.attr) << i;
    }
    // The cursor is where the screen has it, whatever the pointer did.
    EXPECT_EQ(m.row, a.cursor_row());
    EXPECT_EQ(m.col, a.cursor_col());
  }
  // The text memory is never changed by the pointer.
  EXPECT_EQ(a.cell(3, 4).attr, 0x1E);
  // Nothing changes: nothing is sent.
  EXPECT_EQ(w.update(a, -1), "");
  EXPECT_EQ(shown(at_a).attr, 0x1E);
}

// Two different fonts in the adapter's blocks 0 and 1.
void load_two_blocks(Adapter& a) {
  const std::vector<std::uint8_t> first = patterned_font(16);
  std::vector<std::uint8_t> second = patterned_font(16);
  for (std::uint8_t& b : second) b = static_cast<std::uint8_t>(~b);
  load_user_font(a, first, 16);
  load_user_font(a, second, 16, 1);
}

TEST(LinuxConsoleFont, TheBlocksBit3PicksAreLoadedInTheirOrderAs512Glyphs) {
  struct Case {
    int clear, set, glyphs;
  };
  for (const Case& c : {Case{0, 1, 512}, Case{1, 0, 512}, Case{0, 0, 256}, Case{1, 1, 256}}) {
    SCOPED_TRACE(std::to_string(c.clear) + "/" + std::to_string(c.set));
    Adapter a;
    load_two_blocks(a);
    a.set_character_maps(c.clear, c.set);
    EXPECT_EQ(vt::console_font_glyphs(a), c.glyphs);
    const std::vector<std::uint8_t> buf = vt::console_font_buffer(a);
    ASSERT_EQ(buf.size(), static_cast<std::size_t>(c.glyphs) * 32u);
    for (int n = 0; n < c.glyphs; ++n) {
      // Console glyph n is what a cell with bit 3 as n's ninth bit shows on the adapter.
      const Cell cell{static_cast<std::uint8_t>(n & 0xFF),
                      static_cast<std::uint8_t>(n >= 256 ? 0x0F : 0x07)};
      const std::uint8_t* want = a.glyph(a.glyph_number(cell));
      for (int row = 0; row < 32; ++row) {
        ASSERT_EQ(buf[static_cast<std::size_t>(n * 32 + row)], row < 16 ? want[row] : 0)
            << "glyph " << n << " row " << row;
      }
    }
  }
}

// The console shows the adapter's picture in the 512-character mode: every cell the glyph
// the adapter draws there and its colours (bit 3 aside, which picks the glyph).
void expect_shows_two_sets(const ConsoleModel& m, const Adapter& a) {
  ASSERT_EQ(m.error, "");
  ASSERT_EQ(m.font_glyphs, 512);
  const std::vector<std::uint8_t> font = vt::console_font_buffer(a);
  for (int r = 0; r < 25; ++r) {
    for (int c = 0; c < 80; ++c) {
      const Cell want = a.cell(r, c);
      const Cell got = m.cells[static_cast<std::size_t>(r * 80 + c)];
      const int glyph = ((got.attr & 0x08) != 0 ? 256 : 0) + got.ch;
      ASSERT_EQ(0, std::memcmp(&font[static_cast<std::size_t>(glyph * 32)],
                               a.glyph(a.glyph_number(want)), 16))
          << "row " << r << " col " << c;
      ASSERT_EQ(got.attr & ~0x08, want.attr & ~0x08) << "row " << r << " col " << c;
      // With the second block behind bit 3, /dev/vcsa holds the adapter's own cells.
      if (a.block_bit3_clear() == 0 && a.block_bit3_set() == 1) {
        ASSERT_EQ(got, want) << "row " << r << " col " << c;
      }
    }
  }
}

void scatter_cells(Adapter& a, std::mt19937& rng, int changes) {
  for (int k = 0; k < changes; ++k) {
    const int r = static_cast<int>(rng() % 25), c = static_cast<int>(rng() % 80);
    a.set_cell(r, c, Cell{static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng())});
  }
}

TEST(LinuxConsoleScreen, In512CharacterModeEveryCellShowsItsOwnGlyph) {
  for (const auto& [clear, set] : {std::pair{0, 1}, std::pair{1, 0}}) {
    SCOPED_TRACE(std::to_string(clear) + "/" + std::to_string(set));
    Adapter a;
    load_two_blocks(a);
    a.set_character_maps(clear, set);
    std::mt19937 rng(static_cast<unsigned>(clear * 2 + set));
    scatter_cells(a, rng, 2000);
    vt::ScreenWriter w;
    ConsoleModel m;
    m.font_glyphs = vt::console_font_glyphs(a);
    m.play(vt::start_bytes() + w.update(a));
    expect_shows_two_sets(m, a);
    for (int round = 0; round < 100; ++round) {
      SCOPED_TRACE(round);
      scatter_cells(a, rng, static_cast<int>(rng() % 12));
      m.play(w.update(a));
      expect_shows_two_sets(m, a);
    }
  }
}

TEST(LinuxConsoleScreen, AfterEachChangeOfTheNumberOfGlyphsTheConsoleShowsTheAdapter) {
  // Bright text in the 256-glyph mode, then the 512-character mode with the same cells (as
  // the adapter's picture stands when its maps change before the text is cleaned up), then
  // one set again: after each font load the console shows the adapter's picture.
  Adapter a;
  load_two_blocks(a);
  std::mt19937 rng(512);
  scatter_cells(a, rng, 2000);
  vt::ScreenWriter w;
  ConsoleModel m;
  m.play(vt::start_bytes() + w.update(a));
  expect_shows(m, a);
  a.set_character_maps(0, 1);
  m.font_glyphs = vt::console_font_glyphs(a);
  m.play(w.update(a));
  expect_shows_two_sets(m, a);
  // And back to one set of 256.
  a.set_character_maps(0, 0);
  m.font_glyphs = vt::console_font_glyphs(a);
  ASSERT_EQ(m.font_glyphs, 256);
  m.play(w.update(a));
  expect_shows(m, a);
}

TEST(LinuxConsoleScreen, ThePointerOnAGlyphOfTheSecondHalfKeepsThatGlyph) {
  Adapter a;
  load_two_blocks(a);
  a.set_character_maps(0, 1);
  a.set_cell(5, 2, Cell{65, 0x3F});  // glyph 256 + 65, white on cyan
  a.set_cell(5, 3, Cell{65, 0x37});  // glyph 65
  vt::ScreenWriter w;
  ConsoleModel m;
  m.font_glyphs = vt::console_font_glyphs(a);
  m.play(vt::start_bytes());
  for (const int pointer : {5 * 80 + 2, 5 * 80 + 3, -1}) {
    SCOPED_TRACE(pointer);
    m.play(w.update(a, pointer));
    ASSERT_EQ(m.error, "");
    for (const int i : {5 * 80 + 2, 5 * 80 + 3}) {
      const Cell want = a.text()[static_cast<std::size_t>(i)];
      const Cell got = m.cells[static_cast<std::size_t>(i)];
      EXPECT_EQ(got.ch, want.ch) << i;
      EXPECT_EQ(got.attr & 0x08, want.attr & 0x08) << i;  // the half the glyph comes from
      const std::uint8_t colours = i == pointer ? vt::pointer_attribute(want.attr) : want.attr;
      EXPECT_EQ(got.attr & ~0x08, colours & ~0x08) << i;
    }
  }
}

TEST(LinuxConsoleScreen, EndBytesGiveBackWrapCursorAndOutputMode) {
  const std::string utf8 = vt::end_bytes(true), eight_bit = vt::end_bytes(false);
  for (const std::string& s : {utf8, eight_bit}) {
    EXPECT_NE(s.find("\033[?7h"), std::string::npos);   // line wrap
    EXPECT_NE(s.find("\033[?25h"), std::string::npos);  // cursor shown
    EXPECT_NE(s.find("\033[?0c"), std::string::npos);   // default cursor type
    EXPECT_NE(s.find("\033[2J"), std::string::npos);    // cleared
    EXPECT_NE(s.find("\033[0m"), std::string::npos);    // default colours
  }
  EXPECT_NE(utf8.find("\033%G"), std::string::npos);
  EXPECT_EQ(utf8.find("\033%@"), std::string::npos);
  EXPECT_NE(eight_bit.find("\033%@"), std::string::npos);
  EXPECT_EQ(eight_bit.find("\033%G"), std::string::npos);
}

// ---------------------------------------------------------------------------------------
// Keys
// ---------------------------------------------------------------------------------------

std::uint8_t down(int code) {
  return static_cast<std::uint8_t>(code);
}
std::uint8_t up(int code) {
  return static_cast<std::uint8_t>(code | 0x80);
}

std::vector<KeyEvent> decode(vt::KeyDecoder& d, const std::vector<std::uint8_t>& bytes) {
  std::vector<KeyEvent> out;
  for (std::uint8_t b : bytes) {
    const KeyEvent e = d.feed(b);
    if (e.kind != KeyEvent::Kind::None) out.push_back(e);
  }
  return out;
}

KeyEvent k(int code) {
  return {KeyEvent::Kind::Key, code};
}

TEST(LinuxConsoleKeys, EveryEditorKeyFromItsKeyCodesAndModifiers) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::vector<KeyEvent> want;
  };
  const int ctrl = sc::kLeftCtrl, shift = sc::kLeftShift;
  const std::vector<Case> cases = {
      {"Home", {down(sc::kHome), up(sc::kHome)}, {k(key::kHome)}},
      {"End", {down(sc::kEnd)}, {k(key::kEnd)}},
      {"PgUp", {down(sc::kPgUp)}, {k(key::kPgUp)}},
      {"PgDn", {down(sc::kPgDn)}, {k(key::kPgDn)}},
      {"arrows",
       {down(sc::kUp), down(sc::kDown), down(sc::kLeft), down(sc::kRight)},
       {k(key::kUp), k(key::kDown), k(key::kLeft), k(key::kRight)}},
      {"C-Home", {down(ctrl), down(sc::kHome), up(sc::kHome), up(ctrl)}, {k(key::kCtrlHome)}},
      {"C-End (right Ctrl)", {down(sc::kRightCtrl), down(sc::kEnd)}, {k(key::kCtrlEnd)}},
      {"C-PgUp", {down(ctrl), down(sc::kPgUp)}, {k(key::kCtrlPgUp)}},
      {"C-PgDn", {down(ctrl), down(sc::kPgDn)}, {k(key::kCtrlPgDn)}},
      {"Ctrl released", {down(ctrl), up(ctrl), down(sc::kHome)}, {k(key::kHome)}},
      {"Ins Del", {down(sc::kInsert), down(sc::kDelete)}, {k(key::kIns), k(key::kDel)}},
      {"F1..F10",
       {down(59), down(60), down(61), down(62), down(63), down(64), down(65), down(66), down(67),
        down(68)},
       {k(key::kF1), k(key::kF2), k(key::kF3), k(key::kF4), k(key::kF5), k(key::kF6), k(key::kF7),
        k(key::kF8), k(key::kF9), k(key::kF10)}},
      {"Ctrl letters",
       {down(ctrl), down(30), down(49), down(24), down(44)},
       {k(1), k(key::kCtrlN), k(key::kCtrlO), k(26)}},
      {"Tab, Shift-Tab",
       {down(sc::kTab), down(shift), down(sc::kTab)},
       {k(key::kTab), k(key::kShiftTab)}},
      {"Esc Enter BS",
       {down(sc::kEsc), down(sc::kEnter), down(sc::kKeypadEnter), down(sc::kBackspace)},
       {k(key::kEsc), k(key::kEnter), k(key::kEnter), k(key::kBackspace)}},
      {"letters and Shift",
       {down(30), down(shift), down(30), up(shift), down(57)},
       {k('a'), k('A'), k(' ')}},
      {"Caps Lock shifts letters only",
       {down(sc::kCapsLock), up(sc::kCapsLock), down(30), down(2), down(shift), down(30)},
       {k('A'), k('1'), k('a')}},
      {"symbols",
       {down(shift), down(2), down(12), up(shift), down(53), down(12)},
       {k('!'), k('_'), k('/'), k('-')}},
      {"key repeat",
       {down(sc::kDown), down(sc::kDown), down(sc::kDown)},
       {k(key::kDown), k(key::kDown), k(key::kDown)}},
      {"keypad without Num Lock",
       {down(71), down(72), down(73), down(75), down(76), down(77), down(79), down(80), down(81),
        down(82), down(83)},
       {k(key::kHome), k(key::kUp), k(key::kPgUp), k(key::kLeft), k(key::kRight), k(key::kEnd),
        k(key::kDown), k(key::kPgDn), k(key::kIns), k(key::kDel)}},
      {"keypad Ctrl-Home", {down(ctrl), down(71)}, {k(key::kCtrlHome)}},
      {"keypad with Num Lock",
       {down(sc::kNumLock), up(sc::kNumLock), down(71), down(82), down(83), down(55), down(74),
        down(78), down(98)},
       {k('7'), k('0'), k('.'), k('*'), k('-'), k('+'), k('/')}},
      {"Alt-F2 switches consoles",
       {down(sc::kLeftAlt), down(60), up(60), up(sc::kLeftAlt), down(60)},
       {KeyEvent{KeyEvent::Kind::SwitchConsole, 2}, k(key::kF2)}},
      {"Ctrl-Alt-F12",
       {down(ctrl), down(sc::kLeftAlt), down(sc::kF12)},
       {KeyEvent{KeyEvent::Kind::SwitchConsole, 12}}},
      {"Alt letters are not typed", {down(sc::kLeftAlt), down(30)}, {}},
      {"releases type nothing", {up(30), up(sc::kHome), up(sc::kEnter)}, {}},
      {"a long key code is skipped whole", {0x00, 0x81, 0x06, down(30)}, {k('a')}},
  };
  for (const Case& c : cases) {
    vt::KeyDecoder d;
    EXPECT_EQ(decode(d, c.bytes), c.want) << c.what;
  }
}

TEST(LinuxConsoleKeys, PrintableCharactersFollowTheConsoleKeymap) {
  // A layout with Z and Y exchanged, an AltGr character and a Unicode entry, as the kernel's
  // keymap entry query gives them.
  vt::KeyboardMap map = vt::us_keyboard_map();
  map.plain[21] = 0x0B00 | 'z';
  map.shift[21] = 0x0B00 | 'Z';
  map.plain[44] = 0x0B00 | 'y';
  map.altgr[16] = '@';
  map.plain[39] = 0xF000 ^ 0x00F6;  // o with diaeresis, code page 437 glyph 148
  map.shift[39] = 0xF000 ^ 0x00D6;  // O with diaeresis, glyph 153
  map.plain[40] = 0xF000 ^ 0x20AC;  // the euro sign: no glyph in code page 437
  vt::KeyDecoder d(map);
  EXPECT_EQ(decode(d, {down(21), down(44), down(sc::kRightAlt), down(16), up(sc::kRightAlt),
                       down(39), down(sc::kLeftShift), down(39), up(sc::kLeftShift), down(40)}),
            (std::vector<KeyEvent>{k('z'), k('y'), k('@'), k(148), k(153)}));
  // Ctrl takes the letter the layout puts on the key.
  EXPECT_EQ(decode(d, {down(sc::kLeftCtrl), down(21), down(44)}),
            (std::vector<KeyEvent>{k(26), k(25)}));
}

TEST(LinuxConsoleKeys, ModifiersHeldWhileAwayAreForgotten) {
  vt::KeyDecoder d;
  decode(d, {down(sc::kLeftCtrl), down(sc::kLeftAlt)});
  d.release_all();
  EXPECT_EQ(decode(d, {down(sc::kHome), down(60)}),
            (std::vector<KeyEvent>{k(key::kHome), k(key::kF2)}));
}

TEST(KeyTest, KeyNamesAsTheKeyScriptSpellsThem) {
  struct Case {
    int code;
    const char* name;
  };
  for (const Case& c :
       {Case{29, "C-Home"}, Case{-2, "F3"},     Case{65, "A"},     Case{1, "Home"},
        Case{28, "F1"},     Case{-1, "F2"},     Case{-9, "F10"},   Case{23, "C-End"},
        Case{31, "C-PgUp"}, Case{30, "C-PgDn"}, Case{280, "PgUp"}, Case{3, "PgDn"},
        Case{8, "BS"},      Case{13, "Enter"},  Case{27, "Esc"},   Case{9, "Tab"},
        Case{32, "Space"},  Case{14, "C-N"},    Case{26, "C-Z"},   Case{'<', "lt"},
        Case{'a', "a"},     Case{22, "Ins"},    Case{7, "Del"},    Case{148, "\xC3\xB6"}}) {
    EXPECT_EQ(key_code_name(c.code), c.name) << c.code;
  }
}

TEST(KeyTest, WritesOneLinePerKeyUntilEscTwice) {
  std::ostringstream out, err;
  const int status = run_kalvoset(
      {"keytest", "--ui=headless", "--keys=<C-Home><F3>A<Esc>x<Esc><Esc><Enter>"}, out, err);
  EXPECT_EQ(status, 0) << err.str();
  EXPECT_EQ(out.str(), "29 C-Home\n-2 F3\n65 A\n27 Esc\n120 x\n27 Esc\n27 Esc\n");
}

// ---------------------------------------------------------------------------------------
// Size
// ---------------------------------------------------------------------------------------

TEST(LinuxConsoleSize, TheConsoleIsJudgedByTheSizeTheEditorsFontGivesIt) {
  using vt::ConsoleKind;
  using vt::ConsoleSize;
  struct Case {
    ConsoleKind kind;
    ConsoleSize size;
    int font_width, font_height;
    ConsoleSize with_editor, most;
    const char* refusal;  // "" where the console may be taken (the font load decides)
  };
  const ConsoleKind text = ConsoleKind::Text, pixels = ConsoleKind::Pixels;
  const Case cases[] = {
      // The VGA text console keeps its size whatever its font: as it is judged today.
      {text, {80, 25}, 8, 16, {80, 25}, {80, 25}, ""},
      {text, {80, 28}, 8, 14, {80, 28}, {80, 28}, ""},  // 28 x 14 = 392 lines, yet 25 of 16
      {text, {80, 50}, 8, 8, {80, 50}, {80, 50}, ""},
      {text,
       {79, 25},
       8,
       16,
       {79, 25},
       {79, 25},
       "the console has 79 columns and 25 rows; the editor needs 80 and 25"},
      {text,
       {80, 24},
       8,
       16,
       {80, 24},
       {80, 24},
       "the console has 80 columns and 24 rows; the editor needs 80 and 25"},
      {text,
       {40, 25},
       8,
       16,
       {40, 25},
       {40, 25},
       "the console has 40 columns and 25 rows; the editor needs 80 and 25"},
      {text,
       {80, 20},
       8,
       20,
       {80, 20},
       {80, 20},
       "the console has 80 columns and 20 rows; the editor needs 80 and 25"},
      // A framebuffer console: its pixels in cells of 8x16; the most it may have counts a
      // cell less one dot more (the part of the screen its cells do not cover).
      {pixels, {64, 24}, 16, 32, {128, 48}, {129, 49}, ""},  // 1024x768, Terminus 32x16
      {pixels, {85, 32}, 12, 24, {127, 48}, {128, 49}, ""},  // 1024x768, Terminus 24x12
      {pixels, {128, 48}, 8, 16, {128, 48}, {128, 48}, ""},
      {pixels, {73, 34}, 14, 28, {127, 59}, {129, 61}, ""},
      {pixels, {80, 25}, 8, 16, {80, 25}, {80, 25}, ""},  // exactly 80x25
      {pixels, {40, 25}, 16, 16, {80, 25}, {81, 25}, ""},
      {pixels, {80, 50}, 8, 8, {80, 25}, {80, 25}, ""},
      {pixels, {80, 30}, 8, 14, {80, 26}, {80, 27}, ""},  // 14-row cells: 30 x 14 = 420 dots
      // 640x400 in 16x32 cells is 40x12 (640x384): 24 rows of 8x16 for sure, maybe 25.
      {pixels, {40, 12}, 16, 32, {80, 24}, {81, 25}, ""},
      {pixels, {106, 42}, 6, 12, {79, 31}, {80, 32}, ""},  // 640x512: 636 dots covered
      {pixels,
       {80, 24},
       8,
       16,
       {80, 24},
       {80, 24},
       "the console has 80 columns and 24 rows; with the editor's 8x16 cells it would have "
       "80 columns and 24 rows; the editor needs 80 and 25"},
      {pixels,
       {79, 25},
       8,
       16,
       {79, 25},
       {79, 25},
       "the console has 79 columns and 25 rows; with the editor's 8x16 cells it would have "
       "79 columns and 25 rows; the editor needs 80 and 25"},
      {pixels,
       {40, 11},
       16,
       32,
       {80, 22},
       {81, 23},
       "the console has 40 columns and 11 rows; with the editor's 8x16 cells it would have "
       "80 columns and 22 rows; the editor needs 80 and 25"},
      {pixels,
       {105, 42},
       6,
       12,
       {78, 31},
       {79, 32},
       "the console has 105 columns and 42 rows; with the editor's 8x16 cells it would have "
       "78 columns and 31 rows; the editor needs 80 and 25"},
      {pixels,
       {20, 6},
       16,
       32,
       {40, 12},
       {41, 13},
       "the console has 20 columns and 6 rows; with the editor's 8x16 cells it would have "
       "40 columns and 12 rows; the editor needs 80 and 25"},
      // Large enough with its own font, too small with the editor's: 640x200 in 8x8 cells.
      {pixels,
       {80, 25},
       8,
       8,
       {80, 12},
       {80, 12},
       "the console has 80 columns and 25 rows; with the editor's 8x16 cells it would have "
       "80 columns and 12 rows; the editor needs 80 and 25"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size.cols) + "x" + std::to_string(c.size.rows) + " of " +
                 std::to_string(c.font_width) + "x" + std::to_string(c.font_height) +
                 (c.kind == text ? " text" : " pixels"));
    EXPECT_EQ(vt::size_with_editor_font(c.kind, c.size, c.font_width, c.font_height),
              c.with_editor);
    EXPECT_EQ(vt::most_with_editor_font(c.kind, c.size, c.font_width, c.font_height), c.most);
    EXPECT_EQ(vt::console_size_refusal(c.kind, c.size, c.font_width, c.font_height), c.refusal);
  }
}

TEST(LinuxConsoleSize, TheSizeAfterTheFontLoadIsTheLastWord) {
  EXPECT_EQ(vt::loaded_size_refusal({80, 25}), "");
  EXPECT_EQ(vt::loaded_size_refusal({128, 48}), "");
  EXPECT_EQ(vt::loaded_size_refusal({80, 24}),
            "the console has 80 columns and 24 rows with the editor's font loaded; the editor "
            "needs 80 and 25");
  EXPECT_EQ(vt::loaded_size_refusal({79, 48}),
            "the console has 79 columns and 48 rows with the editor's font loaded; the editor "
            "needs 80 and 25");
}

TEST(LinuxConsoleSize, AConsoleOfPixelsIsKnownByItsFontOrItsOnlyDriver) {
  using vt::ConsoleDriver;
  using vt::ConsoleKind;
  const ConsoleDriver vga{true, "(S) VGA+"}, vga_unbound{false, "(S) VGA+"};
  const ConsoleDriver fbcon{true, "(M) frame buffer device"}, dummy{true, "(S) dummy device"};
  struct Case {
    int font_width;
    std::vector<ConsoleDriver> drivers;
    ConsoleKind kind;
  };
  const Case cases[] = {
      {8, {vga}, ConsoleKind::Text},
      {8, {vga_unbound, fbcon}, ConsoleKind::Pixels},  // fbcon took every console
      {8, {dummy, fbcon}, ConsoleKind::Pixels},
      {8, {vga, fbcon}, ConsoleKind::Text},  // both draw consoles: judged as it is
      {8, {}, ConsoleKind::Text},            // drivers not known
      {8, {dummy}, ConsoleKind::Text},
      {16, {}, ConsoleKind::Pixels},  // the text console's font is always 8 wide
      {12, {vga, fbcon}, ConsoleKind::Pixels},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.font_width) + " wide, " + std::to_string(c.drivers.size()) +
                 " drivers");
    EXPECT_EQ(vt::console_kind(c.font_width, c.drivers), c.kind);
  }
}

TEST(LinuxConsoleChoice, AConsoleAskedForOffAVirtualConsoleIsToldInOneLine) {
  // Standard input a file: the program says why it cannot use the console and goes on as
  // auto would (here: no terminal either).
  const std::string run =
      "TERM=dumb DISPLAY= WAYLAND_DISPLAY= " + std::string(KALVOSET_BINARY_DIR) +
      "/app/kalvoset --ui=console </dev/null 2>&1 >/dev/null";
  FILE* p = ::popen(run.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string text;
  char buf[256];
  while (std::fgets(buf, sizeof buf, p) != nullptr) text += buf;
  const int status = ::pclose(p);
  EXPECT_NE(status, 0);
  const std::string first = text.substr(0, text.find('\n'));
  EXPECT_EQ(first,
            "kalvoset: cannot use the Linux console: standard input is not a Linux virtual console")
      << text;
}

}  // namespace
}  // namespace kalvoset
