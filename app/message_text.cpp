// Folding message texts onto the lines of a message box.
#include "message_text.h"

#include <vector>

namespace kalvoset {

namespace {

// One line of the text (no ";" in it) folded into lines of at most width characters.
void fold_line(const std::string& text, std::size_t width, std::vector<std::string>& lines) {
  std::string line;
  bool started = false;
  std::size_t i = 0;
  while (i <= text.size()) {
    std::size_t end = text.find(' ', i);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(i, end - i);
    i = end + 1;
    if (word.empty()) continue;  // blanks between words count once
    while (word.size() > width) {
      if (started) lines.push_back(line);
      lines.push_back(word.substr(0, width));
      word.erase(0, width);
      line.clear();
      started = false;
    }
    if (started && line.size() + 1 + word.size() > width) {
      lines.push_back(line);
      line.clear();
      started = false;
    }
    if (started) line += ' ';
    line += word;
    started = true;
  }
  lines.push_back(line);
}

}  // namespace

std::string fold_for_box(const std::string& text, std::size_t width) {
  if (width == 0) return text;
  std::vector<std::string> lines;
  std::size_t from = 0;
  for (;;) {
    const std::size_t semi = text.find(';', from);
    fold_line(text.substr(from, semi == std::string::npos ? std::string::npos : semi - from), width,
              lines);
    if (semi == std::string::npos) break;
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
