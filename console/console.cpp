// The console's core: colour, positioned output, regions, boxes, screen save and restore,
// display batches, cursor, keys with key redirection, and the print services.
#include "kalvoset/console/console.h"

#include <algorithm>
#include <cctype>
#include <utility>
#include <variant>

namespace kalvoset {

namespace {

constexpr int kLastRow = Adapter::kRows - 1;
constexpr int kLastCol = Adapter::kCols - 1;

// One half of a colour text ("W+", "RB", "GR*"): the colour number 0..7 and whether it is
// bright. Blanks are ignored; anything else makes the text unparsable.
struct ColourPart {
  int colour = 0;
  bool plus = false;  // "+"
  bool star = false;  // "*"
};

std::optional<ColourPart> parse_part(std::string_view part) {
  ColourPart p;
  for (char raw : part) {
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(raw)));
    if (c == 'B')
      p.colour |= 1;
    else if (c == 'G')
      p.colour |= 2;
    else if (c == 'R')
      p.colour |= 4;
    else if (c == 'W')
      p.colour |= 7;
    else if (c == '+')
      p.plus = true;
    else if (c == '*')
      p.star = true;
    else if (c != 'N' && c != ' ' && c != '\t')
      return std::nullopt;
  }
  return p;
}

bool is_blank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t'; });
}

}  // namespace

std::optional<std::uint8_t> parse_colour(std::string_view text) {
  // A text with no colour at all says nothing; it is not taken as black on black.
  if (is_blank(text)) return std::nullopt;
  const std::size_t slash = text.find('/');
  std::string_view fore = text.substr(0, slash);
  std::string_view back =
      slash == std::string_view::npos ? std::string_view{} : text.substr(slash + 1);
  if (back.find('/') != std::string_view::npos) return std::nullopt;
  const auto f = parse_part(fore);
  const auto b = parse_part(back);
  if (!f || !b) return std::nullopt;
  int attr = f->colour | (b->colour << 4);
  if (f->plus) attr |= 0x08;
  // There is no blinking: "*" (the blink mark) and a "+" on the background both make the
  // background bright.
  if (b->plus || b->star || f->star) attr |= 0x80;
  return static_cast<std::uint8_t>(attr);
}

Console::Console(Adapter& adapter, FrontEnd* frontend)
    : adapter_(adapter), frontend_(frontend), printer_(files_) {}

Console::~Console() = default;

// ---- colour ----

std::string Console::set_colour(const std::string& text) {
  std::string previous = colour_text_;
  if (const auto attr = parse_colour(text)) {
    colour_text_ = text;
    attr_ = *attr;
  }
  return previous;
}

// ---- positioned output ----

void Console::write_at(int row, int col, std::string_view text) {
  if (device_printer_) {
    printer_.write(text);
    return;
  }
  int c = col;
  for (char ch : text) {
    if (c > kLastCol) break;
    if (c >= 0) put_text_cell(row, c, static_cast<std::uint8_t>(ch), attr_);
    ++c;
  }
  adapter_.set_cursor_pos(row, std::min(c, kLastCol));
}

void Console::put_text_cell(int row, int col, std::uint8_t ch, std::uint8_t attr) {
  if (row < 0 || row > kLastRow || col < 0 || col > kLastCol) return;
  if (adapter_.two_character_sets()) attr = static_cast<std::uint8_t>(attr & ~0x08);
  adapter_.set_cell(row, col, Cell{ch, attr});
  mark_glyph(row, col, GlyphPictures::kNone);
}

void Console::mark_glyph(int row, int col, int number) {
  std::int16_t& mark = pictures_.cell_glyph[static_cast<std::size_t>(row * Adapter::kCols + col)];
  if (mark == number) return;
  mark = static_cast<std::int16_t>(number);
  pictures_told_ = false;
}

