// The adapter's picture in a terminal that shows pictures (see terminal_graphics.h).
#include "kalvoset/frontends/terminal_graphics.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <vector>

#include "kalvoset/base/write_all.h"

namespace kalvoset {
namespace {

// Every answer parsed here begins with this byte, and so do many keys, so a lone one at the end of
// the input stays undecided until more bytes arrive.
constexpr char kEsc = '\033';

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// The numbers of a parameter string "63;1;4" (empty parts are 0).
std::vector<int> parameters_of(std::string_view s) {
  // Starting with one 0 means the list is never empty, so callers may read its first element even
  // for an empty string.
  std::vector<int> out(1, 0);
  for (char c : s) {
    if (c == ';') {
      out.push_back(0);
    } else if (is_digit(c)) {
      // The cap keeps the multiplication from overflowing however many digits arrive: at most
      // 1048576 * 10 + 9, which fits an int.
      out.back() = std::min(out.back() * 10 + (c - '0'), 1 << 20);
    }
  }
  return out;
}

// Where the code of this cell is one that the adapter joins to its right neighbour.
bool joins_right(std::uint8_t code) {
  return code >= 0xC0 && code <= 0xDF;
}

// Where the code's last scan line continues below it (blocks, shades, lines).
bool joins_below(std::uint8_t code) {
  // This range takes in all of joins_right, so a code from C0 to DF is continued both sideways and
  // downwards when a cell has pixels to spare.
  return code >= 0xB0 && code <= 0xDF;
}

std::uint32_t pixel_at(const Frame& f, int x, int y) {
  const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(f.width) +
                         static_cast<std::size_t>(x)) *
                        4;
  // Packed as red, green, blue, alpha from the top byte down, whatever the machine's byte order.
  // put_pixel unpacks the same way, and neither checks its coordinates.
  return static_cast<std::uint32_t>(f.rgba[i]) << 24 |
         static_cast<std::uint32_t>(f.rgba[i + 1]) << 16 |
         static_cast<std::uint32_t>(f.rgba[i + 2]) << 8 | f.rgba[i + 3];
}

void put_pixel(Frame& f, int x, int y, std::uint32_t p) {
  const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(f.width) +
                         static_cast<std::size_t>(x)) *
                        4;
  f.rgba[i] = static_cast<std::uint8_t>(p >> 24);
  f.rgba[i + 1] = static_cast<std::uint8_t>(p >> 16);
  f.rgba[i + 2] = static_cast<std::uint8_t>(p >> 8);
  f.rgba[i + 3] = static_cast<std::uint8_t>(p);
}

// One sixel character for six bits, with its repeat count.
void put_run(std::string& out, char sixel, int count) {
  if (count <= 0) return;
  // The repeat form takes at least three characters, so it only saves space from four on: four of
  // '~' become "!4~", while three are sent as they are.
  if (count >= 4) {
    out += '!';
    out += std::to_string(count);
    out += sixel;
  } else {
    out.append(static_cast<std::size_t>(count), sixel);
  }
}

// A colour channel 0..255 as the percentage sixel colours are given in.
int percent(std::uint32_t channel) {
  // Adding 127 rounds to the nearest percent: 170 gives 17127 / 255 = 67, where plain division
  // would give 66.
  return static_cast<int>((channel * 100 + 127) / 255);
}

}  // namespace

std::string terminal_graphics_queries() {
  // Asks for the state of mode 80, the cell size in pixels and the device attributes. The
  // attributes must stay last: ask() stops at their answer, so the other answers have to come
  // before it.
  return "\033[?80$p\033[16t\033[c";
}

std::string kitty_graphics_query() {
  // Asks about a one-pixel image without showing it. A terminal that does not know the command may
  // stay silent, so the device attributes request follows it to end the wait.
  return "\033_Gi=" + std::to_string(kKittyQueryId) + ",s=1,v=1,a=q,t=d,f=24;AAAA\033\\\033[c";
}

