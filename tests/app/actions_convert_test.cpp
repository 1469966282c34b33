// Conversion of a font file between 14 and 16 rows (Tab on the font list): the glyph rules,
// the suggested name, the question and name entry screens, the overwrite question, the
// list read again, and the failures.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include "dialog_text.h"
#include "e2e_util.h"
#include "kalvoset/base/text.h"
#include "kalvoset/formats/font_convert.h"

namespace kalvoset {
namespace {

using testing::box_words;
using testing::expect_first_line_highlighted;
using testing::expect_same_screen;
using testing::fixture_font;
using testing::read_file;
using testing::run_app;
using testing::RunResult;
using testing::Screen;
using testing::TempDir;
using testing::write_file;

// Each glyph holds its own row numbers, 1 up to height, so a byte in a converted font names the
// source row it came from. No row is 0, which keeps a blank row added by the conversion distinct
// from a copied one. For height 14 the image is 256 * 14 = 3584 bytes.
std::string counting_glyphs(int height) {
  std::string image;
  for (int c = 0; c < 256; ++c) {
    for (int r = 1; r <= height; ++r) image.push_back(static_cast<char>(r));
  }
  return image;
}

// Takes numbers because the expected glyphs hold zero bytes, and a std::string built from a plain
// literal would end at the first of them.
std::string rows(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

// 14 rows become 16 with a blank row above and one below. 16 rows become 14 by keeping rows 1 to
// 14 and dropping the last two, so nothing is taken off the top and the two directions are not
// inverses.
TEST(ConvertFont, RowRules) {
  const std::string to16 = convert_font(counting_glyphs(14), 14);
  // The sizes are asserted, not just expected, because substr in the loop throws when its start
  // lies past the end of a short image.
  ASSERT_EQ(to16.size(), 4096u);
  const std::string to14 = convert_font(counting_glyphs(16), 16);
  ASSERT_EQ(to14.size(), 3584u);
  for (int c = 0; c < 256; ++c) {
    ASSERT_EQ(to16.substr(static_cast<std::size_t>(c * 16), 16),
              rows({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0}));
    ASSERT_EQ(to14.substr(static_cast<std::size_t>(c * 14), 14),
              rows({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
  }
}

TEST(ConvertFont, RoundTrips) {
  // 14 -> 16 -> 14: each glyph one row down, a blank first row, row 14 lost.
  const std::string f14 = fixture_font(14, 9);
  const std::string back14 = convert_font(convert_font(f14, 14), 16);
  ASSERT_EQ(back14.size(), 3584u);
  for (std::size_t c = 0; c < 256; ++c) {
    // The blank row is written as std::string(1, '\0'), since "\0" would convert to an empty
    // string. With source rows 1 to 14, the way up gives 0, 1 ... 14, 0 and the way down keeps the
    // first fourteen of these: 0, 1 ... 13.
    ASSERT_EQ(back14.substr(c * 14, 14), std::string(1, '\0') + f14.substr(c * 14, 13)) << c;
  }
  // 16 -> 14 -> 16: rows 15 and 16 lost, then a blank row above and below.
  const std::string f16 = fixture_font(16, 10);
  const std::string back16 = convert_font(convert_font(f16, 16), 14);
  ASSERT_EQ(back16.size(), 4096u);
  for (std::size_t c = 0; c < 256; ++c) {
    ASSERT_EQ(back16.substr(c * 16, 16),
              std::string(1, '\0') + f16.substr(c * 16, 14) + std::string(1, '\0'))
        << c;
  }
}

// The height is that of the input, so 14 leads to KSV and 16 to KSE. The name is kept up to and
// including its first dot. Without a dot the letters are joined on directly, as in MYFONTKSE, and
// "A.B.C" loses everything after "A.". Letter case and long names are left as they are.
TEST(SuggestedName, UpToTheFirstDotThenKsAndTheTarget) {
  const struct {
    const char* input;
    int height;
    const char* name;
  } cases[] = {
      {"FONT.EGA", 14, "FONT.KSV"}, {"MYFONT", 16, "MYFONTKSE"},
      {"A.B.C", 16, "A.KSE"},       {"X.", 14, "X.KSV"},
      {"font.f16", 16, "font.KSE"}, {"LONGFONTNAME.F14", 14, "LONGFONTNAME.KSV"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(suggested_output_name(c.input, c.height), c.name) << c.input;
}

// A semicolon separates the lines of a box. At width 7 "one two" just fits and "three" moves down.
// At width 4 the ten-letter word is cut into abcd, efgh and ij, and kl starts a new line because
// "ij kl" would take five columns. A run of blanks shrinks to one even where no fold is needed.
TEST(FoldForBox, BreaksLongReasonsAtBlanks) {
  EXPECT_EQ(fold_for_box("short"), "short");
  EXPECT_EQ(fold_for_box("a;b"), "a;b");
  EXPECT_EQ(fold_for_box("one two three", 7), "one two;three");
  EXPECT_EQ(fold_for_box("abcdefghij kl", 4), "abcd;efgh;ij;kl");
  EXPECT_EQ(fold_for_box("a  b", 10), "a b");
  const std::string reason(100, 'x');
  // The hundred x's offer no blank to break at, so this covers a long file name inside an error
  // text. The loop measures each piece between semicolons, the last one up to the end of the
  // string, against kMessageWidth.
  for (const std::string& line : {fold_for_box("the file " + reason + " cannot be written")}) {
    std::size_t from = 0;
    for (;;) {
      const std::size_t semi = line.find(';', from);
      EXPECT_LE((semi == std::string::npos ? line.size() : semi) - from, kMessageWidth);
      if (semi == std::string::npos) break;
      from = semi + 1;
    }
  }
}

// The rows of the list window (rows 5-18, columns 19-60) that hold text.
std::vector<std::string> list_lines(const Screen& s) {
  std::vector<std::string> lines;
  for (int r = 5; r <= 18; ++r) {
    // Compares the whole 42-column width. Blank rows are left out, so an index in the result
    // counts the lines with text and equals the list line only while the list starts on row 5
    // without gaps.
    const std::string line = s.text(r, 19, 42);
    if (line != std::string(42, ' ')) lines.push_back(line);
  }
  return lines;
}

// The folder starts with one font of each height. FONT.EGA is the first line of the list and
// MYFONT the second, which is why scripts without <Down> act on the 14-row font. Each run starts
// again at the list, but the folder stays the same within a test, so files written by one run are
// met by the next.
class Convert : public testing::FolderRun {
 protected:
  void SetUp() override {
    write_file(dir.file("FONT.EGA"), ega);
    write_file(dir.file("MYFONT"), vga);
  }

  // Both images are members with initialisers, so they exist before SetUp writes them, and the
  // tests can compute the expected output from the same bytes.
  const std::string ega = fixture_font(14, 31);
  const std::string vga = fixture_font(16, 32);
};

TEST_F(Convert, QuestionOverAClearedScreen) {
  const RunResult r = run("<Tab>");
  EXPECT_EQ(box_words(r.screen), "Do you want to convert FONT.EGA to VGA ? NO   YES")
      << r.screen.all();
  EXPECT_EQ(r.screen.text(1, 25, 29), "-+- FONT SELECTION SCREEN -+-");
  EXPECT_EQ(r.screen.text(0, 0, 35), " Kalvoset v1.1 - Screen Font Editor");
  // The list's size tags are gone while rows 0 and 1 keep their titles, so the question stands on
  // a screen cleared below the headings. Row 24 is blank too, in the 0x1F background colour.
  EXPECT_FALSE(r.screen.shows("[EGA]"));
  EXPECT_EQ(r.screen.text(24), std::string(80, ' '));
  EXPECT_EQ(r.screen.attr(24, 0), 0x1F);
  const RunResult second = run("<Down><Tab>");
  EXPECT_EQ(box_words(second.screen), "Do you want to convert MYFONT to EGA ? NO   YES");
}

TEST_F(Convert, NameEntryScreen) {
  const RunResult r = run("<Tab>Y");
  const Screen& s = r.screen;
  EXPECT_EQ(s.text(11, 0, 36), "  Name of Input  File (EGA) FONT.EGA") << s.all();
  EXPECT_EQ(s.text(12, 0, 28), "  Name of Output File (VGA) ");
  // The field is 50 cells wide, columns 28 to 77: eight characters of suggestion and 42 blanks.
  // The attributes at 77 and 78 pin its right edge.
  EXPECT_EQ(s.text(12, 28, 50), "FONT.KSV" + std::string(42, ' '));
  EXPECT_EQ(s.attr(12, 28), 0x70);
  EXPECT_EQ(s.attr(12, 77), 0x70);
  EXPECT_EQ(s.attr(12, 78), 0x1F);
  EXPECT_EQ(s.text(23, 23, 33), "Enter the Name of the Output File");
  EXPECT_EQ(s.text(24, 33, 12), "<Esc>=Cancel");
  for (int c = 0; c < 80; ++c) {
    ASSERT_EQ(s.attr(23, c), 0x5F);
    ASSERT_EQ(s.attr(24, c), 0x5F);
  }
  // The cursor waits on the first character of the suggestion, not behind it, so that the first
  // key typed can replace the whole name.
  EXPECT_EQ(s.cursor_row, 12);
  EXPECT_EQ(s.cursor_col, 28);
  EXPECT_EQ(s.cursor_shape, 1);  // underline
  // A 16-row input suggests a name without a dot added.
  const RunResult vga_entry = run("<Down><Tab>Y");
  // Input has two blanks after it to match the longer word Output, so both labels take 26 columns
  // from column 2 and both names start in column 28.
  EXPECT_EQ(vga_entry.screen.text(11, 2, 32), "Name of Input  File (VGA) MYFONT");
  EXPECT_EQ(vga_entry.screen.text(12, 2, 35), "Name of Output File (EGA) MYFONTKSE");
}

// Esc does not count as NO here: it moves on to the name entry just as YES does. Leaving from
// there takes a second Esc, as NoAndEscPutTheListBack shows.
TEST_F(Convert, EscAtTheQuestionStillAsksForTheName) {
  const RunResult r = run("<Tab><Esc>");
  EXPECT_EQ(r.screen.text(12, 28, 8), "FONT.KSV") << r.screen.all();
}

TEST_F(Convert, WritesTheConvertedFileAndReadsTheListAgain) {
  RunResult r = run("<Tab>Y<Enter>");
  EXPECT_EQ(box_words(r.screen), "Font File [FONT.KSV] created ... Ok") << r.screen.all();
  // The file is already complete while the Ok box still waits for its key.
  EXPECT_EQ(file("FONT.KSV"), convert_font(ega, 14));
  // The box stands over the name entry; the list comes back only after it.
  EXPECT_EQ(r.screen.text(12, 2, 19), "Name of Output File");
  // Without this removal the next run would find FONT.KSV and ask about overwriting, and the
  // script's last <Enter> would answer that question instead of closing the Ok box.
  std::filesystem::remove(dir.file("FONT.KSV"));
  r = run("<Tab>Y<Enter><Enter>");
  const std::vector<std::string> lines = list_lines(r.screen);
  ASSERT_EQ(lines.size(), 3u) << r.screen.all();
  // The new file sorts between FONT.EGA and MYFONT. Its size of 4096 is 256 glyphs of 16 rows, and
  // the list marks it [VGA].
  EXPECT_EQ(lines[1].substr(0, 27), "FONT.KSV     [VGA]     4096");
  expect_first_line_highlighted(r.screen);
  EXPECT_EQ(r.screen.text(23, 26, 26), "Select a Font File to EDIT");

  // From the second line: the new list has its first line highlighted.
  r = run("<Down><Down><Tab>Y<Enter><Enter>");
  // FONT.KSV from the run before now holds the second line, so the script needs two <Down> keys to
  // reach MYFONT. The added MYFONTKSE makes four lines.
  EXPECT_EQ(file("MYFONTKSE"), convert_font(vga, 16));
  EXPECT_EQ(file("MYFONTKSE")->size(), 3584u);
  ASSERT_EQ(list_lines(r.screen).size(), 4u);
  expect_first_line_highlighted(r.screen);
}

TEST_F(Convert, TypingReplacesTheSuggestionInCapitals) {
  RunResult r = run("<Tab>Yn");
  EXPECT_EQ(r.screen.text(12, 28, 50), "N" + std::string(49, ' ')) << r.screen.all();
  run("<Tab>Ynew.fnt<Enter><Enter>");
  EXPECT_EQ(file("NEW.FNT"), convert_font(ega, 14));
  // The typed name is put in capitals before the file is created. The check relies on a file
  // system that tells the two spellings apart.
  EXPECT_FALSE(file("new.fnt"));
  EXPECT_FALSE(file("FONT.KSV"));
  // A Space typed first is a character as well: it empties the field and stands in
  // its first column.
  r = run("<Tab>Y<Space>");
  EXPECT_EQ(r.screen.text(12, 28, 50), std::string(50, ' ')) << r.screen.all();
  // The field looks blank whether the Space was stored or just cleared the suggestion. The cursor
  // in column 29, one past the field's start, shows that it was stored.
  EXPECT_EQ(r.screen.cursor_col, 29);
  r = run("<Tab>Y<Space>n");
  EXPECT_EQ(r.screen.text(12, 28, 50), " N" + std::string(48, ' ')) << r.screen.all();
}

TEST_F(Convert, LeftAndRightMoveInTheFieldAndAreBoundAgainAfterwards) {
  // Right twice, then X over the third character: FOXT.KSV.
  run("<Tab>Y<Right><Right>X<Enter><Enter>");
  // Moving first keeps the suggestion, and typing then overwrites: inserting the X would have
  // given FOXNT.KSV.
  EXPECT_EQ(file("FOXT.KSV"), convert_font(ega, 14));
  // Afterwards they do nothing again: in the map file name field of a font edit.
  run("<Tab>Y<Enter><Enter><Enter><F7>Dab<Left><Left>c<Enter>");
  // The script converts a file, closes the box, opens the first font and types a map name. If
  // <Left> still moved the cursor there, the c would overwrite the a and the file would be CB.MAP.
  EXPECT_TRUE(file("ABC.MAP"));
}

TEST_F(Convert, ExistingOutputAsksBeforeReplacing) {
  write_file(dir.file("FONT.KSV"), "old");
  RunResult r = run("<Tab>Y<Enter>");
  EXPECT_EQ(box_words(r.screen), "File [FONT.KSV] exists ! Overwrite ? NO   YES   CANCEL")
      << r.screen.all();
  // NO: the name entry again, with the name as typed.
  r = run("<Tab>Yother<Enter>");
  // The run before created OTHER, since no such file existed yet. Known text is put in its place
  // so that the next run has to ask and the NO answer can be seen to leave the file alone.
  write_file(dir.file("OTHER"), "old too");
  r = run("<Tab>Yother<Enter>N");
  EXPECT_EQ(r.screen.text(12, 28, 10), "OTHER     ") << r.screen.all();
  EXPECT_EQ(file("OTHER"), "old too");
  // CANCEL and Esc: back to the list, nothing written.
  const RunResult list = run("");
  // The reference list was taken after the last change to the folder, so a difference between the
  // screens can come only from the answer. CANCEL leaves the name entry altogether, whereas NO
  // returns to it.
  for (const char* answer : {"C", "<Esc>"}) {
    r = run(std::string("<Tab>Y<Enter>") + answer);
    EXPECT_EQ(file("FONT.KSV"), "old") << answer;
    expect_same_screen(r.screen, list.screen);
  }
  // YES replaces it.
  run("<Tab>Y<Enter>Y<Enter>");
  EXPECT_EQ(file("FONT.KSV"), convert_font(ega, 14));
}

TEST_F(Convert, ANameDifferingOnlyInCaseIsNotTheFileReplaced) {
  write_file(dir.file("font.ksv"), "lower");
  const RunResult r = run("<Tab>Y<Enter>");
  EXPECT_EQ(box_words(r.screen), "Font File [FONT.KSV] created ... Ok") << r.screen.all();
  EXPECT_EQ(file("font.ksv"), "lower");
  EXPECT_EQ(file("FONT.KSV"), convert_font(ega, 14));
}

// The whole input has to be read before the output replaces it, or the conversion would work on
// its own result. The first Y answers the convert question and the second the overwrite question.
// Afterwards FONT.EGA holds 16-row glyphs under its old name.
TEST_F(Convert, OntoTheInputItselfReplacesItWithItsConvertedForm) {
  run("<Tab>Yfont.ega<Enter>Y<Enter>");
  EXPECT_EQ(file("FONT.EGA"), convert_font(ega, 14));
}

TEST_F(Convert, NoAndEscPutTheListBack) {
  const RunResult list = run("");
  // In the third script the first <Esc> goes on to the name entry, x replaces the suggestion and
  // the second <Esc> gives up. That is why a file named X is looked for below.
  for (const char* keys : {"<Tab>N", "<Tab>Y<Esc>", "<Tab><Esc>x<Esc>"}) {
    const RunResult r = run(keys);
    expect_same_screen(r.screen, list.screen);
    // The name entry switches to an underline cursor, so the shape must be put back along with the
    // screen.
    EXPECT_EQ(r.screen.cursor_shape, list.screen.cursor_shape) << keys;
  }
  EXPECT_FALSE(file("FONT.KSV"));
  EXPECT_FALSE(file("X"));
}

// The list shows just twelve characters of a name, so the conversion must take the full name kept
// beside the line. The A's sort this file first, and no <Down> is needed.
TEST_F(Convert, LongNamesAreConvertedInFull) {
  write_file(dir.file("AAAALONGFONTNAME.F14"), ega);
  const RunResult r = run("<Tab>Y");
  EXPECT_EQ(r.screen.text(11, 2, 46), "Name of Input  File (EGA) AAAALONGFONTNAME.F14")
      << r.screen.all();
  EXPECT_EQ(r.screen.text(12, 28, 20), "AAAALONGFONTNAME.KSV");
  run("<Tab>Y<Enter><Enter>");
  EXPECT_EQ(file("AAAALONGFONTNAME.KSV"), convert_font(ega, 14));
}

std::vector<int> keys_of(const std::string& script) {
  return parse_key_script(script).value();
}

// The editor over a folder, with its font list built as the selection screen builds it.
struct ListRig : testing::EditorRig {
  ListRig(const std::string& folder, const std::string& keys) : EditorRig(keys_of(keys)) {
    // The folder is set before list() is called, because the font list is read from it in this
    // constructor. A test that changes a file after building the rig therefore works against an
    // outdated list.
    con.files().set_base(folder);
    for (const DirEntry& e : con.files().list().entries)
      font_list.push_back({font_list_line(e), e.name});
    // Sorted by the text shown, so that the line number passed to an action, counted from 1, picks
    // the matching entry and its full name.
    std::sort(font_list.begin(), font_list.end(),
              [](const auto& a, const auto& b) { return a.text < b.text; });
    con.set_colour("W+/B");
    con.write_at(7, 19, "the list before the action");
    // The marker text must be on the screen before the copy is taken. Tests look for it after an
    // action to tell that the list's screen stands again.
    actions.take_screen_copy();
    con.set_cursor(CursorShape::Hidden);
  }
  std::string screen() const {
    std::string s;
    for (int r = 0; r < 25; ++r) s += text(r, 0, 80) + "\n";
    return s;
  }
};

TEST(ConvertInput, AFileThatChangedSinceTheListingIsRefused) {
  TempDir dir;
  write_file(dir.file("FONT.EGA"), fixture_font(14, 1));
  {
    ListRig rig(dir.path(), "<Enter>");
    // Grown since the list was read.
    write_file(dir.file("FONT.EGA"), fixture_font(14, 1) + "more");
    // The script's one <Enter> answers the error box. A refused input returns GoOn, so the list
    // carries on as it was, without being read again.
    EXPECT_EQ(rig.actions.convert(1), PickAnswer::GoOn);
    EXPECT_NE(rig.screen().find("the list before the action"), std::string::npos);
  }
  write_file(dir.file("FONT.EGA"), fixture_font(14, 1));
  {
    ListRig shown(dir.path(), "");
    write_file(dir.file("FONT.EGA"), fixture_font(14, 1) + "more");
    // With an empty script the action stops at its first wait for a key and returns no value. That
    // leaves the box on the screen, where its words can be read.
    EXPECT_FALSE(shown.actions.convert(1).has_value());
    EXPECT_EQ(
        box_words(testing::parse_dumps(dump_screen(shown.adapter), dump_attrs(shown.adapter))),
        "Error OPENING Font File ... Ok");
  }
  {
    // Shrunk, or gone.
    write_file(dir.file("FONT.EGA"), fixture_font(14, 1));
    ListRig rig(dir.path(), "<Enter>");
    // 3000 bytes is short of the 256 * 14 = 3584 that a 14-row font needs.
    write_file(dir.file("FONT.EGA"), std::string(3000, 'x'));
    EXPECT_EQ(rig.actions.convert(1), PickAnswer::GoOn);
    ListRig gone(dir.path(), "<Enter>");
    std::filesystem::remove(dir.file("FONT.EGA"));
    EXPECT_EQ(gone.actions.convert(1), PickAnswer::GoOn);
    EXPECT_NE(gone.screen().find("the list before the action"), std::string::npos);
  }
  // Counts the folder's entries: a default-constructed directory_iterator is the end position. The
  // input was removed, so zero means that the refused conversions left no output or temporary
  // file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 0);
}

TEST(ConvertOutput, AFailedWriteIsToldAndLeavesNothing) {
  TempDir dir;
  write_file(dir.file("FONT.EGA"), fixture_font(14, 1));
  write_file(dir.file("FONT.KSV"), "old");
  // Y accepts the question, <Enter> takes the suggested FONT.KSV and the second Y allows
  // overwriting. The script ends there on purpose, so the error box stays up to be read.
  ListRig rig(dir.path(), "Y<Enter>Y");
  rig.con.files().inject_fault(FileOp::Write, ENOSPC);
  EXPECT_FALSE(rig.actions.convert(1).has_value());
  EXPECT_EQ(box_words(testing::parse_dumps(dump_screen(rig.adapter), dump_attrs(rig.adapter))),
            "Error creating FONT.KSV No space left on device Ok");
  EXPECT_EQ(read_file(dir.file("FONT.KSV")), "old");

  ListRig again(dir.path(), "Y<Enter>Y<Enter>");
  // A failing rename is reached at all because the new content goes to another file first and
  // takes the target's name last. That order is what keeps the old FONT.KSV whole when either step
  // fails.
  again.con.files().inject_fault(FileOp::Rename, EACCES);
  EXPECT_EQ(again.actions.convert(1), PickAnswer::GoOn);
  EXPECT_NE(again.screen().find("the list before the action"), std::string::npos);
  EXPECT_EQ(read_file(dir.file("FONT.KSV")), "old");
  // The input and the old target. A temporary file left behind would make three.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

TEST(ConvertResult, CompletedActionClosesTheListWithLastKeyOne) {
  TempDir dir;
  write_file(dir.file("MYFONT"), fixture_font(16, 1));
  ListRig rig(dir.path(), "Y<Enter><Enter>");
  EXPECT_EQ(rig.actions.convert(1), PickAnswer::Close);
  // The last key in the script is <Enter>, so the 1 is set by the action itself. Together with
  // Close it marks a completed conversion, whereas a failed one returns GoOn.
  EXPECT_EQ(rig.con.last_key(), 1);
  EXPECT_EQ(read_file(dir.file("MYFONTKSE")), convert_font(fixture_font(16, 1), 16));
  // A line number outside the list does nothing.
  EXPECT_EQ(rig.actions.convert(0), PickAnswer::GoOn);
  // The list has one line, so 0 and 2 lie just outside it on either side. The script is used up by
  // now, which means that these calls return without asking for a key.
  EXPECT_EQ(rig.actions.convert(2), PickAnswer::GoOn);
}

}  // namespace
}  // namespace kalvoset
