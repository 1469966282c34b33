// The character editing screen with the mouse and with undo and redo: clicks and strokes in
// the EDITED grid, what the mouse leaves alone, and tables of changes taken back and made
// again (the glyph stored, the grid shown, the font loaded, the grid cursor).
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "edit_rig.h"
#include "glyph_edits.h"

namespace kalvoset {
namespace {

using testing::EditRig;

constexpr int kCode = 65;
constexpr int kHeight = 16;

// A screen cell of the EDITED grid: row 5 is pixel row 1, column 57 is element 8.
struct Dot {
  int row, col;
};

// The glyph with the dots given the value.
Glyph painted(Glyph g, const std::vector<Dot>& dots, std::uint8_t value) {
  for (const Dot& d : dots) g.at(d.row - 4, 65 - d.col) = value;
  return g;
}

std::uint8_t pixel_at(const Glyph& g, Dot d) {
  return g.at(d.row - 4, 65 - d.col);
}

struct StrokeCase {
  const char* name;
  std::string script;     // mouse items after the screen opened
  std::vector<Dot> dots;  // every dot that takes the pressed dot's flipped value
  Dot cursor;             // where the grid cursor stands afterwards
};

TEST(MouseGrid, ClicksAndStrokesPaintTheDotsOnThePointersWay) {
  const std::vector<StrokeCase> cases = {
      {"a click flips one dot", "<Click:5,57>", {{5, 57}}, {5, 57}},
      {"a click in the last row and column", "<Click:20,64>", {{20, 64}}, {20, 64}},
      {"a drag along a row",
       "<Press:6,58><Drag:6,59><Drag:6,60><Release:6,60>",
       {{6, 58}, {6, 59}, {6, 60}},
       {6, 60}},
      {"a drag that skips dots paints the straight line between",
       "<Press:5,57><Drag:5,61><Drag:9,61><Release:9,61>",
       {{5, 57}, {5, 58}, {5, 59}, {5, 60}, {5, 61}, {6, 61}, {7, 61}, {8, 61}, {9, 61}},
       {9, 61}},
      {"a diagonal",
       "<Press:5,57><Drag:9,61><Release:9,61>",
       {{5, 57}, {6, 58}, {7, 59}, {8, 60}, {9, 61}},
       {9, 61}},
      {"a shallow slope",
       "<Press:5,57><Drag:7,64><Release:7,64>",
       {{5, 57}, {5, 58}, {6, 59}, {6, 60}, {6, 61}, {6, 62}, {7, 63}, {7, 64}},
       {7, 64}},
      {"outside the grid nothing; back in it goes on",
       "<Press:10,63><Drag:10,66><Drag:12,75><Drag:14,70><Drag:14,62><Release:14,62>",
       {{10, 63}, {10, 64}, {14, 64}, {14, 63}, {14, 62}},
       {14, 62}},
      {"leaving over the top and coming back",
       "<Press:5,60><Drag:3,60><Drag:3,62><Drag:5,62><Release:5,62>",
       {{5, 60}, {5, 62}},
       {5, 62}},
      {"a drag after the release paints nothing",
       "<Click:8,60><Drag:8,61><Drag:8,62>",
       {{8, 60}},
       {8, 60}},
      {"a key ends the stroke", "<Press:8,60><Right><Drag:8,62>", {{8, 60}}, {8, 61}},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    EditRig rig(kHeight, tc.script);
    const Glyph before = rig.stored(kCode);
    EXPECT_FALSE(rig.edit(kCode));
    const std::uint8_t value = glyph_ops::flipped(pixel_at(before, tc.dots.front()));
    const Glyph expected = painted(before, tc.dots, value);
    EXPECT_EQ(rig.stored(kCode), expected);
    EXPECT_EQ(rig.grid(57), expected);
    EXPECT_EQ(rig.grid(70), before) << "the ORIGINAL grid stays";
    EXPECT_EQ(rig.adapter.cursor_row(), tc.cursor.row);
    EXPECT_EQ(rig.adapter.cursor_col(), tc.cursor.col);
    // Auto-update is off: the font in the adapter is the one the screen opened with.
    EXPECT_EQ(rig.shown(kCode), before);
    EXPECT_EQ(rig.loads(), 0);
  }
}

TEST(MouseGrid, AStrokePaintsThePressedDotsNewValueOverDotsOfEitherValue) {
  // Row 1 of a glyph whose left half is ink: a stroke from a blank dot inks the whole row.
  std::string image = testing::patterned_image(kHeight);
  image[kCode * kHeight] = static_cast<char>(0xF0);
  EditRig rig(kHeight, "<Press:5,64><Drag:5,57><Release:5,57>", image);
  EXPECT_FALSE(rig.edit(kCode));
  const Glyph g = rig.stored(kCode);
  for (int e = 1; e <= 8; ++e) EXPECT_EQ(g.at(1, e), kInkPixel) << e;
  EXPECT_EQ(rig.session.working()[kCode * kHeight], '\xFF');
}

TEST(MouseGrid, EveryPressIsAClickAndTheRestOfTheScreenIgnoresTheMouse) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"a double click flips twice", "<DClick:7,59>"},
      {"the ORIGINAL grid", "<Click:5,70><DClick:10,74><Press:6,71><Drag:6,75><Release:6,75>"},
      {"left of the grid", "<Click:5,56>"},
      {"below the grid", "<Click:21,57>"},
      {"the reference map", "<Click:7,2><DClick:7,2><WheelDown:7,2>"},
      {"the right button", "<Click:6,58,right><Press:6,58,middle><Drag:6,60><Release:6,60>"},
      {"the wheel", "<WheelUp:6,58><WheelDown:6,58>"},
      {"a stroke begun outside", "<Press:5,50><Drag:5,60><Drag:8,60><Release:8,60>"},
  };
  for (const auto& [name, script] : cases) {
    SCOPED_TRACE(name);
    EditRig rig(kHeight, script);
    const Glyph before = rig.stored(kCode);
    EXPECT_FALSE(rig.edit(kCode));
    EXPECT_EQ(rig.stored(kCode), before);
    EXPECT_EQ(rig.grid(57), before);
  }
  // A double click leaves the cursor on its dot.
  EditRig rig(kHeight, "<DClick:7,59>");
  EXPECT_FALSE(rig.edit(kCode));
  EXPECT_EQ(rig.adapter.cursor_row(), 7);
  EXPECT_EQ(rig.adapter.cursor_col(), 59);
}

