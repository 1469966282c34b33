// The font map byte stream, byte for byte, for both heights, and the map file name rule.
#include "map_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_util.h"

namespace kalvoset {
namespace {

using testing::fixture_font;

// The map built straight from the font bytes by the printing loop (page counter, new page
// flag, line break before each row), without the code under test.
std::string reference_map(const std::string& image, int groups = 32) {
  const int h = image.size() == 4096 ? 16 : 14;
  std::string out;
  int pages = 0;
  for (int c0 = 0; c0 < 8 * groups; c0 += 8) {
    const bool new_page = c0 % 32 == 0 || pages == 0;
    if (new_page && pages > 0) out += "\r\n\f";
    if (!new_page) out += "\r\n";
    char header[32];
    std::snprintf(header, sizeof header, "Char # %3d - %3d", c0, c0 + 7);
    out += header;
    if (new_page) out += "             Kalvoset v1.1 - Page " + std::to_string(++pages);
    for (int r = 0; r < h; ++r) {
      out += "\r\n";
      for (int g = 0; g < 8; ++g) {
        if (g > 0) out += "  ";
        const auto byte =
            static_cast<unsigned char>(image[static_cast<std::size_t>((c0 + g) * h + r)]);
        for (int bit = 7; bit >= 0; --bit) out += (byte >> bit) & 1 ? '@' : '-';
      }
    }
  }
  return out;
}

std::vector<std::string> lines_of(const std::string& stream) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = stream.find("\r\n", from);
    lines.push_back(stream.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) break;
    from = at + 2;
  }
  return lines;
}

class MapStream : public ::testing::TestWithParam<int> {};

TEST_P(MapStream, MatchesTheFontByteForByte) {
  const int h = GetParam();
  const std::string image = fixture_font(h, 7);
  const std::string map = map_stream(image);
  EXPECT_EQ(map, reference_map(image));
  // 32 headers, 8 page titles, 7 lead-ins of three bytes and 24 of two, 32 x h row lines.
  const std::size_t expected = 32 * 16 + 8 * 35 + 7 * 3 + 24 * 2 + 32 * h * (2 + 78);
  EXPECT_EQ(map.size(), expected);

  const std::vector<std::string> lines = lines_of(map);
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(32 * (1 + h)));
  EXPECT_EQ(lines[0], "Char #   0 -   7             Kalvoset v1.1 - Page 1");
  EXPECT_EQ(lines[0].size(), 51u);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::size_t in_group = i % static_cast<std::size_t>(1 + h);
    const std::size_t group = i / static_cast<std::size_t>(1 + h);
    if (in_group == 0) {
      std::string line = lines[i];
      if (group % 4 == 0 && group > 0) {
        ASSERT_EQ(line[0], '\f') << "page " << group / 4 + 1;
        line.erase(0, 1);
      }
      char header[32];
      std::snprintf(header, sizeof header, "Char # %3zu - %3zu", group * 8, group * 8 + 7);
      if (group % 4 == 0) {
        EXPECT_EQ(line, std::string(header) + std::string(13, ' ') + "Kalvoset v1.1 - Page " +
                            std::to_string(group / 4 + 1));
      } else {
        EXPECT_EQ(line, header);  // 16 characters, no page title
      }
    } else {
      ASSERT_EQ(lines[i].size(), 78u) << "line " << i;
      ASSERT_EQ(lines[i].find_first_not_of("@- "), std::string::npos);
    }
  }
  // A page holds four groups: 68 lines (h 16) or 60 lines (h 14); the FF opens a line.
  std::size_t ff = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!lines[i].empty() && lines[i][0] == '\f') {
      EXPECT_EQ(i, (ff + 1) * static_cast<std::size_t>(4 * (1 + h)));
      ++ff;
    }
  }
  EXPECT_EQ(ff, 7u);
  EXPECT_EQ(std::count(map.begin(), map.end(), '\f'), 7);
  // The last group, 248-255, is the fourth of page 8: its header has no page title.
  EXPECT_EQ(lines[lines.size() - 1 - static_cast<std::size_t>(h)], "Char # 248 - 255");
  // The stream ends on the last pixel of row h of character 255.
  const auto last_row = static_cast<unsigned char>(image[static_cast<std::size_t>(256 * h - 1)]);
  EXPECT_EQ(map.back(), (last_row & 1) ? '@' : '-');
}

INSTANTIATE_TEST_SUITE_P(Heights, MapStream, ::testing::Values(16, 14));

TEST(MapStreamRows, DrawEightGlyphsWithTwoBlanksBetween) {
  std::string image(4096, '\0');
  // Row 1 of codes 0-7: 3C, FF, 00, 80, 01, AA, 55, 81.
  const unsigned char first[8] = {0x3C, 0xFF, 0x00, 0x80, 0x01, 0xAA, 0x55, 0x81};
  for (int c = 0; c < 8; ++c) image[static_cast<std::size_t>(c * 16)] = static_cast<char>(first[c]);
  image[static_cast<std::size_t>(7 * 16 + 15)] = '\x0F';  // row 16 of code 7
  const std::vector<std::string> lines = lines_of(map_group(image, 0));
  ASSERT_EQ(lines.size(), 17u);
  EXPECT_EQ(lines[1],
            "--@@@@--  @@@@@@@@  --------  @-------  -------@  @-@-@-@-  -@-@-@-@  @------@");
  EXPECT_EQ(lines[2],
            std::string(
                "--------  --------  --------  --------  --------  --------  --------  --------"));
  EXPECT_EQ(lines[16].substr(70), "----@@@@");
}

TEST(MapStreamGroups, LeadInsAndCutShortMaps) {
  const std::string image = fixture_font(14, 3);
  EXPECT_EQ(map_group(image, 0).substr(0, 4), "Char");
  EXPECT_EQ(map_group(image, 1).substr(0, 6), "\r\nChar");
  EXPECT_EQ(map_group(image, 4).substr(0, 7), "\r\n\fChar");
  EXPECT_EQ(map_group(image, 28).substr(0, 7), "\r\n\fChar");
  EXPECT_EQ(map_group(image, 31).substr(0, 18), "\r\nChar # 248 - 255");
  // Stopped after the first group: its header with page title and h row lines, nothing more.
  const std::string one = map_stream(image, 1);
  EXPECT_EQ(one, reference_map(image, 1));
  EXPECT_EQ(lines_of(one).size(), 15u);
  EXPECT_NE(one.back(), '\n');
  EXPECT_EQ(map_stream(image, 5), reference_map(image, 5));
  EXPECT_EQ(map_stream(image, 0), "");
}

TEST(MapFileName, CapitalsAndExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"map1                          ", "MAP1.MAP"},
      {"fonts.txt", "FONTS.TXT"},
      {"a.b.c  ", "A.B.C"},
      {"name.", "NAME."},
      {"", ".MAP"},
      {"   ", ".MAP"},
      {" lead", " LEAD.MAP"},
      {"sub/dir.x/map", "SUB/DIR.X/MAP"},  // a "." anywhere counts
      {"Mixed9_x", "MIXED9_X.MAP"},
  };
  for (const auto& [typed, name] : cases) EXPECT_EQ(map_file_name(typed), name) << typed;
}

}  // namespace
}  // namespace kalvoset
