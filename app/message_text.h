// Texts for the message box: a long reason (a file's path and the system's words) is folded
// onto lines that fit the box, breaking at blanks.
#pragma once

#include <string>

namespace kalvoset {

// The widest line a message box shows (the rest of a longer line is cut off).
inline constexpr std::size_t kMessageWidth = 76;

// The text with ";" (the box's line break) put in place of the blank before each word that
// would not fit on its line; a word longer than a line is cut into pieces.
std::string fold_for_box(const std::string& text, std::size_t width = kMessageWidth);

}  // namespace kalvoset
