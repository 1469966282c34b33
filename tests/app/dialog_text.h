// Reading the message box of a screen dump back as words, for the tests of the file actions,
// the export and the map printing.
#pragma once

#include <string>

#include "e2e_util.h"

namespace kalvoset::testing {

// The words inside the message box on the screen (the centred double-line frame), its lines
// joined by single blanks, so that a text folded onto several lines reads as one. Empty when
// no box is shown.
inline std::string box_words(const Screen& s) {
  int top = -1, left = -1, right = -1;
  for (int r = 0; r < 25 && top < 0; ++r) {
    const std::string row = s.text(r);
    for (std::size_t c = 0; c < row.size(); ++c) {
      if (row[c] != '\xC9') continue;
      const std::size_t end = row.find('\xBB', c);
      // The box stands in the middle of the row; the character map's frame does not.
      if (end != std::string::npos && (c + end == 78 || c + end == 79)) {
        top = r, left = static_cast<int>(c), right = static_cast<int>(end);
        break;
      }
    }
  }
  if (top < 0) return "";
  std::string words;
  for (int r = top + 1; r < 25; ++r) {
    if (s.code(r, left) == 0xC8) break;
    std::string inside = s.text(r, left + 1, right - left - 1);
    const std::size_t a = inside.find_first_not_of(' ');
    if (a == std::string::npos) continue;
    inside = inside.substr(a, inside.find_last_not_of(' ') - a + 1);
    if (!words.empty()) words += ' ';
    words += inside;
  }
  return words;
}

}  // namespace kalvoset::testing
