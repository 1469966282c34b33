// Font map printing through the character selection screen (F7): the device question, the
// map file name entry, the map file's bytes, Esc once per group, the progress bar on the
// screen while the map is made, the printer path to a file destination, and failures.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "dialog_text.h"
#include "e2e_util.h"
#include "map_stream.h"
#include "screens/map_printing.h"

namespace kalvoset {
namespace {

using testing::box_words;
using testing::fixture_font;
using testing::read_file;
using testing::run_app;
using testing::RunResult;
using testing::TempDir;
using testing::write_file;

// The character selection screen as it stands between two keys.
void expect_selection_screen(const RunResult& r) {
  EXPECT_EQ(r.screen.text(1, 22, 34), "-+- CHARACTER SELECTION SCREEN -+-") << r.screen.all();
  EXPECT_TRUE(r.screen.shows("CHARACTER MAP"));
  EXPECT_EQ(r.screen.text(23, 19, 40), "Select a Character to EDIT; <Esc>=Cancel");
  EXPECT_FALSE(r.screen.shows("Press <Esc> to Abort"));
}

class MapPrint : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(dir.file("F16"), f16);
    write_file(dir.file("F14"), f14);
  }
  RunResult run(const std::string& keys, const std::string& font = "F16",
                std::vector<std::string> extra = {}) {
    if (!font.empty()) extra.push_back(font);
    return run_app(dir.path(), keys, extra);
  }
  TempDir dir;
  const std::string f16 = fixture_font(16, 11);
  const std::string f14 = fixture_font(14, 12);
};

TEST_F(MapPrint, DeviceQuestionOverAClearedScreen) {
  const RunResult r = run("<F7>");
  EXPECT_EQ(r.status, 3);
  EXPECT_TRUE(r.screen.shows("-+- Choose the Output Device for the Map File -+-"))
      << r.screen.all();
  EXPECT_TRUE(r.screen.shows(" PRINTER   DISK   CANCEL "));
  EXPECT_EQ(r.screen.text(1, 22, 34), "-+- CHARACTER SELECTION SCREEN -+-");
  EXPECT_FALSE(r.screen.shows("CHARACTER MAP"));  // rows 2-24 cleared
  EXPECT_EQ(r.screen.text(24), std::string(80, ' '));
}

TEST_F(MapPrint, NameEntryOnRowTwelve) {
  const RunResult r = run("<F7>Dmap1");
  EXPECT_EQ(r.screen.text(12, 12, 26), "File name of map file map1") << r.screen.all();
  EXPECT_EQ(r.screen.attr(12, 34), 0x70);  // the field
  EXPECT_EQ(r.screen.attr(12, 63), 0x70);  // 30 characters: columns 34-63
  EXPECT_EQ(r.screen.attr(12, 64), 0x1F);
  EXPECT_EQ(r.screen.text(23, 24, 30), "Enter the Name of the Map File");
  EXPECT_EQ(r.screen.text(24, 33, 12), "<Esc>=Cancel");
  EXPECT_EQ(r.screen.attr(23, 0), 0x5F);
  EXPECT_EQ(r.screen.attr(24, 79), 0x5F);
  EXPECT_FALSE(r.screen.shows("CHARACTER MAP"));
}

TEST_F(MapPrint, DiskWritesTheWholeMapAndReturns) {
  for (const char* font : {"F16", "F14"}) {
    const RunResult r = run("<F7>Dmap1<Enter>", font);
    EXPECT_EQ(r.status, 3);
    const std::string& image = std::string(font) == "F16" ? f16 : f14;
    EXPECT_EQ(read_file(dir.file("MAP1.MAP")), map_stream(image)) << font;
    expect_selection_screen(r);
    EXPECT_EQ(r.screen.cursor_shape, 3);  // the selection screen's block cursor is back
  }
}

TEST_F(MapPrint, NameWithADotIsKeptAndAnExistingFileIsReplaced) {
  write_file(dir.file("FONTS.TXT"), std::string(100000, 'x'));
  run("<F7>Dfonts.txt<Enter>");
  EXPECT_EQ(read_file(dir.file("FONTS.TXT")), map_stream(f16));
  EXPECT_FALSE(read_file(dir.file("FONTS.TXT.MAP")));
}

TEST_F(MapPrint, LeftAndRightDoNothingInTheNameField) {
  // From the first font list on (F14 is its first line), Left and Right do nothing here.
  run("<Enter><F7>Dab<Left><Left>c<Enter>", "");
  EXPECT_EQ(read_file(dir.file("ABC.MAP")), map_stream(f14));
}

TEST_F(MapPrint, EscAfterTheFirstGroupKeepsExactlyThatGroup) {
  run("<F7>Dmap1<Enter><Esc>");
  EXPECT_EQ(read_file(dir.file("MAP1.MAP")), map_group(f16, 0));
  // Other keys are taken out one per group and ignored; the Esc behind them stops the map.
  const RunResult r = run("<F7>Dmap2<Enter>abc<Esc><Down>", "F14");
  EXPECT_EQ(read_file(dir.file("MAP2.MAP")), map_stream(f14, 4));
  // The key after the Esc is the selection screen's: the cursor went down one row.
  EXPECT_EQ(r.screen.cursor_row, 6);
}

