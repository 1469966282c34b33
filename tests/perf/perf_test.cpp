// Figures that do not depend on the machine's speed, checked against their targets: the bytes
// the terminal front-end writes for one key, and the peak memory of a whole session. The real
// program runs in a pseudo-terminal (xterm-256color, 80 x 25) or headless in a child process.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kalvoset/formats/font_convert.h"
#include "map_stream.h"
#include "perf_support.h"

namespace kalvoset::perf {
namespace {

constexpr std::size_t kDotFlipBytes = 20;
constexpr std::size_t kMapMoveBytes = 32;
constexpr long kPeakMemoryKiB = 16 * 1024;

const std::string kProgram = KALVOSET_PROGRAM;
constexpr std::string_view kInk = "\u2592";  // the medium-shade picture of an ink pixel

bool contains(const std::string& text, std::string_view what) {
  return text.find(what) != std::string::npos;
}

// The program in a terminal on a folder of ten fonts, at its first font selection screen.
class TerminalBytes : public ::testing::Test {
 protected:
  void SetUp() override {
    fill_font_folder(fonts_.path(), 10);
    term_.start(kProgram, {"--ui=terminal"}, fonts_.path(),
                program_env(home_.path(), "xterm-256color"));
    const std::string first = term_.settle(300);
    ASSERT_TRUE(contains(first, "FONT SELECTION SCREEN")) << first;
    ASSERT_TRUE(contains(first, "FONT0001.F16")) << first;
  }
  void TearDown() override {
    // Esc on every screen leads back to the list and out of the program.
    for (int i = 0; i < 4 && !term_.closed(); ++i) term_.key(keys::kEsc, 100);
    term_.stop();
  }

  // Opens the first font and waits at the character map.
  void open_first_font() {
    term_.send(keys::kEnter);
    const std::string out = term_.settle();
    ASSERT_TRUE(contains(out, "CHARACTER SELECTION SCREEN")) << out;
  }

  TempDir fonts_, home_;
  PtySession term_;
};

TEST_F(TerminalBytes, MapCursorMoveStaysUnderItsBudget) {
  ASSERT_NO_FATAL_FAILURE(open_first_font());
  // Every direction, a wrap from the last row to the first, and a jump along a row.
  struct Move {
    std::string_view keys;
    const char* what;
  };
  const std::vector<Move> moves = {{keys::kRight, "right"},
                                   {keys::kRight, "right"},
                                   {keys::kDown, "down"},
                                   {keys::kLeft, "left"},
                                   {keys::kUp, "up"},
                                   {keys::kUp, "up past the top"},
                                   {keys::kDown, "down past the bottom"}};
  std::size_t worst = 0;
  for (const Move& m : moves) {
    term_.send(m.keys);
    const std::string out = term_.settle();
    SCOPED_TRACE(m.what);
    // The sample character and its number change with every move: something must be drawn.
    EXPECT_GT(out.size(), 0u);
    EXPECT_LE(out.size(), kMapMoveBytes) << "bytes written: " << out.size();
    worst = std::max(worst, out.size());
  }
  std::printf("map cursor move: at most %zu bytes (target %zu)\n", worst, kMapMoveBytes);
  RecordProperty("map_move_bytes", static_cast<int>(worst));
}

TEST_F(TerminalBytes, DotFlipWithAutoUpdateStaysUnderItsBudget) {
  ASSERT_NO_FATAL_FAILURE(open_first_font());
  // "A": row 2 of the map, second column.
  term_.key(keys::kDown);
  term_.key(keys::kDown);
  term_.key(keys::kRight);
  term_.send(keys::kEnter);
  const std::string edit = term_.settle();
  ASSERT_TRUE(contains(edit, "EDITED")) << edit;
  term_.send(keys::kTab);
  ASSERT_TRUE(contains(term_.settle(), " ON"));

  // The first dots of "A" in the ROM font are blank: each flip draws an ink pixel.
  std::size_t worst = 0;
  int inked = 0;
  // The first flip marks the font changed: the terminal's title gets its " *" (xterm's title
  // sequence), once; the title is no part of the screen's drawing and has its own check.
  const std::string marked = "\033]2;Kalvoset - FONT0001.F16 *\a";
  for (int i = 0; i < 6; ++i) {
    term_.send(" ");
    std::string out = term_.settle();
    SCOPED_TRACE("flip " + std::to_string(i + 1));
    const std::size_t title = out.find(marked);
    EXPECT_EQ(title != std::string::npos, i == 0) << "the title is sent when it changes, only";
    if (title != std::string::npos) out.erase(title, marked.size());
    EXPECT_EQ(out.find("\033]"), std::string::npos) << "another title or sequence";
    EXPECT_GT(out.size(), 0u);
    EXPECT_LE(out.size(), kDotFlipBytes) << "bytes written: " << out.size();
    if (contains(out, kInk)) ++inked;
    worst = std::max(worst, out.size());
  }
  EXPECT_GT(inked, 0) << "no flip drew an ink pixel";
  std::printf("dot flip: at most %zu bytes (target %zu)\n", worst, kDotFlipBytes);
  RecordProperty("dot_flip_bytes", static_cast<int>(worst));
}

// A whole session headless (see kSessionScript): a conversion, a font edit with its save,
// the map written to a file. What the session leaves in the folder shows that it went all
// the way.
TEST(PeakMemory, WholeSessionStaysUnderItsBudget) {
  TempDir fonts, home;
  fill_font_folder(fonts.path(), 200);
  const std::string original = read_bytes(fonts.file("FONT0001.F16")).value_or("");
  const std::string keys_file = home.file("session.keys");
  write_bytes(keys_file, kSessionScript);
  const ChildRun run = run_child(kProgram, {"--ui=headless", "--keys-file=" + keys_file},
                                 fonts.path(), program_env(home.path(), ""));
  ASSERT_TRUE(WIFEXITED(run.status)) << "status " << run.status;
  EXPECT_EQ(WEXITSTATUS(run.status), 3) << "the script should end at the character map";

  EXPECT_EQ(read_bytes(fonts.file("FONT0001.KSE")), convert_font(original, 16))
      << "the conversion did not happen";
  const std::string saved = read_bytes(fonts.file("FONT0001.F16")).value_or("");
  ASSERT_EQ(saved.size(), 4096u);
  EXPECT_NE(saved, original) << "the edited font was not saved";
  EXPECT_EQ(read_bytes(fonts.file("FONT.MAP")), map_stream(saved))
      << "the map file is not the map of the saved font";

  EXPECT_GT(run.max_rss_kib, 0);
  EXPECT_LE(run.max_rss_kib, kPeakMemoryKiB) << "peak memory " << run.max_rss_kib << " KiB";
  std::printf("peak memory: %ld KiB (target %ld KiB)\n", run.max_rss_kib, kPeakMemoryKiB);
  RecordProperty("peak_rss_kib", static_cast<int>(run.max_rss_kib));
}

}  // namespace
}  // namespace kalvoset::perf
