// Whole runs of the program through the character editing screen: edit and keep or discard,
// paste between a 16-row and a 14-row font in one run, the grids in the screen dump, and the
// auto-update switch as the adapter draws it (screenshots).
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "../shared/png_picture.h"
#include "e2e_util.h"
#include "font_image.h"
#include "glyph_edits.h"
#include "kalvoset/platform/renderer.h"

namespace kalvoset {
namespace {

using testing::cell_bytes;
using testing::fixture_font;
using testing::Picture;
using testing::read_file;
using testing::read_png;
using testing::run_app;
using testing::RunResult;
using testing::Screen;
using testing::TempDir;
using testing::write_file;

// On the character map code 65 is row 7, column 2; from code 0 that is two Downs and a Right.
constexpr const char* kPick65 = "<Down><Down><Right><Enter>";
constexpr const char* kPick66 = "<Down><Down><Right><Right><Enter>";
constexpr int kCode = 65;

std::string glyph_bytes(const std::string& image, int code, int height) {
  return image.substr(static_cast<std::size_t>(code * height), static_cast<std::size_t>(height));
}

class EditRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // Listed by name: A.FNT first, B.FNT second.
    write_file(dir.file("A.FNT"), font16);
    write_file(dir.file("B.FNT"), font14);
  }
  TempDir dir;
  const std::string font16 = fixture_font(16, 21);
  const std::string font14 = fixture_font(14, 22);
};

TEST_F(EditRun, FlipKeepAndSave) {
  // Space flips the top-left dot (bit 7 of the first row); Enter keeps; "Yes" saves.
  const RunResult r =
      run_app(dir.path(), std::string("<Enter>") + kPick65 + "<Space><Enter><Esc>Y<Esc>");
  EXPECT_EQ(r.status, 0) << r.screen.all();
  std::string expected = font16;
  expected[kCode * 16] = static_cast<char>(expected[kCode * 16] ^ 0x80);
  EXPECT_EQ(read_file(dir.file("A.FNT")), expected);
}

TEST_F(EditRun, DiscardedWithEscAndNoLeavesNothingToSave) {
  const RunResult r =
      run_app(dir.path(), std::string("<Enter>") + kPick65 + "<Space><Down><F9><Esc>N<Esc>");
  ASSERT_EQ(r.status, 3);
  EXPECT_EQ(r.screen.text(1, 25, 29), "-+- FONT SELECTION SCREEN -+-") << r.screen.all();
  EXPECT_FALSE(r.screen.shows("Save (modified)"));
  EXPECT_EQ(read_file(dir.file("A.FNT")), font16);
}

TEST_F(EditRun, KeptWholeGlyphCommandsAreSaved) {
  // Ctrl-Y on the top row moves the picture up one row; F5 mirrors it.
  const RunResult r =
      run_app(dir.path(), std::string("<Enter>") + kPick65 + "<C-Y><F5><Enter><Esc>Y<Esc>");
  EXPECT_EQ(r.status, 0) << r.screen.all();
  const Glyph original = glyph_from_image(kCode, 16, font16);
  const Glyph expected = glyph_ops::mirror_horizontal(glyph_ops::delete_line(original, 16, 1), 16);
  EXPECT_EQ(read_file(dir.file("A.FNT")), image_with_glyph(kCode, expected, 16, font16));
}

TEST_F(EditRun, PasteFromSixteenRowsIntoFourteenInOneRun) {
  const std::string keys = std::string("<Enter>") + kPick65 +
                           "<F3><Enter><Esc><Esc>" +                              // copy in A
                           "<Down><Enter>" + kPick66 + "<F4><Enter><Esc>Y<Esc>";  // paste in B
  const RunResult r = run_app(dir.path(), keys);
  EXPECT_EQ(r.status, 0) << r.screen.all();
  EXPECT_EQ(read_file(dir.file("A.FNT")), font16) << "copying changes nothing";
  const auto saved = read_file(dir.file("B.FNT"));
  ASSERT_TRUE(saved.has_value());
  ASSERT_EQ(saved->size(), 3584u);
  // Rows 2 to 15 of the 16-row glyph.
  EXPECT_EQ(glyph_bytes(*saved, 66, 14), font16.substr(kCode * 16 + 1, 14));
  std::string rest = *saved;
  rest.replace(66 * 14, 14, glyph_bytes(font14, 66, 14));
  EXPECT_EQ(rest, font14) << "only code 66 changed";
}

