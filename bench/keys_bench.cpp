// Time per key, end to end, in-process: the editor handles the key, and the screen is drawn
// into RGBA with the adapter's current font at every present, as the window shows it (the
// cells that changed).
// A key's time runs from the moment the front-end hands it out to the next key wait.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_support.h"
#include "kalvoset/console/keys.h"

namespace kalvoset::bench {
namespace {

// The folder every key benchmark edits in: one 8x16 font.
const perf::TempDir& edit_folder() {
  static const perf::TempDir dir;
  static const bool filled =
      (perf::write_bytes(dir.file("SAMPLE.F16"), perf::sample_font(16)), true);
  static_cast<void>(filled);
  return dir;
}

// From the character map at code 0 to the editing screen of "A" (row 2 of the map, column 2).
const std::vector<int> kOpenA = {key::kDown, key::kDown, key::kRight, key::kEnter};

void run_keys(benchmark::State& state, std::vector<int> setup, std::vector<Step> cycle,
              const std::string& expect, Drawing drawing = Drawing::Changed) {
  ScriptedFrontEnd fe(state, std::move(setup), std::move(cycle), expect, drawing);
  EditorRun run(fe, edit_folder().path());
  fe.watch(run.adapter);
  // The font goes straight into a font edit, at the character selection screen.
  run.run("SAMPLE.F16");
  report_per_key(state, fe);
}

// The drawing of a benchmark's argument: 1 the cells that changed (as the window draws),
// 0 none (the editor's and the font library's share alone), 2 the whole frame every time.
Drawing drawing_of(const benchmark::State& state) {
  switch (state.range(0)) {
    case 0:
      return Drawing::None;
    case 2:
      return Drawing::Whole;
    default:
      return Drawing::Changed;
  }
}

// Space on the editing screen with auto-update on: the dot flips, the glyph is stored, the
// whole font is loaded into the adapter, and the screen is drawn with the new font.
void BM_DotFlipAutoUpdate(benchmark::State& state) {
  std::vector<int> setup = kOpenA;
  setup.push_back(key::kTab);  // auto-update on
  run_keys(state, setup, {{key::kSpace, true}}, "Auto-Update= ON", drawing_of(state));
}
BENCHMARK(BM_DotFlipAutoUpdate)
    ->ArgName("draw")
    ->Arg(1)
    ->Arg(0)
    ->Arg(2)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// The same with auto-update off: no font load on a flip.
void BM_DotFlipAutoUpdateOff(benchmark::State& state) {
  run_keys(state, kOpenA, {{key::kSpace, true}}, "Auto-Update=OFF");
}
BENCHMARK(BM_DotFlipAutoUpdateOff)->UseManualTime()->Unit(benchmark::kMicrosecond);

// F9 inverts the whole glyph: the grid is drawn again, the glyph stored and the font loaded.
void BM_WholeGlyphCommand(benchmark::State& state) {
  run_keys(state, kOpenA, {{key::kF9, true}}, "EDITED");
}
BENCHMARK(BM_WholeGlyphCommand)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The block cursor moves on the character map; the sample character and its code follow.
// Right through all 256 codes, then Ctrl-Home back to the first.
void BM_MapMove(benchmark::State& state) {
  std::vector<Step> cycle(255, Step{key::kRight, true});
  cycle.push_back({key::kCtrlHome, true});
  run_keys(state, {}, cycle, "CHARACTER SELECTION SCREEN", drawing_of(state));
}
BENCHMARK(BM_MapMove)
    ->ArgName("draw")
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// Enter on the map opens the character editing screen (timed); Enter leaves it again
// (untimed), which loads the font and shows the map once more.
void BM_OpenCharacter(benchmark::State& state) {
  run_keys(state, {}, {{key::kEnter, true}, {key::kEnter, false}}, "CHARACTER SELECTION SCREEN");
}
BENCHMARK(BM_OpenCharacter)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A move of the grid cursor on the editing screen, for comparison with a flip.
void BM_GridMove(benchmark::State& state) {
  run_keys(state, kOpenA, {{key::kRight, true}, {key::kLeft, true}}, "EDITED");
}
BENCHMARK(BM_GridMove)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kalvoset::bench
