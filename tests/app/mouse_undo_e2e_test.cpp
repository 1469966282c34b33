// Whole runs of the program with the mouse and with undo: drawing dots and strokes and saving,
// the font list, the character map and the message boxes by clicks, double clicks and the
// wheel, and undo and redo of kept character edits on the selection screen.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "e2e_util.h"
#include "kalvoset/console/keys.h"

namespace kalvoset {
namespace {

using testing::EditorRig;
using testing::fixture_font;
using testing::read_file;
using testing::run_app;
using testing::RunResult;
using testing::TempDir;
using testing::write_file;

// The font list's first two lines (rows 5 and 6), the map cells of codes 65 and 66, the first
// dot of the EDITED grid, and the options of "Save (modified) font file ?" (row 13: " Yes " at
// columns 34-38, " No " at 40-43) and of "Save the changed character ?" (the same places).
constexpr const char* kOpenA = "<DClick:5,25>";
constexpr const char* kEdit65 = "<DClick:7,2>";
constexpr const char* kEdit66 = "<DClick:7,3>";
constexpr const char* kYes = "<Click:13,36>";
constexpr const char* kNo = "<Click:13,42>";
constexpr int kCode = 65;

class MouseRun : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(dir.file("A.FNT"), font16);
    write_file(dir.file("B.FNT"), font14);
  }
  RunResult run(const std::string& script) { return run_app(dir.path(), script); }
  // The byte of row r (0-based) of code's glyph in the 16-row font.
  std::size_t at(int code, int r) const { return static_cast<std::size_t>(code * 16 + r); }

  TempDir dir;
  const std::string font16 = fixture_font(16, 31);
  const std::string font14 = fixture_font(14, 32);
};

TEST_F(MouseRun, AClickedDotIsSaved) {
  const RunResult r =
      run(std::string(kOpenA) + kEdit65 + "<Click:5,57><Enter><Esc>" + kYes + "<Esc>");
  EXPECT_EQ(r.status, 0) << r.screen.all();
  std::string expected = font16;
  expected[at(kCode, 0)] = static_cast<char>(expected[at(kCode, 0)] ^ 0x80);
  EXPECT_EQ(read_file(dir.file("A.FNT")), expected);
}

TEST_F(MouseRun, AStrokeIsSaved) {
  // Along the top row, then down the rightmost column to the last row: every dot takes the
  // flipped value of the top-left one.
  const RunResult r =
      run(std::string(kOpenA) + kEdit65 +
          "<Press:5,57><Drag:5,64><Drag:20,64><Release:20,64><Enter><Esc>" + kYes + "<Esc>");
  EXPECT_EQ(r.status, 0) << r.screen.all();
  const bool ink = (static_cast<unsigned char>(font16[at(kCode, 0)]) & 0x80) == 0;
  std::string expected = font16;
  expected[at(kCode, 0)] = static_cast<char>(ink ? 0xFF : 0x00);
  for (int row = 1; row < 16; ++row) {
    const auto b = static_cast<unsigned char>(expected[at(kCode, row)]);
    expected[at(kCode, row)] = static_cast<char>(ink ? (b | 0x01) : (b & 0xFE));
  }
  EXPECT_EQ(read_file(dir.file("A.FNT")), expected);
}

TEST_F(MouseRun, NoClickedInTheSaveQuestionSavesNothing) {
  const RunResult r = run(std::string(kOpenA) + kEdit65 + "<Click:5,57><Enter><Esc>" + kNo);
  EXPECT_EQ(r.status, 3);
  EXPECT_TRUE(r.screen.shows("-+- FONT SELECTION SCREEN -+-")) << r.screen.all();
  EXPECT_EQ(read_file(dir.file("A.FNT")), font16);
}

TEST_F(MouseRun, FontListClicksAndTheWheel) {
  struct Case {
    const char* name;
    std::string script;
    const char* opened;  // the name on the font line under the character map
  };
  const std::vector<Case> cases = {
      {"a double click opens its line", "<DClick:6,40>", "B.FNT"},
      {"a click highlights, Enter opens", "<Click:6,20><Enter>", "B.FNT"},
      {"a click and a click back", "<Click:6,20><Click:5,20><Enter>", "A.FNT"},
      {"a click below the last line changes nothing", "<Click:9,20><Enter>", "A.FNT"},
      {"the wheel moves one line a notch", "<WheelDown:10,30><Enter>", "B.FNT"},
      {"and back", "<WheelDown:10,30><WheelUp:10,30><Enter>", "A.FNT"},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    const RunResult r = run(tc.script);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.screen.text(14).find(tc.opened), 3U) << r.screen.all();
  }
}

