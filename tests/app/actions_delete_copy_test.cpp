// Deletion (Del) and copy (Ins) of a font file from the font list.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "dialog_text.h"
#include "e2e_util.h"

namespace kalvoset {
namespace {

using testing::box_words;
using testing::expect_first_line_highlighted;
using testing::expect_same_screen;
using testing::fixture_font;
using testing::inode_of;
using testing::read_file;
using testing::run_app;
using testing::RunResult;
using testing::Screen;
using testing::TempDir;
using testing::write_file;

// Reads the twelve name columns of rows 5 to 18 and cuts the padding. Longer names come back
// shortened, so tests of long names check the folder instead. The blank test comes first, so
// find_last_not_of always finds a character.
std::vector<std::string> list_names(const Screen& s) {
  std::vector<std::string> names;
  for (int r = 5; r <= 18; ++r) {
    const std::string name = s.text(r, 19, 12);
    if (name != std::string(12, ' '))
      names.push_back(name.substr(0, name.find_last_not_of(' ') + 1));
  }
  return names;
}

// A.FNT is the first line, on row 5, and B.FNT the second, on row 6. Their heights differ, so a
// file made from the wrong line also has the wrong size: 4096 bytes against 3584.
class FileActions : public testing::FolderRun {
 protected:
  void SetUp() override {
    write_file(dir.file("A.FNT"), a);
    write_file(dir.file("B.FNT"), b);
  }
  const std::string a = fixture_font(16, 41);
  const std::string b = fixture_font(14, 42);
};

TEST_F(FileActions, DeleteAsksOverTheListAndKeepsTheFileOnNoOrEsc) {
  const RunResult list = run("");
  RunResult r = run("<Down><Del>");
  EXPECT_EQ(box_words(r.screen), "Do you want to delete [B.FNT] ? NO   YES") << r.screen.all();
  // The deletion draws nothing else: the list stays under the box.
  EXPECT_EQ(r.screen.text(5, 19, 42), list.screen.text(5, 19, 42));
  EXPECT_EQ(r.screen.text(6, 19, 42), list.screen.text(6, 19, 42));
  EXPECT_EQ(r.screen.text(23), list.screen.text(23));
  // <Enter> stands with the refusals because NO is the button selected when the box opens.
  // Deleting takes a deliberate Y.
  for (const char* answer : {"N", "<Esc>", "<Enter>"}) {
    r = run(std::string("<Down><Del>") + answer);
    EXPECT_EQ(file("B.FNT"), b) << answer;
    // Still the same list, the second line highlighted.
    EXPECT_EQ(r.screen.attr(6, 19), 0x70) << answer;
    EXPECT_EQ(r.screen.text(6, 19, 42), list.screen.text(6, 19, 42));
  }
}

// No Ok box follows a deletion: the script ends at Y and the list is already there, read again,
// with the highlight back on the first line although the second had been picked.
TEST_F(FileActions, DeleteYesErasesAndReadsTheListAgain) {
  const RunResult r = run("<Down><Del>Y");
  EXPECT_FALSE(file("B.FNT"));
  EXPECT_EQ(file("A.FNT"), a);
  EXPECT_EQ(list_names(r.screen), (std::vector<std::string>{"A.FNT"}));
  expect_first_line_highlighted(r.screen);
}

// Both names appear as 0AAALONGFONT in the list, so the text on the screen cannot tell them apart.
// The action has to use the full name stored with the line, or it could erase the wrong file.
TEST_F(FileActions, DeleteActsOnTheFullName) {
  write_file(dir.file("0AAALONGFONTNAME.F16"), a);
  write_file(dir.file("0AAALONGFONTNAMX"), a);  // shown with the same twelve characters
  const RunResult r = run("<Del>");
  EXPECT_EQ(box_words(r.screen), "Do you want to delete [0AAALONGFONTNAME.F16] ? NO   YES")
      << r.screen.all();
  run("<Del>Y");
  EXPECT_FALSE(file("0AAALONGFONTNAME.F16"));
  EXPECT_TRUE(file("0AAALONGFONTNAMX"));
}

// A copy has no question before it: <Ins> leads straight to the name entry. The field starts
// empty, as there is no suggested name.
TEST_F(FileActions, CopyNameEntryScreen) {
  const RunResult r = run("<Ins>");
  const Screen& s = r.screen;
  EXPECT_EQ(s.text(12, 0, 28), "  Copy File A.FNT to" + std::string(8, ' ')) << s.all();
  // The field follows the label: "Copy File A.FNT to" ends on column 19, the field starts on 21.
  EXPECT_EQ(s.attr(12, 20), 0x1F);
  EXPECT_EQ(s.attr(12, 21), 0x70);
  EXPECT_EQ(s.attr(12, 70), 0x70);
  EXPECT_EQ(s.attr(12, 71), 0x1F);
  EXPECT_EQ(s.text(11), std::string(80, ' '));  // no input line for a copy
  EXPECT_EQ(s.text(23, 23, 33), "Enter the Name of the Output File");
  EXPECT_EQ(s.text(24, 33, 12), "<Esc>=Cancel");
  EXPECT_EQ(s.cursor_shape, 1);
  EXPECT_FALSE(s.shows("[VGA]"));  // rows 2-24 cleared
  // A twelve-character name puts the field on columns 28-77.
  write_file(dir.file("0TWELVECHARS"), a);
  const RunResult twelve = run("<Ins>");
  // The field moves with the length of the name and starts at column 16 plus that length: 5
  // characters give 21, 12 give 28. Its width stays at 50 cells, which makes 77 the last column
  // here.
  EXPECT_EQ(twelve.screen.text(12, 2, 25), "Copy File 0TWELVECHARS to");
  EXPECT_EQ(twelve.screen.attr(12, 27), 0x1F);
  EXPECT_EQ(twelve.screen.attr(12, 28), 0x70);
  EXPECT_EQ(twelve.screen.attr(12, 77), 0x70);
}

// Success is not announced. The script ends with the <Enter> after the name and the list is back
// at once, while a conversion shows an Ok box first.
TEST_F(FileActions, CopyWritesTheCopyAndReadsTheListAgain) {
  const RunResult r = run("<Down><Ins>copy.fnt<Enter>");
  EXPECT_EQ(file("COPY.FNT"), b);
  EXPECT_EQ(file("B.FNT"), b);
  EXPECT_EQ(list_names(r.screen), (std::vector<std::string>{"A.FNT", "B.FNT", "COPY.FNT"}));
  expect_first_line_highlighted(r.screen);
}

TEST_F(FileActions, CopyOntoAnExistingFileAsks) {
  write_file(dir.file("C"), "old");
  RunResult r = run("<Ins>c<Enter>");
  EXPECT_EQ(box_words(r.screen), "File [C] exists ! Overwrite ? NO   YES   CANCEL")
      << r.screen.all();
  // NO returns to the name entry with the typed name kept, already in capitals, so it can be
  // corrected instead of typed again.
  r = run("<Ins>c<Enter>N");
  EXPECT_EQ(r.screen.text(12, 21, 3), "C  ") << r.screen.all();
  EXPECT_EQ(r.screen.text(12, 2, 18), "Copy File A.FNT to");
  const RunResult list = run("");
  for (const char* answer : {"C", "<Esc>"}) {
    r = run(std::string("<Ins>c<Enter>") + answer);
    EXPECT_EQ(file("C"), "old");
    expect_same_screen(r.screen, list.screen);
  }
  run("<Ins>c<Enter>Y");
  EXPECT_EQ(file("C"), a);
}

TEST_F(FileActions, CopyOntoItselfLeavesTheFileUnchanged) {
  // A hard link gives the same file a second name, so comparing names would not reveal that source
  // and target are one. It is asserted because without the link the second script would be an
  // ordinary copy.
  ASSERT_EQ(::link(dir.file("A.FNT").c_str(), dir.file("SAME.LNK").c_str()), 0);
  const ino_t before = inode_of(dir.file("A.FNT"));
  for (const char* keys : {"<Ins>a.fnt<Enter>Y", "<Ins>same.lnk<Enter>Y"}) {
    const RunResult r = run(keys);
    EXPECT_EQ(file("A.FNT"), a) << keys;
    // Equal content would not be enough: writing a new file and renaming it over the old one would
    // also keep the bytes. Unchanged inode numbers show that neither name was replaced and that
    // the link between them still holds.
    EXPECT_EQ(inode_of(dir.file("A.FNT")), before) << keys;
    EXPECT_EQ(inode_of(dir.file("SAME.LNK")), before) << keys;
    EXPECT_EQ(list_names(r.screen), (std::vector<std::string>{"A.FNT", "B.FNT", "SAME.LNK"}))
        << r.screen.all();
  }
}

// Capitals are applied to the whole path, directory part included. After the box is closed the
// list is read again from its first line, unlike a failed conversion, which goes back to the list
// as it stood.
TEST_F(FileActions, CopyFailureIsToldAndTheListReadAgain) {
  RunResult r = run("<Ins>nodir/x<Enter>");
  EXPECT_EQ(box_words(r.screen), "Error copying A.FNT to NODIR/X No such file or directory Ok")
      << r.screen.all();
  r = run("<Ins>nodir/x<Enter><Enter>");
  EXPECT_EQ(list_names(r.screen), (std::vector<std::string>{"A.FNT", "B.FNT"}));
  expect_first_line_highlighted(r.screen);
}

// The reference run also presses <Down>, so the screen put back must have its highlight on the
// second line, where the copy began.
TEST_F(FileActions, CopyEscPutsTheListBack) {
  const RunResult list = run("<Down>");
  const RunResult r = run("<Down><Ins>xyz<Esc>");
  expect_same_screen(r.screen, list.screen);
  EXPECT_FALSE(file("XYZ"));
}

TEST_F(FileActions, CopyTakesTheFullName) {
  write_file(dir.file("0AAALONGFONTNAME.F16"), b);
  const RunResult r = run("<Ins>");
  // The label grows to 33 columns for this 20-character name instead of cutting it.
  EXPECT_EQ(r.screen.text(12, 2, 33), "Copy File 0AAALONGFONTNAME.F16 to") << r.screen.all();
  run("<Ins>short<Enter>");
  EXPECT_EQ(file("SHORT"), b);
}

std::vector<int> keys_of(const std::string& script) {
  return parse_key_script(script).value();
}

TEST(DeleteFailure, TheListIsReadAgainAndStillShowsTheFile) {
  TempDir dir;
  write_file(dir.file("A.FNT"), fixture_font(16, 1));
  testing::EditorRig rig(keys_of("Y"));
  rig.con.files().set_base(dir.path());
  rig.font_list.push_back({font_list_line(rig.con.files().list().entries[0]), "A.FNT"});
  rig.con.files().inject_fault(FileOp::Erase, EACCES);
  // The script holds only the Y, so a box waiting for another key would leave the action without a
  // value. The failed deletion instead closes the list quietly with last key 1, the same result as
  // a completed action, and the file shows up again when the list is read.
  EXPECT_EQ(rig.actions.delete_file(1), PickAnswer::Close);
  EXPECT_EQ(rig.con.last_key(), 1);
  EXPECT_EQ(read_file(dir.file("A.FNT")), fixture_font(16, 1));
}

TEST(CopyWriteFailure, KeepsTheOldTarget) {
  TempDir dir;
  write_file(dir.file("A.FNT"), fixture_font(16, 1));
  write_file(dir.file("C"), "old");
  // The keys are the target name, <Enter>, Y to overwrite, and a last <Enter> for the error box.
  // The second rig below leaves that last key out to keep the box on the screen.
  testing::EditorRig rig(keys_of("c<Enter>Y<Enter>"));
  rig.con.files().set_base(dir.path());
  rig.font_list.push_back({font_list_line(rig.con.files().list().entries[0]), "A.FNT"});
  rig.con.files().inject_fault(FileOp::Write, EIO);
  EXPECT_EQ(rig.actions.copy_file(1), PickAnswer::Close);
  EXPECT_EQ(rig.con.last_key(), 1);
  EXPECT_EQ(read_file(dir.file("C")), "old");
  // Only A.FNT and C remain, so the failed write left no partly written file behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);

  testing::EditorRig shown(keys_of("c<Enter>Y"));
  shown.con.files().set_base(dir.path());
  shown.font_list = rig.font_list;
  shown.con.files().inject_fault(FileOp::Write, EIO);
  EXPECT_FALSE(shown.actions.copy_file(1).has_value());
  EXPECT_EQ(box_words(testing::parse_dumps(dump_screen(shown.adapter), dump_attrs(shown.adapter))),
            "Error copying A.FNT to C Input/output error Ok");
}

}  // namespace
}  // namespace kalvoset