TEST(MouseGrid, WithAutoUpdateEveryPaintedDotIsLoaded) {
  std::string image = testing::patterned_image(kHeight);
  image[kCode * kHeight] = '\0';  // row 1 blank: every dot of the stroke changes
  EditRig rig(kHeight, "<Tab><Press:5,57><Drag:5,59><Release:5,59>", image);
  const Glyph before = rig.stored(kCode);
  EXPECT_FALSE(rig.edit(kCode));
  const Glyph expected =
      painted(before, {{5, 57}, {5, 58}, {5, 59}}, glyph_ops::flipped(before.at(1, 8)));
  EXPECT_EQ(rig.stored(kCode), expected);
  EXPECT_EQ(rig.shown(kCode), expected);
  // The switch loads once, the press once, each dot of the drag once.
  EXPECT_EQ(rig.loads(), 4);
}

// ---- undo and redo ----

// The state after running the script on a fresh screen of code 65: the glyph stored, the
// EDITED grid, the font the adapter shows, the cursor.
struct Outcome {
  Glyph stored, grid, shown;
  int row = 0, col = 0;
};

Outcome run_script(const std::string& script) {
  EditRig rig(kHeight, script);
  EXPECT_FALSE(rig.edit(kCode)) << script;
  return {rig.stored(kCode), rig.grid(57), rig.shown(kCode), rig.adapter.cursor_row(),
          rig.adapter.cursor_col()};
}

std::string repeat(const std::string& item, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += item;
  return s;
}

struct UndoCase {
  const char* name;
  std::vector<std::string> changes;  // each one step, or none when it changes nothing
  int steps;                         // how many of them change the glyph
  int undos, redos;
};