TEST_F(MouseRun, CharacterMapClicksDoubleClicksAndTheWheel) {
  struct Case {
    const char* name;
    std::string script;  // after the font opened
    int row, col;        // the map cursor afterwards
  };
  const std::vector<Case> cases = {
      {"a click moves the cursor", "<Click:7,2>", 7, 2},
      {"the map's last cell", "<Click:12,32>", 12, 32},
      {"the frame is no cell", "<Click:7,2><Click:4,5><Click:7,33><Click:13,5>", 7, 2},
      {"the wheel: one row a notch", "<Click:7,2><WheelDown:0,0><WheelDown:20,70>", 9, 2},
      {"the wheel stops at the top", "<Click:6,9><WheelUp:0,0><WheelUp:0,0><WheelUp:0,0>", 5, 9},
      {"the wheel stops at the bottom", "<Click:11,9><WheelDown:0,0><WheelDown:0,0>", 12, 9},
      {"keys go on from a click", "<Click:7,2><Right>", 7, 3},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    const RunResult r = run(std::string("<Enter>") + tc.script);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.screen.cursor_row, tc.row) << r.screen.all();
    EXPECT_EQ(r.screen.cursor_col, tc.col);
  }
  // A double click edits its code: the status box shows it, the grid cursor stands on the
  // first dot.
  const RunResult r = run(std::string("<Enter>") + kEdit66);
  EXPECT_TRUE(r.screen.shows("-+- CHARACTER EDITING SCREEN -+-")) << r.screen.all();
  EXPECT_EQ(r.screen.text(6, 49, 3), " 66");
  EXPECT_EQ(r.screen.cursor_row, 5);
  EXPECT_EQ(r.screen.cursor_col, 57);
}

TEST_F(MouseRun, F8sMapAndItsBoxByTheMouse) {
  // F8, "CHARACTER MAP" clicked (row 13, columns 13-27), code 66 double clicked in the map.
  const RunResult r = run(std::string("<Enter>") + kEdit65 + "<F8><Click:13,20>" + kEdit66 +
                          "<Enter><F10><Esc><Esc>");
  EXPECT_EQ(r.status, 0) << r.screen.all();
  std::string expected = font16;
  std::memcpy(&expected[at(kCode, 0)], &font16[at(66, 0)], 16);
  EXPECT_EQ(read_file(dir.file("A.FNT")), expected);
}

TEST_F(MouseRun, ExportByTheMouse) {
  // The name typed with a slip, mended by a click on it (the text starts at column 31); codes
  // taken from the map behind the dialogue: a click for the first code, a click on the last
  // code's field (row 20) and a double click on code 70, which goes on to the question; "YES"
  // (row 14, columns 36-38), then "NO" (columns 35-36) of "Export more ?" clicked.
  const std::string dest = fixture_font(16, 77);
  write_file(dir.file("DEST.F16"), dest);
  const RunResult r =
      run(std::string(kOpenA) +
          "<F8>DEXT.F16<Click:17,33>S<Enter><Click:7,2><Click:20,51><DClick:7,7><Click:14,37>"
          "<Click:14,35><Esc>");
  EXPECT_EQ(r.status, 3) << r.screen.all();
  std::string expected = dest;
  std::memcpy(&expected[at(65, 0)], &font16[at(65, 0)], 6 * 16);
  EXPECT_TRUE(read_file(dir.file("DEST.F16")) == expected) << "the destination holds other glyphs";
  EXPECT_TRUE(read_file(dir.file("A.FNT")) == font16) << "the open font changed";
}

