// The field entry: labelled input fields edited one after another, with pictures, ranges and
// conditions; typing past the end of a field goes on in the next one.
//
// Keys inside a field: characters 32-255 type (overwrite, or insert after Ins); Left, Right,
// Home, End move; Backspace deletes to the left, Del under the cursor, Ctrl-Y to the end of
// the field; Up / Shift-Tab go to the previous field, Down / Tab to the next; Enter goes to
// the next field and ends the entry on the last one; Esc ends it at once and gives every
// variable back the value it had before the entry. A bound key runs its action instead.
//
// Typing the last position of a field goes on to the next field by itself, and on the last
// field it ends the entry as Enter would (the last key is then 13).
//
// The mouse (left button): a click on the text of the field being edited puts the cursor on
// the clicked character, after the text at most (as Left, Right and End move it); a click on
// another field's text or label goes to that field as Tab would (the field left is checked
// as Tab checks it), with the cursor on the clicked character, or at the start of a field
// whose first typed character replaces its value (numbers); a click anywhere else is offered
// to the field being edited (Field::value_at), whose value it may set, a double click then
// leaving the field as Enter does. Other buttons, drags, releases and the wheel do nothing.
#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <variant>

#include "kalvoset/console/console.h"

namespace kalvoset {

namespace {

constexpr int kLastCol = Adapter::kCols - 1;
constexpr int kStatusRow = 0;
constexpr int kInsertCol = 60;
constexpr int kMessageCol = 64;

// How a field's picture and variable shape its editing.
struct FieldKind {
  bool numeric = false;      // the variable is a number
  bool digits_only = false;  // only digits and blanks can be typed
  bool upper = false;        // "!": letters become capitals
  bool clear_first = false;  // the first typed character empties the field
  std::size_t width = 0;
};

FieldKind kind_of(const Field& f) {
  FieldKind k;
  k.numeric = std::holds_alternative<int>(f.value);
  std::string_view functions;
  std::string_view templ = f.picture;
  if (!templ.empty() && templ[0] == '@') {
    const std::size_t blank = templ.find(' ');
    functions =
        templ.substr(1, blank == std::string_view::npos ? std::string_view::npos : blank - 1);
    templ = blank == std::string_view::npos ? std::string_view{} : templ.substr(blank + 1);
  }
  for (char c : functions) {
    if (c == '!') k.upper = true;
    if (c == 'K' || c == 'k') k.clear_first = true;
  }
  const bool nines =
      !templ.empty() && std::all_of(templ.begin(), templ.end(), [](char c) { return c == '9'; });
  k.digits_only = k.numeric || nines;
  if (k.numeric) {
    k.width = nines ? templ.size() : 3;
    // A number is typed afresh: its first typed digit replaces the old figure, so that 65
    // followed by typing "66" gives 66 and not 665.
    k.clear_first = true;
  } else {
    k.width = f.text().size();
  }
  return k;
}

char to_upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// The text shown for a value: a number right-aligned (asterisks when it does not fit),
// a text as it is, in capitals under "!".
std::string shown(const Field& f, const FieldKind& k) {
  if (k.numeric) {
    std::string s = std::to_string(f.number());
    if (s.size() > k.width) return std::string(k.width, '*');
    return std::string(k.width - s.size(), ' ') + s;
  }
  std::string s = f.text();
  if (k.upper) std::transform(s.begin(), s.end(), s.begin(), to_upper);
  return s;
}

// The number in an edit buffer: leading blanks skipped, then an optional sign and digits;
// nothing at all is 0.
int number_of(const std::string& buffer) {
  std::size_t i = buffer.find_first_not_of(' ');
  if (i == std::string::npos) return 0;
  bool negative = false;
  if (buffer[i] == '-') {
    negative = true;
    ++i;
  }
  long value = 0;
  for (; i < buffer.size() && std::isdigit(static_cast<unsigned char>(buffer[i])); ++i) {
    value = value * 10 + (buffer[i] - '0');
    if (value > 1000000000L) break;
  }
  return static_cast<int>(negative ? -value : value);
}

}  // namespace

UntilEnd<int> Console::field_entry(std::vector<Field>& fields) {
  if (fields.empty()) {
    last_key_ = key::kEnter;
    return key::kEnter;
  }
  const std::uint8_t normal = attr_;
  std::vector<FieldKind> kinds;
  std::vector<std::variant<std::string, int>> before;
  for (const Field& f : fields) {
    kinds.push_back(kind_of(f));
    before.push_back(f.value);
  }

  begin_batch();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    put_cells(fields[i].row, fields[i].col, fields[i].label, normal);
    put_cells(fields[i].row, fields[i].input_col(), shown(fields[i], kinds[i]), kHighlightAttr);
  }
  if (field_status_ && insert_mode_) put_cells(kStatusRow, kInsertCol, "Ins", normal);
  end_batch();

