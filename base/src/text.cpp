// Trimming, padding, aligning and folding texts.
#include "kalvoset/base/text.h"

#include <vector>

namespace kalvoset {

namespace {

// Where a long word (more than half a line: a path) is broken to fill the room left on a
// line of width characters that holds used characters: after its last "/" in the room when
// the line is then at least half full; 0 when the word is short or has no such "/".
std::size_t slash_break(std::string_view word, std::size_t used, std::size_t room,
                        std::size_t width) {
  if (word.size() <= width / 2) return 0;
  const std::size_t slash = word.substr(0, room).find_last_of('/');
  if (slash == std::string_view::npos || used + slash + 1 < (width + 1) / 2) return 0;
  return slash + 1;
}

// One line of the text (no ";" in it) folded into lines of at most width characters.
void fold_line(std::string_view text, std::size_t width, std::vector<std::string>& lines) {
  std::string line;
  std::size_t i = 0;
  while (i <= text.size()) {
    std::size_t end = text.find(' ', i);
    if (end == std::string_view::npos) end = text.size();
    std::string_view word = text.substr(i, end - i);
    i = end + 1;
    if (word.empty()) continue;  // blanks between words count once
    for (;;) {
      const std::size_t used = line.empty() ? 0 : line.size() + 1;
      const std::size_t room = used < width ? width - used : 0;
      if (word.size() <= room) break;
      if (const std::size_t cut = slash_break(word, used, room, width); cut > 0) {
        if (!line.empty()) line += ' ';
        lines.push_back(line + std::string(word.substr(0, cut)));
        word.remove_prefix(cut);
        line.clear();
      } else if (!line.empty()) {
        lines.push_back(line);
        line.clear();
      } else {
        lines.emplace_back(word.substr(0, width));
        word.remove_prefix(width);
      }
    }
    if (!line.empty()) line += ' ';
    line += word;
  }
  lines.push_back(line);
}

}  // namespace

std::string trim_right(std::string_view text) {
  const std::size_t end = text.find_last_not_of(' ');
  return std::string(end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1));
}

std::string pad_right(std::string_view text, std::size_t width) {
  std::string out(text.substr(0, width));
  out.resize(width, ' ');
  return out;
}

std::string right_aligned(long long number, std::size_t width) {
  const std::string digits = std::to_string(number);
  if (digits.size() >= width) return digits;
  return std::string(width - digits.size(), ' ') + digits;
}

std::string fold_for_box(std::string_view text, std::size_t width) {
  if (width == 0) return std::string(text);
  std::vector<std::string> lines;
  std::size_t from = 0;
  for (;;) {
    const std::size_t semi = text.find(';', from);
    fold_line(
        text.substr(from, semi == std::string_view::npos ? std::string_view::npos : semi - from),
        width, lines);
    if (semi == std::string_view::npos) break;
    from = semi + 1;
  }
  std::string out;
  for (std::size_t n = 0; n < lines.size(); ++n) {
    if (n > 0) out += ';';
    out += lines[n];
  }
  return out;
}

}  // namespace kalvoset
