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
    if (c >= 0) adapter_.set_cell(row, c, Cell{static_cast<std::uint8_t>(ch), attr_});
    ++c;
  }
  adapter_.set_cursor_pos(row, std::min(c, kLastCol));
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
      adapter_.set_cell(r, c, blank);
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
  auto put = [&](int r, int c, std::uint8_t ch) { adapter_.set_cell(r, c, Cell{ch, attr_}); };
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
    for (int c = s.left; c <= s.right; ++c) s.cells.push_back(adapter_.cell(r, c));
  }
  return s;
}

void Console::restore(const ScreenSave& s) {
  if (s.bottom < s.top || s.right < s.left) return;
  const std::size_t width = static_cast<std::size_t>(s.right - s.left + 1);
  const std::size_t height = static_cast<std::size_t>(s.bottom - s.top + 1);
  // A record that does not hold its whole rectangle is put back as far as it goes.
  for (std::size_t i = 0; i < s.cells.size() && i < width * height; ++i) {
    adapter_.set_cell(s.top + static_cast<int>(i / width), s.left + static_cast<int>(i % width),
                      s.cells[i]);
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
  if (batch_depth_ == 0 && frontend_ != nullptr) frontend_->present(adapter_);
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

UntilEnd<int> Console::poll_frontend() {
  if (frontend_ == nullptr) return 0;
  const int code = frontend_->poll_key();
  if (code == 0 && idle_poll_limit_ > 0 && ++idle_polls_ >= idle_poll_limit_) {
    return Failure(InputEnded{true});
  }
  return code;
}

UntilEnd<int> Console::read_key(bool blocking) {
  if (key_read_observer_) key_read_observer_();
  // A looked-at mouse event waits here among the keys; a key read passes it over.
  while (!pushed_.empty()) {
    const InputEvent event = pushed_.front();
    pushed_.erase(pushed_.begin());
    if (const int* code = std::get_if<int>(&event)) {
      refresh();
      last_key_ = *code;
      return *code;
    }
  }
  if (!blocking) {
    refresh();
    const UntilEnd<int> code = poll_frontend();
    if (code && *code != 0) last_key_ = *code;
    return code;
  }
  if (frontend_ == nullptr) return Failure(InputEnded{});
  // The user is about to look at the screen: show it even in the middle of a batch.
  frontend_->present(adapter_);
  for (;;) {
    const std::optional<int> code = frontend_->wait_key();
    if (!code) return Failure(InputEnded{});
    if (*code == 0) continue;  // "no key" is not a key
    last_key_ = *code;
    return *code;
  }
}

UntilEnd<InputEvent> Console::input_wait() {
  if (key_read_observer_) key_read_observer_();
  if (!pushed_.empty()) {
    refresh();
    const InputEvent event = pushed_.front();
    pushed_.erase(pushed_.begin());
    if (const int* code = std::get_if<int>(&event)) last_key_ = *code;
    return event;
  }
  if (frontend_ == nullptr) return Failure(InputEnded{});
  frontend_->present(adapter_);
  for (;;) {
    const std::optional<InputEvent> event = frontend_->wait_input();
    if (!event) return Failure(InputEnded{});
    if (const int* code = std::get_if<int>(&*event)) {
      if (*code == 0) continue;
      last_key_ = *code;
    }
    return *event;
  }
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
      for (int c = 0; c <= kLastCol; ++c) adapter_.set_cell(r, c, adapter_.cell(r + 1, c));
    }
    for (int c = 0; c <= kLastCol; ++c) adapter_.set_cell(kLastRow, c, Cell{32, attr_});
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
      adapter_.set_cell(row, col, Cell{static_cast<std::uint8_t>(ch), attr_});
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
