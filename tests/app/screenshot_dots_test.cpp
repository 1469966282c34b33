// Screenshots with 9-pixel cells (--dots=9): 720 x 400 for 16-row cells and 720 x 350 for
// 14-row ones; every cell's first eight columns are those of the 8-pixel screenshot of the
// same screen, and its ninth repeats the eighth for the line-drawing codes 0xC0 to 0xDF and
// is background for every other code.
#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_util.h"
#include "kalvoset/platform/renderer.h"

namespace kalvoset {
namespace {

using testing::TempDir;

struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
  std::uint32_t rgb(int x, int y) const {
    const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
    return (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
  }
};

Picture decode(const std::string& bytes) {
  Picture out;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return out;
  image.format = PNG_FORMAT_RGBA;
  out.rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) return Picture{};
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  return out;
}

struct Shot {
  int status = -1;
  std::string err;
  Picture picture;
  std::vector<std::u32string> screen;  // 25 lines of the screen dump
  std::vector<std::string> attrs;      // 25 lines of the attribute dump
  int cursor_row = -1, cursor_col = -1, cursor_shape = -1;
};

Shot screenshot(AdapterKind kind, const std::string& font, const std::string& dots) {
  TempDir dir, dumps;
  testing::write_file(dir.file("A.FNT"), font);
  std::ostringstream out, err;
  RunEnv env;
  env.cwd = dir.path();
  env.env = std::map<std::string, std::string>{};
  env.adapter = kind;
  Shot shot;
  // The character map of the font: box lines (0xC9, 0xCD, 0xBB...) and every code once.
  shot.status =
      run_kalvoset({"--ui=headless", "--keys=<Enter>", "--dots=" + dots,
                    "--screenshot=" + dumps.file("shot.png"),
                    "--dump-screen=" + dumps.file("s.txt"), "--dump-attrs=" + dumps.file("a.txt")},
                   out, err, env);
  shot.err = err.str();
  shot.picture = decode(testing::read_file(dumps.file("shot.png")).value_or(""));
  std::istringstream screen(testing::read_file(dumps.file("s.txt")).value_or(""));
  std::string line;
  while (std::getline(screen, line)) {
    if (line.rfind("cursor ", 0) == 0) {
      std::istringstream(line.substr(7)) >> shot.cursor_row >> shot.cursor_col >> shot.cursor_shape;
    } else {
      shot.screen.push_back(utf8_decode_skipping_invalid(line));
    }
  }
  std::istringstream attrs(testing::read_file(dumps.file("a.txt")).value_or(""));
  while (std::getline(attrs, line)) shot.attrs.push_back(line);
  return shot;
}

struct DotsCase {
  AdapterKind kind;
  int height;  // cell rows
};

class WideScreenshot : public ::testing::TestWithParam<DotsCase> {};

TEST_P(WideScreenshot, NinthColumnFollowsTheVgaRule) {
  const DotsCase c = GetParam();
  const std::string font = testing::fixture_font(c.height, 3);
  const Shot narrow = screenshot(c.kind, font, "8");
  const Shot wide = screenshot(c.kind, font, "9");
  ASSERT_EQ(wide.status, 3) << wide.err;
  ASSERT_EQ(narrow.status, 3) << narrow.err;
  ASSERT_EQ(narrow.picture.width, 640);
  ASSERT_EQ(wide.picture.width, 720);
  ASSERT_EQ(wide.picture.height, 25 * c.height);
  ASSERT_EQ(narrow.picture.height, 25 * c.height);
  ASSERT_EQ(wide.screen.size(), 25u);
  ASSERT_EQ(wide.attrs.size(), 25u);
  ASSERT_EQ(wide.screen, narrow.screen) << "the two runs showed different screens";

  int line_cells_joined = 0;
  for (int row = 0; row < 25; ++row) {
    ASSERT_EQ(wide.screen[static_cast<std::size_t>(row)].size(), 80u);
    for (int col = 0; col < 80; ++col) {
      const char32_t u = wide.screen[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
      // The dump shows code 0 as a blank; neither is a line-drawing code.
      const int code = u == U' ' ? 32 : unicode_to_cp437(u);
      const int attr = std::stoi(
          wide.attrs[static_cast<std::size_t>(row)].substr(static_cast<std::size_t>(col) * 2, 2),
          nullptr, 16);
      const std::uint32_t background = kTextPalette[static_cast<std::size_t>(attr >> 4)];
      const bool joins = code >= 0xC0 && code <= 0xDF;
      const bool cursor = row == wide.cursor_row && col == wide.cursor_col;
      for (int y = row * c.height; y < (row + 1) * c.height; ++y) {
        for (int x = 0; x < 8; ++x) {
          ASSERT_EQ(wide.picture.rgb(col * 9 + x, y), narrow.picture.rgb(col * 8 + x, y))
              << "cell " << row << "," << col << " pixel " << x << " line " << y;
        }
        if (cursor) continue;  // the cursor covers the whole cell
        const std::uint32_t eighth = wide.picture.rgb(col * 9 + 7, y);
        const std::uint32_t ninth = wide.picture.rgb(col * 9 + 8, y);
        ASSERT_EQ(ninth, joins ? eighth : background)
            << "cell " << row << "," << col << " code " << code << " line " << y;
        if (joins && eighth != background) ++line_cells_joined;
      }
    }
  }
  // The map's double frame is drawn with codes of the range: their lines do reach the ninth
  // column.
  EXPECT_GT(line_cells_joined, 100);
}

INSTANTIATE_TEST_SUITE_P(Modes, WideScreenshot,
                         ::testing::Values(DotsCase{AdapterKind::Vga, 16},
                                           DotsCase{AdapterKind::EgaOnly, 14}),
                         [](const auto& tp) { return std::to_string(tp.param.height) + "Rows"; });

TEST(WideScreenshot, OtherWidthsAreRefused) {
  for (const char* dots : {"--dots=10", "--dots=", "--dots=8x"}) {
    std::ostringstream out, err;
    RunEnv env;
    env.env.emplace();  // an empty environment
    EXPECT_EQ(run_kalvoset({"--ui=headless", "--keys=", dots}, out, err, env), 2) << dots;
    EXPECT_NE(err.str().find("unknown cell width"), std::string::npos) << err.str();
  }
}

}  // namespace
}  // namespace kalvoset