TEST_F(MapPrint, CancelAndEscWriteNothing) {
  for (const char* keys : {"<F7>C", "<F7><Esc>", "<F7>Dmap1<Esc>", "<F7><Right><Right><Enter>"}) {
    const RunResult r = run(keys);
    EXPECT_FALSE(read_file(dir.file("MAP1.MAP"))) << keys;
    expect_selection_screen(r);
  }
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(e.path().filename().string());
  }
  EXPECT_EQ(names.size(), 2u);  // the two fonts only
}

TEST_F(MapPrint, MapFileThatCannotBeCreatedIsTold) {
  const RunResult r = run("<F7>Dnodir/map<Enter>");
  EXPECT_TRUE(r.screen.shows("Error creating Map File [NODIR/MAP.MAP]")) << r.screen.all();
  EXPECT_TRUE(r.screen.shows("No such file or directory"));
  EXPECT_FALSE(r.screen.shows("Press <Esc> to Abort"));  // nothing was printed
  const RunResult after = run("<F7>Dnodir/map<Enter><Enter>");
  expect_selection_screen(after);
}

TEST_F(MapPrint, ABlankNameIsRefusedAndMakesNoHiddenFile) {
  const RunResult r = run("<F7>D<Enter>");
  EXPECT_TRUE(r.screen.shows("Error creating Map File [.MAP]")) << r.screen.all();
  EXPECT_TRUE(r.screen.shows("No file name was given"));
  EXPECT_FALSE(r.screen.shows("Press <Esc> to Abort"));
  EXPECT_FALSE(std::filesystem::exists(dir.file(".MAP")));
  expect_selection_screen(run("<F7>D<Enter><Enter>"));
}

TEST_F(MapPrint, PrinterOutputToAFileDestination) {
  TempDir out;
  const std::string prn = out.file("printer.out");
  RunResult r = run("<F7>P", "F14", {"--printer=file:" + prn});
  EXPECT_EQ(read_file(prn), map_stream(f14));
  expect_selection_screen(r);
  // Esc after the first group: the printer gets what the file would.
  r = run("<F7>P<Esc>", "F16", {"--printer=file:" + prn});
  EXPECT_EQ(read_file(prn), map_group(f16, 0));
}

TEST_F(MapPrint, PrinterThatIsNotReadyIsTold) {
  const RunResult r = run("<F7>P", "F16", {"--printer=file:" + dir.file("no/such/folder/out")});
  EXPECT_TRUE(r.screen.shows("The Printer is not ready !")) << r.screen.all();
  const std::string words = box_words(r.screen);
  EXPECT_NE(words.find("the printer file \"" + dir.file("no/such/folder/out") +
                       "\" cannot be written: No such file or directory"),
            std::string::npos)
      << words;
  EXPECT_FALSE(r.screen.shows("Press <Esc> to Abort"));
}

// A headless front-end that keeps the screen as it stood at every key poll.
class PollRecorder : public HeadlessFrontEnd {
 public:
  using HeadlessFrontEnd::HeadlessFrontEnd;
  void present(const Adapter& adapter) override { last_ = adapter.text(); }
  std::optional<InputEvent> poll_input() override {
    polls.push_back(last_);
    return HeadlessFrontEnd::poll_input();
  }
  std::vector<std::array<Cell, 80 * 25>> polls;

 private:
  std::array<Cell, 80 * 25> last_{};
};

std::vector<int> keys_of(const std::string& script) {
  return parse_key_script(script).value();
}

std::string row_text(const std::array<Cell, 80 * 25>& cells, int row, int col, int len) {
  std::string s;
  for (int c = col; c < col + len; ++c)
    s += static_cast<char>(cells[static_cast<std::size_t>(row * 80 + c)].ch);
  return s;
}

