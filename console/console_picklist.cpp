// The pick list: a framed-less window of lines with one highlighted line, moved by the
// arrow and page keys; every other key goes to the caller's callback, which decides.
#include <algorithm>

#include "kalvoset/console/console.h"

namespace kalvoset {

namespace {

constexpr int kLastRow = Adapter::kRows - 1;
constexpr int kLastCol = Adapter::kCols - 1;

// Callback modes and results.
constexpr int kModeIdle = 0;
constexpr int kModeHitTop = 1;
constexpr int kModeHitBottom = 2;
constexpr int kModeKey = 3;
constexpr int kModeNoItems = 4;

constexpr int kResultAbort = 0;
constexpr int kResultSelect = 1;
constexpr int kResultJump = 3;

// Case-blind for the ASCII letters only; the other glyph codes compare as they are.
int fold(int code) {
  return (code >= 'A' && code <= 'Z') ? code + ('a' - 'A') : code;
}

// Without a callback the list still lets the user choose or leave.
int default_answer(int mode, int key) {
  if (mode == kModeNoItems) return kResultAbort;
  if (mode != kModeKey) return 2;
  if (key == key::kEnter) return kResultSelect;
  if (key == key::kEsc) return kResultAbort;
  return 2;
}

}  // namespace

void Console::put_cells(int row, int col, std::string_view text, std::uint8_t attr) {
  if (row < 0 || row > kLastRow) return;
  int c = col;
  for (char ch : text) {
    if (c > kLastCol) break;
    if (c >= 0) adapter_.set_cell(row, c, Cell{static_cast<std::uint8_t>(ch), attr});
    ++c;
  }
}

bool Console::key_pending() {
  if (!pushed_.empty()) return true;
  if (frontend_ == nullptr) return false;
  const int code = frontend_->poll_key();
  if (code == 0) return false;
  // Looked at, not taken: the next key read gets it.
  pushed_.insert(pushed_.begin(), code);
  return true;
}

int Console::pick_list(int top, int left, int bottom, int right,
                       const std::vector<std::string>& items, int start,
                       const PickCallback& callback) {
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

  auto ask = [&](int mode) {
    const int item = count > 0 ? current + 1 : 0;
    if (!callback) return default_answer(mode, last_key_);
    return callback(mode, item, count > 0 ? current - first : 0);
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
      const int result = ask(kModeNoItems);
      if (result == kResultAbort || result == kResultSelect) return 0;
      const int code = key_wait();
      if (run_binding(code)) continue;
      if (code == key::kEsc) return 0;
    }
  }

  // The idle call comes once after each key at most, so a callback that always answers
  // "jump" on idle cannot keep the list from reading keys.
  bool idle_due = true;
  for (;;) {
    draw();
    int result = 2;
    if (idle_due) {
      idle_due = false;
      if (!key_pending()) {
        result = ask(kModeIdle);
        if (result == kResultAbort) return 0;
        if (result == kResultSelect) return current + 1;
        if (result == kResultJump) jump(last_key_);
        continue;
      }
    }

    const int code = key_wait();
    idle_due = true;
    if (run_binding(code)) continue;

    const int row = current - first;
    switch (code) {
      case key::kUp:
        if (current == 0) {
          result = ask(kModeHitTop);
        } else {
          --current;
        }
        break;
      case key::kDown:
        if (current == count - 1) {
          result = ask(kModeHitBottom);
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
        result = ask(kModeKey);
        break;
    }
    if (result == kResultAbort) return 0;
    if (result == kResultSelect) return current + 1;
    if (result == kResultJump) jump(last_key_);
    keep_visible();
  }
}

}  // namespace kalvoset
