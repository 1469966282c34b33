// Bytes the terminal front-end writes: the real program in an 80 x 25 xterm-256color
// pseudo-terminal, keys typed as the terminal sends them, output counted once it settles.
// These figures do not depend on the machine's speed; the CI checks gate two of them
// (tests/perf/).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "bench_support.h"

namespace kalvoset::bench {
namespace {

const std::string kProgram = program_path();

void BM_TerminalBytes(benchmark::State& state) {
  perf::TempDir fonts, home;
  perf::fill_font_folder(fonts.path(), 10);
  for (auto _ : state) {
    perf::PtySession term;
    term.start(kProgram, {"--ui=terminal"}, fonts.path(),
               perf::program_env(home.path(), "xterm-256color"));
    const std::size_t first_screen = term.settle(300).size();
    const std::size_t open_font = term.key(perf::keys::kEnter);
    std::size_t map_move = 0;
    for (auto k : {perf::keys::kRight, perf::keys::kRight, perf::keys::kDown, perf::keys::kLeft,
                   perf::keys::kUp, perf::keys::kUp, perf::keys::kDown}) {
      map_move = std::max(map_move, term.key(k));
    }
    // To "A" and into the editing screen, auto-update on.
    term.key(perf::keys::kDown);
    term.key(perf::keys::kRight);
    term.key(perf::keys::kRight);
    term.key(perf::keys::kLeft);
    const std::size_t open_char = term.key(perf::keys::kEnter);
    term.key(perf::keys::kTab);
    std::size_t flip = 0, grid_move = 0;
    for (int i = 0; i < 6; ++i) flip = std::max(flip, term.key(" "));
    for (auto k : {perf::keys::kRight, perf::keys::kDown, perf::keys::kLeft, perf::keys::kUp}) {
      grid_move = std::max(grid_move, term.key(k));
    }
    const std::size_t whole_glyph = term.key(perf::keys::kF9);
    // A change of the terminal's size repaints every cell.
    term.resize(30, 100);
    const std::size_t repaint = term.settle(300).size();
    term.resize(25, 80);
    term.settle(300);

    state.counters["first_screen"] = static_cast<double>(first_screen);
    state.counters["open_font"] = static_cast<double>(open_font);
    state.counters["map_move_max"] = static_cast<double>(map_move);
    state.counters["open_char"] = static_cast<double>(open_char);
    state.counters["dot_flip_max"] = static_cast<double>(flip);
    state.counters["grid_move_max"] = static_cast<double>(grid_move);
    state.counters["whole_glyph"] = static_cast<double>(whole_glyph);
    state.counters["full_repaint"] = static_cast<double>(repaint);
    if (first_screen == 0 || flip == 0 || map_move == 0 || repaint == 0) {
      state.SkipWithError("the program wrote nothing where it should have");
    }
    for (int i = 0; i < 4 && !term.closed(); ++i) term.key(perf::keys::kEsc, 100);
  }
}
BENCHMARK(BM_TerminalBytes)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kalvoset::bench