void Console::write_glyph(int row, int col, int number) {
  if (row < 0 || row > kLastRow || col < 0 || col > kLastCol || number < 0 || number > 511) return;
  // In the 512-character mode bit 3 picks the block of the second 256 glyphs; with one set
  // the cell shows the first block's glyph of the same slot.
  std::uint8_t attr = attr_;
  if (adapter_.two_character_sets()) {
    attr = static_cast<std::uint8_t>(attr & ~0x08);
    if (number >= Adapter::kSlots) attr |= 0x08;
  }
  adapter_.set_cell(row, col, Cell{static_cast<std::uint8_t>(number & 0xFF), attr});
  mark_glyph(row, col, number);
}

void Console::keep_text_in_first_set() {
  if (!adapter_.two_character_sets()) return;
  for (int row = 0; row <= kLastRow; ++row) {
    for (int col = 0; col <= kLastCol; ++col) {
      const std::size_t i = static_cast<std::size_t>(row * Adapter::kCols + col);
      if (pictures_.cell_glyph[i] != GlyphPictures::kNone) continue;
      Cell c = adapter_.cell(row, col);
      c.attr = static_cast<std::uint8_t>(c.attr & ~0x08);
      adapter_.set_cell(row, col, c);
    }
  }
}

void Console::set_glyph_characters(std::vector<char32_t> characters) {
  if (characters == pictures_.of_glyph) return;
  pictures_.of_glyph = std::move(characters);
  pictures_told_ = false;
}

void Console::present_now() {
  if (frontend_ == nullptr) return;
  if (!pictures_told_) {
    frontend_->set_glyph_pictures(pictures_);
    pictures_told_ = true;
  }
  frontend_->present(adapter_);
}

bool Console::set_device_printer(bool to_printer) {
  return std::exchange(device_printer_, to_printer);
}

void Console::clear() {
  clear(0, 0, kLastRow, kLastCol);
}

void Console::clear(int top, int left) {
  clear(top, left, kLastRow, kLastCol);
}

void Console::clear(int top, int left, int bottom, int right) {
  const Cell blank{32, attr_};
  for (int r = std::max(top, 0); r <= std::min(bottom, kLastRow); ++r) {
    for (int c = std::max(left, 0); c <= std::min(right, kLastCol); ++c) {
      put_text_cell(r, c, blank.ch, blank.attr);
    }
  }
  adapter_.set_cursor_pos(top, left);
}

void Console::box(int top, int left, int bottom, int right, bool double_line) {
  if (bottom < top || right < left) return;
  // Corners: top-left, top-right, bottom-left, bottom-right; then horizontal and vertical.
  const std::uint8_t single[6] = {218, 191, 192, 217, 196, 179};
  const std::uint8_t dbl[6] = {201, 187, 200, 188, 205, 186};
  const std::uint8_t* g = double_line ? dbl : single;
  auto put = [&](int r, int c, std::uint8_t ch) { put_text_cell(r, c, ch, attr_); };
  for (int c = left + 1; c < right; ++c) {
    put(top, c, g[4]);
    put(bottom, c, g[4]);
  }
  for (int r = top + 1; r < bottom; ++r) {
    put(r, left, g[5]);
    put(r, right, g[5]);
  }
  put(top, left, g[0]);
  put(top, right, g[1]);
  put(bottom, left, g[2]);
  put(bottom, right, g[3]);
}

ScreenSave Console::save(int top, int left, int bottom, int right) const {
  ScreenSave s;
  s.top = std::max(top, 0);
  s.left = std::max(left, 0);
  s.bottom = std::min(bottom, kLastRow);
  s.right = std::min(right, kLastCol);
  for (int r = s.top; r <= s.bottom; ++r) {
    for (int c = s.left; c <= s.right; ++c) {
      s.cells.push_back(adapter_.cell(r, c));
      s.glyphs.push_back(pictures_.cell_glyph[static_cast<std::size_t>(r * Adapter::kCols + c)]);
    }
  }
  return s;
}

void Console::restore(const ScreenSave& s) {
  if (s.bottom < s.top || s.right < s.left) return;
  const std::size_t width = static_cast<std::size_t>(s.right - s.left + 1);
  const std::size_t height = static_cast<std::size_t>(s.bottom - s.top + 1);
  // A record that does not hold its whole rectangle is put back as far as it goes.
  for (std::size_t i = 0; i < s.cells.size() && i < width * height; ++i) {
    const int row = s.top + static_cast<int>(i / width);
    const int col = s.left + static_cast<int>(i % width);
    adapter_.set_cell(row, col, s.cells[i]);
    mark_glyph(row, col, i < s.glyphs.size() ? s.glyphs[i] : GlyphPictures::kNone);
  }
}

