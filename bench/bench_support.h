// The editor driven in-process for benchmarks: a front-end that types a script of keys and
// draws the screen into RGBA at every present (as the window front-end does: the cells that
// changed), and times the keys it is told to, from the moment it hands one out to the next
// key wait.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kalvoset/console/console.h"
#include "kalvoset/fontlib.h"
#include "kalvoset/frontends/frontends.h"
#include "kalvoset/platform/adapter.h"
#include "kalvoset/platform/renderer.h"
#include "perf_support.h"
#include "screens/font_selection_screen.h"
#include "screens/run_state.h"

namespace kalvoset::bench {

using perf::Clock;

// The program the benchmarks start: the one built beside them, or the one named by
// KALVOSET_BENCH_PROGRAM (to compare two builds).
inline std::string program_path() {
  const char* other = std::getenv("KALVOSET_BENCH_PROGRAM");
  return other != nullptr && *other != '\0' ? std::string(other) : std::string(KALVOSET_PROGRAM);
}

// One key of a benchmark's cycle: timed or only typed (to get back where the cycle starts).
struct Step {
  int key = 0;
  bool timed = true;
};

// How a present draws the screen.
enum class Drawing {
  None,     // not at all: the editor's and the font library's own share of a key's time
  Changed,  // the cells that changed, as the window does
  Whole,    // the whole frame every time, to compare
};

class ScriptedFrontEnd : public FrontEnd {
 public:
  // setup keys are typed first, untimed; then the cycle repeats for as long as the benchmark
  // runs. expect, when given, must stand on the screen once the setup keys are done.
  ScriptedFrontEnd(benchmark::State& state, std::vector<int> setup, std::vector<Step> cycle,
                   std::string expect = {}, Drawing drawing = Drawing::Changed)
      : state_(state),
        setup_(std::move(setup)),
        cycle_(std::move(cycle)),
        expect_(std::move(expect)),
        drawing_(drawing) {}

  void present(const Adapter& adapter) override {
    if (drawing_ == Drawing::Changed) {
      cells_ += renderer_.update(adapter).cells;
    } else if (drawing_ == Drawing::Whole) {
      render_frame(adapter, frame_);
      cells_ += Adapter::kCols * Adapter::kRows;
    }
    ++renders_;
  }

  std::optional<int> wait_key() override {
    const Clock::time_point now = Clock::now();
    if (timing_) {
      state_.SetIterationTime(std::chrono::duration<double>(now - handed_at_).count());
      timing_ = false;
      ++timed_keys_;
    }
    if (setup_pos_ < setup_.size()) return setup_[setup_pos_++];
    if (!checked_) {
      checked_ = true;
      if (!expect_.empty() && !screen_shows(expect_)) {
        state_.SkipWithError(("the setup keys did not lead to \"" + expect_ + "\"").c_str());
        return std::nullopt;
      }
      renders_ = 0;
      cells_ = 0;
      if (adapter_ != nullptr) font_generation_ = adapter_->font_generation();
    }
    if (cycle_.empty()) return std::nullopt;
    const Step step = cycle_[cycle_pos_++ % cycle_.size()];
    if (step.timed) {
      if (!state_.KeepRunning()) return std::nullopt;
      timing_ = true;
      handed_at_ = Clock::now();
    }
    return step.key;
  }

  int poll_key() override { return 0; }

  // For the checks and counters (the adapter whose screen is drawn).
  void watch(const Adapter& adapter) { adapter_ = &adapter; }
  bool screen_shows(const std::string& text) const {
    if (adapter_ == nullptr) return false;
    for (int r = 0; r < Adapter::kRows; ++r) {
      std::string line;
      for (int c = 0; c < Adapter::kCols; ++c) line += static_cast<char>(adapter_->cell(r, c).ch);
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
  long renders() const { return renders_; }
  long cells_drawn() const { return cells_; }
  long timed_keys() const { return timed_keys_; }
  // Font loads since the setup ended.
  std::uint64_t font_loads() const {
    return adapter_ != nullptr ? adapter_->font_generation() - font_generation_ : 0;
  }
  const Frame& frame() const { return drawing_ == Drawing::Whole ? frame_ : renderer_.frame(); }

 private:
  benchmark::State& state_;
  std::vector<int> setup_;
  std::vector<Step> cycle_;
  std::string expect_;
  Drawing drawing_ = Drawing::Changed;
  std::size_t setup_pos_ = 0, cycle_pos_ = 0;
  bool checked_ = false;
  bool timing_ = false;
  Clock::time_point handed_at_{};
  Frame frame_;
  ScreenRenderer renderer_;
  long renders_ = 0;
  long cells_ = 0;
  long timed_keys_ = 0;
  const Adapter* adapter_ = nullptr;
  std::uint64_t font_generation_ = 0;
};

// One run of the editor in folder dir, as the program sets it up: adapter, font library,
// console over the given front-end, the editor's entry with an optional font file.
struct EditorRun {
  EditorRun(FrontEnd& frontend, const std::string& dir) : con(adapter, &frontend) {
    con.files().set_base(dir);
    con.printer().set_destination("file:" + dir + "/printer.out");
  }
  // Runs until the program ends or the front-end has no more keys.
  void run(const std::string& font_file = "") {
    // The run ends where the keys run out, as a headless run does.
    RunState run_state;
    const UntilEnd<> ran = FontSelectionScreen(con, lib, run_state).run(font_file);
    static_cast<void>(ran);
  }
  Adapter adapter;
  FontLib lib{adapter};
  Console con;
};

// Per-key counters: presents, cells drawn and font loads per timed key.
inline void report_per_key(benchmark::State& state, const ScriptedFrontEnd& fe) {
  const double keys = static_cast<double>(fe.timed_keys() > 0 ? fe.timed_keys() : 1);
  state.counters["presents/key"] = static_cast<double>(fe.renders()) / keys;
  state.counters["cells/key"] = static_cast<double>(fe.cells_drawn()) / keys;
  state.counters["font_loads/key"] = static_cast<double>(fe.font_loads()) / keys;
}

}  // namespace kalvoset::bench
