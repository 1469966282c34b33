// The program entry and the font selection screen, run whole with key scripts.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>

#include "e2e_util.h"
#include "kalvoset/console/keys.h"

namespace kalvoset {
namespace {

using testing::fixture_font;
using testing::read_file;
using testing::run_app;
using testing::RunResult;
using testing::Screen;
using testing::TempDir;
using testing::write_file;

// The 45 characters are 12 for the name, 5 for the tag and 8 each for size, date and time, with
// four single spaces between. Tests compare these lines with the list of files made by write_file,
// so those files must carry this time.
constexpr const char* kLineA = "A.FNT        [VGA]     4096 03/04/21 05:06:07";
constexpr const char* kLineB = "B            [EGA]     3584 03/04/21 05:06:07";

// The row at which line n (1-based) of the list stands.
int list_row(int n) {
  return 4 + n;
}

// The window covers columns 19 to 60, three fewer than a list line has characters.
std::string window_text(const Screen& s, int n) {
  return s.text(list_row(n), 19, 42);
}

// Checks all 14 lines over the full window width, so a bar left behind on an old line fails as
// well as a missing one. 0x70 is black on light grey and 0x1F white on blue. A failed ASSERT
// leaves this helper but not the test that called it.
void expect_highlight(const Screen& s, int n) {
  for (int line = 1; line <= 14; ++line) {
    const int expected = line == n ? 0x70 : 0x1F;
    for (int col = 19; col <= 60; ++col) {
      ASSERT_EQ(s.attr(list_row(line), col), expected) << "line " << line << " col " << col;
    }
  }
}

// The frame of the selection screen around the list: title bar, title, prompt, legend.
void expect_selection_frame(const Screen& s) {
  // The title takes 35 columns and the other 45 must be blank, so nothing from an earlier screen
  // may remain in the bar.
  EXPECT_EQ(s.text(0), std::string(" Kalvoset v1.1 - Screen Font Editor") + std::string(45, ' '));
  EXPECT_EQ(s.text(1, 25, 29), "-+- FONT SELECTION SCREEN -+-");
  EXPECT_EQ(s.text(23, 26, 26), "Select a Font File to EDIT");
  EXPECT_EQ(s.text(24, 1, 77),
            "<Ret>=Select, <Del>=Delete File, <Ins>=Copy File, <Tab>=EGA<=>VGA, <Esc>=Quit");
  // Both bars at the top and both lines at the bottom are white on magenta across the full width.
  for (int col = 0; col < 80; ++col) {
    ASSERT_EQ(s.attr(0, col), 0x5F);
    ASSERT_EQ(s.attr(1, col), 0x5F);
    ASSERT_EQ(s.attr(23, col), 0x5F);
    ASSERT_EQ(s.attr(24, col), 0x5F);
  }
  // Samples just the outer columns here; the colours inside the list depend on the highlighted
  // line and are left to expect_highlight.
  for (int row = 2; row <= 22; ++row) {
    EXPECT_EQ(s.attr(row, 0), 0x1F);
    EXPECT_EQ(s.attr(row, 79), 0x1F);
  }
}

// GoogleTest builds a new fixture object for each test, so each one starts with its own folder
// holding a 16-row font and a 14-row font. Tests may add files, but A.FNT and B sort first among
// the names used here.
class SelectionScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(dir.file("A.FNT"), fixture_font(16, 1));
    write_file(dir.file("B"), fixture_font(14, 2));
  }
  TempDir dir;
};

// The tag follows from the size: 4096 gives VGA and 3584 gives EGA. A name of exactly 12
// characters stays whole, while one of 13 keeps its first 11 and gets "~" in place 12.
TEST(FontListLine, HasItsFortyFiveCharacters) {
  EXPECT_EQ(font_list_line({"A.FNT", 4096, "03/04/21", "05:06:07", "A"}), kLineA);
  EXPECT_EQ(font_list_line({"B", 3584, "03/04/21", "05:06:07", "A"}), kLineB);
  EXPECT_EQ(font_list_line({"TWELVECHARS1", 4096, "12/31/99", "23:59:58", "A"}),
            "TWELVECHARS1 [VGA]     4096 12/31/99 23:59:58");
  // A longer name is cut, with a mark in the last of its twelve places.
  EXPECT_EQ(font_list_line({"THIRTEENCHARS", 3584, "01/02/03", "04:05:06", "A"}),
            "THIRTEENCHA~ [EGA]     3584 01/02/03 04:05:06");
  EXPECT_EQ(std::string(kLineA).size(), 45u);
}