// ---- display batches ----

void Console::begin_batch() {
  ++batch_depth_;
}

void Console::end_batch() {
  if (batch_depth_ == 0) return;  // an end without a begin changes nothing
  if (--batch_depth_ == 0) refresh();
}

void Console::refresh() {
  if (batch_depth_ == 0) present_now();
}

// ---- cursor ----

CursorShape Console::set_cursor(CursorShape shape) {
  const CursorShape previous = cursor();
  if (shape == CursorShape::Hidden || shape == CursorShape::Underline ||
      shape == CursorShape::Block) {
    adapter_.set_cursor_shape(static_cast<int>(shape));
  }
  return previous;
}

CursorShape Console::cursor() const {
  return static_cast<CursorShape>(adapter_.cursor_shape());
}

void Console::set_cursor_pos(int row, int col) {
  adapter_.set_cursor_pos(row, col);
}

// ---- keys ----

UntilEnd<std::optional<int>> Console::answer_close() {
  if (close_is_esc_) return std::optional<int>(key::kEsc);
  if (close_handler_) {
    // A copy, since the handler may set another one while it runs.
    const CloseHandler handler = close_handler_;
    const bool was = std::exchange(close_is_esc_, true);
    const UntilEnd<CloseAnswer> answer = handler();
    close_is_esc_ = was;
    if (!answer) return Failure(answer.error());
    if (*answer == CloseAnswer::Stay) return std::optional<int>();
  }
  closed_ = true;
  return Failure(InputEnded{.closed = true});
}

void Console::set_title(const std::string& title) {
  if (title == title_) return;
  title_ = title;
  if (frontend_ != nullptr) frontend_->set_title(title_);
}

UntilEnd<std::optional<InputEvent>> Console::next_input(bool blocking, bool keys_only) {
  using Next = std::optional<InputEvent>;
  if (key_read_observer_) key_read_observer_();
  // What a close request gives: the Esc key, or nothing (answered with Stay).
  auto answered_close = [&]() -> UntilEnd<Next> {
    KALVOSET_TRY_ASSIGN(const std::optional<int> code, answer_close());
    if (!code) return Next();
    last_key_ = *code;
    return Next(*code);
  };
  // Queued keys, and events looked at but not taken (a mouse event that a key read passes over).
  while (!pushed_.empty()) {
    const InputEvent event = pushed_.front();
    pushed_.erase(pushed_.begin());
    if (std::holds_alternative<CloseRequest>(event)) {
      KALVOSET_TRY_ASSIGN(const Next code, answered_close());
      if (!code) continue;
      refresh();
      return code;
    }
    if (keys_only && std::holds_alternative<MouseEvent>(event)) continue;
    refresh();
    if (const int* code = std::get_if<int>(&event)) last_key_ = *code;
    return Next(event);
  }
  if (closed_) return Failure(InputEnded{.closed = true});
  if (!blocking) {
    refresh();
    if (frontend_ == nullptr) return Next();
    for (;;) {
      const std::optional<InputEvent> event = frontend_->poll_input();
      if (!event) {
        // Counted against the idle poll limit; the end of input once it is reached.
        if (idle_poll_limit_ > 0 && ++idle_polls_ >= idle_poll_limit_) {
          return Failure(InputEnded{.poll_limit = true});
        }
        return Next();
      }
      if (std::holds_alternative<CloseRequest>(*event)) return answered_close();
      if (const int* code = std::get_if<int>(&*event)) {
        if (*code == 0) continue;
        last_key_ = *code;
      } else if (keys_only) {
        continue;  // a mouse event
      }
      return event;
    }
  }
  if (frontend_ == nullptr) return Failure(InputEnded{});
  // The user is about to look at the screen: show it even in the middle of a batch.
  present_now();
  for (;;) {
    const std::optional<InputEvent> event = frontend_->wait_input();
    if (!event) return Failure(InputEnded{});
    if (std::holds_alternative<CloseRequest>(*event)) {
      KALVOSET_TRY_ASSIGN(const Next code, answered_close());
      if (code) return code;
      // Answered with Stay: the screen as it was before the question, and the wait goes on.
      frontend_->present(adapter_);
      continue;
    }
    if (const int* code = std::get_if<int>(&*event)) {
      if (*code == 0) continue;  // "no key" is not a key
      last_key_ = *code;
    } else if (keys_only) {
      continue;  // a mouse event
    }
    return event;
  }
}

