// Whole runs of the program on PSF fonts of 512 glyphs and with Unicode tables: the two pages
// of every character map (PgDn, PgUp), the status naming glyph numbers 0-511 and the page,
// an edit of glyph 300 saved byte for byte, the Unicode values of the glyph under the cursor
// and their dialogue (F2: add, remove, move with its message, a table for a font without
// one), read back with the formats library and with kbd's psfgettable, and a screenshot in
// which both character sets show at once.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../shared/png_picture.h"
#include "e2e_util.h"
#include "kalvoset/formats/font_file.h"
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

constexpr const char* kName = "PAGES.PSF";

std::string le32(std::uint32_t v) {
  std::string out;
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return out;
}

// A PSF2 font of 8 x 16: glyphs from the fixture pictures, and (when table) a table in which
// 0x20-0x7E stand for themselves, glyph 300 for U+00C4 and the sequence U+0041 U+0308, glyph
// 400 for U+20AC, glyph 65 also for U+0391.
constexpr std::size_t kGlyphsAt = 32;
std::string psf2_font(int glyphs, bool table) {
  std::string out = std::string("\x72\xb5\x4a\x86", 4) + le32(0) + le32(32) + le32(table ? 1 : 0) +
                    le32(static_cast<std::uint32_t>(glyphs)) + le32(16) + le32(16) + le32(8);
  out += fixture_font(16, 41);
  if (glyphs == 512) out += fixture_font(16, 42);
  if (!table) return out;
  for (int g = 0; g < glyphs; ++g) {
    if (g >= 0x20 && g < 0x7F) out += static_cast<char>(g);
    if (g == 65) out += "\xce\x91";  // U+0391
    if (g == 300)
      out +=
          "\xc3\x84\xfe"
          "A\xcc\x88";
    if (g == 400) out += "\xe2\x82\xac";
    out += '\xff';
  }
  return out;
}

// From the map's first cell on the first page to glyph 300 (second page, row 1, column 12).
std::string rights(int n) {
  std::string keys;
  for (int i = 0; i < n; ++i) keys += "<Right>";
  return keys;
}
const std::string kTo300 = "<PgDn><Down>" + rights(12);

// The status box: the glyph's number and the page it names.
std::string status_number(const Screen& s) {
  return s.text(6, 49, 3);
}
std::string status_page(const Screen& s) {
  return s.text(7, 36, 16);
}

class PsfPages : public ::testing::Test {
 protected:
  void SetUp() override { write_file(dir.file(kName), psf2_font(512, true)); }
  RunResult run(const std::string& keys) { return run_app(dir.path(), keys, {kName}); }
  TempDir dir;
};

TEST_F(PsfPages, PgDnAndPgUpTurnTheSelectionMapAndTheCursorKeepsItsCell) {
  const RunResult first = run("<Right><Right><Down>");
  EXPECT_EQ(status_number(first.screen), " 34");
  EXPECT_EQ(status_page(first.screen), " Glyphs   0-255 ");

  const RunResult second = run("<Right><Right><Down><PgDn>");
  EXPECT_EQ(second.screen.cursor_row, 6);
  EXPECT_EQ(second.screen.cursor_col, 3);
  EXPECT_EQ(status_number(second.screen), "290");
  EXPECT_EQ(status_page(second.screen), " Glyphs 256-511 ");
  // Each map cell holds its slot; bit 3 of its attribute selects the second set. Every other
  // cell of the screen keeps bit 3 clear, so it shows the first set.
  for (int n = 0; n < 256; ++n) {
    const int row = 5 + n / 32, col = 1 + n % 32;
    ASSERT_EQ(second.screen.code(row, col), n == 0 ? 32 : n) << n;
    ASSERT_EQ(second.screen.attr(row, col), 0x3F) << n;
  }
  for (const auto& [row, col] :
       std::vector<std::pair<int, int>>{{0, 1}, {3, 10}, {4, 0}, {14, 5}, {24, 10}}) {
    EXPECT_EQ(second.screen.attr(row, col) & 0x08, 0) << row << "," << col;
  }
  // The sample is glyph 290 too.
  EXPECT_EQ(second.screen.attr(5, 51), 0x3F);
  EXPECT_EQ(second.screen.code(5, 51), 290 - 256);

  // PgDn again changes nothing; PgUp goes back, the cell kept.
  const RunResult back = run("<Right><Right><Down><PgDn><PgDn><PgUp>");
  EXPECT_EQ(status_number(back.screen), " 34");
  EXPECT_EQ(status_page(back.screen), " Glyphs   0-255 ");
  EXPECT_EQ(back.screen.attr(5, 1), 0x37);
  EXPECT_EQ(back.screen.all(), first.screen.all());
}

