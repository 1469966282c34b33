// Start-up to the first complete font selection screen, on folders of 10 and 5,000 fonts:
// in-process (the editor's own work), as a headless process (the program from exec to its
// end at the first key wait), and in a terminal (from the start to the last byte of the
// first screen).
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "bench_support.h"

namespace kalvoset::bench {
namespace {

const std::string kProgram = program_path();
constexpr const char* kLegend = "<Ret>=Select, <Del>=Delete File";

// One folder per size, made once.
const std::string& font_folder(int count) {
  static std::map<int, std::unique_ptr<perf::TempDir>> folders;
  auto& dir = folders[count];
  if (!dir) {
    dir = std::make_unique<perf::TempDir>();
    perf::fill_font_folder(dir->path(), count);
  }
  return dir->path();
}

const perf::TempDir& home() {
  static const perf::TempDir dir;
  return dir;
}

// Draws every present like the window does and ends the run at the first key wait.
class FirstScreen : public FrontEnd {
 public:
  void present(const Adapter& adapter) override { renderer_.update(adapter); }
  std::optional<int> wait_key() override {
    reached_ = Clock::now();
    return std::nullopt;
  }
  int poll_key() override { return 0; }
  Clock::time_point reached() const { return reached_; }

 private:
  ScreenRenderer renderer_;
  Clock::time_point reached_{};
};

bool shows(const Adapter& adapter, const std::string& text) {
  for (int r = 0; r < Adapter::kRows; ++r) {
    std::string line;
    for (int c = 0; c < Adapter::kCols; ++c) line += static_cast<char>(adapter.cell(r, c).ch);
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

void BM_StartupInProcess(benchmark::State& state) {
  const std::string& dir = font_folder(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    FirstScreen fe;
    EditorRun run(fe, dir);
    run.run();
    state.SetIterationTime(std::chrono::duration<double>(fe.reached() - start).count());
    if (!shows(run.adapter, kLegend) || !shows(run.adapter, "FONT0001.F16")) {
      state.SkipWithError("the font selection screen was not complete");
      break;
    }
  }
}
BENCHMARK(BM_StartupInProcess)->Arg(10)->Arg(5000)->UseManualTime()->Unit(benchmark::kMillisecond);

// The real program, headless with an empty key script: it runs to the first key wait of the
// font list and ends there (status 3).
void BM_StartupHeadlessProcess(benchmark::State& state) {
  const std::string& dir = font_folder(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const perf::ChildRun run = perf::run_child(kProgram, {"--ui=headless", "--keys="}, dir,
                                               perf::program_env(home().path(), ""));
    state.SetIterationTime(run.wall_ms / 1000.0);
    if (!WIFEXITED(run.status) || WEXITSTATUS(run.status) != 3) {
      state.SkipWithError("the program did not end at the first key wait");
      break;
    }
  }
}
BENCHMARK(BM_StartupHeadlessProcess)
    ->Arg(10)
    ->Arg(5000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The real program in an 80 x 25 xterm-256color pseudo-terminal: from the start to the last
// byte of the first screen (read until the program waits for a key). The pseudo-terminal
// answers no questions, so the pictures are off: asking would add the 150 ms the program waits
// for a terminal that does not answer (terminal.graphics.silent measures that).
void BM_StartupTerminal(benchmark::State& state) {
  const std::string& dir = font_folder(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    perf::PtySession term;
    term.start(kProgram, {"--ui=terminal", "--graphics=off"}, dir,
               perf::program_env(home().path(), "xterm-256color"));
    const std::string out = term.settle(50);
    state.SetIterationTime(term.ms_to_last_byte() / 1000.0);
    state.counters["first_screen_bytes"] = static_cast<double>(out.size());
    if (out.find("Select a Font File to EDIT") == std::string::npos ||
        out.find("FONT0001.F16") == std::string::npos) {
      state.SkipWithError("the font selection screen was not complete");
      break;
    }
    term.send(perf::keys::kEsc);
    term.wait_end();
  }
}
BENCHMARK(BM_StartupTerminal)
    ->Arg(10)
    ->Arg(5000)
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kalvoset::bench