TEST_F(EditRun, PasteFromFourteenRowsIntoSixteenInOneRun) {
  const std::string keys = std::string("<Down><Enter>") + kPick65 +
                           "<F3><Enter><Esc><Esc>" +                            // copy in B
                           "<Up><Enter>" + kPick66 + "<F4><Enter><Esc>Y<Esc>";  // paste in A
  const RunResult r = run_app(dir.path(), keys);
  EXPECT_EQ(r.status, 0) << r.screen.all();
  const auto saved = read_file(dir.file("A.FNT"));
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(glyph_bytes(*saved, 66, 16),
            std::string(1, '\0') + font14.substr(kCode * 14, 14) + std::string(1, '\0'));
  EXPECT_EQ(read_file(dir.file("B.FNT")), font14);
}

TEST_F(EditRun, ScrolledGlyphIsKeptAndSaved) {
  // Scroll mode: Tab turns wrap off, Down shifts a blank row in at the top; Enter keeps.
  const RunResult r = run_app(dir.path(), std::string("<Down><Enter>") + kPick65 +
                                              "<F7><Tab><Down><Enter><Enter><Esc>Y<Esc>");
  EXPECT_EQ(r.status, 0) << r.screen.all();
  const std::string old = glyph_bytes(font14, kCode, 14);
  std::string expected = font14;
  expected.replace(kCode * 14, 14, std::string(1, '\0') + old.substr(0, 13));
  EXPECT_EQ(read_file(dir.file("B.FNT")), expected);
}

// The grids of a screen dump: 177 for ink and "." for blank, leftmost pixel first.
void expect_grids(const Screen& s, const std::string& glyph, int height, int left) {
  for (int r = 0; r < height; ++r) {
    const auto byte = static_cast<std::uint8_t>(glyph[static_cast<std::size_t>(r)]);
    std::string row;
    for (int bit = 7; bit >= 0; --bit) row += ((byte >> bit) & 1) ? '\xB1' : '.';
    EXPECT_EQ(s.text(5 + r, left, 8), row) << "row " << 5 + r << " column " << left;
  }
}

TEST_F(EditRun, DumpShowsBothGridsAndTheSwitchForBothHeights) {
  const RunResult a = run_app(dir.path(), std::string("<Enter>") + kPick65 + "<Space>");
  ASSERT_EQ(a.status, 3);
  std::string flipped = glyph_bytes(font16, kCode, 16);
  flipped[0] = static_cast<char>(flipped[0] ^ 0x80);
  expect_grids(a.screen, flipped, 16, 57);
  expect_grids(a.screen, glyph_bytes(font16, kCode, 16), 16, 70);
  EXPECT_EQ(a.screen.text(9, 37, 15), "Auto-Update=OFF");
  EXPECT_EQ(a.screen.text(3, 58, 6), "EDITED");
  EXPECT_EQ(a.screen.text(3, 70, 8), "ORIGINAL");
  EXPECT_EQ(a.screen.cursor_row, 5);
  EXPECT_EQ(a.screen.cursor_col, 58);
  EXPECT_EQ(a.screen.cursor_shape, 3);

  const RunResult b = run_app(dir.path(), std::string("<Down><Enter>") + kPick65 + "<Tab>");
  ASSERT_EQ(b.status, 3);
  expect_grids(b.screen, glyph_bytes(font14, kCode, 14), 14, 57);
  expect_grids(b.screen, glyph_bytes(font14, kCode, 14), 14, 70);
  EXPECT_EQ(b.screen.text(9, 37, 15), "Auto-Update= ON");
  EXPECT_EQ(b.screen.text(19, 57, 8), std::string(8, ' '))
      << "a 14-row glyph leaves rows 19 and 20";
  EXPECT_EQ(b.screen.text(20, 70, 8), std::string(8, ' '));
}

TEST_F(EditRun, TheSwitchIsKeptFromOneCharacterToTheNext) {
  const RunResult r =
      run_app(dir.path(), std::string("<Enter>") + kPick65 + "<Tab><Enter><Right><Enter>");
  ASSERT_EQ(r.status, 3);
  EXPECT_EQ(r.screen.text(9, 37, 15), "Auto-Update= ON");
  EXPECT_EQ(r.screen.text(6, 49, 3), " 66");
}

// ---- screenshots: what the adapter draws ----

// The rows of one screen cell as font bytes: a pixel is ink when it has the foreground colour
// of the cell's attribute.
std::string cell_pixels(const Picture& pic, const Screen& s, int row, int col, int rows) {
  const std::uint32_t fore = kTextPalette[static_cast<std::size_t>(s.attr(row, col) & 0x0F)];
  return cell_bytes(pic, row, col, rows, pic.height / 25,
                    [fore](std::uint32_t pixel) { return pixel == fore; });
}

