// The renderer: one full 80 x 25 frame from text memory and font memory into RGBA.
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

}  // namespace
}  // namespace kalvoset::bench