UntilEnd<int> Console::read_key(bool blocking) {
  KALVOSET_TRY_ASSIGN(const std::optional<InputEvent> event, next_input(blocking, true));
  return event ? std::get<int>(*event) : 0;
}

UntilEnd<InputEvent> Console::input_wait() {
  KALVOSET_TRY_ASSIGN(const std::optional<InputEvent> event, next_input(true, false));
  return *event;
}

UntilEnd<int> Console::key_wait() {
  return read_key(true);
}

UntilEnd<int> Console::key_poll() {
  return read_key(false);
}

void Console::push_keys(const std::vector<int>& codes) {
  for (int code : codes) {
    if (code != 0) pushed_.push_back(code);
  }
}

void Console::bind_key(int code, KeyAction action) {
  if (!action) {
    bindings_.erase(code);
    return;
  }
  bindings_[code] = std::move(action);
}

void Console::unbind_key(int code) {
  bindings_.erase(code);
}

bool Console::is_bound(int code) const {
  return bindings_.count(code) != 0;
}

bool Console::run_binding(int code) {
  const auto it = bindings_.find(code);
  if (it == bindings_.end()) return false;
  // A copy, since the action may bind or unbind keys (itself included) while it runs.
  const KeyAction action = it->second;
  action();
  return true;
}

// ---- print services ----

void Console::print_line(std::string_view text) {
  print_text("\r\n");
  print_text(text);
}

void Console::print_text(std::string_view text) {
  if (printer_.on()) printer_.write(text);
  if (!echo_) return;
  // Teletype output at the cursor: CR to column 0, LF to the next row, a full row goes on
  // at the start of the next one, and output below the last row scrolls the screen up.
  int row = adapter_.cursor_row();
  int col = adapter_.cursor_col();
  // Output that filled the last column goes on in the next row, unless the screen or the
  // cursor changed in between.
  if (print_wrap_after_ == adapter_.text_generation()) col = kLastCol + 1;
  print_wrap_after_.reset();
  auto next_row = [&]() {
    if (row < kLastRow) {
      ++row;
      return;
    }
    for (int r = 0; r < kLastRow; ++r) {
      for (int c = 0; c <= kLastCol; ++c) {
        adapter_.set_cell(r, c, adapter_.cell(r + 1, c));
        mark_glyph(r, c,
                   pictures_.cell_glyph[static_cast<std::size_t>((r + 1) * Adapter::kCols + c)]);
      }
    }
    for (int c = 0; c <= kLastCol; ++c) put_text_cell(kLastRow, c, 32, attr_);
  };
  for (char ch : text) {
    if (ch == '\r') {
      col = 0;
    } else if (ch == '\n') {
      next_row();
    } else {
      if (col > kLastCol) {
        col = 0;
        next_row();
      }
      put_text_cell(row, col, static_cast<std::uint8_t>(ch), attr_);
      ++col;
    }
  }
  // The adapter's cursor cannot stand past the last column; the next character wraps.
  adapter_.set_cursor_pos(row, std::min(col, kLastCol));
  if (col > kLastCol) print_wrap_after_ = adapter_.text_generation();
}

void Console::form_feed() {
  // An eject is meant for the paper only; with printer output off it would wait in the
  // stream and throw out a blank page at the start of the next job, so it is dropped.
  if (printer_.on()) printer_.write("\f");
}

bool Console::set_echo(bool on) {
  return std::exchange(echo_, on);
}

}  // namespace kalvoset