// Sorts the input into answers, which set fields, and everything else, which goes to `other` in
// its order. A sequence cut off by the end of the input goes whole to *rest, to be passed again
// with the bytes that follow it. *rest is cleared first, so `bytes` must not be a view of it.
TerminalAnswers read_terminal_answers(std::string_view bytes, std::string* rest) {
  TerminalAnswers a;
  rest->clear();
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (bytes[i] != kEsc) {
      a.other += bytes[i++];
      continue;
    }
    if (i + 1 >= bytes.size()) {
      *rest = std::string(bytes.substr(i));
      break;
    }
    const char kind = bytes[i + 1];
    if (kind == '_') {
      // An application program command, ended by ESC \ (or BEL).
      std::size_t end = i + 2;
      std::size_t after = std::string_view::npos;
      for (; end < bytes.size(); ++end) {
        if (bytes[end] == '\a') {
          after = end + 1;
          break;
        }
        // An ESC as the very last byte is not yet an end, since its backslash may still be on the
        // way. The whole command then goes to *rest and is scanned again from its start.
        if (bytes[end] == kEsc && end + 1 < bytes.size() && bytes[end + 1] == '\\') {
          after = end + 2;
          break;
        }
      }
      if (after == std::string_view::npos) {
        *rest = std::string(bytes.substr(i));
        break;
      }
      const std::string_view body = bytes.substr(i + 2, end - (i + 2));
      const std::string id = "Gi=" + std::to_string(kKittyQueryId);
      // A refusal carries the same id but no ";OK", so it leaves the flag alone. The command is
      // consumed in either case and never reaches `other`.
      if (body.substr(0, id.size()) == id && body.find(";OK") != std::string_view::npos)
        a.kitty = true;
      i = after;
      continue;
    }
    if (kind != '[') {
      // Only the ESC is passed on and the next byte is looked at afresh, so an ESC key pressed
      // just before an answer does not hide that answer.
      a.other += bytes[i++];
      continue;
    }
    // A control sequence: parameters, intermediates, one final byte.
    std::size_t end = i + 2;
    while (end < bytes.size() && bytes[end] >= 0x20 && bytes[end] <= 0x3F) ++end;
    if (end >= bytes.size()) {
      *rest = std::string(bytes.substr(i));
      break;
    }
    const char final_byte = bytes[end];
    const std::string_view params = bytes.substr(i + 2, end - (i + 2));
    bool known = false;
    // The '?' marks an answer. For ESC [ ? 63 ; 1 ; 4 c the class is 63, and the 4 after it
    // reports sixel.
    if (final_byte == 'c' && !params.empty() && params[0] == '?') {
      a.device_attributes = true;
      const std::vector<int> list = parameters_of(params.substr(1));
      a.device_class = list[0];
      // The search skips the first number, which is the class and not a feature. The list has at
      // least one element, so begin() + 1 is valid.
      a.sixel = std::find(list.begin() + 1, list.end(), 4) != list.end();
      known = true;
    } else if (final_byte == 'y' && params.size() > 1 && params[0] == '?' && params.back() == '$') {
      // Cuts the '?' in front and the '$' behind: "?80;2$" becomes "80;2", which stores 2. A
      // report about another mode is dropped without a trace.
      const std::vector<int> list = parameters_of(params.substr(1, params.size() - 2));
      if (list.size() == 2 && list[0] == 80) a.sixel_display_mode = list[1];
      known = true;
    } else if (final_byte == 't' && !params.empty() && is_digit(params[0])) {
      const std::vector<int> list = parameters_of(params);
      // The height comes before the width: ESC [ 6 ; 16 ; 8 t means cells 8 wide and 16 high.
      // Other sequences ending in 't' stay unknown and go to `other`.
      if (list.size() == 3 && list[0] == 6) {
        a.cell_height = list[1];
        a.cell_width = list[2];
        known = true;
      }
    }
    // An unknown sequence, such as a cursor key pressed during the questions, is passed on whole
    // so that it can still be read as a key.
    if (!known) a.other += std::string(bytes.substr(i, end + 1 - i));
    i = end + 1;
  }
  return a;
}