  // The field being edited.
  std::size_t index = 0;
  std::string buffer;
  std::size_t pos = 0;
  bool edited = false;
  bool clear_pending = false;
  std::variant<std::string, int> on_entry;
  std::optional<ScreenSave> status_message;  // what a range message on row 0 covered

  auto enter = [&](std::size_t i) {
    index = i;
    buffer = shown(fields[i], kinds[i]);
    pos = 0;
    edited = false;
    clear_pending = kinds[i].clear_first;
    on_entry = fields[i].value;
  };
  auto draw_field = [&] {
    put_cells(fields[index].row, fields[index].input_col(), buffer, kHighlightAttr);
  };
  // Where End puts the cursor: after the last character that is not a blank.
  auto end_of_text = [&]() -> std::size_t {
    const std::size_t width = kinds[index].width;
    const std::size_t end = buffer.find_last_not_of(' ');
    return end == std::string::npos ? 0 : std::min(end + 1, width > 0 ? width - 1 : 0);
  };

  // Takes the edited value into the variable when the range and the condition allow it;
  // false keeps the field active (silently, unless the status display is on).
  auto leave = [&]() -> bool {
    Field& f = fields[index];
    const FieldKind& k = kinds[index];
    std::variant<std::string, int> candidate;
    if (k.numeric) {
      candidate = edited ? number_of(buffer) : f.number();
    } else {
      candidate = buffer;
    }
    const bool changed = candidate != on_entry;
    if (changed && k.numeric && f.range) {
      const int n = std::get<int>(candidate);
      if (n < f.range->first || n > f.range->second) {
        if (field_status_) {
          const std::string text =
              "Range: " + std::to_string(f.range->first) + " - " + std::to_string(f.range->second);
          status_message = save(kStatusRow, kMessageCol, kStatusRow, kLastCol);
          put_cells(kStatusRow, kMessageCol, text, normal);
        }
        return false;
      }
    }
    std::variant<std::string, int> previous = f.value;
    f.value = candidate;
    if (f.valid && !f.valid(fields, index)) {
      fields[index].value = std::move(previous);
      return false;
    }
    buffer = shown(fields[index], k);
    draw_field();
    return true;
  };

