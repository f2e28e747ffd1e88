// Clipboard paste of a full-height rectangle, its undo and its redo, on a
// dense 60-minute show.
#include <benchmark/benchmark.h>

#include "DenseShow.h"
#include "editor/GridOps.h"
#include "editor/Sel.h"
#include "editor/Water.h"
#include "editor/WaveSelection.h"

namespace tival {
namespace {

constexpr int WIDTH = 50;
constexpr int SOURCE_COL = 100;
constexpr int TARGET_COL = 20000;

// A dense 60-minute show with 50 columns × every selectable row (row 0 to
// the Back Row) on the clipboard: water levels, a wave, colours, parents.
struct Editing : bench::DenseShow {
  Editing() {
    sel::set(state, {0, SOURCE_COL}, {rows::BACK_ROW, SOURCE_COL + WIDTH - 1});
    sel::copy(state);
    sel::set(state, {0, TARGET_COL}, {0, TARGET_COL});
  }
  int paste() { return sel::paste(editor).steps; }
};

void BM_PasteFullHeight50Cols(benchmark::State& s) {
  Editing e;
  int steps = 0;
  for (auto _ : s) {
    steps = e.paste();
    s.PauseTiming();
    e.editor.undo();
    s.ResumeTiming();
  }
  s.counters["cells_changed"] = steps;
}
BENCHMARK(BM_PasteFullHeight50Cols)->Unit(benchmark::kMillisecond);

// The goal: at most 5 ms.
void BM_UndoPasteFullHeight50Cols(benchmark::State& s) {
  Editing e;
  for (auto _ : s) {
    s.PauseTiming();
    e.paste();
    s.ResumeTiming();
    e.editor.undo();
  }
}
BENCHMARK(BM_UndoPasteFullHeight50Cols)->Unit(benchmark::kMillisecond);

// The same paste redone after its undo. The goal: at most 5 ms.
void BM_RedoPaste60x50(benchmark::State& s) {
  Editing e;
  e.paste();
  int cells = 0;
  for (auto _ : s) {
    s.PauseTiming();
    e.editor.undo();
    s.ResumeTiming();
    e.editor.redo();
  }
  if (!e.history.entries().empty()) cells = static_cast<int>(e.history.entries().back().changes.size());
  s.counters["cells_changed"] = cells;
}
BENCHMARK(BM_RedoPaste60x50)->Unit(benchmark::kMillisecond);

// One edit as a user makes it, with every after-stage and the column
// preview: a water level set on a cell, and a click that paints a light
// with the palette open, at column 30,000 of the dense show. The goal: at
// most 1 ms.
void BM_EditOneCellAtColumn30000(benchmark::State& s) {
  bench::DenseShow show;
  const bool paint = s.range(0) == 1;
  const int col = 30000;
  show.host.paletteShown = true;
  int n = 0;
  for (auto _ : s) {
    ++n;
    if (paint) {
      show.host.colour = n % 2 ? "#FF8000" : "#0080FF";
      show.editor.pointer().press(CellPos{rows::BACK_ROW, col}, PointerButton::Left, {});
      show.editor.pointer().release(CellPos{rows::BACK_ROW, col}, {});
    } else {
      show.editor.water().set(rows::FIRST_WATER, col, n % 2 ? 3 : 4);
    }
  }
  s.SetLabel(paint ? "paint" : "water level");
}
BENCHMARK(BM_EditOneCellAtColumn30000)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The Wave Builder's Add Wave over 600 columns (60 s) of a dense show: the
// stretch written, its undo entry, the command cache from its first column
// and the preview at the "W" (which starts the wave animation).
void BM_AddWave600Cols(benchmark::State& s) {
  bench::DenseShow show;
  WaveConfig config;
  config.action1.group = "all";
  config.action1.direction = "ltr";
  config.action1.action = "wave";
  config.timer = 60.0;
  config.startCol = 28000;
  for (auto _ : s) {
    show.editor.waveSelection().addWave(config);
    s.PauseTiming();
    show.editor.undo();
    s.ResumeTiming();
  }
  s.counters["cells"] = config.spanColumns();
}
BENCHMARK(BM_AddWave600Cols)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tival

BENCHMARK_MAIN();
