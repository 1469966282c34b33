// The pick list: a framed-less window of lines with one highlighted line, moved by the
// arrow and page keys; every other key goes to the caller's callback, which decides.
#include <algorithm>
#include <variant>

#include "kalvoset/console/console.h"

namespace kalvoset {

namespace {

constexpr int kLastRow = Adapter::kRows - 1;
constexpr int kLastCol = Adapter::kCols - 1;

// Case-blind for the ASCII letters only; the other glyph codes compare as they are.
int fold(int code) {
  return (code >= 'A' && code <= 'Z') ? code + ('a' - 'A') : code;
}

// Without a callback the list still lets the user choose or leave.
PickAnswer default_answer(PickEvent event, int key) {
  if (event == PickEvent::NoItems) return PickAnswer::Close;
  if (event != PickEvent::Key) return PickAnswer::GoOn;
  if (key == key::kEnter) return PickAnswer::Choose;
  if (key == key::kEsc) return PickAnswer::Close;
  return PickAnswer::GoOn;
}

}  // namespace

void Console::put_cells(int row, int col, std::string_view text, std::uint8_t attr) {
  if (row < 0 || row > kLastRow) return;
  int c = col;
  for (char ch : text) {
    if (c > kLastCol) break;
    if (c >= 0) put_text_cell(row, c, static_cast<std::uint8_t>(ch), attr);
    ++c;
  }
}

UntilEnd<bool> Console::key_pending() {
  if (!pushed_.empty()) return true;
  if (frontend_ == nullptr) return false;
  // Mouse events count too: the list answers them. A close request is answered now.
  std::optional<InputEvent> event = frontend_->poll_input();
  if (event && std::holds_alternative<CloseRequest>(*event)) {
    KALVOSET_TRY_ASSIGN(const std::optional<int> code, answer_close());
    if (!code) return false;
    event = InputEvent{*code};
  }
  if (const int* code = event ? std::get_if<int>(&*event) : nullptr; code && *code == 0) {
    event.reset();
  }
  if (!event) {
    if (idle_poll_limit_ > 0 && ++idle_polls_ >= idle_poll_limit_) {
      return Failure(InputEnded{true});
    }
    return false;
  }
  // Looked at, not taken: the next read gets it.
  pushed_.insert(pushed_.begin(), *event);
  return true;
}

UntilEnd<int> Console::pick_list(int top, int left, int bottom, int right, const PickItems& items,
                                 int start, const PickCallback& callback) {
  top = std::clamp(top, 0, kLastRow);
  bottom = std::clamp(bottom, top, kLastRow);
  left = std::clamp(left, 0, kLastCol);
  right = std::clamp(right, left, kLastCol);
  const int height = bottom - top + 1;
  const std::size_t width = static_cast<std::size_t>(right - left + 1);
  const int count = static_cast<int>(items.size());
  // The lines keep the colour the list was opened in, whatever a callback sets meanwhile.
  const std::uint8_t normal = attr_;

  int current = (start >= 1 && start <= count) ? start - 1 : 0;
  int first = current >= height ? current - height + 1 : 0;

  auto keep_visible = [&] {
    if (current < first) {
      first = current;
    } else if (current >= first + height) {
      first = current - height + 1;
    }
  };

  auto draw = [&] {
    begin_batch();
    for (int r = 0; r < height; ++r) {
      const int index = first + r;
      std::string line = index < count ? items[static_cast<std::size_t>(index)] : std::string();
      line.resize(width, ' ');
      put_cells(top + r, left, line, index < count && index == current ? kHighlightAttr : normal);
    }
    set_cursor_pos(top + std::max(current - first, 0), left);
    end_batch();
  };

  auto ask = [&](PickEvent event) -> UntilEnd<PickAnswer> {
    const int item = count > 0 ? current + 1 : 0;
    if (!callback) return default_answer(event, last_key_);
    return callback(event, item, count > 0 ? current - first : 0);
  };

  // Goes to the next line, after the current one and wrapping, whose first character is
  // the key's; stays when there is none.
  auto jump = [&](int code) {
    if (code <= 0 || code > 255 || count == 0) return;
    for (int step = 1; step <= count; ++step) {
      const int index = (current + step) % count;
      const std::string& line = items[static_cast<std::size_t>(index)];
      if (!line.empty() && fold(static_cast<std::uint8_t>(line[0])) == fold(code)) {
        current = index;
        keep_visible();
        return;
      }
    }
  };

  if (count == 0) {
    // Nothing to choose: the callback hears of it; Esc leaves when the callback goes on.
    draw();
    for (;;) {
      const UntilEnd<PickAnswer> answer = ask(PickEvent::NoItems);
      if (!answer) return Failure(answer.error());
      if (*answer == PickAnswer::Close || *answer == PickAnswer::Choose) return 0;
      const UntilEnd<int> code = key_wait();
      if (!code) return code;
      if (run_binding(*code)) continue;
      if (*code == key::kEsc) return 0;
    }
  }

  // The idle call comes once after each key at most, so a callback that always answers
  // "jump" on idle cannot keep the list from reading keys.
  bool idle_due = true;
  for (;;) {
    draw();
    UntilEnd<PickAnswer> answer = PickAnswer::GoOn;
    if (idle_due) {
      idle_due = false;
      const UntilEnd<bool> pending = key_pending();
      if (!pending) return Failure(pending.error());
      if (!*pending) {
        answer = ask(PickEvent::Idle);
        if (!answer) return Failure(answer.error());
        if (*answer == PickAnswer::Close) return 0;
        if (*answer == PickAnswer::Choose) return current + 1;
        if (*answer == PickAnswer::JumpToKey) jump(last_key_);
        continue;
      }
    }

    const UntilEnd<InputEvent> input = input_wait();
    if (!input) return Failure(input.error());
    int code = 0;
    if (const MouseEvent* mouse = std::get_if<MouseEvent>(&*input)) {
      // A click highlights the line under it, a double click is Enter on it, each notch
      // of the wheel is Up or Down; every other mouse event changes nothing.
      if (mouse->action == MouseAction::kWheelUp) {
        code = key::kUp;
      } else if (mouse->action == MouseAction::kWheelDown) {
        code = key::kDown;
      } else if (mouse->action == MouseAction::kPress && mouse->button == MouseButton::kLeft &&
                 mouse->row >= top && mouse->row <= bottom && mouse->col >= left &&
                 mouse->col <= right && first + (mouse->row - top) < count) {
        current = first + (mouse->row - top);
        idle_due = true;
        if (mouse->clicks < 2) continue;
        code = key::kEnter;
      }
      if (code == 0) continue;
      last_key_ = code;
    } else {
      code = std::get<int>(*input);
    }
    idle_due = true;
    if (run_binding(code)) continue;

    const int row = current - first;
    switch (code) {
      case key::kUp:
        if (current == 0) {
          answer = ask(PickEvent::PastTop);
        } else {
          --current;
        }
        break;
      case key::kDown:
        if (current == count - 1) {
          answer = ask(PickEvent::PastBottom);
        } else {
          ++current;
        }
        break;
      case key::kPgUp:
        // A page up keeps the highlight on the same window row; on the first page it goes
        // to the first line.
        if (first == 0) {
          current = 0;
        } else {
          first = std::max(0, first - height);
          current = first + row;
        }
        break;
      case key::kPgDn: {
        const int last_first = std::max(0, count - height);
        if (first >= last_first) {
          current = count - 1;
        } else {
          first = std::min(last_first, first + height);
          current = std::min(count - 1, first + row);
        }
        break;
      }
      case key::kCtrlPgUp:
        current = 0;
        break;
      case key::kCtrlPgDn:
        current = count - 1;
        break;
      case key::kCtrlHome:
        current = first;
        break;
      case key::kCtrlEnd:
        current = std::min(count - 1, first + height - 1);
        break;
      default:
        answer = ask(PickEvent::Key);
        break;
    }
    if (!answer) return Failure(answer.error());
    if (*answer == PickAnswer::Close) return 0;
    if (*answer == PickAnswer::Choose) return current + 1;
    if (*answer == PickAnswer::JumpToKey) jump(last_key_);
    keep_visible();
  }
}

}  // namespace kalvoset