TEST_F(PsfPages, FontsOfOnePageIgnoreThePageKeys) {
  write_file(dir.file("ONE.PSF"), psf2_font(256, true));
  write_file(dir.file("RAW.F16"), fixture_font(16, 5));
  for (const char* name : {"ONE.PSF", "RAW.F16"}) {
    SCOPED_TRACE(name);
    const RunResult plain = run_app(dir.path(), "<Right>", {name});
    const RunResult paged = run_app(dir.path(), "<Right><PgDn><PgUp><PgDn>", {name});
    EXPECT_EQ(paged.screen.all(), plain.screen.all());
    EXPECT_EQ(paged.screen.attrs, plain.screen.attrs);
    EXPECT_EQ(status_number(paged.screen), "  1");
    EXPECT_FALSE(paged.screen.shows("Glyphs"));
  }
}

TEST_F(PsfPages, AnEditOfGlyph300IsSavedAndOnlyItsByteChanges) {
  const std::string before = read_file(dir.file(kName)).value();
  const RunResult r = run(kTo300 + "<Enter><Space><Enter><Esc>Y<Esc>");
  EXPECT_EQ(r.status, 0) << r.screen.all();
  std::string expected = before;
  expected[kGlyphsAt + 300 * 16] = static_cast<char>(expected[kGlyphsAt + 300 * 16] ^ 0x80);
  const std::string saved = read_file(dir.file(kName)).value();
  ASSERT_EQ(saved.size(), expected.size());
  for (std::size_t i = 0; i < saved.size(); ++i) ASSERT_EQ(saved[i], expected[i]) << "byte " << i;
}

TEST_F(PsfPages, MouseAndUndoOnTheSecondPage) {
  // A double click on the second page's cell of row 1, column 12 edits glyph 300.
  const std::string before = read_file(dir.file(kName)).value();
  std::string flipped = before;
  flipped[kGlyphsAt + 300 * 16] = static_cast<char>(flipped[kGlyphsAt + 300 * 16] ^ 0x80);
  const std::string edit = "<PgDn><DClick:6,13><Space><Enter>";
  const RunResult clicked = run(edit + "<Esc>Y<Esc>");
  EXPECT_EQ(clicked.status, 0) << clicked.screen.all();
  EXPECT_TRUE(read_file(dir.file(kName)).value() == flipped);

  // Undo from the first page turns to the second, the cursor on glyph 300's cell.
  write_file(dir.file(kName), before);
  const RunResult undone = run(edit + "<PgUp><Home><C-Z>");
  EXPECT_EQ(status_number(undone.screen), "300") << undone.screen.all();
  EXPECT_EQ(status_page(undone.screen), " Glyphs 256-511 ");
  EXPECT_EQ(undone.screen.cursor_row, 6);
  EXPECT_EQ(undone.screen.cursor_col, 13);
  const RunResult saved = run(edit + "<PgUp><C-Z><C-U><C-Z><F10><Esc><Esc>");
  EXPECT_EQ(saved.status, 0) << saved.screen.all();
  EXPECT_TRUE(read_file(dir.file(kName)).value() == before);
  const RunResult redone = run(edit + "<C-Z><PgUp><C-U><F10><Esc><Esc>");
  EXPECT_EQ(redone.status, 0) << redone.screen.all();
  EXPECT_TRUE(read_file(dir.file(kName)).value() == flipped);
}

TEST_F(PsfPages, TheCopyMapTurnsItsPagesToo) {
  // Glyph 5 gets glyph 256 + 7 through the copy map (F8 on the editing screen, "CHARACTER MAP").
  const std::string before = read_file(dir.file(kName)).value();
  const RunResult r =
      run(rights(5) + "<Enter><F8><Enter><PgDn>" + rights(7) + "<Enter><Enter><Esc>Y<Esc>");
  EXPECT_EQ(r.status, 0) << r.screen.all();
  std::string expected = before;
  expected.replace(kGlyphsAt + 5 * 16, 16, before.substr(kGlyphsAt + 263 * 16, 16));
  ASSERT_NE(expected, before);
  const std::string saved = read_file(dir.file(kName)).value();
  ASSERT_EQ(saved.size(), expected.size());
  for (std::size_t i = 0; i < saved.size(); ++i) ASSERT_EQ(saved[i], expected[i]) << "byte " << i;
}

