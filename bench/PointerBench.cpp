// Pointer handling on the show grid of a 60-minute show: a selection drag
// across 500 columns with auto-scroll, and hover highlighting.
#include <benchmark/benchmark.h>

#include "DenseShow.h"
#include "editor/Highlighters.h"

namespace tival {
namespace {

// The grid area as the window has it: 1460 × 600 px, scrolling sideways.
struct GridArea : RecordingHost {
  bool scrollBy(int dx, int) override {
    scrollX += dx;
    return dx != 0;
  }
  std::optional<CellPos> cellAt(int x, int y) override {
    return CellPos{std::min(rows::BACK_ROW, y / ROW_H), (x + scrollX) / COL_W};
  }
  std::pair<int, int> areaSize() override { return {1460, 600}; }
};

struct PointerRig : bench::DenseShow {
  GridOps& ops = editor.pointer();
  GridArea area;
  PointerRig() {
    area.editor = &editor;
    editor.setHost(&area);
  }
};

// One press, 500 moves one column apart (the last ones at the right edge,
// where auto-scroll ticks too) and the release: the time per event.
void BM_SelectionDrag500Columns(benchmark::State& s) {
  PointerRig e;
  const int row0 = rows::FIRST_WATER, col0 = 30000;
  std::int64_t events = 0;
  for (auto _ : s) {
    e.ops.press(CellPos{row0, col0}, PointerButton::Left, {.shift = true});  // a selection, whatever the cell holds
    for (int i = 1; i <= 500; ++i) {
      const int x = std::min(1455, i * 3);  // reaches the right edge and stays there
      e.ops.move(CellPos{rows::BACK_ROW, col0 + i}, x, 590);
      if (i % 10 == 0) e.clock.advanceBy(GridOps::AUTO_SCROLL_MS);
    }
    e.ops.release(CellPos{rows::BACK_ROW, col0 + 500}, {});
    events += 502;
    sel::clear(e.state);
  }
  s.counters["us_per_event"] = benchmark::Counter(static_cast<double>(events), benchmark::Counter::kIsRate |
                                                                                 benchmark::Counter::kInvert);
}
BENCHMARK(BM_SelectionDrag500Columns)->Unit(benchmark::kMillisecond);

// A pointer move's hover highlighting.
void BM_HoverHighlight(benchmark::State& s) {
  PointerRig e;
  int shown = 0;
  Highlighters h(e.state, e.clock, [&](const Highlighters::Look&) { ++shown; });
  e.clock.advanceBy(100);
  int col = 0;
  for (auto _ : s) {
    e.clock.advanceBy(17);
    h.hover(rows::FIRST_WATER + (col % 20), col);
    ++col;
  }
  benchmark::DoNotOptimize(shown);
}
BENCHMARK(BM_HoverHighlight)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tival

BENCHMARK_MAIN();
