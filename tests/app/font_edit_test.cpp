// The font edit, the character selection screen and saving the font.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "e2e_util.h"
#include "kalvoset/console/keys.h"
#include "screens/character_selection.h"

namespace kalvoset {
namespace {

using testing::EditorRig;
using testing::fixture_font;
using testing::read_file;
using testing::run_app;
using testing::RunResult;
using testing::Screen;
using testing::TempDir;
using testing::write_file;

// Character selection in a font edit session on image under name.
UntilEnd<std::optional<int>> select(EditorRig& rig, SelectionMode mode, const std::string& name,
                                    const std::string& image) {
  // The session is local to this call. What a test can look at afterwards is held by the rig: the
  // map position in rig.run, the screen and files in rig.con.
  FontEditSession session = rig.session(name, image);
  return CharacterSelection(rig.con, rig.run, session).run(mode);
}

// Saving a font edit session on image under name.
UntilEnd<bool> save(EditorRig& rig, const std::string& name, const std::string& image) {
  // A true or false result means that save() came to its end. An empty result means that it was
  // still waiting for a key when the rig had none left.
  FontEditSession session = rig.session(name, image);
  return session.save();
}

// gtest builds a new fixture for each test, so every test starts with its own folder and with
// files as SetUp() wrote them, whatever an earlier test saved.
class FontEdit : public ::testing::Test {
 protected:
  // The members are constructed before SetUp() runs, so the folder and both images exist here. In
  // the font list A.FNT is the first line and B the second: "<Enter>" opens the 16-row font and
  // "<Down><Enter>" the 14-row one.
  void SetUp() override {
    write_file(dir.file("A.FNT"), font16);
    write_file(dir.file("B"), font14);
  }
  TempDir dir;
  // A font image holds 256 glyphs of one byte per pixel row, so this one has 256 * 16 = 4096 bytes
  // and the 14-row one below has 256 * 14 = 3584.
  const std::string font16 = fixture_font(16, 11);
  const std::string font14 = fixture_font(14, 12);
};

// The glyph code shown in a map cell (the dump reads code 0 as a blank).
int shown(int code) {
  return code == 0 ? 32 : code;
}

TEST_F(FontEdit, PaintsMapAndStatusBox) {
  // The keys end while the selection screen waits for the next one. The tests here expect status 3
  // for such a run, and the screen is the one that stood at that moment.
  const RunResult r = run_app(dir.path(), "<Enter>");
  ASSERT_EQ(r.status, 3);
  const Screen& s = r.screen;
  EXPECT_EQ(s.text(0, 0, 35), " Kalvoset v1.1 - Screen Font Editor");
  EXPECT_EQ(s.text(1),
            std::string(22, ' ') + "-+- CHARACTER SELECTION SCREEN -+-" + std::string(24, ' '));
  EXPECT_EQ(s.text(3, 0, 54), std::string(10, ' ') + "CHARACTER MAP" + std::string(18, ' ') +
                                  "STATUS" + std::string(7, ' '));
  // Double-line frame of the map, single-line frame of the status box.
  EXPECT_EQ(s.code(4, 0), 201);
  EXPECT_EQ(s.code(4, 33), 187);
  EXPECT_EQ(s.code(13, 0), 200);
  EXPECT_EQ(s.code(13, 33), 188);
  EXPECT_EQ(s.code(4, 1), 205);
  EXPECT_EQ(s.code(8, 0), 186);
  EXPECT_EQ(s.code(4, 35), 218);
  EXPECT_EQ(s.code(4, 53), 191);
  EXPECT_EQ(s.code(7, 35), 192);
  EXPECT_EQ(s.code(7, 53), 217);
  // Code n stands at row 5 + n / 32 and column 1 + n % 32. Code 65, for example, is at row 5 + 2 =
  // 7, column 1 + 1 = 2.
  for (int n = 0; n < 256; ++n) {
    ASSERT_EQ(s.code(5 + n / 32, 1 + n % 32), shown(n)) << "code " << n;
  }
  // The sample character itself is at column 51. It is code 0 here, which the dump gives as a
  // blank, so the text seems to end in blanks alone.
  EXPECT_EQ(s.text(5, 36, 17), " Sample Char     ");
  EXPECT_EQ(s.text(6, 36, 17), " ASCII-Value   0 ");
  // The font line of the padded name from the list: 27 characters at column 3.
  EXPECT_EQ(s.text(14, 0, 34), "   A.FNT        - 8 x 16 - VGA    ");
  // The name is padded to 12 characters and " - 8 x 16 - VGA" adds 15, which makes 27. Centred
  // under the 34 columns of the map this gives (34 - 27) / 2 = 3 blanks in front, rounded down.
  for (int row = 3; row <= 14; ++row) {
    for (int col = 0; col <= 33; ++col) ASSERT_EQ(s.attr(row, col), 0x3F) << row << "," << col;
  }
  // The map panel covers columns 0 to 33 and the status panel columns 35 to 53. Column 34 between
  // them and the rows below each panel must keep the background colour, which the three checks
  // after these loops sample.
  for (int row = 3; row <= 7; ++row) {
    for (int col = 35; col <= 53; ++col) ASSERT_EQ(s.attr(row, col), 0x3F) << row << "," << col;
  }
  EXPECT_EQ(s.attr(3, 34), 0x1F);
  EXPECT_EQ(s.attr(8, 40), 0x1F);
  EXPECT_EQ(s.attr(15, 0), 0x1F);
  EXPECT_EQ(s.text(23, 19, 40), "Select a Character to EDIT; <Esc>=Cancel");
  EXPECT_EQ(s.text(24, 5, 69),
            "<Ret>=Select, <F1>=Help, <F7>=Print Map, <F8>=Export, <F10>=Save File");
  for (int col = 0; col < 80; ++col) {
    ASSERT_EQ(s.attr(23, col), 0x5F);
    ASSERT_EQ(s.attr(24, col), 0x5F);
  }
  // The block cursor on code 0.
  EXPECT_EQ(s.cursor_row, 5);
  EXPECT_EQ(s.cursor_col, 1);
  // Shape 3 is the block cursor; the save tests below set CursorShape::Block and read 3 back from
  // the adapter. Likewise 1 is the underline and 0 is no cursor.
  EXPECT_EQ(s.cursor_shape, 3);
}

TEST_F(FontEdit, FourteenRowFontLine) {
  // B is the second line of the list. Its name is padded to 12 characters as well, so the size
  // starts at the same column as for A.FNT.
  const RunResult r = run_app(dir.path(), "<Down><Enter>");
  EXPECT_EQ(r.screen.text(14, 0, 34), "   B            - 8 x 14 - EGA    ");
}

TEST_F(FontEdit, VeryLongNameStartsTheFontLineAtColumnZero) {
  const std::string name = "A_FONT_WITH_A_LONG_NAME.F16";
  write_file(dir.file(name), font16);
  // The name is handed over as an argument and no key is given, so the selection screen must come
  // up without a choice from the list. The font line has 27 + 15 = 42 characters, more than the 34
  // columns of the map, which leaves no room for centring and puts it at column 0.
  const RunResult r = run_app(dir.path(), "", {name});
  EXPECT_EQ(r.screen.text(14, 0, 42), name + " - 8 x 16 - VGA");
}

TEST_F(FontEdit, MapCursorMovesAndWraps) {
  const struct {
    const char* keys;
    int row, col;
  } cases[] = {
      {"", 5, 1},
      {"<Left>", 5, 1},            // nothing left of code 0
      {"<C-End><Right>", 12, 32},  // nothing right of code 255
      {"<C-End>", 12, 32},
      {"<Down><Left>", 5, 32},   // code 32 -> 31
      {"<End><Right>", 6, 1},    // code 31 -> 32
      {"<Up>", 12, 1},           // row 5 -> row 12
      {"<C-End><Down>", 5, 32},  // row 12 -> row 5
      {"<Right><Right><Right><Home>", 5, 1},
      {"<Down><Down><End>", 7, 32},
      {"<C-End><C-Home>", 5, 1},
      {"<Right>x<PgDn><Tab>", 5, 2},  // keys of no meaning here
  };
  // Left and Right step through the codes in order and stop at 0 and 255, while Up and Down stay
  // in their column and wrap between rows 5 and 12. Each case is a separate run, so no position
  // carries over from one case to the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    // The leading <Enter> opens A.FNT; the keys of the case then act on the map with the cursor on
    // code 0.
    const RunResult r = run_app(dir.path(), std::string("<Enter>") + c.keys);
    ASSERT_EQ(r.status, 3);
    EXPECT_EQ(r.screen.cursor_row, c.row);
    EXPECT_EQ(r.screen.cursor_col, c.col);
    EXPECT_EQ(r.screen.cursor_shape, 3);
    // The status box follows the cursor.
    const int code = (c.col - 1) + (c.row - 5) * 32;
    // Three digits and the terminating zero fit exactly. The largest code is at row 12, column 32:
    // 31 + 7 * 32 = 255.
    char number[4];
    std::snprintf(number, sizeof number, "%3d", code);
    EXPECT_EQ(r.screen.text(6, 49, 3), number);
    EXPECT_EQ(r.screen.code(5, 51), shown(code));
  }
}

TEST_F(FontEdit, HelpPageOfTheSelectionScreen) {
  // The cursor is moved to code 1 first, so that the second half of the test can tell a kept
  // position from a fresh start at code 0.
  const RunResult help = run_app(dir.path(), "<Enter><Right><F1>");
  ASSERT_EQ(help.status, 3);
  EXPECT_EQ(help.screen.text(4, 6, 20), "KALVOSET HELP SCREEN");
  EXPECT_EQ(help.screen.text(6, 6, 26), "CHARACTER SELECTION SCREEN");
  const std::string line8 = "<^Home> : Upper Left Corner            <^End> : Lower Right Corner";
  const std::string line9 = "<Home>  : Begin of Line                <End>  : End of Line";
  // The text begins at column 6 and the rest of the 80 columns must be blank: 6 + line length +
  // (74 - line length) = 80. Anything left over from the map on this row would fail the
  // comparison.
  EXPECT_EQ(help.screen.text(8), std::string(6, ' ') + line8 + std::string(74 - line8.size(), ' '));
  EXPECT_EQ(help.screen.text(9), std::string(6, ' ') + line9 + std::string(74 - line9.size(), ' '));
  EXPECT_EQ(help.screen.text(1, 22, 34), "-+- CHARACTER SELECTION SCREEN -+-");
  EXPECT_EQ(help.screen.cursor_shape, 0);
  EXPECT_FALSE(help.screen.shows("CHARACTER MAP"));
  // Any key closes it; the key (here Esc) is not taken by the selection screen.
  const RunResult back = run_app(dir.path(), "<Enter><Right><F1><Esc>");
  // The same keys without the visit to the help page give the screen to compare with. Equal cells
  // and attributes show that the page left nothing behind and that Esc did not leave the
  // selection.
  const RunResult plain = run_app(dir.path(), "<Enter><Right>");
  ASSERT_EQ(back.status, 3);
  EXPECT_EQ(back.screen.cells, plain.screen.cells);
  EXPECT_EQ(back.screen.attrs, plain.screen.attrs);
  EXPECT_EQ(back.screen.cursor_col, 2);
  EXPECT_EQ(back.screen.cursor_shape, 3);
}

TEST_F(FontEdit, SaveAndUnusedFunctionKeysLeaveTheScreen) {
  const RunResult plain = run_app(dir.path(), "<Enter><Down>");
  // All three keys must leave the program on the map at code 32. A key that closed the selection
  // or moved the cursor would show up against the plain run.
  const RunResult keys = run_app(dir.path(), "<Enter><Down><F10><F3><F2>");
  EXPECT_EQ(keys.screen.cells, plain.screen.cells);
  EXPECT_EQ(keys.screen.attrs, plain.screen.attrs);
  EXPECT_EQ(keys.screen.cursor_row, 6);
  // F10 on an unchanged font writes the same bytes back.
  EXPECT_EQ(read_file(dir.file("A.FNT")), font16);
}

TEST_F(FontEdit, LeavingUnchangedAsksNothing) {
  // Moving the cursor is no change to the font, so Esc goes to the font list without a question
  // and the file keeps its bytes.
  const RunResult r = run_app(dir.path(), "<Enter><Right><Esc>");
  EXPECT_EQ(r.status, 3);
  EXPECT_FALSE(r.screen.shows("Save (modified) font file ?"));
  EXPECT_EQ(r.screen.text(1, 25, 29), "-+- FONT SELECTION SCREEN -+-");
  EXPECT_EQ(read_file(dir.file("A.FNT")), font16);
}

TEST_F(FontEdit, ANewFontEditStartsAtCodeZero) {
  // The map position is kept between selections of one font edit only.
  const RunResult r = run_app(dir.path(), "<Enter><Right><Right><Esc><Enter>");
  EXPECT_EQ(r.screen.cursor_row, 5);
  EXPECT_EQ(r.screen.cursor_col, 1);
}

// ---- with the character editing screen ----

// Opens A.FNT from the list, edits code 0 and flips its top-left pixel (bit 7 of byte 0).
constexpr const char* kFlipCodeZero = "<Enter><Enter><Space><Enter>";

std::string flipped(std::string image) {
  // The exclusive or turns the pixel over whichever way the fixture has it, so the expected image
  // needs no knowledge of the glyph. Applied twice it gives the first image again.
  image[0] = static_cast<char>(image[0] ^ 0x80);
  return image;
}

TEST_F(FontEdit, LeavingAfterAChangeAsksAndSavesOnYes) {
  // In kFlipCodeZero the first <Enter> opens the font, the second takes code 0 to the editing
  // screen, <Space> flips the pixel under the cursor and the third <Enter> returns to the map with
  // the change. The added <Esc> then tries to leave the font edit.
  const RunResult asking = run_app(dir.path(), std::string(kFlipCodeZero) + "<Esc>");
  ASSERT_EQ(asking.status, 3);
  EXPECT_TRUE(asking.screen.shows("Save (modified) font file ?")) << asking.screen.all();
  EXPECT_EQ(asking.screen.text(1, 23, 32), "-+- CHARACTER EDITING SCREEN -+-");
  // Nothing may reach the file while the question is still open.
  EXPECT_EQ(read_file(dir.file("A.FNT")), font16);

  const struct {
    const char* answer;
    bool saved;
  } cases[] = {{"<Enter>", true}, {"Y", true}, {"N", false}, {"<Esc>", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    // The file has to be reset for each case. After a case that saves, the next one would flip the
    // pixel back, and its save would write font16 where flipped(font16) is expected.
    write_file(dir.file("A.FNT"), font16);
    // <Enter> and Y both save; N and <Esc> both drop the change. All four then lead on to the font
    // list.
    const RunResult r = run_app(dir.path(), std::string(kFlipCodeZero) + "<Esc>" + c.answer);
    ASSERT_EQ(r.status, 3);
    EXPECT_EQ(read_file(dir.file("A.FNT")), c.saved ? flipped(font16) : font16);
    // The list follows, with the line of the font edit highlighted.
    EXPECT_EQ(r.screen.text(1, 25, 29), "-+- FONT SELECTION SCREEN -+-");
    // A.FNT is the first line of the list, at row 5, and 0x70 is the colour of the highlighted
    // line.
    EXPECT_EQ(r.screen.attr(5, 19), 0x70);
    EXPECT_FALSE(r.screen.shows("Save (modified)"));
  }
}

TEST_F(FontEdit, SaveWithF10ThenLeavingAsksNothing) {
  // After F10 the file and the font in memory agree again, so the following <Esc> has nothing to
  // ask about.
  const RunResult r = run_app(dir.path(), std::string(kFlipCodeZero) + "<F10><Esc>");
  ASSERT_EQ(r.status, 3);
  EXPECT_FALSE(r.screen.shows("Save (modified) font file ?")) << r.screen.all();
  EXPECT_EQ(r.screen.text(1, 25, 29), "-+- FONT SELECTION SCREEN -+-");
  EXPECT_EQ(read_file(dir.file("A.FNT")), flipped(font16));
  // F10 goes straight back to the selection screen as it was.
  const RunResult after = run_app(dir.path(), std::string(kFlipCodeZero) + "<F10>");
  const RunResult before = run_app(dir.path(), kFlipCodeZero);
  EXPECT_EQ(after.screen.cells, before.screen.cells);
  EXPECT_EQ(after.screen.cursor_shape, 3);
}

TEST_F(FontEdit, AChangeUndoneAsksNothing) {
  // The second round picks code 0 again and flips the same pixel back. The question depends on
  // whether the font differs from what was read, not on whether an edit took place.
  const RunResult r =
      run_app(dir.path(), std::string(kFlipCodeZero) + "<Enter><Space><Enter><Esc>");
  EXPECT_FALSE(r.screen.shows("Save (modified) font file ?")) << r.screen.all();
  EXPECT_EQ(r.screen.text(1, 25, 29), "-+- FONT SELECTION SCREEN -+-");
  EXPECT_EQ(read_file(dir.file("A.FNT")), font16);
}

TEST_F(FontEdit, SelectionComesBackToTheCharacterJustEdited) {
  // <Down> adds 32 and the two <Right> add 2, giving code 34 at row 6, column 3. <Esc> leaves the
  // editing screen, and the map must come back on that code and not on 0.
  const RunResult r = run_app(dir.path(), "<Enter><Down><Right><Right><Enter><Esc>");
  ASSERT_EQ(r.status, 3);
  EXPECT_EQ(r.screen.text(1, 22, 34), "-+- CHARACTER SELECTION SCREEN -+-");
  EXPECT_EQ(r.screen.cursor_row, 6);
  EXPECT_EQ(r.screen.cursor_col, 3);
  EXPECT_EQ(r.screen.text(6, 49, 3), " 34");
}

TEST_F(FontEdit, HelpPageOfTheEditingScreen) {
  // The second <Enter> opens code 0 for editing, so F1 is pressed there and has to bring up the
  // page of that screen, not the one of the map.
  const RunResult r = run_app(dir.path(), "<Enter><Enter><F1>");
  ASSERT_EQ(r.status, 3);
  EXPECT_EQ(r.screen.text(4, 6, 20), "KALVOSET HELP SCREEN");
  EXPECT_EQ(r.screen.text(6, 6, 24), "CHARACTER EDITING SCREEN");
  EXPECT_EQ(r.screen.text(14, 6, 33), "<^R>    : Copy Char from ROM Font");
  EXPECT_EQ(r.screen.text(1, 23, 32), "-+- CHARACTER EDITING SCREEN -+-");
}

TEST_F(FontEdit, ASecondFontEditStartsFromTheFile) {
  // Changed, left with "No", opened again: the EDITED grid shows the file's pixel.
  const RunResult r = run_app(dir.path(), std::string(kFlipCodeZero) + "<Esc>N<Enter><Enter>");
  ASSERT_EQ(r.status, 3);
  // Bit 7 of byte 0 is the leftmost pixel of the top row. An inked pixel is drawn as code 177 and
  // a blank one as a dot; columns 57 and 70 both show this pixel and have to agree while nothing
  // is edited.
  const bool ink = (static_cast<unsigned char>(font16[0]) & 0x80) != 0;
  EXPECT_EQ(r.screen.code(5, 57), ink ? 177 : '.');
  EXPECT_EQ(r.screen.code(5, 70), ink ? 177 : '.');
}

TEST_F(FontEdit, FourteenRowFontIsSavedWithItsSize) {
  const RunResult r = run_app(dir.path(), "<Down><Enter><Enter><Space><Enter><Esc>Y");
  ASSERT_EQ(r.status, 3);
  // The comparison covers the length too: the file must stay at 3584 bytes and not grow to the
  // 4096 of a 16-row font.
  EXPECT_EQ(read_file(dir.file("B")), flipped(font14));
}

// ---- single routines ----

TEST(FontEditRoutine, BlankNameReturnsAtOnce) {
  // Empty, shorter and full-width names of 12 blanks count alike as no name.
  for (const char* name : {"", "   ", "            "}) {
    EditorRig rig;  // no keys: any key wait would end the input
    rig.con.write_at(10, 10, "untouched");
    const ScreenSave before = rig.con.save();
    const auto generation = rig.adapter.font_generation();
    // A value in the result means that the routine returned by itself. With no keys in the rig a
    // wait would have ended the input and left the result empty.
    EXPECT_TRUE(K_FNTEDIT(rig.con, rig.lib, rig.run, name).has_value());
    EXPECT_EQ(rig.con.save().cells, before.cells);
    EXPECT_EQ(rig.adapter.font_generation(), generation);
  }
}

TEST(FontEditRoutine, InvalidFileLeavesScreenAndAdapterAlone) {
  TempDir dir;
  // 4095 bytes is one short of a 16-row font and also not the 3584 of a 14-row one, so the size
  // matches neither kind.
  write_file(dir.file("BAD"), std::string(4095, 'x'));
  // One key is at hand, so the call can wait for one at most. A second wait would find none, and
  // has_value() below would be false.
  EditorRig rig({key::kEnter});
  rig.con.files().set_base(dir.path());
  rig.con.set_colour("W+/B");
  rig.con.clear();
  rig.con.write_at(10, 10, "untouched");
  const ScreenSave before = rig.con.save();
  const auto generation = rig.adapter.font_generation();
  EXPECT_TRUE(K_FNTEDIT(rig.con, rig.lib, rig.run, "BAD").has_value());
  // Whatever the call shows in between, the screen has to be put back before it returns.
  EXPECT_EQ(rig.con.save().cells, before.cells);
  EXPECT_EQ(rig.adapter.font_generation(), generation);
}

TEST(FontEditRoutine, TheAdapterShowsTheFontBeingEdited) {
  for (int height : {16, 14}) {
    TempDir dir;
    const std::string font = fixture_font(height, 21);
    write_file(dir.file("F"), font);
    EditorRig rig;
    rig.con.files().set_base(dir.path());
    // The file is called "F", so the blanks after the name must be dropped before it is opened.
    // The font is in the adapter before the first key wait, which is where this call ends.
    EXPECT_FALSE(K_FNTEDIT(rig.con, rig.lib, rig.run, "F   ")
                     .has_value());  // ends at the selection's key wait
    for (int code = 0; code < 256; ++code) {
      const std::uint8_t* slot = rig.adapter.glyph(code);
      for (int r = 0; r < height; ++r) {
        // Glyphs lie one after another in the image, height bytes each. With 14 rows, row 3 of
        // code 2 is byte 2 * 14 + 3 = 31, while in the adapter each code has its own slot that
        // starts at row 0.
        ASSERT_EQ(slot[r],
                  static_cast<std::uint8_t>(font[static_cast<std::size_t>(code * height + r)]))
            << "code " << code << " row " << r;
      }
    }
  }
}

TEST(CharacterSelection, CopySelectionStartsAtCodeZeroAndTouchesNothingOfEditSelection) {
  // F1, F7, F8 and F10 do nothing here; the map position of edit selection stays.
  TempDir dir;
  // The four function keys come first. Had one of them taken a key or ended the selection, the two
  // steps to the right would not lead to code 2.
  EditorRig rig({key::kF1, key::kF7, key::kF8, key::kF10, key::kRight, key::kRight, key::kEnter});
  rig.con.files().set_base(dir.path());
  rig.con.set_colour("W+/BG");
  rig.con.write_at(5, 51, "S");
  rig.con.write_at(20, 10, "legend");
  const ScreenSave before = rig.con.save();
  // Row 8, column 10 is code 105. A copy selection that started from here would return 107 and not
  // 2.
  rig.run.map_position = MapPosition{8, 10};
  std::string name = "NOFILE";
  std::string image = fixture_font(16, 4);
  EXPECT_EQ(select(rig, SelectionMode::Copy, name, image), 2);
  EXPECT_EQ(rig.run.map_position.row, 8);
  EXPECT_EQ(rig.run.map_position.col, 10);
  // The prompt and the cleared legend rows of the copy selection have to be gone again, with the
  // earlier text, colour and cursor restored.
  EXPECT_EQ(rig.con.save().cells, before.cells);
  EXPECT_EQ(rig.con.colour(), "W+/BG");
  EXPECT_EQ(rig.adapter.cursor_shape(), 0);
  EXPECT_FALSE(read_file(dir.file(name)).has_value()) << "F10 saved nothing";

  // While it runs: the legend rows cleared, its own prompt, the status box not refreshed.
  EditorRig shown({key::kDown});
  shown.con.write_at(5, 51, "S");
  shown.con.write_at(20, 10, "legend");
  EXPECT_FALSE(select(shown, SelectionMode::Copy, name, image).has_value());
  EXPECT_EQ(shown.text(20, 10, 6), std::string(6, ' '));
  EXPECT_EQ(shown.text(23, 26, 26), "Select a Character to COPY");
  EXPECT_EQ(shown.text(24, 25, 29), "<Return>=Select, <Esc>=Cancel");
  EXPECT_EQ(shown.attr(20, 10), 0x1F);
  EXPECT_EQ(shown.text(5, 51, 1), "S");
  // One step down from code 0 is code 32, at row 6, column 1.
  EXPECT_EQ(shown.adapter.cursor_row(), 6);
  EXPECT_EQ(shown.adapter.cursor_col(), 1);
}

// Two levels of result have to be kept apart. The outer one is empty when the keys run out; the
// inner one is empty when the user cancels with Esc.
TEST(CharacterSelection, EditSelectionStartsAndEndsAtTheRememberedPosition) {
  const struct {
    std::vector<int> keys;
    std::optional<int> result;
    int row, col;
  } cases[] = {
      {{key::kEsc}, std::nullopt, 8, 10},
      {{key::kRight, key::kEnter}, 3 * 32 + 10, 8, 11},
      {{key::kCtrlHome, key::kEnter}, 0, 5, 1},  // code 0, told apart from no value
      {{key::kCtrlEnd, key::kEsc}, std::nullopt, 12, 32},
  };
  for (const auto& c : cases) {
    EditorRig rig(c.keys);
    // Row 8, column 10 is code 3 * 32 + 9 = 105, so one step to the right and <Enter> give 106,
    // written as 3 * 32 + 10 in the table.
    rig.run.map_position = MapPosition{8, 10};
    std::string name = "NOFILE";
    std::string image = fixture_font(16, 4);
    const UntilEnd<std::optional<int>> chosen = select(rig, SelectionMode::Edit, name, image);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(*chosen, c.result);
    // The position is stored after Esc as well. In the last case the selection is cancelled at
    // code 255, yet row 12, column 32 is remembered.
    EXPECT_EQ(rig.run.map_position.row, c.row);
    EXPECT_EQ(rig.run.map_position.col, c.col);
  }
}

TEST(SaveFont, WritesTheImageUnderTheNameWithoutTrailingBlanks) {
  TempDir dir;
  write_file(dir.file("MYFONT.F16"), fixture_font(16, 1));
  EditorRig rig;
  rig.con.files().set_base(dir.path());
  rig.con.set_cursor(CursorShape::Block);
  rig.con.write_at(3, 3, "screen");
  const ScreenSave before = rig.con.save();
  // The name comes padded to 12 characters, as in the list. The blanks must be cut off, or a
  // second file would appear beside MYFONT.F16.
  std::string name = "MYFONT.F16  ";
  std::string image = fixture_font(16, 2);
  EXPECT_EQ(save(rig, name, image), true);
  EXPECT_EQ(read_file(dir.file("MYFONT.F16")), image);
  EXPECT_FALSE(read_file(dir.file("MYFONT.F16  ")).has_value());
  EXPECT_EQ(rig.con.save().cells, before.cells);
  EXPECT_EQ(rig.adapter.cursor_shape(), 3);
}

TEST(SaveFont, FailureIsToldWithTheNameAndTheReason) {
  TempDir dir;
  const std::string old_font = fixture_font(14, 1);
  write_file(dir.file("MYFONT.F14"), old_font);
  EditorRig rig;  // no key: the run stops while the message box is shown
  rig.con.files().set_base(dir.path());
  // The write fails with "no space left", and the text of that error is what the message has to
  // repeat after the name.
  rig.con.files().inject_fault(FileOp::Write, ENOSPC);
  std::string name = "MYFONT.F14";
  std::string image = fixture_font(14, 2);
  EXPECT_FALSE(save(rig, name, image).has_value());
  bool shown = false;
  // The whole screen is searched, so the test does not depend on the row at which the box is
  // placed.
  for (int row = 0; row < 25; ++row) {
    if (rig.text(row, 0, 80).find("Error saving MYFONT.F14: No space left on device") !=
        std::string::npos) {
      shown = true;
    }
  }
  EXPECT_TRUE(shown);
  // A failed save must keep the old font whole and leave no temporary file behind.
  EXPECT_EQ(read_file(dir.file("MYFONT.F14")), old_font);
  EXPECT_EQ(rig.con.files().temporaries().size(), 0u);

  // Answered, the box goes and the screen and cursor are as before.
  EditorRig rig2({key::kEnter});
  rig2.con.files().set_base(dir.path());
  // This time the failure comes at the later step, when the file is renamed. The old font must
  // survive that too.
  rig2.con.files().inject_fault(FileOp::Rename, EACCES);
  rig2.con.set_cursor(CursorShape::Underline);
  rig2.con.write_at(12, 0, "the screen");
  const ScreenSave before = rig2.con.save();
  // Here the result is false and not empty: the message was answered, so save() returned and
  // reported the failure to its caller.
  EXPECT_EQ(save(rig2, name, image), false);
  EXPECT_EQ(rig2.con.save().cells, before.cells);
  EXPECT_EQ(rig2.adapter.cursor_shape(), 1);
  EXPECT_EQ(read_file(dir.file("MYFONT.F14")), old_font);
}

// The rows of the screen joined, so that a text folded onto several box lines can be found.
bool screen_shows(const EditorRig& rig, const std::string& text) {
  // Every row is searched by itself, so a text is found when it stands whole on one row. One that
  // is broken over two rows gives false, which is how the tests below notice a name that was
  // split.
  for (int row = 0; row < 25; ++row) {
    if (rig.text(row, 0, 80).find(text) != std::string::npos) return true;
  }
  return false;
}

TEST(SaveFont, ALongNameLeavesTheReasonAndTheQuestionInTheBox) {
  TempDir dir;
  // With the colon the name takes 75 columns and with both brackets 76, which still fits on one
  // row of 80.
  const std::string name = std::string(70, 'F') + ".FNT";  // 74 characters
  write_file(dir.file(name), fixture_font(16, 1));
  std::string image = fixture_font(16, 2);
  {
    // The failure: name and reason, each whole on the lines of the box.
    EditorRig rig;
    rig.con.files().set_base(dir.path());
    rig.con.files().inject_fault(FileOp::Write, ENOSPC);
    std::string passed = name;
    EXPECT_FALSE(save(rig, passed, image).has_value());
    EXPECT_TRUE(screen_shows(rig, name + ":"));
    // The reason must have its own place beside the long name; a box that gave all its room to the
    // name would lose it.
    EXPECT_TRUE(screen_shows(rig, "No space left on device"));
  }
  {
    // The question about a file another program changed: the name with its closing bracket
    // and the question itself.
    EditorRig rig;
    rig.con.files().set_base(dir.path());
    FileStamp stamp = rig.con.files().stamp(name);
    ASSERT_TRUE(stamp.valid);
    // One nanosecond less is enough to make the stamp differ from the file's, as if another
    // program had written it since it was read.
    stamp.mtime_ns -= 1;  // read before the file was last changed
    // The session is built directly here, because the test has to hand in its own stamp.
    FontEditSession session(rig.con, rig.lib, name, image, stamp);
    // save() stops at the question, for which the rig has no key. Until it is answered the file
    // keeps its old bytes, as the last check confirms.
    EXPECT_FALSE(session.save().has_value());
    EXPECT_TRUE(screen_shows(rig, "[" + name + "]"));
    EXPECT_TRUE(screen_shows(rig, "Replace it ?"));
    EXPECT_EQ(read_file(dir.file(name)), fixture_font(16, 1));
  }
}

TEST(SaveFont, SavingIntoAFolderIsRefused) {
  TempDir dir;
  // The one key answers the message about the failure, so the result is false and not empty.
  EditorRig rig({key::kEnter});
  rig.con.files().set_base(dir.path());
  ASSERT_EQ(::mkdir(dir.file("SUB").c_str(), 0755), 0);
  std::string name = "SUB";
  std::string image = fixture_font(16, 3);
  EXPECT_EQ(save(rig, name, image), false);
  // The folder must still be there; a save that removed the old entry first would have destroyed
  // it.
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("SUB")));
}

}  // namespace
}  // namespace kalvoset