TEST_F(PsfPages, ExportTakesCodesUpTo511IntoA512GlyphDestination) {
  const std::string source = psf2_font(512, true);
  // The destination: the same header and table, every glyph blank.
  std::string dest = source;
  dest.replace(kGlyphsAt, 512 * 16, std::string(512 * 16, '\0'));
  write_file(dir.file("DEST.PSF"), dest);
  write_file(dir.file("RAW.F16"), std::string(4096, '\0'));
  run(kTo300 + "<F8>DEST.PSF<Enter>298301YN");
  std::string expected = dest;
  expected.replace(kGlyphsAt + 298 * 16, 4 * 16, source.substr(kGlyphsAt + 298 * 16, 4 * 16));
  EXPECT_TRUE(read_file(dir.file("DEST.PSF")).value() == expected);
  // Into a raw font of 256 glyphs the codes past 255 are not exported.
  run("<F8>RAW.F16<Enter>250300YN");
  std::string raw(4096, '\0');
  raw.replace(250 * 16, 6 * 16, source.substr(kGlyphsAt + 250 * 16, 6 * 16));
  EXPECT_TRUE(read_file(dir.file("RAW.F16")).value() == raw);
}

TEST_F(PsfPages, TheUnicodeLineShowsTheValuesOfTheGlyphUnderTheCursor) {
  EXPECT_EQ(run(kTo300).screen.text(9, 35, 45), "Unicode: U+00C4 U+0041+0308                  ");
  EXPECT_EQ(run("<Down><Down><Right>").screen.text(9, 35, 24), "Unicode: U+0041 U+0391  ");
  EXPECT_EQ(run("").screen.text(9, 35, 14), "Unicode: none ");
  // A PSF font without a table says so; a raw font leaves the place empty.
  write_file(dir.file("BARE.PSF"), psf2_font(256, false));
  EXPECT_EQ(run_app(dir.path(), "", {"BARE.PSF"}).screen.text(9, 35, 17), "Unicode: no table");
  write_file(dir.file("RAW.F16"), fixture_font(16, 5));
  const Screen raw = run_app(dir.path(), "<Right>", {"RAW.F16"}).screen;
  for (int row = 9; row <= 12; ++row) EXPECT_EQ(raw.text(row, 35, 45), std::string(45, ' '));
}

// The table the file holds, read back.
UnicodeTable saved_table(const std::string& path) {
  const Result<FontFile> font = read_font_file(read_file(path).value_or(""), path);
  EXPECT_TRUE(font) << font.error().message;
  if (!font || !font->unicode) return {};
  return *font->unicode;
}

// psfgettable's text of the file's table, or "" when kbd is not installed.
std::string psfgettable(const std::string& path) {
  const std::string command = "psfgettable '" + path + "' 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  std::string out;
  if (!pipe) return out;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get())) out.append(buffer, n);
  return out;
}

TEST_F(PsfPages, TheDialogueAddsRemovesAndMovesValuesAndTheSaveKeepsThem) {
  // Add U+00C5, move U+20AC from glyph 400, remove the sequence; then a wrong value.
  const RunResult shown =
      run(kTo300 + "<F2>U+00C5<Enter>20ac<Enter>U+0041+0308<Enter>U+D800<Enter>");
  EXPECT_TRUE(shown.screen.shows("UNICODE VALUES OF GLYPH 300")) << shown.screen.all();
  EXPECT_TRUE(shown.screen.shows("Values: U+00C4 U+00C5 U+20AC")) << shown.screen.all();
  EXPECT_TRUE(shown.screen.shows("U+D800 is a UTF-16 surrogate, no character"))
      << shown.screen.all();
  const RunResult moved = run(kTo300 + "<F2>U+20AC<Enter>");
  EXPECT_TRUE(moved.screen.shows("U+20AC moved from glyph 400 to glyph 300")) << moved.screen.all();

  const RunResult saved =
      run(kTo300 + "<F2>U+00C5<Enter>20ac<Enter>U+0041+0308<Enter><Esc><Esc>Y<Esc>");
  EXPECT_EQ(saved.status, 0) << saved.screen.all();
  const UnicodeTable table = saved_table(dir.file(kName));
  ASSERT_EQ(table.size(), 512u);
  EXPECT_EQ(table[300].singles, (std::vector<char32_t>{0xC4, 0xC5, 0x20AC}));
  EXPECT_TRUE(table[300].sequences.empty());
  EXPECT_TRUE(table[400].empty());
  EXPECT_EQ(table[65].singles, (std::vector<char32_t>{0x41, 0x391}));
  const std::string text = psfgettable(dir.file(kName));
  if (text.empty()) GTEST_SKIP() << "psfgettable (kbd) is not installed";
  EXPECT_NE(text.find("0x12c\tU+00c4 U+00c5 U+20ac\n"), std::string::npos) << text;
  EXPECT_NE(text.find("0x190\t\n"), std::string::npos) << text;
  EXPECT_NE(text.find("0x041\tU+0041 U+0391\n"), std::string::npos) << text;
  // The glyphs are those of the file as it was.
  EXPECT_TRUE(read_file(dir.file(kName)).value().substr(kGlyphsAt, 512 * 16) ==
              psf2_font(512, true).substr(kGlyphsAt, 512 * 16));
}