// 99999999 just fills the eight places. A ninth digit moves the date one column to the right
// instead of being cut, up to the 20 digits of the largest 64-bit size. The second argument
// replaces the tag that the size would give.
TEST(FontListLine, ShowsTheSizeRightAlignedInEightPlacesAndALongerOneWhole) {
  const struct {
    std::uint64_t size;
    const char* line;
  } cases[] = {
      {0, "F.PSF        [PSF]        0 01/02/03 04:05:06"},
      {7, "F.PSF        [PSF]        7 01/02/03 04:05:06"},
      {5621, "F.PSF        [PSF]     5621 01/02/03 04:05:06"},
      {99999999, "F.PSF        [PSF] 99999999 01/02/03 04:05:06"},
      {123456789, "F.PSF        [PSF] 123456789 01/02/03 04:05:06"},
      {18446744073709551615u, "F.PSF        [PSF] 18446744073709551615 01/02/03 04:05:06"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    EXPECT_EQ(font_list_line({"F.PSF", c.size, "01/02/03", "04:05:06", "A"}, "PSF"), c.line);
  }
}

TEST_F(SelectionScreen, ListsTheFontFilesOnly) {
  // The added files fail in different ways: three have a wrong size, two of them a single byte
  // away from 4096, and .HIDDEN has a valid size but a leading dot. B is listed without an
  // extension, so the extension does not decide.
  write_file(dir.file("C.TXT"), std::string(100, 'x'));
  write_file(dir.file("D"), std::string(4097, 'x'));
  write_file(dir.file("E"), std::string(4095, 'x'));
  write_file(dir.file(".HIDDEN"), fixture_font(16, 3));
  const RunResult r = run_app(dir.path(), "");
  // Status 3 is what a run gives when its keys end while the program still waits for input; the
  // screen then shows that moment. A normal exit gives 0.
  EXPECT_EQ(r.status, 3);
  expect_selection_frame(r.screen);
  // Each line is cut to the window's 42 columns: the seconds are not shown.
  EXPECT_EQ(window_text(r.screen, 1), std::string(kLineA).substr(0, 42));
  EXPECT_EQ(window_text(r.screen, 2), std::string(kLineB).substr(0, 42));
  EXPECT_EQ(window_text(r.screen, 3), std::string(42, ' '));
  // The columns next to the window stay blank, so the 45-character line has not run over its edge.
  EXPECT_EQ(r.screen.text(list_row(1), 18, 1), " ");
  EXPECT_EQ(r.screen.text(list_row(1), 61, 1), " ");
  expect_highlight(r.screen, 1);
}

TEST(SelectionScreenOrder, SortsByTheBlankFilledName) {
  TempDir dir;
  // The order rests on character codes: space comes before ".", "." before letters, and capitals
  // before small letters. The long name has M in place 12 and would come before Z, but cut to "~"
  // it comes after. A.FNT and a.fnt need a file system that keeps case apart.
  for (const char* name : {"B", "AB", "A.FNT", "A", "a.fnt", "BCDEFGHIJKLMN.F16", "BCDEFGHIJKLZ"}) {
    write_file(dir.file(name), fixture_font(16, 4));
  }
  const RunResult r = run_app(dir.path(), "");
  // The order of the lines as shown: a cut name sorts by its "~".
  const char* order[] = {"A           ", "A.FNT       ", "AB          ", "B           ",
                         "BCDEFGHIJKLZ", "BCDEFGHIJKL~", "a.fnt       "};
  for (int n = 1; n <= 7; ++n) {
    EXPECT_EQ(r.screen.text(list_row(n), 19, 12), order[n - 1]) << r.screen.all();
  }
}

TEST(SelectionScreenNames, LongNamesAreCutButOpenedInFull) {
  TempDir dir;
  // Both names are cut to the same text, so the shown name cannot tell which file to open; the
  // tags differ. The F14 file is listed first although it is written second.
  write_file(dir.file("LONGFONTNAME.F16"), fixture_font(16, 5));
  write_file(dir.file("LONGFONTNAME.F14"), fixture_font(14, 6));
  const RunResult list = run_app(dir.path(), "");
  EXPECT_EQ(list.screen.text(list_row(1), 19, 19), "LONGFONTNAM~ [EGA] ");
  EXPECT_EQ(list.screen.text(list_row(2), 19, 19), "LONGFONTNAM~ [VGA] ");
  // Enter on the second line opens the real file, whose full name is on the font line.
  const RunResult edit = run_app(dir.path(), "<Down><Enter>");
  EXPECT_TRUE(edit.screen.shows("CHARACTER MAP")) << edit.screen.all();
  // The font line is 31 characters long and centred in 33, so it starts at column (33 - 31) / 2 =
  // 1.
  EXPECT_EQ(edit.screen.text(14, 1, 31), "LONGFONTNAME.F16 - 8 x 16 - VGA");
}

TEST(SelectionScreenEnds, EmptyFolderTellsAndShutsDown) {
  TempDir dir;
  // An empty script stops with the message still on the screen; the second run answers it with
  // Enter to see how the program ends.
  const RunResult asking = run_app(dir.path(), "");
  EXPECT_EQ(asking.status, 3);
  EXPECT_TRUE(asking.screen.shows("No valid Font Files found in Current Directory ..."))
      << asking.screen.all();
  const RunResult done = run_app(dir.path(), "<Enter>");
  EXPECT_EQ(done.status, 0);
  // The shutdown: the start colour (light grey on black) on a cleared screen.
  for (int row = 0; row < 25; ++row) {
    EXPECT_EQ(done.screen.text(row), std::string(80, ' '));
    for (int col = 0; col < 80; ++col) ASSERT_EQ(done.screen.attr(row, col), 0x07);
  }
}

TEST(SelectionScreenEnds, NoFontFilesEndsAtOnce) {
  TempDir dir;
  // These sizes lie one byte below and one above 4096. The folder has files but none to list,
  // which leads to another message than an empty folder and to an end without clearing the screen.
  write_file(dir.file("SHORT"), std::string(4095, 'x'));
  write_file(dir.file("LONG"), std::string(4097, 'x'));
  const RunResult asking = run_app(dir.path(), "");
  EXPECT_EQ(asking.status, 3);
  EXPECT_TRUE(asking.screen.shows("No Font Files found in current directory ..."));
  const RunResult done = run_app(dir.path(), "<Enter>");
  EXPECT_EQ(done.status, 0);
  // No shutdown: the title bar and the blue screen stay.
  EXPECT_EQ(done.screen.text(0, 0, 35), " Kalvoset v1.1 - Screen Font Editor");
  EXPECT_EQ(done.screen.text(1, 25, 29), "-+- FONT SELECTION SCREEN -+-");
  // The message box must be gone and its place blank in the screen colour, white on blue.
  for (int row = 2; row < 25; ++row) {
    EXPECT_EQ(done.screen.text(row), std::string(80, ' ')) << row;
    for (int col = 0; col < 80; ++col) ASSERT_EQ(done.screen.attr(row, col), 0x1F);
  }
}

TEST_F(SelectionScreen, EscShutsDown) {
  const RunResult r = run_app(dir.path(), "<Esc>");
  EXPECT_EQ(r.status, 0);
  for (int row = 0; row < 25; ++row) EXPECT_EQ(r.screen.text(row), std::string(80, ' '));
  // One cell in the middle stands for the start colour; the empty-folder test checks all the
  // cells.
  EXPECT_EQ(r.screen.attr(12, 40), 0x07);
}

TEST_F(SelectionScreen, KeysOnTheList) {
  write_file(dir.file("C"), fixture_font(16, 3));
  const struct {
    const char* keys;
    int line;
  } cases[] = {
      {"", 1},
      {"<Down>", 2},
      {"<Down><Home><End><Left><Right><F1><F10>", 2},  // these do nothing here
      {"B", 2},                                        // first-letter jump
      {"c", 3},                                        // case-blind
      {"<Down>~", 2},                                  // "~" is not a jump
      {"<Down><Down><Up>", 2},
  };
  for (const auto& c : cases) {
    const RunResult r = run_app(dir.path(), c.keys);
    EXPECT_EQ(r.status, 3);
    SCOPED_TRACE(c.keys);
    expect_highlight(r.screen, c.line);
    expect_selection_frame(r.screen);
  }
}

TEST_F(SelectionScreen, AfterAFontEditTheSameLineIsHighlighted) {
  write_file(dir.file("C"), fixture_font(16, 3));
  const RunResult r = run_app(dir.path(), "<Down><Enter><Esc>");
  EXPECT_EQ(r.status, 3);
  expect_selection_frame(r.screen);
  expect_highlight(r.screen, 2);
  EXPECT_EQ(window_text(r.screen, 2), std::string(kLineB).substr(0, 42));
}

TEST_F(SelectionScreen, CommandLineFileOpensBeforeTheList) {
  const RunResult editing = run_app(dir.path(), "", {"B"});
  EXPECT_EQ(editing.status, 3);
  EXPECT_EQ(editing.screen.text(1, 22, 34), "-+- CHARACTER SELECTION SCREEN -+-");
  // The name as given (not padded): (33 - 16) / 2 = 8.
  EXPECT_EQ(editing.screen.text(14, 0, 34), "        B - 8 x 14 - EGA" + std::string(10, ' '));
  // Leaving the font edit shows the list; Esc there ends the program.
  const RunResult listed = run_app(dir.path(), "<Esc>", {"B"});
  expect_selection_frame(listed.screen);
  expect_highlight(listed.screen, 1);
  EXPECT_EQ(window_text(listed.screen, 2), std::string(kLineB).substr(0, 42));
  // The first Esc leaves the font edit and the second leaves the list, so this run ends by itself
  // with status 0.
  const RunResult done = run_app(dir.path(), "<Esc><Esc>", {"B"});
  EXPECT_EQ(done.status, 0);
}

TEST(SelectionScreenFont, TheListIsDrawnInTheFontTheAdapterHolds) {
  TempDir dir;
  const std::string font = fixture_font(16, 7);
  write_file(dir.file("A.FNT"), font);
  {
    // The first list: the adapter keeps its own font (the request for a third built-in font
    // is refused without effect).
    testing::EditorRig rig;
    // Points the file access at the temporary folder; it has to come before run(), which reads the
    // folder.
    rig.con.files().set_base(dir.path());
    // Taken before run() so that the check after it can show that drawing the list loaded no font.
    const auto generation = rig.adapter.font_generation();
    EXPECT_FALSE(rig.selection.run().has_value());
    EXPECT_EQ(rig.adapter.font_generation(), generation);
    EXPECT_EQ(rig.text(5, 19, 5), "A.FNT");
  }
  {
    // After a font edit the list shows the font that font edit loaded.
    testing::EditorRig rig({key::kEnter, key::kEsc});
    rig.con.files().set_base(dir.path());
    EXPECT_FALSE(rig.selection.run().has_value());
    EXPECT_EQ(rig.text(1, 25, 29), "-+- FONT SELECTION SCREEN -+-");
    // Compares all 256 glyphs with the file, which holds 16 bytes per code: code 65, row 0 is byte
    // 65 * 16 = 1040. The cast to an unsigned byte matters because char may be signed, and a byte
    // from 0x80 up would then compare as negative.
    for (int code = 0; code < 256; ++code) {
      for (int r = 0; r < 16; ++r) {
        ASSERT_EQ(rig.adapter.glyph(code)[r],
                  static_cast<std::uint8_t>(font[static_cast<std::size_t>(code * 16 + r)]))
            << "code " << code << " row " << r;
      }
    }
  }
}

TEST_F(SelectionScreen, InvalidFontFilesAreRefused) {
  write_file(dir.file("EMPTY"), "");
  // One byte short of a 14-row font and, below, of a 16-row font. 4095 bytes would be enough for
  // 14 rows but are refused all the same.
  write_file(dir.file("S3583"), std::string(3583, 'x'));
  write_file(dir.file("S4095"), std::string(4095, 'x'));
  // The folder and the pipe have font-like names, so the refusal must come from the kind of file.
  ASSERT_EQ(::mkdir(dir.file("FOLDER.F16").c_str(), 0755), 0);
  // Opening a pipe for reading normally waits until a writer opens it. There is no writer here, so
  // a plain open would hang the test instead of failing it.
  ASSERT_EQ(::mkfifo(dir.file("PIPE.F16").c_str(), 0644), 0);  // must never block
  for (const char* name : {"EMPTY", "S3583", "S4095", "FOLDER.F16", "PIPE.F16", "MISSING"}) {
    SCOPED_TRACE(name);
    const RunResult asking = run_app(dir.path(), "", {name});
    EXPECT_EQ(asking.status, 3);
    EXPECT_TRUE(asking.screen.shows("Invalid Font File ...")) << asking.screen.all();
    EXPECT_FALSE(asking.screen.shows("CHARACTER MAP"));
    // After the message the list of the folder follows.
    const RunResult listed = run_app(dir.path(), "<Enter>", {name});
    EXPECT_EQ(listed.status, 3);
    expect_selection_frame(listed.screen);
    EXPECT_EQ(window_text(listed.screen, 1), std::string(kLineA).substr(0, 42));
    EXPECT_FALSE(listed.screen.shows("Invalid Font File"));
  }
}

// A file named on the command line may be longer than 4096 bytes, here 4596, while the list leaves
// out a file of 4097.
TEST_F(SelectionScreen, LongerFileReadsAsItsFirst4096Bytes) {
  std::string big = fixture_font(16, 8) + std::string(500, 'x');
  write_file(dir.file("BIG.F16"), big);
  const RunResult r = run_app(dir.path(), "", {"BIG.F16"});
  EXPECT_EQ(r.screen.text(14, 0, 34), "     BIG.F16 - 8 x 16 - VGA" + std::string(7, ' '));
  // Opening must not shorten the file: the 500 extra bytes are still on disk afterwards.
  EXPECT_EQ(read_file(dir.file("BIG.F16")), big);
}

}  // namespace
}  // namespace kalvoset
