// The terminal's pictures: the answers to the start-up questions (also from a real
// pseudo-terminal that answers or stays silent), the picture on the terminal's cells, the
// sixel encoder against libsixel's decoder and the kitty images against the protocol's own
// decoding of their payload (base64, zlib, RGBA).
#include "kalvoset/frontends/terminal_graphics.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sixel.h>
#include <termios.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "kalvoset/platform/adapter.h"
#include "kalvoset/platform/renderer.h"

namespace kalvoset {
namespace {

// A reply to the device attributes question. The 4 after the leading level number is what
// announces sixel.
constexpr const char* kXtermVt340 = "\033[?63;1;2;4;6;9;15;16;22;28c";

// Checks the reading of replies from bytes alone, with no terminal. Every case is also split at
// each position, since a read may end in the middle of an escape sequence.
TEST(TerminalAnswers, EachAnswerIsReadAndTheRestIsKeys) {
  struct Case {
    const char* name;
    std::string bytes;
    bool da, sixel, kitty;
    // The display mode is the value reported for mode 80: "?80;2$y" gives 2. The cell size stays 0
    // by 0 when no reply gives it.
    int sdm, cell_w, cell_h;
    std::string other;
  };
  // The cell size reply has the height first, so "6;20;10t" means 10 wide and 20 high. A 4 counts
  // as sixel only after the first number: "?4;6c" has it as the level and gives false. Kitty needs
  // an OK for image 31; a refusal, or an OK for image 7, leaves it false.
  const std::vector<Case> cases = {
      {"xterm -ti vt340", std::string("\033[?80;2$y") + kXtermVt340, true, true, false, 2, 0, 0,
       ""},
      {"no sixel in DA1", "\033[?62;1;6;9;22c", true, false, false, 0, 0, 0, ""},
      {"sixel only as the level", "\033[?4;6c", true, false, false, 0, 0, 0, ""},
      {"kitty and cell size", "\033_Gi=31;OK\033\\\033[6;20;10t\033[?62;22c", true, false, true, 0,
       10, 20, ""},
      {"kitty refuses", "\033_Gi=31;ENOTSUPPORTED:no\033\\\033[?62c", true, false, false, 0, 0, 0,
       ""},
      {"another image's answer", "\033_Gi=7;OK\033\\\033[?62c", true, false, false, 0, 0, 0, ""},
      {"keys typed around", std::string("a\033[A") + kXtermVt340 + "\033OP", true, true, false, 0,
       0, 0, "a\033[A\033OP"},
      {"nothing answered", "", false, false, false, 0, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Whole, and cut in two at every byte: the same answers.
    for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut) {
      // What the first half leaves unfinished is put in front of the second half, so a sequence
      // cut in two is read as one. Dropping it would lose the answer or turn its tail into typed
      // keys.
      std::string rest;
      TerminalAnswers a = read_terminal_answers(c.bytes.substr(0, cut), &rest);
      std::string rest2;
      // Merging has to keep what the first half found, and join the typed keys of both halves in
      // the order they came.
      merge_answers(a, read_terminal_answers(rest + c.bytes.substr(cut), &rest2));
      // Each case ends on a complete sequence, so nothing may be left over once both halves are
      // read.
      EXPECT_EQ(rest2, "") << cut;
      EXPECT_EQ(a.device_attributes, c.da) << cut;
      EXPECT_EQ(a.sixel, c.sixel) << cut;
      EXPECT_EQ(a.kitty, c.kitty) << cut;
      EXPECT_EQ(a.sixel_display_mode, c.sdm) << cut;
      EXPECT_EQ(a.cell_width, c.cell_w) << cut;
      EXPECT_EQ(a.cell_height, c.cell_h) << cut;
      EXPECT_EQ(a.other, c.other) << cut;
    }
  }
}

// An explicit choice wins even against the answers: kitty is used when asked for although the
// terminal announced nothing.
TEST(TerminalAnswers, AutoTakesKittyThenSixelElseNothing) {
  TerminalAnswers none, sixel, kitty, both;
  sixel.sixel = true;
  kitty.kitty = true;
  both.sixel = both.kitty = true;
  EXPECT_EQ(choose_graphics(TerminalGraphics::kAuto, none), TerminalGraphics::kOff);
  EXPECT_EQ(choose_graphics(TerminalGraphics::kAuto, sixel), TerminalGraphics::kSixel);
  EXPECT_EQ(choose_graphics(TerminalGraphics::kAuto, kitty), TerminalGraphics::kKitty);
  EXPECT_EQ(choose_graphics(TerminalGraphics::kAuto, both), TerminalGraphics::kKitty);
  // What is asked for is what is used.
  EXPECT_EQ(choose_graphics(TerminalGraphics::kSixel, kitty), TerminalGraphics::kSixel);
  EXPECT_EQ(choose_graphics(TerminalGraphics::kKitty, none), TerminalGraphics::kKitty);
  EXPECT_EQ(choose_graphics(TerminalGraphics::kOff, both), TerminalGraphics::kOff);
}

// A pseudo-terminal in raw mode: the program's side (slave) and the terminal's (master).
struct Pty {
  int master = -1, slave = -1;
  // A constructor can't use ASSERT, so a failure to open is only recorded and the test goes on.
  Pty() {
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master, 0);
    ::grantpt(master);
    ::unlockpt(master);
    // O_NOCTTY keeps the pseudo-terminal from becoming the test's controlling terminal.
    slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    EXPECT_GE(slave, 0);
    // Without raw mode the line discipline would echo the replies back to the master and hold them
    // until a newline, which they don't contain.
    termios t{};
    ::tcgetattr(slave, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(slave, TCSANOW, &t);
  }
  ~Pty() {
    ::close(slave);
    ::close(master);
  }
  // What the program wrote, read for up to `ms`.
  std::string read_master(int ms) const {
    // Listens for the whole time even when bytes arrive early, so a short time suits polling in a
    // loop and a longer one shows that nothing more comes.
    std::string got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      // Each poll waits up to 10 ms, so a call for less, such as 5 ms, may last about 10.
      pollfd p{master, POLLIN, 0};
      if (::poll(&p, 1, 10) > 0) {
        char buf[256];
        const ssize_t n = ::read(master, buf, sizeof buf);
        if (n > 0) got.append(buf, static_cast<std::size_t>(n));
      }
    }
    return got;
  }
};

// A terminal on the pty's master side that answers each question as `answers` say, in turn,
// and records what it was asked.
struct AnsweringTerminal {
  // Only a reference is kept, so the Pty must outlive the thread that runs this.
  const Pty& pty;
  std::vector<std::string> answers;
  std::vector<std::string> asked;
  void run() {
    for (const std::string& answer : answers) {
      // A question may arrive in pieces. It counts as complete when its last byte is 'c', the end
      // of the device attributes request that closes each round, and only then is the answer sent.
      std::string question;
      while (question.empty() || question.back() != 'c') question += pty.read_master(5);
      asked.push_back(question);
      ASSERT_EQ(::write(pty.master, answer.data(), answer.size()),
                static_cast<ssize_t>(answer.size()));
    }
    // With nothing more asked this records an empty string, the "" that ends each expected list of
    // questions.
    asked.push_back(pty.read_master(50));  // nothing more is asked
  }
};

// Plays the whole exchange over a real pseudo-terminal and checks both what was asked and what was
// understood.
TEST(TerminalAnswers, ATerminalThatAnswersIsReadAtOnce) {
  struct Case {
    const char* name;
    bool ask_kitty;
    std::vector<std::string> answers;
    std::vector<std::string> questions;
    bool sixel, kitty;
  };
  const std::string first = terminal_graphics_queries(), second = kitty_graphics_query();
  // Sixel in the first reply doesn't stop the kitty question from being asked; the second reply
  // then holds device attributes alone, which means no kitty. A first reply of "?1;2c" ends the
  // exchange after one question, even though kitty was to be asked for.
  const std::vector<Case> cases = {
      {"xterm, sixel",
       true,
       {std::string("\033[?80;2$y\033[6;16;8t") + kXtermVt340, kXtermVt340},
       {first, second, ""},
       true,
       false},
      {"kitty",
       true,
       {"\033[?62;c", "\033_Gi=31;OK\033\\\033[?62;c"},
       {first, second, ""},
       false,
       true},
      {"a VT100 (tmux, screen): never the kitty question",
       true,
       {"\033[?1;2c"},
       {first, ""},
       false,
       false},
      {"sixel asked for: never the kitty question", false, {kXtermVt340}, {first, ""}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pty pty;
    AnsweringTerminal terminal{pty, c.answers, {}};
    // The terminal needs a thread of its own because the call under test blocks until the answers
    // arrive.
    std::thread thread([&] { terminal.run(); });
    const auto start = std::chrono::steady_clock::now();
    const TerminalAnswers a = ask_terminal_graphics(pty.slave, pty.slave, 1000, c.ask_kitty);
    // Taken before the join, so the terminal's last 50 ms of listening don't count as waiting
    // time.
    const auto took = std::chrono::steady_clock::now() - start;
    // The list of questions is written by the thread and may be read only after it has ended.
    thread.join();
    EXPECT_EQ(terminal.asked, c.questions);
    EXPECT_TRUE(a.device_attributes);
    EXPECT_EQ(a.sixel, c.sixel);
    EXPECT_EQ(a.kitty, c.kitty);
    EXPECT_EQ(a.other, "");
    // The answers end the wait, long before the second it may take.
    EXPECT_LT(took, std::chrono::milliseconds(500));
  }
}

// Nothing reads or answers on the master side, so only the time limit can end the call. It then
// reports no device attributes, and the automatic choice is to draw no pictures.
TEST(TerminalAnswers, ATerminalThatNeverAnswersDoesNotHoldTheStart) {
  Pty pty;
  const auto start = std::chrono::steady_clock::now();
  const TerminalAnswers a =
      ask_terminal_graphics(pty.slave, pty.slave, kTerminalAnswerWaitMs, true);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_FALSE(a.device_attributes);
  EXPECT_EQ(choose_graphics(TerminalGraphics::kAuto, a), TerminalGraphics::kOff);
  // The wait is counted in whole milliseconds, so it may end up to one early; a loaded machine
  // may add scheduling delay, but never a second wait.
  EXPECT_GE(took, std::chrono::milliseconds(kTerminalAnswerWaitMs - 1));
  EXPECT_LT(took, std::chrono::milliseconds(2 * kTerminalAnswerWaitMs + 500));
}

// A screen with every code in several colours, line drawing among them, and a cursor.
Adapter sample_screen() {
  Adapter a;
  // A fixed seed gives the same colours on every run, so a failure can be repeated.
  std::mt19937 random(19);
  for (int r = 0; r < Adapter::kRows; ++r)
    for (int c = 0; c < Adapter::kCols; ++c)
      a.set_cell(r, c,
                 Cell{static_cast<std::uint8_t>((r * Adapter::kCols + c) & 0xFF),
                      static_cast<std::uint8_t>(random() & 0xFF)});
  // Three neighbours in one colour cover the ways a cell is padded: 0xC4 is extended to the right
  // and below, 'A' in neither direction, 0xB3 only below.
  a.set_cell(3, 4, Cell{0xC4, 0x1F});
  a.set_cell(3, 5, Cell{'A', 0x1F});
  a.set_cell(3, 6, Cell{0xB3, 0x1F});
  a.set_cursor_pos(7, 9);
  a.set_cursor_shape(3);
  return a;
}

// Spans include both ends, hence kCols - 1. The cell count is set by hand because the spans are
// written directly and not through add().
Damage whole_screen() {
  Damage d;
  for (auto& span : d.rows) span = {0, Adapter::kCols - 1};
  d.cells = Adapter::kCols * Adapter::kRows;
  return d;
}

// Packs a pixel as 0xRRGGBB, the form the palette and the marker colour below are compared in.
// Alpha is dropped.
std::uint32_t rgba_at(const Frame& f, int x, int y) {
  const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(f.width) +
                         static_cast<std::size_t>(x)) *
                        4;
  return static_cast<std::uint32_t>(f.rgba[i]) << 16 | f.rgba[i + 1] << 8 | f.rgba[i + 2];
}

// The scale is the smaller of the cell's width over 8 and its height over the adapter's cell
// height, both rounded down. A 24x40 cell with 14 scan lines gives min(3, 2) = 2. A cell smaller
// than the adapter's, or of unknown size, gives 0.
TEST(TerminalPicture, TheScaleIsTheWholeFactorThatFits) {
  struct Case {
    int cw, ch, adapter_h, scale;
  };
  for (const Case c :
       {Case{8, 16, 16, 1}, Case{16, 32, 16, 2}, Case{17, 33, 16, 2}, Case{10, 20, 16, 1},
        Case{24, 40, 14, 2}, Case{6, 13, 16, 0}, Case{8, 15, 16, 0}, Case{0, 0, 16, 0}}) {
    EXPECT_EQ(picture_geometry(c.cw, c.ch, c.adapter_h).scale, c.scale) << c.cw << "x" << c.ch;
  }
}

// Works out every pixel of the picture from the rendered frame independently of the composer. The
// sizes are an exact fit, an exact doubling, and 11x19, which leaves three columns and three lines
// of padding at scale 1.
TEST(TerminalPicture, CellsAreTheRenderersScaledAndPaddedAsTheAdapterPadsThem) {
  const Adapter a = sample_screen();
  Frame frame;
  render_frame(a, frame, true);
  for (const auto& [cw, ch] : {std::pair{8, 16}, std::pair{16, 32}, std::pair{11, 19}}) {
    SCOPED_TRACE(std::to_string(cw) + "x" + std::to_string(ch));
    const PictureGeometry g = picture_geometry(cw, ch, a.cell_height());
    Frame picture;
    compose_picture(a, frame, whole_screen(), g, picture);
    ASSERT_EQ(picture.width, 80 * cw);
    ASSERT_EQ(picture.height, 25 * ch);
    // Dividing a pixel's place in the cell by the scale gives the frame's pixel: at scale 2, x = 5
    // reads column 2.
    const int k = g.scale;
    for (int row = 0; row < 25; ++row) {
      for (int col = 0; col < 80; ++col) {
        const Cell cell = a.cell(row, col);
        const std::uint32_t bg = kTextPalette[cell.attr >> 4];
        for (int y = 0; y < ch; ++y) {
          for (int x = 0; x < cw; ++x) {
            // Right of the scaled cell: its eighth column for 0xC0-0xDF, else background;
            // below it: its last scan line for 0xB0-0xDF, else background.
            int fx = x / k, fy = y / k;
            // In an 11x19 cell x = 9 lies beyond the eight scaled columns: 0xC4 repeats its column
            // 7 there, while 'A' gets -1, which stands for background.
            if (x >= 8 * k) fx = cell.ch >= 0xC0 && cell.ch <= 0xDF ? 7 : -1;
            if (y >= 16 * k) fy = cell.ch >= 0xB0 && cell.ch <= 0xDF ? 15 : -1;
            const std::uint32_t want =
                fx < 0 || fy < 0 ? bg : rgba_at(frame, col * 8 + fx, row * 16 + fy);
            // A fatal check, so the first wrong pixel ends the test instead of being followed by
            // thousands more.
            ASSERT_EQ(rgba_at(picture, col * cw + x, row * ch + y), want)
                << "cell " << row << "," << col << " pixel " << x << "," << y;
          }
        }
      }
    }
    if (cw == 8 && ch == 16) {
      EXPECT_EQ(picture.rgba, frame.rgba);  // exact multiples: the window's picture
    }
  }
}

// A region of a few cells in several rows, none in others.
Damage sample_region() {
  // Each row keeps a single span, so cells 5 and 7 of row 2 also bring in cell 6, and the two ends
  // of row 24 cover the whole row. That makes 87 cells in all.
  Damage d;
  d.add(0, 0);
  d.add(2, 5);
  d.add(2, 7);
  d.add(3, 79);
  d.add(11, 40);
  d.add(12, 40);
  d.add(24, 0);
  d.add(24, 79);
  return d;
}

struct Decoded {
  int width = 0, height = 0;
  std::vector<unsigned char> pixels;   // palette indexes
  std::vector<unsigned char> palette;  // RGB per index
};

Decoded decode_with_libsixel(const std::string& sixel) {
  Decoded d;
  unsigned char* pixels = nullptr;
  unsigned char* palette = nullptr;
  int ncolors = 0;
  // The decoder takes a pointer to non-const bytes, so it is given a copy.
  std::string bytes = sixel;
  const SIXELSTATUS status = sixel_decode_raw(reinterpret_cast<unsigned char*>(bytes.data()),
                                              static_cast<int>(bytes.size()), &pixels, &d.width,
                                              &d.height, &palette, &ncolors, nullptr);
  EXPECT_TRUE(SIXEL_SUCCEEDED(status));
  // The buffers are used only after a successful decode; otherwise the caller gets an empty pixel
  // list.
  if (!SIXEL_SUCCEEDED(status)) return d;
  d.pixels.assign(pixels, pixels + static_cast<std::size_t>(d.width) * d.height);
  d.palette.assign(palette, palette + static_cast<std::size_t>(ncolors) * 3);
  // With no allocator passed, libsixel allocates both buffers with malloc and leaves them to the
  // caller to free.
  std::free(pixels);
  std::free(palette);
  return d;
}

// The largest difference in any one channel, not a sum: 0x123456 and 0x12345A are 4 apart.
int channel_gap(std::uint32_t a, std::uint32_t b) {
  int gap = 0;
  for (int shift : {16, 8, 0})
    gap = std::max(gap, std::abs(static_cast<int>((a >> shift) & 0xFF) -
                                 static_cast<int>((b >> shift) & 0xFF)));
  return gap;
}

// Encodes a region, decodes it with libsixel and checks both sides of the border: pixels inside
// must match the picture, and pixels outside must not show the marker colour painted there.
TEST(SixelEncoder, LibsixelDecodesTheRegionAndNothingElse) {
  const Adapter a = sample_screen();
  Frame frame;
  render_frame(a, frame, true);
  for (const auto& [cw, ch] : {std::pair{8, 16}, std::pair{10, 19}}) {
    for (const int origin_row : {0, 1}) {  // from the top, or from a cell row's top
      SCOPED_TRACE(std::to_string(cw) + "x" + std::to_string(ch) + " origin row " +
                   std::to_string(origin_row));
      const PictureGeometry g = picture_geometry(cw, ch, a.cell_height());
      Frame picture;
      compose_picture(a, frame, whole_screen(), g, picture);
      const Damage region = sample_region();
      // Where the image starts: the top, or the top of the first changed row (0 here: a
      // region starting lower shows the offset).
      Damage lower = region;
      // With row 0 emptied the first changed row is row 2, which is why the origin is two cells
      // down: 32 pixels for cells 16 high. An encoder that ignored the origin would shift every
      // row.
      lower.rows[0] = Damage::Span{};
      const Damage& used = origin_row == 0 ? region : lower;
      const int origin = origin_row * 2 * ch;
      // Outside the region the picture holds a colour of its own: it must not be sent.
      constexpr std::uint32_t kOutside = 0x123456;
      for (int y = 0; y < picture.height; ++y) {
        const Damage::Span span = used.rows[static_cast<std::size_t>(y / ch)];
        for (int x = 0; x < picture.width; ++x) {
          // Spans count cells, so the right edge is the start of the cell after the last: span 5
          // to 7 with cells 8 wide covers x from 40 to 63.
          if (!span.empty() && x >= span.first * cw && x < (span.last + 1) * cw) continue;
          std::uint8_t* p = &picture.rgba[(static_cast<std::size_t>(y) * picture.width + x) * 4];
          p[0] = 0x12;
          p[1] = 0x34;
          p[2] = 0x56;
        }
      }
      const std::string sixel = encode_sixel(picture, used, g, origin);
      ASSERT_FALSE(sixel.empty());
      ASSERT_EQ(sixel.substr(0, 2), "\033P");
      // Nothing but sixel data between the introducer and the end.
      for (std::size_t i = 2; i + 2 < sixel.size(); ++i)
        ASSERT_TRUE(sixel[i] >= 0x20 && sixel[i] < 0x7F) << i;
      const Decoded d = decode_with_libsixel(sixel);
      ASSERT_GT(d.width, 0);
      // The colour registers of the image are the picture's colours; what the image leaves
      // alone decodes as a register the picture never set.
      std::map<int, int> set_registers;
      int checked = 0, outside = 0;
      for (int y = 0; y < d.height; ++y) {
        const int py = origin + y;
        const int row = py / ch;  // the last sixel line may reach below the screen
        // Sixel lines are six pixels high. With cells 16 high and origin 0, 400 lines need 67 of
        // them, or 402 pixels; the two extra fall in row 25, which gets an empty span and counts
        // as outside.
        const Damage::Span span =
            row < 25 ? used.rows[static_cast<std::size_t>(row)] : Damage::Span{};
        for (int x = 0; x < d.width; ++x) {
          const int index = d.pixels[static_cast<std::size_t>(y) * d.width + x];
          const bool inside = !span.empty() && x >= span.first * cw && x < (span.last + 1) * cw;
          // A pixel the image never set decodes as a register it never defined.
          const bool defined = static_cast<std::size_t>(index) * 3 + 2 < d.palette.size();
          ASSERT_TRUE(defined || !inside) << "pixel " << x << "," << py;
          const std::uint32_t got =
              defined ? static_cast<std::uint32_t>(d.palette[index * 3]) << 16 |
                            d.palette[index * 3 + 1] << 8 | d.palette[index * 3 + 2]
                      : 0;
          if (!inside) {
            // The limit of 8 is well above the rounding allowed inside, so a marker pixel that was
            // sent is caught even with its colour slightly changed. An undefined register reads as
            // black here, which is 86 away from the marker.
            ASSERT_GT(channel_gap(got, kOutside), 8) << "pixel " << x << "," << py;
            ++outside;
            continue;
          }
          // Sixel colours are given in percent, so an 8-bit channel comes back rounded: 85 becomes
          // 33 percent, which is about 84. An exact comparison would fail.
          ASSERT_LE(channel_gap(got, rgba_at(picture, x, py)), 2) << "pixel " << x << "," << py;
          set_registers[index]++;
          ++checked;
        }
      }
      // Counting the region's pixels from its spans shows that the image reached all of them.
      // Without this, an image that is too short or too narrow would pass the checks above. For
      // the full region with 8x16 cells it is 87 * 128 = 11136.
      int expected = 0;
      for (int r = 0; r < 25; ++r)
        if (!used.rows[static_cast<std::size_t>(r)].empty())
          expected += (used.rows[static_cast<std::size_t>(r)].last -
                       used.rows[static_cast<std::size_t>(r)].first + 1) *
                      cw * ch;
      EXPECT_EQ(checked, expected);
      EXPECT_GT(outside, 0);
      // The image ends with the last changed row: row 24's bottom.
      EXPECT_GE(origin + d.height, 25 * ch);
    }
  }
}

// The result is an empty string and not an image without pixels, so not even the introducer is
// sent.
TEST(SixelEncoder, AnEmptyRegionSendsNothing) {
  Frame picture;
  const Adapter a = sample_screen();
  Frame frame;
  render_frame(a, frame, true);
  const PictureGeometry g = picture_geometry(8, 16, 16);
  compose_picture(a, frame, whole_screen(), g, picture);
  EXPECT_EQ(encode_sixel(picture, Damage{}, g, 0), "");
}

// The kitty protocol's reading of a command: keys and payload.
struct KittyCommand {
  std::map<std::string, std::string> keys;
  std::string payload;
};

// Splits the output into commands, each running from ESC _G to ESC \, with the keys before the
// first semicolon and the payload after it. A command without a semicolon has an empty payload.
std::vector<KittyCommand> kitty_commands(const std::string& bytes) {
  std::vector<KittyCommand> out;
  std::size_t at = 0;
  while ((at = bytes.find("\033_G", at)) != std::string::npos) {
    const std::size_t end = bytes.find("\033\\", at);
    EXPECT_NE(end, std::string::npos);
    // The introducer is three bytes long, which is what both 3s skip; the 2 added to the end
    // further down skips the terminator.
    const std::string body = bytes.substr(at + 3, end - at - 3);
    const std::size_t semi = body.find(';');
    KittyCommand c;
    const std::string keys = body.substr(0, semi);
    c.payload = semi == std::string::npos ? "" : body.substr(semi + 1);
    std::size_t k = 0;
    while (k < keys.size()) {
      std::size_t comma = keys.find(',', k);
      if (comma == std::string::npos) comma = keys.size();
      const std::string kv = keys.substr(k, comma - k);
      const std::size_t eq = kv.find('=');
      c.keys[kv.substr(0, eq)] = kv.substr(eq + 1);
      k = comma + 1;
    }
    out.push_back(c);
    at = end + 2;
  }
  return out;
}

// Written apart from the program's encoder, so that a mistake in one isn't hidden by the same
// mistake in the other.
std::string base64_decode(const std::string& s) {
  const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::uint32_t acc = 0;
  int bits = 0;
  for (char ch : s) {
    if (ch == '=') break;
    const std::size_t v = digits.find(ch);
    EXPECT_NE(v, std::string::npos) << ch;
    acc = acc << 6 | static_cast<std::uint32_t>(v);
    bits += 6;
    // Each digit adds six bits and a byte leaves once eight are there. "Zg==" gives 25 and 32,
    // twelve bits in all; the top eight are 102, 'f', and the four left over are dropped at the
    // '='. Older bits that overflow the accumulator have already been written out.
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  return out;
}

// Undoes the encoding step by step, joining the pieces, then base64, then zlib, and compares the
// bytes with the picture's row. The 16x32 cells make a row 80 * 16 = 1280 pixels wide.
TEST(KittyEncoder, ARowDecodesToThePicturesRowInPieces) {
  const Adapter a = sample_screen();
  Frame frame;
  render_frame(a, frame, true);
  const PictureGeometry g = picture_geometry(16, 32, a.cell_height());
  Frame picture;
  compose_picture(a, frame, whole_screen(), g, picture);
  for (const int row : {0, 7, 24}) {
    // The last argument is the image's id. Taking row + 1 gives each row an id of its own and
    // avoids 0 for the top row.
    const std::string bytes = encode_kitty_row(picture, row, g, row + 1);
    const std::vector<KittyCommand> commands = kitty_commands(bytes);
    ASSERT_GE(commands.size(), 2u) << "a row of 1280x32 pixels takes more than one piece";
    const KittyCommand& first = commands.front();
    EXPECT_EQ(first.keys.at("a"), "T");
    EXPECT_EQ(first.keys.at("f"), "32");
    EXPECT_EQ(first.keys.at("o"), "z");
    EXPECT_EQ(first.keys.at("q"), "2");  // no answers into the key input
    EXPECT_EQ(first.keys.at("C"), "1");  // the cursor stays
    EXPECT_EQ(first.keys.at("s"), "1280");
    EXPECT_EQ(first.keys.at("v"), "32");
    EXPECT_EQ(first.keys.at("i"), std::to_string(row + 1));
    std::string payload;
    // Every piece but the last says m=1, more to come. The pieces are joined before decoding
    // because together they are one base64 text.
    for (std::size_t i = 0; i < commands.size(); ++i) {
      EXPECT_LE(commands[i].payload.size(), 4096u);
      EXPECT_EQ(commands[i].keys.at("m"), i + 1 < commands.size() ? "1" : "0");
      payload += commands[i].payload;
    }
    const std::string packed = base64_decode(payload);
    std::vector<unsigned char> rgba(1280u * 32u * 4u);
    // uncompress takes the room available in size and returns the bytes written. The buffer holds
    // exactly one row, so a longer stream makes the call fail and a shorter one fails the size
    // check.
    uLongf size = rgba.size();
    ASSERT_EQ(uncompress(rgba.data(), &size, reinterpret_cast<const Bytef*>(packed.data()),
                         packed.size()),
              Z_OK);
    ASSERT_EQ(size, rgba.size());
    // A row of cells takes 32 * 1280 * 4 = 163840 bytes, so row 7 starts at byte 1146880.
    const auto* first_byte = picture.rgba.data() + static_cast<std::size_t>(row) * 32u * 1280u * 4u;
    EXPECT_TRUE(std::equal(rgba.begin(), rgba.end(), first_byte)) << "row " << row;
  }
  EXPECT_EQ(kitty_commands(kitty_delete_all()).at(0).keys.at("a"), "d");
}

// One, two and three input bytes cover both lengths of padding and none.
TEST(KittyEncoder, Base64IsTheStandardOne) {
  EXPECT_EQ(base64_encode(""), "");
  EXPECT_EQ(base64_encode("f"), "Zg==");
  EXPECT_EQ(base64_encode("fo"), "Zm8=");
  EXPECT_EQ(base64_encode("foo"), "Zm9v");
  EXPECT_EQ(base64_encode("foobar"), "Zm9vYmFy");
  // The length is given because the text holds a zero byte, where a plain C string would end. The
  // bytes split into 63, 48, 2 and 0, which also covers the last digit, '/'.
  EXPECT_EQ(base64_encode(std::string("\xff\x00\x80", 3)), "/wCA");
}

}  // namespace
}  // namespace kalvoset
