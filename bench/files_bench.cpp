// The font map written to a file and the conversion of a font between the two heights: the
// pure functions that make their bytes, and both actions end to end through their keys.
// Then the peak memory of whole sessions of the real program.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_support.h"
#include "kalvoset/console/keys.h"
#include "kalvoset/formats/font_convert.h"
#include "map_stream.h"

namespace kalvoset::bench {
namespace {

const std::string kProgram = program_path();

void BM_MapStream(benchmark::State& state) {
  const std::string image = perf::sample_font(static_cast<int>(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string map = map_stream(image);
    bytes = map.size();
    benchmark::DoNotOptimize(map.data());
  }
  state.counters["map_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_MapStream)->Arg(16)->Arg(14)->Unit(benchmark::kMicrosecond);

void BM_ConvertFont(benchmark::State& state) {
  const int height = static_cast<int>(state.range(0));
  const std::string image = perf::sample_font(height);
  for (auto _ : state) {
    const std::string out = convert_font(image, height);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_ConvertFont)->Arg(16)->Arg(14)->Unit(benchmark::kMicrosecond);

std::vector<int> typed(const std::string& text) {
  return std::vector<int>(text.begin(), text.end());
}

// F7 on the character map, "DISK", a file name, Enter: the timed key is that last Enter, to
// the map written (flushed and renamed into place) and the character map shown again.
void BM_MapToFileEndToEnd(benchmark::State& state) {
  perf::TempDir dir;
  perf::write_bytes(dir.file("SAMPLE.F16"), perf::sample_font(16));
  std::vector<Step> cycle = {{key::kF7, false}, {key::kRight, false}, {key::kEnter, false}};
  for (int k : typed("BENCH")) cycle.push_back({k, false});
  cycle.push_back({key::kEnter, true});
  ScriptedFrontEnd fe(state, {}, cycle, "CHARACTER SELECTION SCREEN");
  EditorRun run(fe, dir.path());
  fe.watch(run.adapter);
  run.run("SAMPLE.F16");
  const std::optional<std::string> map = perf::read_bytes(dir.file("BENCH.MAP"));
  if (!map || *map != map_stream(perf::sample_font(16))) {
    state.SkipWithError("BENCH.MAP does not hold the map of the font");
  }
  report_per_key(state, fe);
}
BENCHMARK(BM_MapToFileEndToEnd)->UseManualTime()->Unit(benchmark::kMillisecond);

// Tab on the font list converts the highlighted font: "YES", the suggested name, "YES" to
// replace the output of the last round; the timed key is that last answer, to the message
// that the file was created. Enter then closes the message and the list is read again.
void BM_ConvertEndToEnd(benchmark::State& state) {
  perf::TempDir dir;
  perf::write_bytes(dir.file("SAMPLE.F16"), perf::sample_font(16));
  perf::write_bytes(dir.file("SAMPLE.KSE"), std::string(3584, '\0'));
  const std::vector<Step> cycle = {{key::kTab, false},   {key::kRight, false}, {key::kEnter, false},
                                   {key::kEnter, false}, {key::kRight, false}, {key::kEnter, true},
                                   {key::kEnter, false}};
  ScriptedFrontEnd fe(state, {}, cycle, "FONT SELECTION SCREEN");
  EditorRun run(fe, dir.path());
  fe.watch(run.adapter);
  run.run();
  const std::optional<std::string> out = perf::read_bytes(dir.file("SAMPLE.KSE"));
  if (!out || *out != convert_font(perf::sample_font(16), 16)) {
    state.SkipWithError("SAMPLE.KSE does not hold the converted font");
  }
}
BENCHMARK(BM_ConvertEndToEnd)->UseManualTime()->Unit(benchmark::kMillisecond);

// A whole session of the real program, headless (see tests/perf/ for the same session as a
// check): peak resident memory of the process, on folders of 10 and 5,000 fonts.
void BM_PeakMemory(benchmark::State& state) {
  perf::TempDir fonts, home;
  perf::fill_font_folder(fonts.path(), static_cast<int>(state.range(0)));
  const std::string keys_file = home.file("session.keys");
  perf::write_bytes(keys_file, perf::kSessionScript);
  long rss = 0;
  for (auto _ : state) {
    const perf::ChildRun run =
        perf::run_child(kProgram, {"--ui=headless", "--keys-file=" + keys_file}, fonts.path(),
                        perf::program_env(home.path(), ""));
    state.SetIterationTime(run.wall_ms / 1000.0);
    // The script ends at the character map, after the map printing (status 3).
    if (!WIFEXITED(run.status) || WEXITSTATUS(run.status) != 3) {
      state.SkipWithError("the session did not run to its end");
      break;
    }
    rss = std::max(rss, run.max_rss_kib);
  }
  state.counters["peak_KiB"] = static_cast<double>(rss);
}
BENCHMARK(BM_PeakMemory)
    ->Arg(10)
    ->Arg(5000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kalvoset::bench
