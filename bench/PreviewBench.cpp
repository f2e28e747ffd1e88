// The column preview while editing: what a click, an arrow key or an edit
// deep into a long show costs, indicators included.
#include <benchmark/benchmark.h>

#include <memory>

#include "DenseShow.h"
#include "page/MessageBus.h"
#include "audio/WaveAnimationAPI.h"
#include "ctl/CTLGenerator.h"
#include "document/CellOps.h"
#include "editor/ColumnPreview.h"
#include "ports/ManualScheduler.h"

namespace tival {
namespace {

using Show = bench::DenseShow;

constexpr int TARGET = 30000;

// A click or seek onto column 30,000.
void BM_RenderToColumnSeek(benchmark::State& s) {
  Show show;
  for (auto _ : s) show.preview.renderToColumn(TARGET);
}
BENCHMARK(BM_RenderToColumnSeek)->Unit(benchmark::kMillisecond);

// The first preview after the show opens, deep into it: nothing cached yet,
// neither the columns' commands nor the preview's own stretch checkpoints,
// so the preview replays the show from its start.
void BM_RenderToColumnFirstAfterOpen(benchmark::State& s) {
  Show show;
  for (auto _ : s) {
    s.PauseTiming();
    show.cache.invalidateAll();
    auto fresh = std::make_unique<ColumnPreview>(show.state, show.generator, show.bus, &show.waves, show.clock);
    s.ResumeTiming();
    fresh->renderToColumn(TARGET);
    s.PauseTiming();
    fresh.reset();
    s.ResumeTiming();
  }
}
BENCHMARK(BM_RenderToColumnFirstAfterOpen)->Unit(benchmark::kMillisecond);

// A level edited at column 30,000 and its preview, as the level menu does.
void BM_RenderToColumnAfterEdit(benchmark::State& s) {
  Show show;
  const int row = rows::FIRST_WATER;  // "Ring 1 -> A"
  int level = 0;
  for (auto _ : s) {
    Cell& cell = show.state.gridEls.at(row, TARGET);
    cell.setWater(level = (level + 1) % 6);
    cell.mark = Mark::WaterLevel;
    show.cache.invalidateFrom(TARGET);
    show.preview.renderToColumn(TARGET);
  }
}
BENCHMARK(BM_RenderToColumnAfterEdit)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tival

BENCHMARK_MAIN();
