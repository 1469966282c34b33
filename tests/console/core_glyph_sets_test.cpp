// Glyph cells: write_glyph in one and two character sets, text beside them in the
// 512-character mode, and the glyph pictures the console tells the front-end.
#include <gtest/gtest.h>

#include <vector>

#include "core_fake_frontend.h"
#include "kalvoset/console/console.h"

namespace kalvoset {
namespace {

// A front-end that keeps the glyph pictures it was told, and how often.
class PictureFrontEnd : public test::FakeFrontEnd {
 public:
  void set_glyph_pictures(const GlyphPictures& p) override {
    pictures = p;
    ++told;
  }
  GlyphPictures pictures;
  int told = 0;
};

int cell_glyph(const GlyphPictures& p, int row, int col) {
  return p.cell_glyph[static_cast<std::size_t>(row * Adapter::kCols + col)];
}

class GlyphCells : public ::testing::Test {
 protected:
  Adapter adapter;
  PictureFrontEnd fe;
  Console con{adapter, &fe};
};

// The character map select of the 512-character mode (0x04), or of one set (0x00).
void select_maps(Adapter& a, std::uint8_t value) {
  BiosRegs r;
  r.ax = 0x1103;
  r.bx = value;
  a.int10(r);
}

TEST_F(GlyphCells, OneSetWritesTheSlotAsText) {
  con.set_colour("W+/BG");
  con.write_glyph(5, 1, 65);
  con.write_glyph(5, 2, 256 + 65);
  EXPECT_EQ(adapter.cell(5, 1), (Cell{65, 0x3F}));
  EXPECT_EQ(adapter.cell(5, 2), (Cell{65, 0x3F}));
  con.write_at(6, 0, "A");
  EXPECT_EQ(adapter.cell(6, 0), (Cell{65, 0x3F})) << "text keeps its bright colour";
}

TEST_F(GlyphCells, TwoSetsTakeBitThreeForTheSecondAndFromAllText) {
  select_maps(adapter, 0x04);
  ASSERT_TRUE(adapter.two_character_sets());
  con.set_colour("W+/BG");
  con.write_glyph(5, 1, 65);
  con.write_glyph(5, 2, 256 + 65);
  EXPECT_EQ(adapter.cell(5, 1), (Cell{65, 0x37}));
  EXPECT_EQ(adapter.cell(5, 2), (Cell{65, 0x3F}));
  EXPECT_EQ(adapter.glyph_number(adapter.cell(5, 2)), 256 + 65);
  // Text, boxes, blanks and dialogue cells all show the first set.
  con.write_at(0, 0, "Title");
  con.box(10, 10, 12, 20);
  con.clear(14, 0, 14, 79);
  for (int col = 0; col < 5; ++col) EXPECT_EQ(adapter.cell(0, col).attr, 0x37) << col;
  EXPECT_EQ(adapter.cell(10, 10).attr, 0x37);
  EXPECT_EQ(adapter.cell(14, 40).attr, 0x37);
  // Back to one set.
  select_maps(adapter, 0x00);
  EXPECT_FALSE(adapter.two_character_sets());
  con.write_at(0, 0, "T");
  EXPECT_EQ(adapter.cell(0, 0).attr, 0x3F);
}

TEST_F(GlyphCells, PicturesFollowTheCellsAndAreToldOnceChanged) {
  con.refresh();
  const int told = fe.told;
  con.write_glyph(5, 1, 300);
  con.write_glyph(5, 2, 65);
  std::vector<char32_t> characters(512, 0);
  characters[300] = 0x20AC;
  con.set_glyph_characters(characters);
  con.refresh();
  EXPECT_EQ(fe.told, told + 1);
  EXPECT_EQ(fe.pictures.of_glyph, characters);
  EXPECT_EQ(cell_glyph(fe.pictures, 5, 1), 300);
  EXPECT_EQ(cell_glyph(fe.pictures, 5, 2), 65);
  EXPECT_EQ(cell_glyph(fe.pictures, 5, 3), GlyphPictures::kNone);
  con.refresh();
  EXPECT_EQ(fe.told, told + 1) << "nothing changed, nothing told";

  // A dialogue over the cells takes their marks; putting the screen back gives them back.
  const ScreenSave saved = con.save(4, 0, 6, 40);
  con.write_at(5, 0, "a message over the map");
  con.refresh();
  EXPECT_EQ(cell_glyph(fe.pictures, 5, 1), GlyphPictures::kNone);
  con.restore(saved);
  con.refresh();
  EXPECT_EQ(cell_glyph(fe.pictures, 5, 1), 300);
  EXPECT_EQ(cell_glyph(fe.pictures, 5, 2), 65);
  EXPECT_EQ(fe.told, told + 3);
}

}  // namespace
}  // namespace kalvoset