  // The field a left press hit, and whether on its text (else on its label).
  struct FieldHit {
    std::size_t field = 0;
    bool on_text = false;
  };
  auto hit = [&](const MouseEvent& m) -> std::optional<FieldHit> {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const Field& f = fields[i];
      if (m.row != f.row) continue;
      const int input = f.input_col();
      const int label_end = f.col + static_cast<int>(f.label.size());
      if (m.col >= input && m.col < input + static_cast<int>(kinds[i].width)) {
        return FieldHit{i, true};
      }
      if (!f.label.empty() && m.col >= f.col && m.col < label_end) return FieldHit{i, false};
    }
    return std::nullopt;
  };
  // Leaves the field being edited as Enter does: true when the entry ends there.
  auto enter_key = [&]() -> bool {
    if (!leave()) return false;
    if (index + 1 == fields.size()) return true;
    enter(index + 1);
    return false;
  };
  // A left press; true when it ends the entry (as Enter on the last field).
  auto click = [&](const MouseEvent& m) -> bool {
    if (const std::optional<FieldHit> h = hit(m)) {
      if (h->field != index) {
        // The field left is checked as Tab checks it; a value it refuses keeps it active.
        if (!leave()) return false;
        enter(h->field);
        // A field typed afresh takes what is typed from its start.
        if (clear_pending || !h->on_text) return false;
      }
      if (h->on_text) {
        clear_pending = false;
        pos = std::min(static_cast<std::size_t>(m.col - fields[index].input_col()), end_of_text());
      }
      return false;
    }
    if (!fields[index].value_at) return false;
    std::optional<std::variant<std::string, int>> value = fields[index].value_at(m);
    // A value of the other kind (a text for a number) is no value for this field.
    if (!value || value->index() != fields[index].value.index()) return false;
    Field taken = fields[index];
    taken.value = std::move(*value);
    buffer = shown(taken, kinds[index]);
    buffer.resize(kinds[index].width, ' ');
    edited = true;
    pos = 0;
    clear_pending = kinds[index].clear_first;
    draw_field();
    return m.clicks >= 2 && enter_key();
  };

  enter(0);
  for (;;) {
    const Field& f = fields[index];
    const std::size_t width = kinds[index].width;
    set_cursor_pos(f.row, std::min(f.input_col() + static_cast<int>(pos), kLastCol));
    const UntilEnd<InputEvent> input = input_wait();
    // The entry stops where it stands; the fields keep what was taken into them so far.
    if (!input) return Failure(input.error());
    if (const MouseEvent* mouse = std::get_if<MouseEvent>(&*input)) {
      if (mouse->action != MouseAction::kPress || mouse->button != MouseButton::kLeft) continue;
      if (status_message) {
        restore(*status_message);
        status_message.reset();
      }
      if (click(*mouse)) {
        last_key_ = key::kEnter;
        return key::kEnter;
      }
      continue;
    }
    const int code = std::get<int>(*input);
    if (status_message) {
      restore(*status_message);
      status_message.reset();
    }
    if (run_binding(code)) continue;

    const bool last = index + 1 == fields.size();
    switch (code) {
      case key::kEsc:
        for (std::size_t i = 0; i < fields.size(); ++i) fields[i].value = before[i];
        return key::kEsc;
      case key::kEnter:
        if (leave()) {
          if (last) return key::kEnter;
          enter(index + 1);
        }
        break;
      case key::kUp:
      case key::kShiftTab:
        if (index > 0 && leave()) enter(index - 1);
        break;
      case key::kDown:
      case key::kTab:
        if (!last && leave()) enter(index + 1);
        break;
      case key::kLeft:
        clear_pending = false;
        if (pos > 0) --pos;
        break;
      case key::kRight:
        clear_pending = false;
        if (pos + 1 < width) ++pos;
        break;
      case key::kHome:
        clear_pending = false;
        pos = 0;
        break;
      case key::kEnd:
        clear_pending = false;
        pos = end_of_text();
        break;
      case key::kBackspace:
        clear_pending = false;
        if (pos > 0) {
          --pos;
          buffer.erase(pos, 1);
          buffer.push_back(' ');
          edited = true;
          draw_field();
        }
        break;
      case key::kDel:
        clear_pending = false;
        if (pos < width) {
          buffer.erase(pos, 1);
          buffer.push_back(' ');
          edited = true;
          draw_field();
        }
        break;
      case key::kCtrlY:
        clear_pending = false;
        if (pos < width) {
          buffer.replace(pos, std::string::npos, width - pos, ' ');
          edited = true;
          draw_field();
        }
        break;
      case key::kIns:
        insert_mode_ = !insert_mode_;
        if (field_status_) put_cells(kStatusRow, kInsertCol, insert_mode_ ? "Ins" : "   ", normal);
        break;
      default: {
        if (code < 32 || code > 255 || width == 0) break;
        char ch = static_cast<char>(code);
        if (kinds[index].digits_only && ch != ' ' && (ch < '0' || ch > '9')) break;
        if (clear_pending) {
          buffer.assign(width, ' ');
          pos = 0;
          clear_pending = false;
        }
        if (kinds[index].upper) ch = to_upper(ch);
        if (insert_mode_) {
          buffer.insert(pos, 1, ch);
          buffer.resize(width);
        } else {
          buffer[pos] = ch;
        }
        edited = true;
        ++pos;
        draw_field();
        if (pos >= width) {
          // Past the end: on to the next field, or the end of the entry after the last one.
          if (leave()) {
            if (last) {
              last_key_ = key::kEnter;
              return key::kEnter;
            }
            enter(index + 1);
          } else {
            pos = width - 1;
          }
        }
        break;
      }
    }
  }
}

}  // namespace kalvoset
