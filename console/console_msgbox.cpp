// The message box: a framed window in the middle of the screen with the message and a row
// of options; it puts back what it covered before it returns.
#include <algorithm>
#include <variant>

#include "kalvoset/console/console.h"

namespace kalvoset {

namespace {

constexpr std::size_t kMaxOptions = 4;
constexpr std::size_t kMaxLines = 20;
constexpr std::size_t kMaxWidth = 76;  // inside the frame and the margins of an 80-column row

int fold(int code) {
  return (code >= 'A' && code <= 'Z') ? code + ('a' - 'A') : code;
}

// ";" starts a new line, so ";;" leaves an empty one.
std::vector<std::string> split_lines(const std::string& message) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  for (;;) {
    const std::size_t semi = message.find(';', from);
    std::string line =
        message.substr(from, semi == std::string::npos ? std::string::npos : semi - from);
    if (line.size() > kMaxWidth) line.resize(kMaxWidth);
    if (lines.size() < kMaxLines) lines.push_back(std::move(line));
    if (semi == std::string::npos) break;
    from = semi + 1;
  }
  return lines;
}

// The width of the options row: each option as " Text ", one blank between neighbours.
std::size_t options_width(const std::vector<std::string>& options) {
  std::size_t w = options.size() - 1;
  for (const auto& o : options) w += o.size() + 2;
  return w;
}

}  // namespace

UntilEnd<int> Console::message_box(const std::string& message,
                                   const std::vector<std::string>& options) {
  std::vector<std::string> opts(
      options.begin(),
      options.begin() + static_cast<std::ptrdiff_t>(std::min(options.size(), kMaxOptions)));
  if (opts.empty()) opts.push_back("Ok");
  // Options too long for one row are shortened, the longest first.
  while (options_width(opts) > kMaxWidth) {
    auto longest = std::max_element(
        opts.begin(), opts.end(), [](const auto& a, const auto& b) { return a.size() < b.size(); });
    if (longest->empty()) break;
    longest->pop_back();
  }

  const std::vector<std::string> lines = split_lines(message);
  std::size_t inner = options_width(opts);
  for (const auto& l : lines) inner = std::max(inner, l.size());

  // Frame, one blank column of margin on each side; the message, a blank row, the options.
  const int width = static_cast<int>(inner) + 4;
  const int height = static_cast<int>(lines.size()) + 4;
  const int top = (Adapter::kRows - height) / 2;
  const int left = (Adapter::kCols - width) / 2;
  const int bottom = top + height - 1;
  const int right = left + width - 1;

  const ScreenSave under = save(top, left, bottom, right);
  const std::string saved_colour = colour_text_;
  const std::uint8_t saved_attr = attr_;
  const int saved_row = adapter_.cursor_row();
  const int saved_col = adapter_.cursor_col();
  const CursorShape saved_shape = set_cursor(CursorShape::Hidden);

  set_colour("W+/R");
  begin_batch();
  clear(top, left, bottom, right);
  box(top, left, bottom, right, true);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int col = left + 2 + static_cast<int>((inner - lines[i].size()) / 2);
    put_cells(top + 1 + static_cast<int>(i), col, lines[i], attr_);
  }
  end_batch();

  const int options_row = bottom - 1;
  const int options_col = left + 2 + static_cast<int>((inner - options_width(opts)) / 2);
  auto draw_options = [&](std::size_t selected) {
    int col = options_col;
    for (std::size_t i = 0; i < opts.size(); ++i) {
      const std::string shown = " " + opts[i] + " ";
      put_cells(options_row, col, shown, i == selected ? kHighlightAttr : attr_);
      col += static_cast<int>(shown.size()) + 1;
    }
  };

  // Key redirections do not reach this box: it reads the keys as they come.
  std::size_t selected = 0;
  int result = -1;
  while (result < 0) {
    draw_options(selected);
    const UntilEnd<InputEvent> input = input_wait();
    // When the keys run out the box stays on the screen: the run ends there.
    if (!input) return Failure(input.error());
    if (const MouseEvent* mouse = std::get_if<MouseEvent>(&*input)) {
      // A click on an option chooses it, as moving to it and Enter would.
      if (mouse->action == MouseAction::kPress && mouse->button == MouseButton::kLeft &&
          mouse->row == options_row) {
        int col = options_col;
        for (std::size_t i = 0; i < opts.size(); ++i) {
          const int width_shown = static_cast<int>(opts[i].size()) + 2;
          if (mouse->col >= col && mouse->col < col + width_shown) {
            selected = i;
            result = static_cast<int>(i) + 1;
          }
          col += width_shown + 1;
        }
      }
      continue;
    }
    const int code = std::get<int>(*input);
    switch (code) {
      case key::kEnter:
        result = static_cast<int>(selected) + 1;
        break;
      case key::kEsc:
        result = 0;
        break;
      case key::kLeft:
      case key::kShiftTab:
        selected = (selected + opts.size() - 1) % opts.size();
        break;
      case key::kRight:
      case key::kTab:
        selected = (selected + 1) % opts.size();
        break;
      default:
        if (code >= 32 && code <= 255) {
          for (std::size_t i = 0; i < opts.size(); ++i) {
            if (!opts[i].empty() && fold(static_cast<std::uint8_t>(opts[i][0])) == fold(code)) {
              result = static_cast<int>(i) + 1;
              break;
            }
          }
        }
        break;
    }
  }

  restore(under);
  colour_text_ = saved_colour;
  attr_ = saved_attr;
  set_cursor(saved_shape);
  set_cursor_pos(saved_row, saved_col);
  return result;
}

}  // namespace kalvoset
