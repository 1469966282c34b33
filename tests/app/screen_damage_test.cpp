// The whole editor typed at with random key scripts, its screen drawn at every present as the
// window draws it (only the cells that changed): each picture equals a full redraw of the
// adapter, pixel for pixel, through every screen the keys reach.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "e2e_util.h"
#include "kalvoset/console/console.h"
#include "kalvoset/console/keys.h"
#include "kalvoset/fontlib.h"
#include "kalvoset/platform/renderer.h"
#include "screens/font_selection_screen.h"
#include "screens/run_state.h"

namespace kalvoset {
namespace {

// Types its keys; at every present brings its picture up to date and compares it with the
// full redraw. The cursor's blink is played by turning it off at random presents.
class CheckingFrontEnd : public FrontEnd {
 public:
  CheckingFrontEnd(std::vector<int> keys, unsigned seed, int dots)
      : keys_(std::move(keys)), rng_(seed), renderer_(dots) {}

  void present(const Adapter& adapter) override {
    const bool cursor_on = rng_() % 4 != 0;
    const Damage& damage = renderer_.update(adapter, cursor_on);
    ++presents_;
    if (!damage.full) cells_ += damage.cells;
    Frame full;
    render_frame(adapter, full, cursor_on, renderer_.dots());
    if (full.rgba != renderer_.frame().rgba && first_fault_.empty()) {
      first_fault_ = "present " + std::to_string(presents_) + " after key " +
                     std::to_string(typed_) + " (code " + std::to_string(last_key_) + ")";
    }
  }
  std::optional<int> wait_key() override {
    if (typed_ >= keys_.size()) return std::nullopt;
    last_key_ = keys_[typed_++];
    return last_key_;
  }
  int poll_key() override { return 0; }

  const std::string& first_fault() const { return first_fault_; }
  int presents() const { return presents_; }
  long partial_cells() const { return cells_; }
  std::size_t typed() const { return typed_; }

 private:
  std::vector<int> keys_;
  std::size_t typed_ = 0;
  int last_key_ = 0;
  std::mt19937 rng_;
  ScreenRenderer renderer_;
  int presents_ = 0;
  long cells_ = 0;
  std::string first_fault_;
};

TEST(ScreenDamage, RandomKeyScriptsDrawWhatAFullRedrawDraws) {
  // Mostly moves and edits, with the keys that open and leave screens and dialogues.
  const std::array<int, 27> alphabet = {
      key::kUp,    key::kDown,  key::kLeft,  key::kRight,   key::kUp,    key::kDown, key::kLeft,
      key::kRight, key::kSpace, key::kSpace, key::kEnter,   key::kEnter, key::kEsc,  key::kTab,
      key::kF1,    key::kF3,    key::kF4,    key::kF5,      key::kF6,    key::kF7,   key::kF8,
      key::kF9,    key::kF10,   key::kHome,  key::kCtrlEnd, 'y',         'n'};
  int runs = 0;
  long partial = 0;
  for (unsigned seed = 1; seed <= 16; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    testing::TempDir dir;
    testing::write_file(dir.file("A.F16"), testing::fixture_font(16, seed));
    testing::write_file(dir.file("B.F14"), testing::fixture_font(14, seed + 100));
    std::mt19937 rng(seed);
    std::vector<int> keys;
    for (int i = 0; i < 160; ++i) keys.push_back(alphabet[rng() % alphabet.size()]);
    CheckingFrontEnd fe(keys, seed, seed % 2 == 0 ? 9 : 8);
    {
      Adapter adapter(seed % 3 == 0 ? AdapterKind::EgaOnly : AdapterKind::Vga);
      FontLib lib(adapter);
      Console con(adapter, &fe);
      con.files().set_base(dir.path());
      con.printer().set_destination("file:" + dir.path() + "/printer.out");
      // From the font list or straight into a font edit; a script that leaves the program
      // starts it again on the same screen, until every key is typed.
      for (int start = 0; start < 100 && fe.typed() < keys.size(); ++start) {
        RunState run;
        const UntilEnd<> ran = FontSelectionScreen(con, lib, run).run(seed % 2 == 0 ? "A.F16" : "");
        static_cast<void>(ran);
      }
    }
    ASSERT_EQ(fe.first_fault(), "") << "the picture differs from a full redraw";
    EXPECT_EQ(fe.typed(), keys.size());
    EXPECT_GT(fe.presents(), 100);
    partial += fe.partial_cells();
    ++runs;
  }
  // The pictures after the first were drawn in part: the check saw damage drawing at work.
  EXPECT_GT(partial, 0);
  EXPECT_EQ(runs, 16);
}

}  // namespace
}  // namespace kalvoset