TEST(Undo, UndosAndRedosGoBackAndForthOverTheChanges) {
  // Each change moves the cursor off the place it changed, so that the cursor staying put
  // on undo shows.
  const std::vector<std::string> mixed = {
      "<Space>",                                                 // a dot
      "<Press:9,60><Drag:9,64><Drag:12,64><Release:12,64><Up>",  // a stroke
      "<F9>",                                                    // invert
      "<C-Y>",                                                   // delete line
      "<F5><Down>",                                              // mirror
      "<Click:15,58><Home>",                                     // a dot by the mouse
      "<F3><Enter>",                                             // a copy: no change
      "<F10>",                                                   // clear
      "<F4>",                                                    // paste
      "<F7><Right><Down><Enter>",                                // scroll mode kept
      "<C-O>",                                                   // back to the original
      "<F7><Right><Esc>N",                                       // scroll mode given up
      "<Ins>",
      "<Del>",
      "<F6>",
  };
  const std::vector<UndoCase> cases = {
      {"one undo", mixed, 13, 1, 0},
      {"three undos", mixed, 13, 3, 0},
      {"all the way back", mixed, 13, 13, 0},
      {"past the first change nothing more", mixed, 13, 20, 0},
      {"undo then redo", mixed, 13, 4, 4},
      {"redo past the last undone nothing more", mixed, 13, 2, 5},
      {"back to the start and forward half", mixed, 13, 13, 6},
      {"a redo with nothing undone", mixed, 13, 0, 2},
      {"a stroke is one step", {"<Space>", "<Press:8,57><Drag:8,64><Release:8,64>"}, 2, 1, 0},
      {"a double click is two", {"<Click:6,60>", "<Click:6,60>"}, 2, 1, 0},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    std::vector<std::string> prefixes = {""};
    std::string all;
    for (const std::string& c : tc.changes) {
      all += c;
      prefixes.push_back(all);
    }
    std::vector<Glyph> states;
    for (const std::string& p : prefixes) states.push_back(run_script(p).stored);
    // The steps are the changes that changed the glyph.
    std::vector<Glyph> steps = {states.front()};
    for (std::size_t i = 1; i < states.size(); ++i) {
      if (!(states[i] == steps.back())) steps.push_back(states[i]);
    }
    const int last = static_cast<int>(steps.size()) - 1;
    ASSERT_EQ(last, tc.steps);
    const int back = std::max(0, last - tc.undos);
    const int expected = std::min(last, back + tc.redos);

    const Outcome plain = run_script(all);
    const Outcome undone = run_script(all + repeat("<C-Z>", tc.undos) + repeat("<C-U>", tc.redos));
    EXPECT_EQ(undone.stored, steps[static_cast<std::size_t>(expected)]) << "step " << expected;
    EXPECT_EQ(undone.grid, undone.stored);
    EXPECT_EQ(undone.row, plain.row) << "the grid cursor stays";
    EXPECT_EQ(undone.col, plain.col);
  }
}

TEST(Undo, ANewChangeDropsTheRedoSteps) {
  const Outcome o = run_script("<F9><F5><F6><C-Z><C-Z><F10><C-U><C-U>");
  EXPECT_EQ(o.stored, run_script("<F9><F10>").stored);
  // Undo after it goes back over the new change, then the older ones.
  EXPECT_EQ(run_script("<F9><F5><F6><C-Z><C-Z><F10><C-Z>").stored, run_script("<F9>").stored);
}

TEST(Undo, AThousandStepsBackToTheGlyphAsTheScreenOpened) {
  // 1,000 flips, each of a dot that Right then leaves: every one a step.
  const std::string flips = repeat("<Space>", 1000);
  EditRig rig(kHeight, flips + repeat("<C-Z>", 1001));
  const Glyph opened = rig.stored(kCode);
  EXPECT_FALSE(rig.edit(kCode));
  EXPECT_EQ(rig.stored(kCode), opened);
  EditRig again(kHeight, flips + repeat("<C-Z>", 1000) + repeat("<C-U>", 1000));
  EXPECT_FALSE(again.edit(kCode));
  EXPECT_EQ(again.stored(kCode), run_script(flips).stored);
}

TEST(Undo, EachUndoAndRedoIsStoredAndLoadedLikeTheChange) {
  struct LoadCase {
    const char* name;
    std::string script;
    bool loaded;  // the adapter shows the glyph as stored
  };
  const std::vector<LoadCase> cases = {
      {"a dot, auto-update off: stored, not loaded", "<F9><Space><Space><C-Z>", false},
      {"a dot, auto-update on: loaded", "<Tab><F9><Space><C-Z>", true},
      {"a glyph command: loaded", "<Space><F9><C-Z>", true},
      {"a glyph command redone: loaded", "<Space><F9><C-Z><C-U>", true},
      {"a stroke undone, auto-update off",
       "<F6><Click:9,60><Press:5,57><Drag:5,60><Release:5,60><C-Z>", false},
      {"a paste, auto-update off", "<F3><Enter><F10><Space><F4><C-Z>", false},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    EditRig rig(kHeight, tc.script);
    EXPECT_FALSE(rig.edit(kCode));
    const Glyph stored = rig.stored(kCode);
    EXPECT_EQ(rig.grid(57), stored);
    EXPECT_EQ(rig.shown(kCode) == stored, tc.loaded);
  }
}

TEST(Undo, CopyFromTheMapAndCtrlOAreSteps) {
  // F8, "CHARACTER MAP" chosen by a click, code 66 by a double click on the map.
  const Outcome copied = run_script("<F8><Click:13,20><DClick:7,3>");
  EditRig rig66(kHeight, "");
  EXPECT_EQ(copied.stored, rig66.stored(66));
  EXPECT_EQ(run_script("<F8><Click:13,20><DClick:7,3><C-Z>").stored, rig66.stored(kCode));
  EXPECT_EQ(run_script("<F9><C-O><C-Z>").stored, run_script("<F9>").stored);
}

}  // namespace
}  // namespace kalvoset
