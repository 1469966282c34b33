// The headless front-end: keys from a key script, the screen read back as text dumps.
#include "kalvoset/frontends/headless.h"

#include <array>
#include <cctype>
#include <string_view>

#include "kalvoset/base/cp437.h"
#include "kalvoset/base/utf8.h"
#include "kalvoset/console/keys.h"

namespace kalvoset {

std::optional<int> HeadlessFrontEnd::wait_key() {
  if (pos_ >= keys_.size()) {
    ran_out_ = true;
    return std::nullopt;
  }
  return keys_[pos_++];
}

int HeadlessFrontEnd::poll_key() {
  if (pos_ >= keys_.size()) return key::kNone;
  return keys_[pos_++];
}

namespace {

struct KeyName {
  std::string_view name;
  int code;
};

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
  if (lower.size() == 3 && lower[0] == 'c' && lower[1] == '-' && lower[2] >= 'a' &&
      lower[2] <= 'z') {
    return key::ctrl(lower[2]);
  }
  return std::nullopt;
}

bool is_space(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

std::optional<std::vector<int>> parse_key_script(const std::string& script, std::string* error) {
  auto fail = [&](std::string message) -> std::optional<std::vector<int>> {
    if (error != nullptr) *error = std::move(message);
    return std::nullopt;
  };
  std::vector<int> keys;
  std::size_t i = 0;
  while (i < script.size()) {
    const auto c = static_cast<unsigned char>(script[i]);
    if (is_space(c)) {
      ++i;
    } else if (c == '<') {
      const std::size_t close = script.find('>', i + 1);
      if (close == std::string::npos) {
        return fail("key script: \"<\" without \">\" at offset " + std::to_string(i) +
                    " (type <lt> for a \"<\")");
      }
      const std::string name = script.substr(i + 1, close - i - 1);
      const std::optional<int> code = key_by_name(name);
      if (!code) return fail("key script: unknown key name <" + name + ">");
      keys.push_back(*code);
      i = close + 1;
    } else if (c < 0x80) {
      keys.push_back(c);
      ++i;
    } else {
      const std::size_t at = i;
      const std::optional<char32_t> ch = utf8_decode_next(script, i);
      if (!ch) return fail("key script: invalid UTF-8 at offset " + std::to_string(at));
      const int code = unicode_to_cp437(*ch);
      if (code < 0) {
        return fail("key script: \"" + script.substr(at, i - at) + "\" at offset " +
                    std::to_string(at) + " has no code page 437 character");
      }
      keys.push_back(code);
    }
  }
  return keys;
}

std::string dump_screen(const Adapter& adapter) {
  std::string out;
  for (int r = 0; r < Adapter::kRows; ++r) {
    for (int c = 0; c < Adapter::kCols; ++c)
      out += utf8_encode(cp437_to_unicode(adapter.cell(r, c).ch));
    out += '\n';
  }
  out += "cursor " + std::to_string(adapter.cursor_row()) + " " +
         std::to_string(adapter.cursor_col()) + " " + std::to_string(adapter.cursor_shape()) + "\n";
  return out;
}

std::string dump_attrs(const Adapter& adapter) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(static_cast<std::size_t>(Adapter::kRows) * (Adapter::kCols * 2 + 1));
  for (int r = 0; r < Adapter::kRows; ++r) {
    for (int c = 0; c < Adapter::kCols; ++c) {
      const std::uint8_t a = adapter.cell(r, c).attr;
      out += kHex[a >> 4];
      out += kHex[a & 0x0F];
    }
    out += '\n';
  }
  return out;
}

}  // namespace kalvoset
