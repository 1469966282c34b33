// The font map as text: every glyph drawn with "@" (ink) and "-" (blank), eight glyphs side
// by side in a group, four groups to a page. Lines are separated by CR LF and pages by FF;
// the same bytes go to the printer and into a map file.
#pragma once

#include <string>

namespace kalvoset {

inline constexpr int kMapGroups = 32;  // groups of eight codes: 0-7, 8-15, ... 248-255

// The bytes of group k (codes 8k .. 8k + 7) of a font image: its lead-in (nothing for the
// first group, CR LF and FF for the first group of pages 2 to 8, CR LF otherwise), the
// group header, the page title on the first group of a page, and one CR LF and row line
// for each pixel row. The height comes from the image's length (4096 bytes: 16, else 14).
std::string map_group(const std::string& image, int k);

// The map of the first `groups` groups, as a complete map or one cut short after a group.
std::string map_stream(const std::string& image, int groups = kMapGroups);

// The map file name for a typed name: trailing blanks removed, letters in capitals, and
// ".MAP" appended when the name has no "." anywhere (so an empty name gives ".MAP").
std::string map_file_name(const std::string& typed);

}  // namespace kalvoset