TEST_F(PsfPages, AFontWithoutATableGetsOne) {
  write_file(dir.file("BARE.PSF"), psf2_font(256, false));
  const RunResult r =
      run_app(dir.path(), "<Down><Down><Right><F2>U+0041<Enter><Esc><Esc>Y<Esc>", {"BARE.PSF"});
  EXPECT_EQ(r.status, 0) << r.screen.all();
  const std::string bytes = read_file(dir.file("BARE.PSF")).value();
  EXPECT_EQ(bytes[12] & 1, 1) << "the header says the font has a table";
  const UnicodeTable table = saved_table(dir.file("BARE.PSF"));
  ASSERT_EQ(table.size(), 256u);
  for (std::size_t g = 0; g < table.size(); ++g) {
    EXPECT_EQ(table[g].empty(), g != 65) << g;
  }
  EXPECT_EQ(table[65].singles, std::vector<char32_t>{0x41});
  const RunResult reopened = run_app(dir.path(), "", {"BARE.PSF"});
  EXPECT_TRUE(reopened.screen.shows("BARE.PSF - 8 x 16 - PSF2+U")) << reopened.screen.all();
  const std::string text = psfgettable(dir.file("BARE.PSF"));
  if (text.empty()) GTEST_SKIP() << "psfgettable (kbd) is not installed";
  EXPECT_NE(text.find("0x041\tU+0041\n"), std::string::npos) << text;
}

TEST_F(PsfPages, TheHelpPageNamesTheKeys) {
  const Screen paged = run("<F1>").screen;
  EXPECT_EQ(paged.text(10, 6, 64),
            "<PgUp>  : Glyphs 0-255                 <PgDn> : Glyphs 256-511  ");
  EXPECT_EQ(paged.text(12, 6, 37), "<F2>    : Unicode Values of Character");
  // The raw font's page is as it was; the PSF font's has its lines besides.
  write_file(dir.file("RAW.F16"), fixture_font(16, 5));
  const Screen raw = run_app(dir.path(), "<F1>", {"RAW.F16"}).screen;
  EXPECT_EQ(raw.text(10, 0, 80), std::string(80, ' '));
  EXPECT_EQ(raw.text(12, 0, 80), std::string(80, ' '));
  for (int row : {6, 8, 9, 11}) EXPECT_EQ(paged.text(row), raw.text(row)) << row;
}

// The 16 rows of a cell as font bytes: ink where the pixel is not the cell's background.
std::string cell_rows(const Picture& pic, int row, int col, std::uint32_t background) {
  return cell_bytes(pic, row, col, 16, 16,
                    [background](std::uint32_t pixel) { return pixel != background; });
}

TEST_F(PsfPages, AScreenshotShowsBothSetsAtOnce) {
  TempDir shots;
  const std::string png = shots.file("pages.png");
  const RunResult r = run_app(dir.path(), "<PgDn>", {kName, "--screenshot=" + png});
  const std::optional<Picture> read = read_png(png);
  ASSERT_TRUE(read);
  const Picture& pic = *read;
  ASSERT_EQ(pic.width, 640);
  const std::string glyphs = psf2_font(512, true).substr(kGlyphsAt);
  auto glyph = [&](int n) { return glyphs.substr(static_cast<std::size_t>(n) * 16, 16); };
  const std::uint32_t cyan = kTextPalette[3];
  // Map cells: glyphs 256-511 (row 2 of the map: glyphs 320 on).
  for (int n : {256 + 65, 256 + 200, 511}) {
    const int cell = n - 256;
    EXPECT_TRUE(cell_rows(pic, 5 + cell / 32, 1 + cell % 32, cyan) == glyph(n)) << n;
  }
  // Text outside the map: glyphs 0-255 of the same codes ("CHARACTER MAP" on row 3; the
  // title bar's letters on row 0, blue background).
  EXPECT_EQ(r.screen.code(3, 10), 'C');
  EXPECT_TRUE(cell_rows(pic, 3, 10, cyan) == glyph('C'));
  EXPECT_FALSE(glyph('C') == glyph(256 + 'C'));
  EXPECT_TRUE(
      cell_rows(pic, 0, 1, kTextPalette[static_cast<std::size_t>(r.screen.attr(0, 1) >> 4)]) ==
      glyph(r.screen.code(0, 1)));
}

}  // namespace
}  // namespace kalvoset
