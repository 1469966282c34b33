// Font image and glyph access: bytes to pixel rows and back.
#include "font_image.h"

#include <gtest/gtest.h>

#include "e2e_util.h"

namespace kalvoset {
namespace {

using testing::fixture_font;

// Element 0 is written first, so the text runs from bit 0 to bit 7 and is the mirror image of the
// row on the screen. A value that is neither ink nor blank becomes '?', which matches no expected
// text.
std::string row_text(const PixelRow& row) {
  std::string out;
  for (std::uint8_t v : row) out += v == kBlankPixel ? '.' : (v == kInkPixel ? '#' : '?');
  return out;
}

TEST(FontImage, Chr2BitGivesBitZeroFirst) {
  // Element 1 (index 0) is bit 0, the rightmost pixel; element 8 the leftmost.
  const struct {
    int byte;
    const char* row;
  } cases[] = {
      {0, "........"},    {255, "########"},  {128, ".......#"},  {1, "#......."},
      {0x81, "#......#"}, {0x0F, "####...."}, {0xA5, "#.#..#.#"},
  };
  // The uneven bytes fix the direction. 0x0F has bits 0 to 3 set and must give "####....", and 128
  // has just bit 7 set and must give the last element.
  for (const auto& c : cases) {
    EXPECT_EQ(row_text(pixel_row_of(c.byte)), c.row) << "byte " << c.byte;
  }
}

TEST(FontImage, Chr2BitUsesOnlyTheTwoPixelValues) {
  // All 256 byte values are tried, since saving takes everything but the dot for ink and a stray
  // value would go unnoticed there.
  for (int b = 0; b < 256; ++b) {
    for (std::uint8_t v : pixel_row_of(b)) EXPECT_TRUE(v == kBlankPixel || v == kInkPixel);
  }
  // Other tests compare screen cells with 177 and '.', so the two constants are pinned here.
  EXPECT_EQ(kInkPixel, 177);
  EXPECT_EQ(kBlankPixel, '.');
}

TEST(FontImage, PutCharOfGetCharKeepsEveryImage) {
  for (int height : {16, 14}) {
    const std::string image = fixture_font(height, 7);
    for (int code = 0; code < 256; ++code) {
      const Glyph g = glyph_from_image(code, height, image);
      ASSERT_EQ(g.height(), height);
      // The whole image is compared, so this also shows that writing a glyph back leaves the other
      // 255 codes as they were.
      ASSERT_EQ(image_with_glyph(code, g, height, image), image)
          << "code " << code << " height " << height;
    }
  }
}

TEST(FontImage, GetCharReadsTheGlyphsBytes) {
  for (int height : {16, 14}) {
    // All bytes start at zero, so any pixel found outside the two that are set below must come
    // from a wrong offset.
    std::string image(static_cast<std::size_t>(256 * height), '\0');
    // Code 255 is the last height bytes: 3570-3583 or 4080-4095.
    const std::size_t first = static_cast<std::size_t>(255 * height);
    EXPECT_EQ(first + static_cast<std::size_t>(height), image.size());
    image[first] = static_cast<char>(0x80);  // top row, leftmost
    image[first + static_cast<std::size_t>(height) - 1] =
        static_cast<char>(1);  // bottom, rightmost
    const Glyph g = glyph_from_image(255, height, image);
    EXPECT_EQ(row_text(g.rows.front()), ".......#");
    EXPECT_EQ(row_text(g.rows.back()), "#.......");
    // Here r counts rows from 1. The first and last rows were checked above, which leaves rows 2
    // to height - 1 to be blank.
    for (int r = 2; r < height; ++r)
      EXPECT_EQ(row_text(g.rows[static_cast<std::size_t>(r - 1)]), "........");
    // The neighbour below is untouched by it.
    EXPECT_EQ(glyph_from_image(254, height, image), blank_glyph(height));
  }
}

TEST(FontImage, PutCharReplacesOnlyThatCode) {
  for (int height : {16, 14}) {
    const std::string image = fixture_font(height, 3);
    // An image of nothing but 0xFF bytes is a simple source for a glyph with every pixel inked.
    const Glyph ink =
        glyph_from_image(0, height, std::string(static_cast<std::size_t>(256 * height), '\xFF'));
    // Code 255 is the last glyph, so a write that ran too far would make the result longer than
    // the image; the size is checked first for that reason.
    const std::string out = image_with_glyph(255, ink, height, image);
    ASSERT_EQ(out.size(), image.size());
    const std::size_t first = static_cast<std::size_t>(255 * height);
    EXPECT_EQ(out.substr(0, first), image.substr(0, first));
    EXPECT_EQ(out.substr(first), std::string(static_cast<std::size_t>(height), '\xFF'));
    // Code 0 at the other end.
    const std::string out0 = image_with_glyph(0, blank_glyph(height), height, image);
    EXPECT_EQ(out0.substr(0, static_cast<std::size_t>(height)),
              std::string(static_cast<std::size_t>(height), '\0'));
    EXPECT_EQ(out0.substr(static_cast<std::size_t>(height)),
              image.substr(static_cast<std::size_t>(height)));
  }
}

TEST(FontImage, AnyPixelButADotIsInk) {
  Glyph g = blank_glyph(16);
  // Rows and elements count from 1, and element k is bit k - 1. Elements 1 and 8 of the first row
  // therefore give 0x01 + 0x80 = 0x81, and element 4 of the second row gives 0x08.
  g.at(1, 1) = ' ';  // a blank space is not "."
  g.at(1, 8) = 'X';
  g.at(2, 4) = 0;
  const std::string image(4096, '\0');
  const std::string out = image_with_glyph(65, g, 16, image);
  // Code 65 starts at byte 65 * 16 = 1040, and the next two bytes are its second and third rows.
  EXPECT_EQ(static_cast<unsigned char>(out[65 * 16]), 0x81);
  EXPECT_EQ(static_cast<unsigned char>(out[65 * 16 + 1]), 0x08);
  EXPECT_EQ(out[65 * 16 + 2], '\0');
}

TEST(FontImage, PutCharIgnoresRowsBeyondTheHeight) {
  // A 16-row glyph stored into a 14-row image writes 14 bytes.
  Glyph g = blank_glyph(16);
  // Rows 15 and 16 are inked so that they would be seen if they were written: they would land on
  // bytes 154 and 155, the first two of code 11.
  for (int k = 1; k <= 8; ++k) g.at(15, k) = g.at(16, k) = kInkPixel;
  const std::string image = fixture_font(14, 9);
  const std::string out = image_with_glyph(10, g, 14, image);
  ASSERT_EQ(out.size(), 3584u);
  // Code 10 takes bytes 140 to 153 of the 14-row image, and all of them come from the blank rows 1
  // to 14.
  EXPECT_EQ(out.substr(140, 14), std::string(14, '\0'));
  EXPECT_EQ(out.substr(154), image.substr(154));
}

TEST(FontImage, ArrDiffComparesOnlyTheGivenRows) {
  const Glyph a = glyph_from_image(5, 16, fixture_font(16, 1));
  Glyph b = a;
  EXPECT_FALSE(glyphs_differ(a, b, 16));
  // The pixel is turned to the other value whatever the fixture holds, so the two glyphs are sure
  // to differ in row 16.
  b.at(16, 3) = b.at(16, 3) == kBlankPixel ? kInkPixel : kBlankPixel;
  EXPECT_TRUE(glyphs_differ(a, b, 16));
  // Rows 15 and 16 lie beyond a compared height of 14.
  EXPECT_FALSE(glyphs_differ(a, b, 14));
  Glyph c = a;
  c.at(1, 1) = c.at(1, 1) == kBlankPixel ? kInkPixel : kBlankPixel;
  // A height of 1 still covers the first row, where the difference lies. The next line swaps the
  // arguments, as the order must not matter.
  EXPECT_TRUE(glyphs_differ(a, c, 1));
  EXPECT_TRUE(glyphs_differ(c, a, 14));
}

TEST(FontImage, CopiesAreDeep) {
  const Glyph original = glyph_from_image(65, 16, fixture_font(16, 2));
  Glyph copy = original;
  const Glyph kept = original;
  copy.at(3, 4) = copy.at(3, 4) == kBlankPixel ? kInkPixel : kBlankPixel;
  // Dropping a row changes the length of the copy as well as its contents, so shared rows would
  // show in the height of the original.
  copy.rows.pop_back();
  EXPECT_EQ(original, kept);
  // This check is needed beside the comparison: if all three shared their rows, original and kept
  // would still be equal, but with 15 rows.
  EXPECT_EQ(original.height(), 16);
}

TEST(FontImage, BlankGlyphAndHeight) {
  for (int h : {16, 14}) {
    const Glyph g = blank_glyph(h);
    EXPECT_EQ(g.height(), h);
    for (const PixelRow& row : g.rows) EXPECT_EQ(row_text(row), "........");
  }
  // The height follows from the size alone, 4096 / 256 = 16 and 3584 / 256 = 14; the contents play
  // no part.
  EXPECT_EQ(image_height(std::string(4096, 'x')), 16);
  EXPECT_EQ(image_height(std::string(3584, 'x')), 14);
}

}  // namespace
}  // namespace kalvoset