TEST(MapPrintScreen, ShowsOnlyTheBarAndTheAbortHint) {
  TempDir dir;
  Adapter adapter;
  FontLib lib{adapter};
  PollRecorder frontend(keys_of("Dmap<Enter>"));
  Console con{adapter, &frontend};
  con.files().set_base(dir.path());
  con.set_colour("W+/B");
  con.clear();
  con.set_cursor(CursorShape::Block);
  const std::string image = fixture_font(16, 5);
  EXPECT_TRUE(MapPrinting(con).run(image).has_value());
  EXPECT_EQ(read_file(dir.file("MAP.MAP")), map_stream(image));
  ASSERT_EQ(frontend.polls.size(), 32u);
  for (std::size_t k = 0; k < 32; ++k) {
    const auto& s = frontend.polls[k];
    const double percent = 100.0 * static_cast<double>(8 * k) / 255;
    char figure[8];
    std::snprintf(figure, sizeof figure, "%3d%%", static_cast<int>(percent + 0.5));
    EXPECT_EQ(row_text(s, 11, 38, 4), figure) << "group " << k;
    const int cells = static_cast<int>(percent / 2);
    EXPECT_EQ(row_text(s, 12, 15, 50), std::string(static_cast<std::size_t>(cells), '\xDB') +
                                           std::string(static_cast<std::size_t>(50 - cells), '.'))
        << "group " << k;
    // The title on the top frame line, centred: "Creating MAP.MAP" is 16 characters.
    EXPECT_EQ(row_text(s, 10, 13, 40),
              "\xDA" + std::string(17, '\xC4') + "> Creating MAP.MAP <" + std::string(2, '\xC4'))
        << "group " << k;
    EXPECT_EQ(s[11 * 80 + 13].attr, 0x4F);  // W+/R
    EXPECT_EQ(s[12 * 80 + 15].attr, k == 0 ? 0x4F : 0x1E);
    EXPECT_EQ(row_text(s, 23, 29, 20), "Press <Esc> to Abort");
    EXPECT_EQ(s[23 * 80].attr, 0x5F);
    // No map text anywhere: rows 2-9 and 15-22 stay blank.
    for (int row : {2, 5, 9, 15, 18, 22})
      EXPECT_EQ(row_text(s, row, 0, 80), std::string(80, ' ')) << row;
  }
  // The last figure shown is 97 % with 48 cells; the bar is closed without 100 %.
  EXPECT_EQ(row_text(frontend.polls.back(), 11, 38, 4), " 97%");
  // Closed: the area under the bar is blank again, the abort hint stays, the cursor is back.
  EXPECT_EQ(con.adapter().cell(12, 15).ch, ' ');
  EXPECT_EQ(row_text(adapter.text(), 23, 29, 20), "Press <Esc> to Abort");
  EXPECT_EQ(con.cursor(), CursorShape::Block);
  EXPECT_FALSE(con.printer().on());
}

TEST(MapPrintFailure, WriteFailureIsToldAndTheOldFileStays) {
  TempDir dir;
  write_file(dir.file("OLD.MAP"), "old contents");
  // The map's 32 key polls take a key each; the Enter behind them answers the message.
  testing::EditorRig rig(keys_of("Dold<Enter>" + std::string(32, 'x') + "<Enter>"));
  rig.con.files().set_base(dir.path());
  rig.con.files().inject_fault(FileOp::Write, ENOSPC);
  rig.con.set_colour("W+/B");
  rig.con.set_cursor(CursorShape::Block);
  EXPECT_TRUE(MapPrinting(rig.con).run(fixture_font(14, 1)).has_value());
  EXPECT_EQ(read_file(dir.file("OLD.MAP")), "old contents");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
  EXPECT_EQ(rig.con.cursor(), CursorShape::Block);

  // The message stays up while it waits for its key.
  testing::EditorRig shown(keys_of("Dold<Enter>"));
  shown.con.files().set_base(dir.path());
  shown.con.files().inject_fault(FileOp::Write, ENOSPC);
  EXPECT_FALSE(MapPrinting(shown.con).run(fixture_font(14, 1)).has_value());
  bool told = false;
  for (int r = 0; r < 25; ++r) {
    const std::string line = shown.text(r, 0, 80);
    if (line.find("Error writing Map File [OLD.MAP]") != std::string::npos) told = true;
  }
  EXPECT_TRUE(told);
  bool reason = false;
  for (int r = 0; r < 25; ++r) {
    if (shown.text(r, 0, 80).find("No space left on device") != std::string::npos) reason = true;
  }
  EXPECT_TRUE(reason);
}

TEST(MapPrintFailure, AMapThatWasNotPrintedIsToldAndNotSentLater) {
  TempDir dir;
  const std::string prn = dir.file("printer.out");
  const std::string f14 = fixture_font(14, 1);
  const std::string f16 = fixture_font(16, 2);
  testing::EditorRig rig(keys_of("P" + std::string(32, 'x') + "<Enter>P"));
  rig.con.printer().set_destination("file:" + prn);
  rig.con.files().inject_fault(FileOp::Rename, EROFS);
  EXPECT_TRUE(MapPrinting(rig.con).run(f14).has_value());
  EXPECT_FALSE(read_file(prn));
  // The next map goes out alone, not behind the one that failed.
  EXPECT_TRUE(MapPrinting(rig.con).run(f16).has_value());
  EXPECT_EQ(read_file(prn), map_stream(f16));

  testing::EditorRig shown(keys_of("P"));
  shown.con.printer().set_destination("file:" + prn);
  shown.con.files().inject_fault(FileOp::Rename, EROFS);
  EXPECT_FALSE(MapPrinting(shown.con).run(f14).has_value());
  const std::string words =
      box_words(testing::parse_dumps(dump_screen(shown.adapter), dump_attrs(shown.adapter)));
  EXPECT_EQ(
      words.rfind(
          "The Font Map was not printed ! the printer file \"" + prn + "\" cannot be written: ", 0),
      0u)
      << words;
  EXPECT_NE(words.find("Read-only file system"), std::string::npos) << words;
  EXPECT_EQ(read_file(prn), map_stream(f16));
}

}  // namespace
}  // namespace kalvoset
