// The whole-grid indicator passes of the sweep and peacock rows on long shows.
#include <benchmark/benchmark.h>

#include "document/CellOps.h"
#include "document/GridModel.h"
#include "editor/CellTools.h"
#include "support/EditorHarness.h"
#include "editor/SweepControls.h"

namespace tival {
namespace {

// A 60-minute show with a sweep setting every 2 s and peacock lights
// switching every 1.5 s.
void makeLongShow(State& state) {
  setDuration(state, 3600.0);
  build(state);
  Grid& g = state.gridEls;
  for (int c = 1; c < g.cols(); c += 20) {
    setSweepValue(g, rows::SPEED, c, static_cast<char>('0' + (c / 20) % 8));
    setSweepValue(g, rows::DIRECTION, c, (c / 20) % 2 ? 'T' : 'O');
  }
  for (int c = 1; c < g.cols(); c += 15)
    setCellColorWithTooltip(g, rows::PEACOCK_LIGHTS + 1 + (c / 15) % 6, c, (c / 15) % 3 ? 0xFF8800 : 0x000000);
  refreshSweepSummaries(state);
}

// One Speed change near the start as an edit: the column's summary and the
// sweeping mark over all 36,000 columns, the undo entry and the preview.
void BM_SweepValueChange60Minutes(benchmark::State& bench) {
  EditorHarness h;
  State& state = h.state;
  makeLongShow(state);
  SweepControls& sweeps = h.editor.sweeps();
  char v = '1';
  for (auto _ : bench) {
    sweeps.setValue(rows::SPEED, 30, v);
    v = v == '7' ? '1' : static_cast<char>(v + 1);
  }
  bench.counters["columns"] = state.gridEls.cols();
}
BENCHMARK(BM_SweepValueChange60Minutes)->Unit(benchmark::kMicrosecond);

// Every column's summary and the marks, as after loading a file.
void BM_RefreshSweepSummaries60Minutes(benchmark::State& bench) {
  State state;
  makeLongShow(state);
  for (auto _ : bench) refreshSweepSummaries(state);
}
BENCHMARK(BM_RefreshSweepSummaries60Minutes)->Unit(benchmark::kMicrosecond);

void BM_PeacockLightsIndicators60Minutes(benchmark::State& bench) {
  State state;
  makeLongShow(state);
  for (auto _ : bench) updatePeacockLightsIndicators(state);
}
BENCHMARK(BM_PeacockLightsIndicators60Minutes)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tival

BENCHMARK_MAIN();
