// Small text helpers for fields, lists and message boxes: one of each for the whole program.
// Blanks are spaces (' '); widths count bytes, which for the screen's texts are characters.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kalvoset {

// The text without the blanks at its end.
std::string trim_right(std::string_view text);

// The text made exactly width characters long: blanks added at its end, or the rest cut off.
std::string pad_right(std::string_view text, std::size_t width);

// The number right-aligned in width columns (blanks before it), as printf's "%*d" writes it:
// a number wider than the field is written whole.
std::string right_aligned(long long number, std::size_t width);

// The widest line a message box shows (the rest of a longer line is cut off).
inline constexpr std::size_t kMessageWidth = 76;

// The text for a message box, whose lines are separated by ";": each line folded onto lines
// of at most width characters by putting ";" in place of the blank before each word that
// would not fit; blanks between words count once. A word longer than half a line (a path)
// that does not fit is broken after its last "/" that fits, when that leaves the line at
// least half full ("Input/output" stays whole); any other word longer than a line is cut
// at the width.
std::string fold_for_box(std::string_view text, std::size_t width = kMessageWidth);

}  // namespace kalvoset