// Adds later answers to earlier ones: a flag once set stays set, and a mode value of 0 does not
// replace an earlier one. The cell size is taken only as a pair, so width and height come from the
// same answer.
void merge_answers(TerminalAnswers& into, const TerminalAnswers& more) {
  into.device_attributes = into.device_attributes || more.device_attributes;
  if (more.device_attributes) into.device_class = more.device_class;
  into.sixel = into.sixel || more.sixel;
  into.kitty = into.kitty || more.kitty;
  if (more.sixel_display_mode != 0) into.sixel_display_mode = more.sixel_display_mode;
  if (more.cell_width > 0 && more.cell_height > 0) {
    into.cell_width = more.cell_width;
    into.cell_height = more.cell_height;
  }
  into.other += more.other;
}

namespace {

// The monotonic clock does not jump when the system time is set, so deadlines computed from it
// hold.
long monotonic_ms() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

namespace {

// One question and its answers, until the device attributes or the deadline.
void ask(int in, int out, const std::string& question, long deadline, TerminalAnswers& answers) {
  write_all(out, question);
  std::string pending;
  // The flag may still be set from an earlier question; without clearing it the loop would end
  // before reading anything.
  answers.device_attributes = false;
  while (!answers.device_attributes) {
    // Worked out anew on each pass, so interrupted waits and answers arriving in pieces cannot
    // stretch the total past the deadline.
    const long left = deadline - monotonic_ms();
    if (left <= 0) break;
    pollfd p{in, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buf[512];
    const ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // Zero means the end of the input; waiting on would only spin until the deadline.
    if (n <= 0) break;
    pending.append(buf, static_cast<std::size_t>(n));
    std::string rest;
    // Only the unfinished tail is kept for the next pass, so no answer or key is merged twice.
    merge_answers(answers, read_terminal_answers(pending, &rest));
    pending = std::move(rest);
  }
  // What is still unfinished now, perhaps a single ESC key, counts as ordinary input and is not
  // lost.
  answers.other += pending;
}

}  // namespace

// Both questions share one deadline, so the call waits about wait_ms in all, not for each. The
// second is put only to a terminal that answered the first with a class of 62 or more; one that
// answers ESC [ ? 6 c never sees it.
TerminalAnswers ask_terminal_graphics(int in, int out, int wait_ms, bool ask_kitty) {
  const long deadline = monotonic_ms() + wait_ms;
  TerminalAnswers answers;
  ask(in, out, terminal_graphics_queries(), deadline, answers);
  if (ask_kitty && answers.device_attributes && answers.device_class >= 62) {
    ask(in, out, kitty_graphics_query(), deadline, answers);
    answers.device_attributes = true;  // the first answer came
  }
  return answers;
}

// An explicit wish is returned even if the answers speak against it. When left to choose, kitty
// comes before sixel if a terminal offers both.
TerminalGraphics choose_graphics(TerminalGraphics wanted, const TerminalAnswers& answers) {
  if (wanted != TerminalGraphics::kAuto) return wanted;
  if (answers.kitty) return TerminalGraphics::kKitty;
  if (answers.sixel) return TerminalGraphics::kSixel;
  return TerminalGraphics::kOff;
}

PictureGeometry picture_geometry(int cell_width, int cell_height, int adapter_cell_height) {
  PictureGeometry g;
  if (cell_width <= 0 || cell_height <= 0 || adapter_cell_height <= 0) return g;
  g.cell_width = cell_width;
  g.cell_height = cell_height;
  // The scale is a whole number, and the tighter direction decides. A cell 35 pixels high allows 2
  // for an adapter cell of 16, leaving 3 pixel rows for compose_picture to fill. A cell smaller
  // than the adapter's gives 0, for which compose_picture draws nothing.
  g.scale = std::min(cell_width / kNarrowDots, cell_height / adapter_cell_height);
  return g;
}

void compose_picture(const Adapter& adapter, const Frame& frame, const Damage& region,
                     const PictureGeometry& g, Frame& picture) {
  if (g.scale <= 0) return;
  // A new size sets the whole picture to zero bytes, and only the cells of `region` are drawn
  // below. After a size change the region must therefore cover everything that is to be shown.
  if (picture.width != g.width() || picture.height != g.height()) {
    picture.width = g.width();
    picture.height = g.height();
    picture.rgba.assign(
        static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height) * 4, 0);
  }
  const int k = g.scale;
  const int dot_height = frame.height / Adapter::kRows;  // the adapter's cell height
  const int drawn_w = kNarrowDots * k, drawn_h = dot_height * k;
  for (int row = 0; row < Adapter::kRows; ++row) {
    const Damage::Span span = region.rows[static_cast<std::size_t>(row)];
    for (int col = span.first; col <= span.last; ++col) {
      const Cell cell = adapter.cell(row, col);
      // The upper attribute bits pick the background. Shifting by 8 and adding 0xFF brings the
      // palette colour into pixel_at's order with full alpha: 0x0000AA becomes 0x0000AAFF.
      const std::uint32_t background =
          kTextPalette[static_cast<std::size_t>(cell.attr >> 4)] << 8 | 0xFF;
      const int fx0 = col * kNarrowDots, fy0 = row * dot_height;
      const int px0 = col * g.cell_width, py0 = row * g.cell_height;
      for (int y = 0; y < g.cell_height; ++y) {
        int sy = y / k;  // the frame's scan line of this pixel row; -1: background
        if (y >= drawn_h) sy = joins_below(cell.ch) ? dot_height - 1 : -1;
        for (int x = 0; x < g.cell_width; ++x) {
          int sx = x / k;
          // Columns beyond the scaled glyph repeat its last dot for joining codes, so lines and
          // blocks meet the next cell without a gap; for others they take the background.
          if (x >= drawn_w) sx = joins_right(cell.ch) ? kNarrowDots - 1 : -1;
          const std::uint32_t p =
              sx < 0 || sy < 0 ? background : pixel_at(frame, fx0 + sx, fy0 + sy);
          put_pixel(picture, px0 + x, py0 + y, p);
        }
      }
    }
  }
  (void)drawn_h;
}

// Works in two passes: the first numbers the region's colours, the second writes the picture in
// lines of six pixel rows, once per colour used there. origin_row is the pixel row at which the
// image starts on the screen. The result is empty when the region is empty, starts above
// origin_row or ends below the picture.
std::string encode_sixel(const Frame& picture, const Damage& region, const PictureGeometry& g,
                         int origin_row) {
  // The pixel rows the region covers, and per pixel row the columns.
  int first_y = -1, end_y = -1, end_x = 0;
  for (int row = 0; row < Adapter::kRows; ++row) {
    const Damage::Span span = region.rows[static_cast<std::size_t>(row)];
    if (span.empty()) continue;
    if (first_y < 0) first_y = row * g.cell_height;
    end_y = (row + 1) * g.cell_height;
    end_x = std::max(end_x, (span.last + 1) * g.cell_width);
  }
  if (first_y < 0 || origin_row > first_y || end_y > picture.height) return {};
  end_x = std::min(end_x, picture.width);

  // The colours of the region, numbered in the order met.
  std::vector<std::uint32_t> colours;
  auto colour_index = [&](std::uint32_t p) {
    for (std::size_t c = 0; c < colours.size(); ++c)
      if (colours[c] == p) return static_cast<int>(c);
    if (colours.size() >= 256) return 255;  // more than a sixel image holds: never here
    colours.push_back(p);
    return static_cast<int>(colours.size() - 1);
  };
  auto span_of_pixel_row = [&](int y) {
    const Damage::Span span = region.rows[static_cast<std::size_t>(y / g.cell_height)];
    return std::pair<int, int>{span.empty() ? 0 : span.first * g.cell_width,
                               span.empty() ? 0 : (span.last + 1) * g.cell_width};
  };
  for (int y = first_y; y < end_y; ++y) {
    const auto [x0, x1] = span_of_pixel_row(y);
    // The alpha is forced to 0xFF so that it cannot split one colour into two. The second pass
    // must use the same mask to find the same numbers.
    for (int x = x0; x < x1; ++x) colour_index(pixel_at(picture, x, y) | 0xFF);
  }

  std::string out;
  const int height = end_y - origin_row;
  // The second parameter, 1, leaves pixels that are not sent as they were on the screen, which
  // lets a partial region be drawn over the old picture. The height counts from origin_row, so it
  // includes the rows that are only passed.
  out += "\033P0;1;0q\"1;1;" + std::to_string(end_x) + ";" + std::to_string(height);
  for (std::size_t c = 0; c < colours.size(); ++c) {
    const std::uint32_t p = colours[c];
    // The 2 selects red, green and blue in percent: a pixel of 0xAA5500FF gives 67;33;0.
    out += "#" + std::to_string(c) + ";2;" + std::to_string(percent(p >> 24)) + ";" +
           std::to_string(percent((p >> 16) & 0xFF)) + ";" +
           std::to_string(percent((p >> 8) & 0xFF));
  }
  // Whole sixel lines above the region are only passed.
  const int first_line = (first_y - origin_row) / 6;
  // With origin_row 0 and first_y 16 this is 16 / 6 = 2 lines passed. The next line starts at row
  // 12, and its rows 12 to 15 are left out below.
  out.append(static_cast<std::size_t>(first_line), '-');

  // One stretch of end_x bytes per colour, one byte per column, with bit 0 for the top row of the
  // six. The colour list must not grow after this, or the indexes would run past both arrays.
  std::vector<std::uint8_t> bits(colours.size() * static_cast<std::size_t>(end_x));
  std::vector<bool> used(colours.size());
  for (int line_y = origin_row + first_line * 6; line_y < end_y; line_y += 6) {
    std::fill(bits.begin(), bits.end(), 0);
    std::fill(used.begin(), used.end(), false);
    // The bounds start reversed and widen to take in all six rows, since a line may cross from one
    // text row into the next, whose span can differ.
    int line_x0 = end_x, line_x1 = 0;
    for (int k = 0; k < 6; ++k) {
      const int y = line_y + k;
      // Rows outside the region keep zero bits, so the terminal leaves them untouched.
      if (y < first_y || y >= end_y) continue;
      const auto [x0, x1] = span_of_pixel_row(y);
      line_x0 = std::min(line_x0, x0);
      line_x1 = std::max(line_x1, x1);
      for (int x = x0; x < x1; ++x) {
        const int c = colour_index(pixel_at(picture, x, y) | 0xFF);
        bits[static_cast<std::size_t>(c) * static_cast<std::size_t>(end_x) +
             static_cast<std::size_t>(x)] |= static_cast<std::uint8_t>(1 << k);
        used[static_cast<std::size_t>(c)] = true;
      }
    }
    bool first_colour = true;
    for (std::size_t c = 0; c < colours.size(); ++c) {
      if (!used[c]) continue;
      // '$' returns to the start of the same line, so the next colour is laid over the ones
      // already sent.
      if (!first_colour) out += '$';
      first_colour = false;
      out += "#" + std::to_string(c);
      const std::uint8_t* b = &bits[c * static_cast<std::size_t>(end_x)];
      // The last column of this colour: nothing is sent after it.
      int last = line_x1 - 1;
      while (last >= line_x0 && b[last] == 0) --last;
      // '?' has no bits set, so this moves right to the first column without painting.
      put_run(out, '?', line_x0);
      int x = line_x0;
      while (x <= last) {
        const std::uint8_t v = b[x];
        int n = 1;
        while (x + n <= last && b[x + n] == v) ++n;
        // Sixel characters are the six bits added to '?': 0 gives '?', 63 gives '~'. Five full
        // columns become "!5~".
        put_run(out, static_cast<char>('?' + v), n);
        x += n;
      }
    }
    if (line_y + 6 < end_y) out += '-';
  }
  out += "\033\\";
  return out;
}

std::string base64_encode(std::string_view bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    // The cast to an unsigned byte comes before the widening; otherwise a byte of 0x80 or more
    // could be sign-extended and spoil the other bits.
    const std::uint32_t v = static_cast<std::uint8_t>(bytes[i]) << 16 |
                            static_cast<std::uint8_t>(bytes[i + 1]) << 8 |
                            static_cast<std::uint8_t>(bytes[i + 2]);
    out += kDigits[v >> 18];
    out += kDigits[(v >> 12) & 63];
    out += kDigits[(v >> 6) & 63];
    out += kDigits[v & 63];
  }
  // One byte left gives two digits and "==", two give three digits and "=": "A" becomes "QQ==".
  if (i < bytes.size()) {
    std::uint32_t v = static_cast<std::uint8_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<std::uint8_t>(bytes[i + 1]) << 8;
    out += kDigits[v >> 18];
    out += kDigits[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// Sends one text row, over the full picture width, as an image of its own, so a changed row can be
// replaced alone. The result is empty if the scale is 0, the row ends below the picture or
// compression fails.
std::string encode_kitty_row(const Frame& picture, int row, const PictureGeometry& g,
                             int image_id) {
  const int y0 = row * g.cell_height;
  if (g.scale <= 0 || y0 + g.cell_height > picture.height) return {};
  const std::size_t row_bytes = static_cast<std::size_t>(picture.width) * 4;
  const std::size_t size = row_bytes * static_cast<std::size_t>(g.cell_height);
  const std::uint8_t* first = picture.rgba.data() + static_cast<std::size_t>(y0) * row_bytes;
  // The buffer has room for the worst case; compress2 then sets packed_size to the real length, to
  // which the string is cut.
  uLongf packed_size = compressBound(static_cast<uLong>(size));
  std::string packed(packed_size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size, first,
                static_cast<uLong>(size), 6) != Z_OK)
    return {};
  packed.resize(packed_size);
  const std::string payload = base64_encode(packed);
  // The payload goes in pieces of at most 4096 bytes, each but the last saying more follow.
  constexpr std::size_t kPiece = 4096;
  std::string out;
  for (std::size_t at = 0; at < payload.size() || at == 0; at += kPiece) {
    // A payload of exactly 4096 bytes goes as a single piece with m=0. Since 4096 is a multiple of
    // 4, no piece splits a base64 group.
    const bool more = at + kPiece < payload.size();
    out += "\033_G";
    if (at == 0) {
      // Only the first piece describes the image. q=2 keeps the terminal from sending replies that
      // would arrive among the keys, and C=1 leaves the cursor in place. A fixed placement number
      // makes a resent image_id take the place of the earlier picture.
      out += "a=T,f=32,o=z,q=2,C=1,s=" + std::to_string(picture.width) +
             ",v=" + std::to_string(g.cell_height) + ",i=" + std::to_string(image_id) + ",p=1,";
    }
    out += more ? "m=1;" : "m=0;";
    out += payload.substr(at, kPiece);
    out += "\033\\";
    if (payload.empty()) break;
  }
  return out;
}

std::string kitty_delete_all() {
  // The capital A also frees the stored image data; a small one would only remove the pictures
  // from the screen.
  return "\033_Ga=d,d=A,q=2\033\\";
}

}  // namespace kalvoset
