// Export of characters (F8 on the character selection screen): the name and range steps,
// the two message boxes, padding and trimming between heights, passes, and the write step.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include "dialog_text.h"
#include "e2e_util.h"
#include "kalvoset/formats/font_convert.h"
#include "screens/export_dialog.h"

namespace kalvoset {
namespace {

using testing::box_words;
using testing::fixture_font;
using testing::inode_of;
using testing::read_file;
using testing::run_app;
using testing::RunResult;
using testing::TempDir;
using testing::write_file;

std::string glyph_of(const std::string& image, int code, int h) {
  return image.substr(static_cast<std::size_t>(code * h), static_cast<std::size_t>(h));
}

std::string rows(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

TEST(ExportGlyph, PadsAndTrimsRows) {
  const std::string r14 = rows({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14});
  const std::string r16 = rows({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  EXPECT_EQ(export_glyph(r16, 16, 16), r16);
  EXPECT_EQ(export_glyph(r14, 14, 14), r14);
  // 14 into 16: a blank row above and below.
  EXPECT_EQ(export_glyph(r14, 14, 16), rows({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0}));
  // 16 into 14: rows 1 and 16 are lost.
  EXPECT_EQ(export_glyph(r16, 16, 14), rows({2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
  // Round trip 14 -> 16 -> 14 gives the glyph back.
  EXPECT_EQ(export_glyph(export_glyph(r14, 14, 16), 16, 14), r14);
  // A glyph cut short counts its missing rows as blank.
  EXPECT_EQ(export_glyph(rows({9, 8}), 16, 14), rows({8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

class Export : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(dir.file("SRC16"), src16);
    write_file(dir.file("SRC14"), src14);
    write_file(dir.file("DEST16"), dest16);
    write_file(dir.file("DEST14"), dest14);
  }
  RunResult run(const std::string& keys, const std::string& font = "SRC16") {
    return run_app(dir.path(), keys, {font});
  }
  std::string file(const std::string& name) const {
    return read_file(dir.file(name)).value_or("(none)");
  }

  // The destination as it must be after codes first..last of the source went into it.
  static std::string exported(std::string dest, const std::string& src, int first, int last) {
    const int hs = src.size() == 4096 ? 16 : 14;
    const int hd = dest.size() == 4096 ? 16 : 14;
    for (int c = first; c <= last && c <= 255; ++c) {
      std::string g = glyph_of(src, c, hs);
      if (hs == 14 && hd == 16) g = std::string(1, '\0') + g + std::string(1, '\0');
      if (hs == 16 && hd == 14) g = g.substr(1, 14);
      dest.replace(static_cast<std::size_t>(c * hd), static_cast<std::size_t>(hd), g);
    }
    return dest;
  }

  TempDir dir;
  const std::string src16 = fixture_font(16, 21);
  const std::string src14 = fixture_font(14, 22);
  const std::string dest16 = fixture_font(16, 23);
  const std::string dest14 = fixture_font(14, 24);
};

struct HeightCase {
  const char* source;
  const char* dest;
};

class ExportHeights : public Export, public ::testing::WithParamInterface<HeightCase> {};

TEST_P(ExportHeights, OnlyTheRangeChangesAndTheSizeStays) {
  const HeightCase& p = GetParam();
  const std::string src = file(p.source);
  const std::string before = file(p.dest);
  const RunResult r = run(std::string("<F8>") + p.dest + "<Enter>065070YN", p.source);
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(file(p.dest), exported(before, src, 65, 70)) << r.screen.all();
  EXPECT_EQ(file(p.dest).size(), before.size());
  // Back on the character selection screen, with what the export drew taken away.
  EXPECT_TRUE(r.screen.shows("CHARACTER MAP"));
  EXPECT_FALSE(r.screen.shows("Destination Font File"));
}

INSTANTIATE_TEST_SUITE_P(Table, ExportHeights,
                         ::testing::Values(HeightCase{"SRC16", "DEST16"},
                                           HeightCase{"SRC14", "DEST14"},
                                           HeightCase{"SRC14", "DEST16"},
                                           HeightCase{"SRC16", "DEST14"}));

TEST_F(Export, FourteenIntoSixteenMovesTheGlyphDownOneRow) {
  run("<F8>DEST16<Enter>000255YN", "SRC14");
  const std::string out = file("DEST16");
  ASSERT_EQ(out.size(), 4096u);
  for (int c = 0; c < 256; ++c) {
    const std::string g = glyph_of(out, c, 16);
    ASSERT_EQ(g[0], '\0') << c;
    ASSERT_EQ(g[15], '\0') << c;
    ASSERT_EQ(g.substr(1, 14), glyph_of(src14, c, 14)) << c;
  }
}

TEST_F(Export, SixteenIntoFourteenLosesTheFirstAndLastRow) {
  run("<F8>DEST14<Enter>000255YN", "SRC16");
  const std::string out = file("DEST14");
  ASSERT_EQ(out.size(), 3584u);
  for (int c = 0; c < 256; ++c)
    ASSERT_EQ(glyph_of(out, c, 14), glyph_of(src16, c, 16).substr(1, 14)) << c;
}

TEST_F(Export, TheCodeUnderTheCursorIsTheDefaultRange) {
  // Code 33: one row down, one to the right. Enter twice keeps both fields.
  run("<Down><Right><F8>DEST16<Enter><Enter><Enter>YN");
  EXPECT_EQ(file("DEST16"), exported(dest16, src16, 33, 33));
}

TEST_F(Export, NameStepScreen) {
  const RunResult r = run("<F8>dest16");
  const testing::Screen& s = r.screen;
  EXPECT_EQ(s.text(23, 19, 40), "Export Character(s) to another Font File") << s.all();
  EXPECT_EQ(s.attr(23, 0), 0x3F);  // W+/BG
  EXPECT_EQ(s.text(24, 24, 31), "Enter File Name; <Esc> = Cancel");
  EXPECT_EQ(s.attr(24, 0), 0x1F);  // the message line's default colour
  EXPECT_EQ(s.text(17, 9, 21), "Destination Font File");
  // Letters become capitals as they are typed; the field is 40 characters from column 31.
  EXPECT_EQ(s.text(17, 31, 40), "DEST16" + std::string(34, ' '));
  EXPECT_EQ(s.attr(17, 31), 0x70);
  EXPECT_EQ(s.attr(17, 70), 0x70);
  // Written over the character selection screen: the map is still there.
  EXPECT_TRUE(s.shows("CHARACTER MAP"));
}

TEST_F(Export, RangeStepAndConfirmationScreens) {
  RunResult r = run("<F8>DEST16<Enter>065");
  EXPECT_EQ(r.screen.text(23, 14, 50), "Enter the ASCII values of the Characters to Export")
      << r.screen.all();
  EXPECT_EQ(r.screen.attr(23, 79), 0x3F);
  EXPECT_EQ(r.screen.text(24, 32, 14), "<Esc> = Cancel");
  EXPECT_EQ(r.screen.text(17, 9, 30),
            "Destination Font File DEST16  ");  // stays during the range step
  EXPECT_EQ(r.screen.text(19, 24, 29), "First Character to Export  65");
  EXPECT_EQ(r.screen.text(20, 24, 29),
            "Last  Character to Export   0");  // the code under the cursor
  EXPECT_EQ(r.screen.cursor_row, 20);

  r = run("<F8>DEST16<Enter>065070");
  EXPECT_EQ(box_words(r.screen),
            "Export the Characters  65 [A] to  70 [F] To the Font File [DEST16] ? YES   NO")
      << r.screen.all();
  r = run("<F8>DEST16<Enter>007123");
  EXPECT_TRUE(r.screen.shows("Export the Characters   7 [\x07] to 123 [{]")) << r.screen.all();
  r = run("<F8>DEST16<Enter>065070Y");
  EXPECT_EQ(box_words(r.screen),
            "Character(s) Exported ! Do you want to Export more characters ? NO   YES");
}

TEST_F(Export, RefusedValuesKeepTheFieldActive) {
  // 300 is outside 0-255: the first field stays.
  RunResult r = run("<F8>DEST16<Enter>300");
  EXPECT_EQ(r.screen.cursor_row, 19) << r.screen.all();
  // A last code below the first: the last field stays.
  r = run("<F8>DEST16<Enter>070065");
  EXPECT_EQ(r.screen.cursor_row, 20);
  EXPECT_FALSE(r.screen.shows("Export the Characters"));
  // Corrected, it goes on.
  r = run("<F8>DEST16<Enter>070065<BS><BS><BS>071YN");
  EXPECT_EQ(file("DEST16"), exported(dest16, src16, 70, 71));
}

TEST_F(Export, CodesAboveTwoFiftyFiveChangeNothing) {
  const RunResult r = run("<F8>DEST14<Enter>250999");
  EXPECT_TRUE(r.screen.shows("Export the Characters 250 [")) << r.screen.all();
  EXPECT_TRUE(r.screen.shows("to 999 [\xE7]"));  // shown as entered; the character of 999 mod 256
  run("<F8>DEST14<Enter>250999YN");
  EXPECT_EQ(file("DEST14"), exported(dest14, src16, 250, 255));
  EXPECT_EQ(file("DEST14").size(), 3584u);
}

TEST_F(Export, NoOrEscAtTheConfirmationGoesBackWithTheSameValues) {
  for (const char* answer : {"N", "<Esc>"}) {
    const RunResult r = run(std::string("<F8>DEST16<Enter>065070") + answer);
    EXPECT_EQ(r.screen.text(19, 24, 29), "First Character to Export  65") << answer;
    EXPECT_EQ(r.screen.text(20, 24, 29), "Last  Character to Export  70") << answer;
    EXPECT_EQ(r.screen.cursor_row, 19);
    EXPECT_EQ(file("DEST16"), dest16);
  }
  // Then Esc: the file gets back exactly its bytes.
  run("<F8>DEST16<Enter>065070N<Esc>");
  EXPECT_EQ(file("DEST16"), dest16);
}

TEST_F(Export, EscInTheFirstRangeEntryRewritesTheSameBytes) {
  const ino_t before = inode_of(dir.file("DEST14"));
  const RunResult r = run("<F8>DEST14<Enter><Esc>");
  EXPECT_EQ(file("DEST14"), dest14);
  // It was written again (a new file put in place), not left alone.
  EXPECT_NE(inode_of(dir.file("DEST14")), before);
  EXPECT_TRUE(r.screen.shows("CHARACTER MAP"));
}

TEST_F(Export, TwoPassesAreWrittenOnceAtTheEnd) {
  const ino_t before = inode_of(dir.file("DEST16"));
  // The run ends in the second range entry: nothing has been written yet.
  RunResult r = run("<F8>DEST16<Enter>065070YY");
  EXPECT_EQ(r.screen.cursor_row, 19) << r.screen.all();
  EXPECT_EQ(file("DEST16"), dest16);
  EXPECT_EQ(inode_of(dir.file("DEST16")), before);
  // The fields keep the last values; overlapping ranges both arrive.
  r = run("<F8>DEST16<Enter>065070YY");
  EXPECT_EQ(r.screen.text(20, 24, 29), "Last  Character to Export  70");
  run("<F8>DEST16<Enter>065070YY068080YN");
  EXPECT_EQ(file("DEST16"), exported(exported(dest16, src16, 65, 70), src16, 68, 80));
  // Esc in the "exported" box starts another pass like YES; Esc there writes the file.
  run("<F8>DEST16<Enter>100101Y<Esc>102103Y<Esc><Esc>");
  EXPECT_EQ(file("DEST16"),
            exported(exported(exported(dest16, src16, 65, 80), src16, 100, 101), src16, 102, 103));
}

TEST_F(Export, EscInTheNameStepTouchesNothing) {
  const ino_t before = inode_of(dir.file("DEST16"));
  const RunResult r = run("<F8>DEST16<Esc>");
  EXPECT_EQ(inode_of(dir.file("DEST16")), before);
  EXPECT_TRUE(r.screen.shows("CHARACTER MAP"));
  // And the remembered name stays empty.
  const RunResult again = run("<F8>DEST16<Esc><F8>");
  EXPECT_EQ(again.screen.text(17, 31, 40), std::string(40, ' '));
}

TEST_F(Export, MissingAndInvalidDestinations) {
  RunResult r = run("<F8>nope<Enter>");
  EXPECT_EQ(box_words(r.screen), "File [NOPE] not found ! Ok") << r.screen.all();
  // A name of blanks only names no file either (not the folder it would stand for).
  r = run("<F8><Enter>");
  EXPECT_EQ(box_words(r.screen), "File [] not found ! Ok") << r.screen.all();
  write_file(dir.file("SHORT"), std::string(4095, 'x'));
  r = run("<F8>short<Enter>");
  EXPECT_EQ(box_words(r.screen), "Invalid Font File ! Ok");
  std::filesystem::create_directory(dir.file("FOLDER"));
  r = run("<F8>folder<Enter>");
  EXPECT_EQ(box_words(r.screen), "Invalid Font File ! Ok");
  EXPECT_EQ(file("SHORT"), std::string(4095, 'x'));
  EXPECT_FALSE(read_file(dir.file("NOPE")));
}

TEST_F(Export, TheNameIsRememberedForTheRun) {
  // Remembered also when not found, shown in capitals padded to 40, in a later font edit too.
  RunResult r = run("<F8>nope<Enter><Enter><F8>");
  EXPECT_EQ(r.screen.text(17, 31, 40), "NOPE" + std::string(36, ' ')) << r.screen.all();
  r = run_app(dir.path(), "<F8>dest16<Enter><Esc><Esc><Down><Enter><F8>", {"SRC16"});
  EXPECT_EQ(r.screen.text(17, 31, 40), "DEST16" + std::string(34, ' ')) << r.screen.all();
  // Enter takes the remembered name as it stands.
  run("<F8>dest16<Enter><Esc><F8><Enter>065065YN");
  EXPECT_EQ(file("DEST16"), exported(dest16, src16, 65, 65));
}

TEST_F(Export, ANameTypedInCapitalsFindsTheFileOfAnyCase) {
  write_file(dir.file("mixed.F16"), dest16);
  run("<F8>mixed.f16<Enter>065066YN");
  EXPECT_EQ(file("mixed.F16"), exported(dest16, src16, 65, 66));
  EXPECT_FALSE(read_file(dir.file("MIXED.F16")));
}

TEST_F(Export, ANameThatExistsAsTypedIsTakenAsIt) {
  write_file(dir.file("TWIN.F16"), dest16);
  write_file(dir.file("twin.f16"), dest14);
  run("<F8>twin.f16<Enter>065066YN");
  EXPECT_EQ(file("TWIN.F16"), exported(dest16, src16, 65, 66));
  EXPECT_EQ(file("twin.f16"), dest14);
}

std::vector<int> keys_of(const std::string& script) {
  return parse_key_script(script).value();
}

TEST(ExportWriteFailure, IsToldAndTheDestinationStays) {
  TempDir dir;
  const std::string dest = fixture_font(16, 3);
  write_file(dir.file("DEST"), dest);
  testing::EditorRig rig(keys_of("DEST<Enter>065070YN"));
  rig.con.files().set_base(dir.path());
  rig.con.files().inject_fault(FileOp::Rename, EROFS);
  EXPECT_FALSE(ExportDialog(rig.con, rig.run).run(fixture_font(16, 4), 0).has_value());
  std::string shown;
  for (int r = 0; r < 25; ++r) shown += rig.text(r, 0, 80) + "\n";
  EXPECT_NE(shown.find("Error writing Font File [DEST]"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Read-only file system"), std::string::npos) << shown;
  EXPECT_EQ(read_file(dir.file("DEST")), dest);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

}  // namespace
}  // namespace kalvoset
