// The key test tool: the key codes as the editor receives them.
#include "tools/keytest.h"

#include <ostream>
#include <vector>

#include "kalvoset/base/cp437.h"
#include "kalvoset/base/utf8.h"
#include "kalvoset/console/keys.h"

namespace kalvoset {

// Names a code by trying the table first and the numeric ranges after it, so the order decides
// every code that fits both. run_keytest calls this once per key and logs the result as it comes.
std::string key_code_name(int code) {
  static const std::pair<int, const char*> kNamed[] = {
      {key::kHome, "Home"},       {key::kPgDn, "PgDn"},
      {key::kRight, "Right"},     {key::kUp, "Up"},
      {key::kEnd, "End"},         {key::kDel, "Del"},
      {key::kBackspace, "BS"},    {key::kTab, "Tab"},
      {key::kEnter, "Enter"},     {key::kLeft, "Left"},
      {key::kIns, "Ins"},         {key::kCtrlEnd, "C-End"},
      {key::kDown, "Down"},       {key::kEsc, "Esc"},
      {key::kF1, "F1"},           {key::kCtrlHome, "C-Home"},
      {key::kCtrlPgDn, "C-PgDn"}, {key::kCtrlPgUp, "C-PgUp"},
      {key::kSpace, "Space"},     {key::kPgUp, "PgUp"},
      {key::kShiftTab, "S-Tab"},  {'<', "lt"}};
  // Must stay ahead of the ranges: code 1 is found here as "Home" before the Ctrl range could make
  // it "C-A", and '<' becomes "lt" before the printable range returns it bare.
  for (const auto& [c, name] : kNamed) {
    if (c == code) return name;
  }
  // Function key codes run downwards, so -2 gives 1 - (-2) = 3, "F3"; F1 lies outside this range
  // and is named by the table.
  if (code >= key::kF10 && code <= key::kF2) return "F" + std::to_string(1 - code);
  if (code >= 1 && code <= 26) return std::string("C-") + static_cast<char>('A' + code - 1);
  if (code > 32 && code < 127) return std::string(1, static_cast<char>(code));
  if (code >= 128 && code <= 255)
    return utf8_encode(cp437_to_unicode(static_cast<std::uint8_t>(code)));
  return "?";
}

UntilEnd<> run_keytest(Console& con, std::ostream* log) {
  con.set_colour("W/N");
  con.clear();
  con.write_at(0, 0, "Key test: each key shows the code the editor receives and its name.");
  con.write_at(1, 0, "Press Esc twice to end.");
  constexpr int kFirstRow = 3;
  std::vector<std::string> lines;  // as shown: a name beyond ASCII by its glyph code
  int escapes = 0;
  while (escapes < 2) {
    KALVOSET_TRY_ASSIGN(const int code, con.key_wait());
    // Any other key resets the count, so Esc, A, Esc goes on; the second Esc in a row is still
    // logged and drawn before the loop ends.
    escapes = code == key::kEsc ? escapes + 1 : 0;
    const std::string line = std::to_string(code) + " " + key_code_name(code);
    if (log != nullptr) *log << line << "\n" << std::flush;
    // The screen takes the code itself as one byte, while the log keeps the UTF-8 name.
    lines.push_back(code >= 128 && code <= 255
                        ? std::to_string(code) + " " + std::string(1, static_cast<char>(code))
                        : line);
    const std::size_t shown = static_cast<std::size_t>(Adapter::kRows - kFirstRow);
    // One line is added per key, so dropping the oldest one is enough to stay within the rows.
    if (lines.size() > shown) lines.erase(lines.begin());
    con.clear(kFirstRow, 0);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      con.write_at(kFirstRow + static_cast<int>(i), 0, lines[i].substr(0, 79));
    }
  }
  return {};
}

}  // namespace kalvoset
