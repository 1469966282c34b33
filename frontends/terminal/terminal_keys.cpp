// The terminal's keys: from bytes to key codes (see terminal_keys.h).
#include "kalvoset/frontends/terminal_keys.h"

#include <algorithm>

#include "kalvoset/base/cp437.h"
#include "kalvoset/console/keys.h"
#include "kalvoset/platform/adapter.h"

namespace kalvoset {
namespace {

// Sequences of xterm, rxvt and the Linux console that a terminal description may lack; each
// is bound where the description has nothing for it.
const std::vector<std::pair<std::string, int>>& common_sequences() {
  static const std::vector<std::pair<std::string, int>> table = {
      {"\033[1;5H", key::kCtrlHome}, {"\033[7^", key::kCtrlHome}, {"\033[1;5~", key::kCtrlHome},
      {"\033[1;5F", key::kCtrlEnd},  {"\033[8^", key::kCtrlEnd},  {"\033[4;5~", key::kCtrlEnd},
      {"\033[5;5~", key::kCtrlPgUp}, {"\033[5^", key::kCtrlPgUp}, {"\033[6;5~", key::kCtrlPgDn},
      {"\033[6^", key::kCtrlPgDn},   {"\033[1~", key::kHome},     {"\033[7~", key::kHome},
      {"\033[H", key::kHome},        {"\033OH", key::kHome},      {"\033[4~", key::kEnd},
      {"\033[8~", key::kEnd},        {"\033[F", key::kEnd},       {"\033OF", key::kEnd},
      {"\033[2~", key::kIns},        {"\033[3~", key::kDel},      {"\033[5~", key::kPgUp},
      {"\033[6~", key::kPgDn},       {"\033[Z", key::kShiftTab},  {"\033OP", key::kF1},
      {"\033OQ", key::kF2},          {"\033OR", key::kF3},        {"\033OS", key::kF4},
      {"\033[11~", key::kF1},        {"\033[12~", key::kF2},      {"\033[13~", key::kF3},
      {"\033[14~", key::kF4},        {"\033[[A", key::kF1},       {"\033[[B", key::kF2},
      {"\033[[C", key::kF3},         {"\033[[D", key::kF4},       {"\033[[E", key::kF5},
      {"\033[15~", key::kF5},        {"\033[17~", key::kF6},      {"\033[18~", key::kF7},
      {"\033[19~", key::kF8},        {"\033[20~", key::kF9},      {"\033[21~", key::kF10},
      {"\033[A", key::kUp},          {"\033[B", key::kDown},      {"\033[C", key::kRight},
      {"\033[D", key::kLeft},        {"\033OA", key::kUp},        {"\033OB", key::kDown},
      {"\033OC", key::kRight},       {"\033OD", key::kLeft},
  };
  return table;
}

bool starts_with(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

// Adds a binding unless it overlaps one already there. The same sequence bound already
// without a code takes this one's code; bound with a code, it keeps it.
void add_binding(std::vector<TerminalKeyBinding>& bindings, const std::string& sequence,
                 std::optional<int> code) {
  if (sequence.empty()) return;
  for (TerminalKeyBinding& b : bindings) {
    if (b.sequence == sequence) {
      if (!b.code) b.code = code;
      return;
    }
    if (starts_with(b.sequence, sequence) || starts_with(sequence, b.sequence)) return;
  }
  bindings.push_back({sequence, code});
}

std::optional<int> known_code(const std::string& name) {
  for (const auto& [cap, code] : terminal_key_capabilities()) {
    if (cap == name) return code;
  }
  return std::nullopt;
}

// The extended capabilities (the four Ctrl keys) come after the standard ones, as a terminal
// library reads them.
bool is_extended(const std::string& name) {
  return name == "kHOM5" || name == "kEND5" || name == "kPRV5" || name == "kNXT5";
}

}  // namespace

const std::vector<std::pair<std::string, int>>& terminal_key_capabilities() {
  static const std::vector<std::pair<std::string, int>> table = {
      {"khome", key::kHome},
      {"ka1", key::kHome},
      {"kend", key::kEnd},
      {"kc1", key::kEnd},
      {"kcub1", key::kLeft},
      {"kcuf1", key::kRight},
      {"kcuu1", key::kUp},
      {"kcud1", key::kDown},
      {"kich1", key::kIns},
      {"kdch1", key::kDel},
      {"kbs", key::kBackspace},
      {"knp", key::kPgDn},
      {"kc3", key::kPgDn},
      {"kpp", key::kPgUp},
      {"ka3", key::kPgUp},
      {"kcbt", key::kShiftTab},
      {"kent", key::kEnter},
      // The Linux console's description names Ctrl-Z "suspend".
      {"kspd", key::ctrl('z')},
      {"kf1", key::kF1},
      {"kf2", key::kF2},
      {"kf3", key::kF3},
      {"kf4", key::kF4},
      {"kf5", key::kF5},
      {"kf6", key::kF6},
      {"kf7", key::kF7},
      {"kf8", key::kF8},
      {"kf9", key::kF9},
      {"kf10", key::kF10},
      {"kHOM5", key::kCtrlHome},
      {"kEND5", key::kCtrlEnd},
      {"kPRV5", key::kCtrlPgUp},
      {"kNXT5", key::kCtrlPgDn},
  };
  return table;
}

std::vector<TerminalKeyBinding> terminal_key_bindings(
    const std::vector<TerminalCapability>& capabilities) {
  std::vector<TerminalKeyBinding> bindings;
  // The description's keys that have a code, then its other keys, then the extended ones.
  for (const auto& [name, sequence] : capabilities) {
    if (!is_extended(name)) {
      if (auto code = known_code(name)) add_binding(bindings, sequence, code);
    }
  }
  for (const auto& [name, sequence] : capabilities) {
    // A one-byte key without a code would swallow a character.
    if (!name.empty() && name[0] == 'k' && !known_code(name) && sequence.size() > 1)
      add_binding(bindings, sequence, std::nullopt);
  }
  for (const auto& [name, sequence] : capabilities) {
    if (is_extended(name)) add_binding(bindings, sequence, known_code(name));
  }
  for (const auto& [sequence, code] : common_sequences()) add_binding(bindings, sequence, code);
  return bindings;
}

std::optional<int> terminal_character_code(char32_t ch) {
  switch (ch) {
    case 0:  // Ctrl-Space: 0 means "no key" to the program
      return std::nullopt;
    case 8:
    case 127:
      return key::kBackspace;
    case 10:
    case 13:
      return key::kEnter;
    default:
      break;
  }
  if (ch < 128) return static_cast<int>(ch);  // Ctrl-A..Z give 1..26, Esc 27, ASCII itself
  const int code = unicode_to_cp437(ch);
  // A picture character (U+263A for 1) typed or pasted must not act as a control key.
  if (code < 32) return std::nullopt;
  return code;
}

namespace {

enum class Utf8 { kChar, kIncomplete, kBroken };

// One UTF-8 character at the front of s (its first byte >= 0x80).
Utf8 utf8_at(std::string_view s, char32_t* ch, std::size_t* length) {
  const auto lead = static_cast<unsigned char>(s[0]);
  std::size_t extra = 0;
  char32_t value = 0;
  char32_t min = 0;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1, value = lead & 0x1F, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, value = lead & 0x0F, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, value = lead & 0x07, min = 0x10000;
  } else {
    return Utf8::kBroken;
  }
  for (std::size_t k = 1; k <= extra; ++k) {
    if (k >= s.size()) return Utf8::kIncomplete;
    const auto b = static_cast<unsigned char>(s[k]);
    if ((b & 0xC0) != 0x80) return Utf8::kBroken;
    value = (value << 6) | (b & 0x3F);
  }
  if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return Utf8::kBroken;
  *ch = value;
  *length = extra + 1;
  return Utf8::kChar;
}

enum class Report { kEvent, kNone, kIncomplete, kNotMouse };

// A mouse event from a report's button byte (xterm's encoding: the low two bits the button,
// 32 motion, 64 the wheel) at the 1-based cell x, y; `released` for the SGR form's "m".
Report mouse_event(int b, int x, int y, bool released, bool x10, std::vector<InputEvent>& out) {
  const int low = b & 3;
  MouseEvent e;
  e.row = y - 1;
  e.col = x - 1;
  e.button = low == 0   ? MouseButton::kLeft
             : low == 1 ? MouseButton::kMiddle
             : low == 2 ? MouseButton::kRight
                        : MouseButton::kNone;
  if ((b & 64) != 0) {
    if (low > 1 || released) return Report::kNone;  // sideways wheels
    e.action = low == 0 ? MouseAction::kWheelUp : MouseAction::kWheelDown;
    e.button = MouseButton::kNone;
  } else if ((b & 32) != 0) {
    if (low == 3) return Report::kNone;  // motion with no button held
    e.action = MouseAction::kDrag;
  } else if (released || (x10 && low == 3)) {
    e.action = MouseAction::kRelease;  // the older form does not say which button
  } else {
    e.action = MouseAction::kPress;
  }
  const bool inside = e.row >= 0 && e.row < Adapter::kRows && e.col >= 0 && e.col < Adapter::kCols;
  if (!inside) {
    if (e.action != MouseAction::kRelease) return Report::kNone;
    e.row = std::clamp(e.row, 0, Adapter::kRows - 1);
    e.col = std::clamp(e.col, 0, Adapter::kCols - 1);
  }
  out.emplace_back(e);
  return Report::kEvent;
}

// A mouse report at the front of s: its length in *used.
Report mouse_report(std::string_view s, const std::vector<TerminalKeyBinding>& bindings,
                    std::vector<InputEvent>& out, std::size_t* used) {
  static constexpr std::string_view kSgr = "\033[<";
  static constexpr std::string_view kX10 = "\033[M";
  if (starts_with(s, kSgr)) {
    // ESC [ < b ; x ; y M|m, each number at most 4 digits.
    int numbers[3] = {0, 0, 0};
    std::size_t i = kSgr.size();
    for (int n = 0; n < 3; ++n) {
      std::size_t digits = 0;
      while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        if (++digits > 4) return Report::kNotMouse;
        numbers[n] = numbers[n] * 10 + (s[i] - '0');
        ++i;
      }
      if (i == s.size()) return Report::kIncomplete;
      if (digits == 0) return Report::kNotMouse;
      const char end = s[i++];
      if (n < 2 ? end != ';' : (end != 'M' && end != 'm')) return Report::kNotMouse;
      if (n == 2) {
        *used = i;
        return mouse_event(numbers[0], numbers[1], numbers[2], end == 'm', false, out);
      }
    }
    return Report::kNotMouse;
  }
  if (starts_with(s, kX10)) {
    // A description that gives ESC [ M to a key (F1 of some consoles) keeps it.
    for (const TerminalKeyBinding& b : bindings) {
      if (b.sequence == kX10 && b.code) return Report::kNotMouse;
    }
    if (s.size() < kX10.size() + 3) return Report::kIncomplete;
    const auto byte = [&](std::size_t k) {
      return static_cast<unsigned char>(s[kX10.size() + k]) - 32;
    };
    *used = kX10.size() + 3;
    return mouse_event(byte(0), byte(1), byte(2), false, true, out);
  }
  if (kSgr.substr(0, s.size()) == s || kX10.substr(0, s.size()) == s) return Report::kIncomplete;
  return Report::kNotMouse;
}

}  // namespace

