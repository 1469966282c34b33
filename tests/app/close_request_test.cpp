// The window's close button during a run: a close request among the keys, answered by the
// screens that are open (a font edit with unsaved changes asks, anything else ends the run).
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "e2e_util.h"
#include "kalvoset/recovery/store.h"

namespace kalvoset::testing {
namespace {

// Records the titles the console gives the front-end.
class TitledFrontEnd : public HeadlessFrontEnd {
 public:
  explicit TitledFrontEnd(HeadlessFrontEnd base) : HeadlessFrontEnd(std::move(base)) {}
  void set_title(const std::string& title) override { titles.push_back(title); }
  std::vector<std::string> titles;
};

// The events of a run: the parts of the script between close requests ("|" stands for one).
std::vector<InputEvent> events_of(const std::string& script) {
  std::vector<InputEvent> events;
  std::size_t start = 0;
  for (;;) {
    const std::size_t bar = script.find('|', start);
    const auto part = parse_input_script(script.substr(start, bar - start));
    if (!part) throw std::runtime_error("bad script: " + part.error().message);
    events.insert(events.end(), part->begin(), part->end());
    if (bar == std::string::npos) break;
    events.emplace_back(CloseRequest{});
    start = bar + 1;
  }
  return events;
}

struct Outcome {
  UntilEnd<> ended;          // how the run ended
  std::string file;          // the font file afterwards
  bool copy_kept = false;    // a recovery copy is left for the font
  std::vector<Cell> screen;  // the screen as the run left it
  std::vector<std::string> titles;
  bool asked = false;            // the save question was on the screen at some present
  bool asked_character = false;  // so was scroll mode's question about the character
  std::string copy_image;        // the recovery copy's glyphs, when one is kept
};

// Opens A.F16 (the fixture font) in the editor from the command line, types the events, and
// reports what the run left behind.
Outcome run_with_closes(const std::string& script, const std::string& fault = "") {
  TempDir dir, state;
  const std::string font = fixture_font(16, 5);
  write_file(dir / "A.F16", font);
  RecoveryStore recovery(state / "recovery");
  Outcome out;
  {
    Adapter adapter;
    FontLib lib(adapter);
    TitledFrontEnd frontend(HeadlessFrontEnd::with_events(events_of(script)));
    frontend.set_present_observer([&](const Adapter& shown) {
      for (int r = 0; r < Adapter::kRows; ++r) {
        std::string row;
        for (int c = 0; c < Adapter::kCols; ++c) row += static_cast<char>(shown.cell(r, c).ch);
        if (row.find("Save (modified) font file ?") != std::string::npos) out.asked = true;
        if (row.find("Save the Changed Character ?") != std::string::npos) {
          out.asked_character = true;
        }
      }
    });
    Console con(adapter, &frontend);
    con.files().set_base(dir.path());
    if (!fault.empty()) {
      EXPECT_TRUE(con.files().arm_faults(fault));
    }
    RunState run;
    run.recovery = &recovery;
    FontSelectionScreen selection(con, lib, run);
    out.ended = selection.run("A.F16");
    for (int r = 0; r < Adapter::kRows; ++r) {
      for (int c = 0; c < Adapter::kCols; ++c) out.screen.push_back(adapter.cell(r, c));
    }
    out.titles = frontend.titles;
  }
  out.file = read_file(dir / "A.F16").value_or("");
  const auto copy = recovery.read(RecoveryStore::canonical_path(dir / "A.F16"));
  out.copy_kept = copy && copy->has_value();
  if (out.copy_kept) out.copy_image = (*copy)->image;
  return out;
}

bool ended_by_close(const Outcome& o) {
  return !o.ended && o.ended.error().closed;
}

std::string with_first_dot_flipped(std::string font) {
  font[0] = static_cast<char>(font[0] ^ 0x80);
  return font;
}

// Enter on the character map edits code 0; Space flips its top-left dot (and moves right).
constexpr const char* kFlip = "<Enter> <Space>";

TEST(CloseRequest, UnsavedChangesAskAndTheAnswerDecides) {
  const std::string font = fixture_font(16, 5);
  const std::string changed = with_first_dot_flipped(font);
  struct Case {
    const char* script;
    bool ends;  // the close ended the run
    const std::string* file;
    bool copy_kept;
  };
  const Case cases[] = {
      {"<Enter> <Space> | <Enter>", true, &changed, false},            // "Yes" saves
      {"<Enter> <Space> | <Right> <Enter>", true, &font, false},       // "No" gives them up
      {"<Enter> <Space> | <Esc>", false, &font, true},                 // back to the edit
      {"<Enter> <Space> | |", false, &font, true},                     // a second close is Esc
      {"<Enter> <Space> <F1> | <Enter>", true, &changed, false},       // asked from the help
      {"<Enter> <Space> <Enter> | <Enter>", true, &changed, false},    // from the map
      {"<Enter> <Space> <F7> | <Right> <Enter>", true, &font, false},  // from scroll mode
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const Outcome o = run_with_closes(c.script);
    EXPECT_TRUE(o.asked);
    EXPECT_EQ(ended_by_close(o), c.ends);
    if (!c.ends) {
      EXPECT_FALSE(o.ended);  // the script ran out in the edit instead
    }
    EXPECT_TRUE(o.file == *c.file);
    EXPECT_EQ(o.copy_kept, c.copy_kept);
  }
}

TEST(CloseRequest, EscAtTheQuestionLeavesTheScreenAsItWas) {
  const Outcome plain = run_with_closes(kFlip);
  for (const char* script : {"<Enter> <Space> | <Esc>", "<Enter> <Space> | |"}) {
    SCOPED_TRACE(script);
    const Outcome o = run_with_closes(script);
    EXPECT_TRUE(o.asked);
    EXPECT_TRUE(o.screen == plain.screen);
  }
  // And the edit goes on: the next keys act on it.
  const Outcome more = run_with_closes("<Enter> <Space> | <Esc> <Enter> <Esc> <Enter>");
  EXPECT_FALSE(ended_by_close(more));
  EXPECT_TRUE(more.file == with_first_dot_flipped(fixture_font(16, 5)));
}

TEST(CloseRequest, WithNothingUnsavedTheRunEndsWithoutAQuestion) {
  const std::string font = fixture_font(16, 5);
  for (const char* script : {"|",                                 // the font just opened
                             "<Enter> |",                         // the editing screen
                             "<Enter> <Space> <Left> <Space> |",  // a change taken back
                             "<Esc> |",                           // the font list
                             "<Esc> <Tab> |"}) {                  // a file action's question
    SCOPED_TRACE(script);
    const Outcome o = run_with_closes(script);
    EXPECT_FALSE(o.asked);
    EXPECT_TRUE(ended_by_close(o));
    EXPECT_TRUE(o.file == font);
    EXPECT_FALSE(o.copy_kept);
  }
}

TEST(CloseRequest, ACloseWhileLeavingAsksIsThatQuestionsEsc) {
  // Esc on the map asks "Save (modified) font file ?"; a close there answers it with Esc:
  // the edit ends unsaved and its copy stays, as Esc itself would leave it.
  const Outcome o = run_with_closes("<Enter> <Space> <Enter> <Esc> |");
  EXPECT_TRUE(o.asked);
  EXPECT_FALSE(ended_by_close(o));
  EXPECT_TRUE(o.file == fixture_font(16, 5));
  EXPECT_TRUE(o.copy_kept);
}

TEST(CloseRequest, ASaveThatFailsKeepsTheEditOpen) {
  const Outcome o = run_with_closes("<Enter> <Space> | <Enter> <Enter>", "rename:EACCES");
  EXPECT_TRUE(o.asked);
  EXPECT_FALSE(ended_by_close(o));
  EXPECT_TRUE(o.file == fixture_font(16, 5));
  EXPECT_TRUE(o.copy_kept);
}

TEST(CloseRequest, TheTitleNamesTheFontAndMarksUnsavedChanges) {
  const Outcome o = run_with_closes("<Enter> <Space> | <Enter>");
  const std::vector<std::string> expected = {"Kalvoset - A.F16", "Kalvoset - A.F16 *",
                                             "Kalvoset - A.F16", "Kalvoset"};
  EXPECT_EQ(o.titles, expected);
  // A change taken back takes the mark away.
  const Outcome back = run_with_closes("<Enter> <Space> <Left> <Space> <Enter> <Esc>");
  const std::vector<std::string> marked_and_back = {"Kalvoset - A.F16", "Kalvoset - A.F16 *",
                                                    "Kalvoset - A.F16", "Kalvoset"};
  EXPECT_EQ(back.titles, marked_and_back);
}

// Glyph 0 scrolled one pixel right with wrap on, as scroll mode's Right does (times over).
std::string with_glyph_zero_scrolled_right(std::string font, int times = 1) {
  for (int row = 0; row < 16; ++row) {
    auto b = static_cast<unsigned char>(font[static_cast<std::size_t>(row)]);
    for (int i = 0; i < times; ++i) b = static_cast<unsigned char>((b >> 1) | ((b & 1) << 7));
    font[static_cast<std::size_t>(row)] = static_cast<char>(b);
  }
  return font;
}

// A close in scroll mode with a scrolled glyph on the screen: the character's question comes
// first (as Esc there asks it), and its answer is in the font before the font's question, so
// that what the font's "Yes" saves is what the user saw and chose; nothing is given up unasked.
TEST(CloseRequest, InScrollModeTheScrolledCharacterIsAskedAboutFirst) {
  const std::string font = fixture_font(16, 5);
  const std::string scrolled = with_glyph_zero_scrolled_right(font);
  const std::string flipped = with_first_dot_flipped(font);
  const std::string twice = with_glyph_zero_scrolled_right(font, 2);
  struct Case {
    const char* name;
    const char* script;
    bool asked;  // the font's question came
    bool ends;
    const std::string* file;
    bool copy_kept;
  };
  const Case cases[] = {
      {"Yes to the character, Yes to the font: saved scrolled",
       "<Enter> <F7> <Right> | <Enter> <Enter>", true, true, &scrolled, false},
      {"Yes to the character, No to the font: nothing saved",
       "<Enter> <F7> <Right> | <Enter> <Right> <Enter>", true, true, &font, false},
      {"No to the character, nothing else changed: no font question",
       "<Enter> <F7> <Right> | <Right> <Enter>", false, true, &font, false},
      {"No to the character, an earlier change saved without the scroll",
       "<Enter> <Space> <F7> <Right> | <Right> <Enter> <Enter>", true, true, &flipped, false},
      {"Esc on the character's question: scrolling goes on",
       "<Enter> <F7> <Right> | <Esc> <Right> <Enter> <Enter> <F10>", false, false, &twice, false},
      {"a second close is that Esc", "<Enter> <F7> <Right> | | <Enter> <Enter> <F10>", false, false,
       &scrolled, false},
      // Back from the font's question: the character's answer stands and scroll mode is over
      // (in scroll mode F10 would be nothing; on the map it saves).
      {"Yes to the character, Esc to the font: back to editing",
       "<Enter> <F7> <Right> | <Enter> <Esc> <Enter> <F10>", true, false, &scrolled, false},
      {"an unscrolled glyph asks nothing first", "<Enter> <Space> <F7> | <Enter>", true, true,
       &flipped, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome o = run_with_closes(c.script);
    EXPECT_EQ(o.asked_character, std::string(c.name) != "an unscrolled glyph asks nothing first");
    EXPECT_EQ(o.asked, c.asked);
    EXPECT_EQ(ended_by_close(o), c.ends);
    EXPECT_TRUE(o.file == *c.file) << "the font file holds another glyph 0";
    EXPECT_EQ(o.copy_kept, c.copy_kept);
  }
}

TEST(CloseRequest, InScrollModeTheTitleMarksTheCharacterKeptBeforeTheFontsQuestion) {
  const Outcome o = run_with_closes("<Enter> <F7> <Right> | <Enter> <Enter>");
  const std::vector<std::string> expected = {"Kalvoset - A.F16", "Kalvoset - A.F16 *",
                                             "Kalvoset - A.F16", "Kalvoset"};
  EXPECT_EQ(o.titles, expected);
  // A scroll not kept is no change of the font: no mark while scrolling.
  const Outcome scrolling = run_with_closes("<Enter> <F7> <Right> <Right>");
  const std::vector<std::string> unmarked = {"Kalvoset - A.F16", "Kalvoset"};
  EXPECT_EQ(scrolling.titles, unmarked);
}

TEST(CloseRequest, ARunEndedInScrollModeKeepsTheFontWithoutTheScrollInItsCopy) {
  // The keys run out (as when the terminal hangs up) while a kept flip and a scroll not kept
  // are on the screen: the recovery copy holds the font's change, not the scroll.
  const Outcome o = run_with_closes("<Enter> <Space> <F7> <Right>");
  EXPECT_FALSE(ended_by_close(o));
  EXPECT_TRUE(o.copy_kept);
  EXPECT_TRUE(o.copy_image == with_first_dot_flipped(fixture_font(16, 5)));
  EXPECT_TRUE(o.file == fixture_font(16, 5));
}

}  // namespace
}  // namespace kalvoset::testing
