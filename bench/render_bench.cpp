// The renderer: one full 80 x 25 frame from text memory and font memory into RGBA, and the
// picture brought up to date after a change (the cells that changed drawn again).
#include <benchmark/benchmark.h>

#include <cstdint>

#include "kalvoset/fontlib.h"
#include "kalvoset/platform/adapter.h"
#include "kalvoset/platform/renderer.h"
#include "perf_support.h"

namespace kalvoset::bench {
namespace {

// A screen of every code in many colours, with a user font of the given height loaded.
void fill_screen(Adapter& adapter, int height) {
  FontLib lib(adapter);
  lib.load_image(perf::sample_font(height, 3));
  for (int r = 0; r < Adapter::kRows; ++r) {
    for (int c = 0; c < Adapter::kCols; ++c) {
      const auto ch = static_cast<std::uint8_t>(r * 80 + c);
      const auto attr = static_cast<std::uint8_t>((r * 7 + c) & 0x7F);
      adapter.set_cell(r, c, Cell{ch, attr});
    }
  }
  adapter.set_cursor_pos(12, 40);
  adapter.set_cursor_shape(3);
}

void BM_RenderFrame(benchmark::State& state) {
  const int height = static_cast<int>(state.range(0));
  // The 80 x 25 text mode of a VGA has 16-row cells, that of an EGA 14-row cells.
  Adapter adapter(height == 14 ? AdapterKind::EgaOnly : AdapterKind::Vga);
  fill_screen(adapter, height);
  Frame frame;
  render_frame(adapter, frame);  // the picture's memory is taken once, as front-ends keep it
  for (auto _ : state) {
    render_frame(adapter, frame);
    benchmark::DoNotOptimize(frame.rgba.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(frame.rgba.size()));
  state.counters["pixels"] = static_cast<double>(frame.width * frame.height);
}
// 8x16 cells (640 x 400) and 8x14 cells (640 x 350).
BENCHMARK(BM_RenderFrame)->Arg(16)->Arg(14)->Unit(benchmark::kMicrosecond);

// The same with 9-pixel cells (720 x 400), as --dots=9 shows the screen.
void BM_RenderFrameWide(benchmark::State& state) {
  Adapter adapter;
  fill_screen(adapter, 16);
  Frame frame;
  render_frame(adapter, frame, true, kWideDots);
  for (auto _ : state) {
    render_frame(adapter, frame, true, kWideDots);
    benchmark::DoNotOptimize(frame.rgba.data());
    benchmark::ClobberMemory();
  }
  state.counters["pixels"] = static_cast<double>(frame.width * frame.height);
}
BENCHMARK(BM_RenderFrameWide)->Unit(benchmark::kMicrosecond);

// One change, then the picture brought up to date, as the window does at a present:
// 0 one cell written; 1 one glyph slot loaded with other rows (the cells showing it);
// 2 a whole other font loaded (every cell); 3 nothing changed.
void BM_RenderChanged(benchmark::State& state) {
  Adapter adapter;
  fill_screen(adapter, 16);
  FontLib lib(adapter);
  // Two fonts with no glyph alike: one and its negative.
  std::string negative = perf::sample_font(16, 3);
  for (char& b : negative) b = static_cast<char>(~b);
  const std::string fonts[2] = {perf::sample_font(16, 3), negative};
  ScreenRenderer renderer;
  renderer.update(adapter);
  const int what = static_cast<int>(state.range(0));
  long cells = 0;
  std::uint8_t flip = 0;
  for (auto _ : state) {
    ++flip;
    switch (what) {
      case 0:
        adapter.set_cell(12, 40, Cell{flip, 0x1E});
        break;
      case 1: {
        std::uint8_t rows[16] = {};
        rows[flip % 16] = flip;
        BiosRegs r;
        r.ax = 0x1100;
        r.bx = 16 << 8;
        r.cx = 1;
        r.dx = 'A';
        r.es_bp = rows;
        adapter.int10(r);
        break;
      }
      case 2:
        lib.load_image(fonts[flip & 1]);
        break;
      default:
        break;
    }
    cells += renderer.update(adapter).cells;
    benchmark::DoNotOptimize(renderer.frame().rgba.data());
    benchmark::ClobberMemory();
  }
  state.counters["cells"] = static_cast<double>(cells) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RenderChanged)
    ->ArgName("change")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kalvoset::bench