TEST_F(MouseRun, KeptEditsAreUndoneAndRedoneOnTheSelectionScreen) {
  struct Case {
    const char* name;
    std::string script;  // after 65 inverted and kept, then 66 cleared and kept
    int row, col;        // the map cursor afterwards
    bool inverted65, cleared66;
  };
  const std::vector<Case> cases = {
      {"nothing undone", "<Home>", 7, 1, true, true},
      {"one undo: 66 back, the cursor on it", "<Home><C-Z>", 7, 3, true, false},
      {"two undos: 65 back too", "<Home><C-Z><C-Z>", 7, 2, false, false},
      {"more undos than edits", "<C-Z><C-Z><C-Z><C-Z><End>", 7, 32, false, false},
      {"undo and redo", "<C-Z><C-Z><C-U><Home>", 7, 1, true, false},
      {"a redo goes to its code", "<C-Z><C-Z><Home><C-U>", 7, 2, true, false},
      {"nothing to redo: the cursor stays", "<C-Z><C-Z><C-U><C-U><Home><C-U>", 7, 1, true, true},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    write_file(dir.file("A.FNT"), font16);
    const std::string edits =
        std::string("<Enter>") + kEdit65 + "<F9><Enter>" + kEdit66 + "<F10><Enter>" + tc.script;
    const RunResult shown = run(edits);
    EXPECT_EQ(shown.screen.cursor_row, tc.row) << shown.screen.all();
    EXPECT_EQ(shown.screen.cursor_col, tc.col);
    // Saved with F10 and left.
    const RunResult saved = run(edits + "<F10><Esc><Esc>");
    EXPECT_EQ(saved.status, 0) << saved.screen.all();
    std::string expected = font16;
    if (tc.inverted65) {
      for (int row = 0; row < 16; ++row)
        expected[at(65, row)] = static_cast<char>(~expected[at(65, row)]);
    }
    if (tc.cleared66) std::memset(&expected[at(66, 0)], 0, 16);
    EXPECT_EQ(read_file(dir.file("A.FNT")), expected);
  }
}

TEST_F(MouseRun, EscAnsweredYesIsAKeptEditAndNoIsNone) {
  // 65 inverted and kept by Esc and "Yes", 66 inverted and given up by Esc and "No": one
  // undo takes back 65's edit, and the font is as it was.
  const RunResult r = run(std::string("<Enter>") + kEdit65 + "<F9><Esc>" + kYes + kEdit66 +
                          "<F9><Esc>" + kNo + "<C-Z><Esc><Esc>");
  EXPECT_EQ(r.status, 0) << r.screen.all();
  EXPECT_FALSE(r.screen.shows("Save (modified)"));
  EXPECT_EQ(read_file(dir.file("A.FNT")), font16);
}

TEST(SelectionUndo, TheAdapterShowsTheUndoneFontAtOnce) {
  using namespace kalvoset::key;
  const std::string image = fixture_font(16, 41);
  // Code 0 inverted and kept, code 1 cleared and kept, then one undo; the keys run out on
  // the selection screen.
  EditorRig rig({kEnter, kF9, kEnter, kRight, kEnter, kF10, kEnter, kHome, kCtrlZ});
  FontEditSession session = rig.session("A.FNT", image);
  // The title as the last key read saw it (the end of the run puts "Kalvoset" back).
  std::string title;
  rig.con.set_key_read_observer([&] { title = rig.con.title(); });
  EXPECT_FALSE(session.run(rig.run).has_value());
  std::string inverted0(16, '\0');
  for (int r = 0; r < 16; ++r)
    inverted0[static_cast<std::size_t>(r)] = static_cast<char>(~image[static_cast<std::size_t>(r)]);
  std::string expected = image;
  expected.replace(0, 16, inverted0);
  EXPECT_EQ(session.working(), expected);
  for (int code = 0; code < 2; ++code) {
    const std::string shown(reinterpret_cast<const char*>(rig.adapter.glyph(code)), 16);
    EXPECT_EQ(shown, expected.substr(static_cast<std::size_t>(code * 16), 16)) << code;
  }
  EXPECT_EQ(rig.adapter.cursor_row(), 5);
  EXPECT_EQ(rig.adapter.cursor_col(), 2);
  EXPECT_EQ(title, "Kalvoset - A.FNT *");

  // Both edits undone: the font is as read, and the title loses its mark.
  EditorRig back({kEnter, kF9, kEnter, kRight, kEnter, kF10, kEnter, kCtrlZ, kCtrlZ});
  FontEditSession unchanged = back.session("A.FNT", image);
  back.con.set_key_read_observer([&] { title = back.con.title(); });
  EXPECT_FALSE(unchanged.run(back.run).has_value());
  EXPECT_EQ(unchanged.working(), image);
  EXPECT_EQ(title, "Kalvoset - A.FNT");
}

}  // namespace
}  // namespace kalvoset
