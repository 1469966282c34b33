// Key scripts: the keys (and mouse events) a headless run types, as text.
//
//   <Enter> <F10> <C-Y> <lt>   named keys (case does not matter)
//   abc é                      characters, as their code page 437 codes
//   <Click:R,C>                mouse items at a 0-based screen row and column, the left
//   <Click:R,C,right>          button unless named (left, middle, right)
#include <array>
#include <cctype>
#include <string_view>

#include "kalvoset/base/cp437.h"
#include "kalvoset/base/utf8.h"
#include "kalvoset/console/keys.h"
#include "kalvoset/frontends/headless.h"

namespace kalvoset {
namespace {

// Turns a key script into input events in one pass from left to right. Text between angle brackets
// is looked up as a key name first and then tried as a mouse item; other characters become their
// code page 437 codes, and white space between items is skipped. The first error ends the parse
// and no events are returned. The version for keys only runs the same parser and then refuses any
// mouse event in its result.
struct KeyName {
  std::string_view name;
  int code;
};

// Names must be in lower case here, because key_by_name lowers what it is given before comparing.
constexpr std::array<KeyName, 30> kKeyNames = {{
    {"enter", key::kEnter},     {"esc", key::kEsc},         {"tab", key::kTab},
    {"space", key::kSpace},     {"bs", key::kBackspace},    {"up", key::kUp},
    {"down", key::kDown},       {"left", key::kLeft},       {"right", key::kRight},
    {"home", key::kHome},       {"end", key::kEnd},         {"pgup", key::kPgUp},
    {"pgdn", key::kPgDn},       {"ins", key::kIns},         {"del", key::kDel},
    {"f1", key::kF1},           {"f2", key::kF2},           {"f3", key::kF3},
    {"f4", key::kF4},           {"f5", key::kF5},           {"f6", key::kF6},
    {"f7", key::kF7},           {"f8", key::kF8},           {"f9", key::kF9},
    {"f10", key::kF10},         {"c-home", key::kCtrlHome}, {"c-end", key::kCtrlEnd},
    {"c-pgup", key::kCtrlPgUp}, {"c-pgdn", key::kCtrlPgDn}, {"lt", '<'},
}};

std::optional<int> key_by_name(std::string_view name) {
  std::string lower;
  for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const KeyName& k : kKeyNames) {
    if (k.name == lower) return k.code;
  }
  // Covers the control letters without table entries: "C-Y" becomes "c-y" and gives
  // key::ctrl('y'). Longer names such as "c-home" have to come from the table.
  if (lower.size() == 3 && lower[0] == 'c' && lower[1] == '-' && lower[2] >= 'a' &&
      lower[2] <= 'z') {
    return key::ctrl(lower[2]);
  }
  return std::nullopt;
}

// White space in a script only separates items, so line breaks can lay it out freely; a typed
// space or tab needs <Space> or <Tab>.
bool is_space(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// A mouse item: "Name:R,C" or "Name:R,C,button". Appends its events and says true; false for
// an item whose name is no mouse item; an error saying what is wrong with a bad mouse item.
Result<bool> mouse_item(const std::string& item, std::vector<InputEvent>& out) {
  const std::size_t colon = item.find(':');
  // False without an error lets the caller report an unknown key name; once the name below is
  // known, whatever is wrong is an error of the mouse item.
  if (colon == std::string::npos) return false;
  std::string name;
  for (char c : item.substr(0, colon))
    name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  static const std::array<std::string_view, 7> kNames = {"click",   "dclick",  "press",    "drag",
                                                         "release", "wheelup", "wheeldown"};
  bool known = false;
  for (std::string_view n : kNames) known = known || n == name;
  if (!known) return false;

  // The numbers and the button.
  std::vector<std::string> parts;
  std::size_t start = colon + 1;
  // Splits at each comma and keeps empty parts: "Click:5,10,right" gives "5", "10" and "right",
  // while "Click:5," gives "5" and an empty part that the number check refuses.
  for (;;) {
    const std::size_t comma = item.find(',', start);
    parts.push_back(item.substr(start, comma == std::string::npos ? comma : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (parts.size() < 2 || parts.size() > 3) {
    return fail("needs a row and a column: <" + item + ">");
  }
  int place[2] = {0, 0};
  // The largest row and column, in the same order as place, so one loop checks both.
  const int limit[2] = {Adapter::kRows - 1, Adapter::kCols - 1};
  for (int k = 0; k < 2; ++k) {
    const std::string& text = parts[static_cast<std::size_t>(k)];
    // With one to three characters, all digits, std::stoi can neither throw nor overflow, and
    // signs and blanks are refused. Leading zeros pass: "007" is 7.
    if (text.empty() || text.size() > 3 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
      return fail("\"" + text + "\" is not a number in <" + item + ">");
    }
    place[k] = std::stoi(text);
    if (place[k] > limit[k]) {
      return fail(std::string(k == 0 ? "row " : "column ") + text + " is off the screen (0-" +
                  std::to_string(limit[k]) + ") in <" + item + ">");
    }
  }
  MouseButton button = MouseButton::kLeft;
  if (parts.size() == 3) {
    std::string b;
    for (char c : parts[2]) b += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (b == "left") {
      button = MouseButton::kLeft;
    } else if (b == "middle") {
      button = MouseButton::kMiddle;
    } else if (b == "right") {
      button = MouseButton::kRight;
    } else {
      return fail("unknown button \"" + parts[2] + "\" in <" + item + "> (left, middle, right)");
    }
  }
  // Events are appended only from here on, after every check, so a bad item leaves out as it was.
  const int row = place[0], col = place[1];
  auto event = [&](MouseAction action, int clicks = 1) {
    // Wheel events carry no button, even when the item names one.
    const bool wheel = action == MouseAction::kWheelUp || action == MouseAction::kWheelDown;
    out.emplace_back(MouseEvent{action, row, col, wheel ? MouseButton::kNone : button, clicks});
  };
  if (name == "click" || name == "dclick") {
    event(MouseAction::kPress);
    event(MouseAction::kRelease);
    // A double click is four events: press with one click, release, press with two clicks,
    // release.
    if (name == "dclick") {
      event(MouseAction::kPress, 2);
      event(MouseAction::kRelease);
    }
  } else if (name == "press") {
    event(MouseAction::kPress);
  } else if (name == "drag") {
    event(MouseAction::kDrag);
  } else if (name == "release") {
    event(MouseAction::kRelease);
  } else if (name == "wheelup") {
    event(MouseAction::kWheelUp);
  } else {
    event(MouseAction::kWheelDown);
  }
  return true;
}

}  // namespace

Result<std::vector<InputEvent>> parse_input_script(const std::string& script) {
  std::vector<InputEvent> events;
  std::size_t i = 0;
  while (i < script.size()) {
    const auto c = static_cast<unsigned char>(script[i]);
    if (is_space(c)) {
      ++i;
    } else if (c == '<') {
      // The first ">" closes the item, so a name cannot contain one. Outside an item, ">" is an
      // ordinary character.
      const std::size_t close = script.find('>', i + 1);
      if (close == std::string::npos) {
        return fail("key script: \"<\" without \">\" at offset " + std::to_string(i) +
                    " (type <lt> for a \"<\")");
      }
      const std::string name = script.substr(i + 1, close - i - 1);
      if (const std::optional<int> code = key_by_name(name)) {
        events.emplace_back(*code);
      } else {
        const Result<bool> mouse = mouse_item(name, events);
        // Two different tests: the result itself fails for a bad mouse item, while the value
        // inside is false when the name is no mouse item at all.
        if (!mouse) return fail("key script: mouse item " + mouse.error().message);
        if (!*mouse) return fail("key script: unknown key name <" + name + ">");
      }
      i = close + 1;
    } else if (c < 0x80) {
      // ASCII characters are passed on with their own value, without the code page lookup.
      events.emplace_back(static_cast<int>(c));
      ++i;
    } else {
      // Decoding moves i past the character, so its start is kept for the messages and for quoting
      // its bytes.
      const std::size_t at = i;
      const std::optional<char32_t> ch = utf8_decode_next(script, i);
      if (!ch) return fail("key script: invalid UTF-8 at offset " + std::to_string(at));
      const int code = unicode_to_cp437(*ch);
      if (code < 0) {
        return fail("key script: \"" + script.substr(at, i - at) + "\" at offset " +
                    std::to_string(at) + " has no code page 437 character");
      }
      // One event per character, however many bytes it took: "é" is two bytes in UTF-8 and gives
      // the single code 0x82.
      events.emplace_back(code);
    }
  }
  return events;
}

Result<std::vector<int>> parse_key_script(const std::string& script) {
  KALVOSET_TRY_ASSIGN(const std::vector<InputEvent> events, parse_input_script(script));
  std::vector<int> keys;
  keys.reserve(events.size());
  for (const InputEvent& e : events) {
    const int* code = std::get_if<int>(&e);
    // One mouse event refuses the whole script, so the keys before it are not returned either.
    if (code == nullptr) return fail("key script: mouse items are not taken here");
    keys.push_back(*code);
  }
  return keys;
}

}  // namespace kalvoset
