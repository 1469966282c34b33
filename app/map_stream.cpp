// The font map byte stream.
#include "map_stream.h"

#include <cstdio>
#include <vector>

#include "font_image.h"
#include "kalvoset/base/text.h"

namespace kalvoset {

namespace {

// Builds the map text in memory: map_stream joins the groups drawn by map_group, and each group
// brings its own leading separator, so a map cut short is a prefix of the full one and ends
// without a line break.
constexpr const char* kLineBreak = "\r\n";
constexpr char kFormFeed = '\f';
constexpr int kGroupsPerPage = 4;

}  // namespace

std::string map_group(const std::string& image, int k) {
  const int h = image_height(image);
  const int c0 = 8 * k;
  // With k = 4, c0 is 32 and page 4 / 4 + 1 = 2 begins; k = 5 stays on that page.
  const bool new_page = k % kGroupsPerPage == 0;
  std::string out;
  if (k > 0) {
    out += kLineBreak;
    if (new_page) out += kFormFeed;
  }
  out += "Char # " + right_aligned(c0, 3) + " - " + right_aligned(c0 + 7, 3);
  if (new_page) {
    out += std::string(13, ' ') + "Kalvoset v1.1 - Page " + std::to_string(k / kGroupsPerPage + 1);
  }
  std::vector<Glyph> glyphs;
  for (int c = c0; c < c0 + 8; ++c) glyphs.push_back(glyph_from_image(c, h, image));
  for (int r = 1; r <= h; ++r) {
    out += kLineBreak;
    for (std::size_t g = 0; g < glyphs.size(); ++g) {
      if (g > 0) out += "  ";
      // Element 8 is the leftmost pixel.
      for (int e = 8; e >= 1; --e) out += glyphs[g].at(r, e) == kInkPixel ? '@' : '-';
    }
  }
  return out;
}

std::string map_stream(const std::string& image, int groups) {
  std::string out;
  // The kMapGroups limit keeps codes within 255; a count of zero or less gives an empty string.
  for (int k = 0; k < groups && k < kMapGroups; ++k) out += map_group(image, k);
  return out;
}

std::string map_file_name(const std::string& typed) {
  std::string name = typed;
  const std::size_t end = name.find_last_not_of(' ');
  name.erase(end == std::string::npos ? 0 : end + 1);
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  // Tested after trimming, so "abc  " becomes "ABC.MAP", while "abc." stays "ABC.".
  if (name.find('.') == std::string::npos) name += ".MAP";
  return name;
}

}  // namespace kalvoset