DecodedKeys decode_terminal_keys(std::string_view input,
                                 const std::vector<TerminalKeyBinding>& bindings, bool final) {
  DecodedKeys out;
  std::size_t i = 0;
  while (i < input.size()) {
    const std::string_view rest = input.substr(i);
    // A mouse report.
    std::size_t report_length = 0;
    const Report report = mouse_report(rest, bindings, out.keys, &report_length);
    if (report == Report::kEvent || report == Report::kNone) {
      i += report_length;
      continue;
    }
    if (report == Report::kIncomplete && !final) break;
    // A whole sequence of a key (no sequence is the start of another).
    const TerminalKeyBinding* match = nullptr;
    bool may_grow = false;
    for (const TerminalKeyBinding& b : bindings) {
      if (starts_with(rest, b.sequence)) {
        match = &b;
        break;
      }
      if (starts_with(b.sequence, rest)) may_grow = true;
    }
    if (match != nullptr) {
      if (match->code) out.keys.push_back(*match->code);
      i += match->sequence.size();
      continue;
    }
    if (may_grow && !final) break;
    // One character; after a wait, the bytes of an unfinished sequence are characters too.
    const auto byte = static_cast<unsigned char>(rest[0]);
    if (byte < 0x80) {
      if (auto code = terminal_character_code(byte)) out.keys.push_back(*code);
      ++i;
      continue;
    }
    char32_t ch = 0;
    std::size_t length = 0;
    const Utf8 kind = utf8_at(rest, &ch, &length);
    if (kind == Utf8::kIncomplete && !final) break;
    if (kind != Utf8::kChar) {
      ++i;  // not a character: dropped
      continue;
    }
    if (auto code = terminal_character_code(ch)) out.keys.push_back(*code);
    i += length;
  }
  out.used = i;
  return out;
}

}  // namespace kalvoset