struct Shot {
  RunResult run;
  Picture pic;
};

Shot shoot(const std::string& cwd, const std::string& keys) {
  TempDir out;
  Shot s;
  s.run = run_app(cwd, keys, {"--screenshot=" + out.file("shot.png")});
  const std::optional<Picture> pic = read_png(out.file("shot.png"));
  EXPECT_TRUE(pic) << "no screenshot";
  s.pic = pic.value_or(Picture{});
  return s;
}

TEST_F(EditRun, WithAutoUpdateADotFlipShowsAtOnceInTheSampleAndTheMap) {
  const Shot s = shoot(dir.path(), std::string("<Enter>") + kPick65 + "<Tab><Space>");
  ASSERT_EQ(s.run.status, 3);
  ASSERT_EQ(s.pic.width, 640);
  ASSERT_EQ(s.pic.height, 400);
  std::string flipped = glyph_bytes(font16, kCode, 16);
  flipped[0] = static_cast<char>(flipped[0] ^ 0x80);
  ASSERT_EQ(s.run.screen.code(7, 2), kCode);
  EXPECT_EQ(cell_pixels(s.pic, s.run.screen, 7, 2, 16), flipped) << "the map cell of code 65";
  ASSERT_EQ(s.run.screen.code(5, 51), kCode);
  EXPECT_EQ(cell_pixels(s.pic, s.run.screen, 5, 51, 16), flipped) << "the sample character";
}

TEST_F(EditRun, WithoutAutoUpdateTheMapShowsTheFlipOnlyAfterALoad) {
  std::string flipped = glyph_bytes(font16, kCode, 16);
  flipped[0] = static_cast<char>(flipped[0] ^ 0x80);

  const Shot before = shoot(dir.path(), std::string("<Enter>") + kPick65 + "<Space>");
  ASSERT_EQ(before.run.status, 3);
  EXPECT_EQ(cell_pixels(before.pic, before.run.screen, 7, 2, 16), glyph_bytes(font16, kCode, 16));
  EXPECT_EQ(cell_pixels(before.pic, before.run.screen, 5, 51, 16), glyph_bytes(font16, kCode, 16));

  // Tab turning the switch on loads; so does leaving the screen (the next selection pass,
  // whose block cursor is moved off the cell).
  for (const char* load : {"<Tab>", "<Enter><Right>"}) {
    const Shot after = shoot(dir.path(), std::string("<Enter>") + kPick65 + "<Space>" + load);
    ASSERT_EQ(after.run.status, 3);
    EXPECT_EQ(cell_pixels(after.pic, after.run.screen, 7, 2, 16), flipped) << load;
    EXPECT_NE(after.run.screen.cursor_col, 2) << "the cursor is off the map cell";
  }
}

TEST_F(EditRun, TheGridsAreDrawnWithTheDotAndInkCharactersOfTheEditedFont) {
  // Code 177 is row 10, column 18 of the map. F9 inverts it and loads at once; the grids'
  // ink cells are that very character.
  std::string keys = "<Enter><Down><Down><Down><Down><Down>";
  for (int i = 0; i < 17; ++i) keys += "<Right>";
  keys += "<Enter><F9>";
  const Shot s = shoot(dir.path(), keys);
  ASSERT_EQ(s.run.status, 3);
  ASSERT_EQ(s.run.screen.text(6, 49, 3), "177") << s.run.screen.all();
  const std::string new177 = glyph_bytes(
      image_with_glyph(177, glyph_ops::invert(glyph_from_image(177, 16, font16), 16), 16, font16),
      177, 16);
  const std::string dot = glyph_bytes(font16, '.', 16);
  int ink_cells = 0, blank_cells = 0;
  for (int r = 5; r <= 20; ++r) {
    for (int c = 57; c <= 64; ++c) {
      const std::uint8_t code = s.run.screen.code(r, c);
      ASSERT_TRUE(code == 177 || code == '.') << r << "," << c;
      if (r == 5 && c == 57) continue;  // the block cursor stands here
      const std::string drawn = cell_pixels(s.pic, s.run.screen, r, c, 16);
      if (code == 177) {
        ++ink_cells;
        EXPECT_EQ(drawn, new177) << r << "," << c;
        EXPECT_NE(drawn, glyph_bytes(font16, 177, 16));
      } else {
        ++blank_cells;
        EXPECT_EQ(drawn, dot) << r << "," << c;
      }
    }
  }
  EXPECT_GT(ink_cells, 0);
  EXPECT_GT(blank_cells, 0);
}

}  // namespace
}  // namespace kalvoset
