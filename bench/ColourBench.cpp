// The colour operations on a dense 60-minute show: a fade and a gradient
// over 20 light rows by 50 columns, each with its undo entry, cached
// command invalidation and the column preview of its last column.
#include <benchmark/benchmark.h>

#include "DenseShow.h"
#include "editor/Sel.h"

namespace tival {
namespace {

constexpr int FIRST_ROW = rows::MODULE_1;  // Module 1 .. Light 1: 20 light rows
constexpr int LAST_ROW = FIRST_ROW + 19;
constexpr int FIRST_COL = 30000;
constexpr int LAST_COL = FIRST_COL + 49;

struct Show : bench::DenseShow {
  ColourOps& ops = editor.colours();
  Show() {
    // A full undo list, so every run also drops the oldest entry.
    for (std::size_t i = 0; i < History::MAX; ++i) edit(true);
  }
  // Alternating colours, so every run changes every cell and records it.
  void edit(bool fade) {
    flip = !flip;
    sel::set(state, {FIRST_ROW, FIRST_COL}, {LAST_ROW, LAST_COL});
    if (fade) ops.applyFadeUp(flip ? "FF8000" : "00FF80");
    else ops.applyGradient(flip ? "#0000FF" : "#FF0000", "#FFFF00");
  }
  bool flip = false;
};

void BM_FadeUp20x50(benchmark::State& s) {
  Show show;
  for (auto _ : s) show.edit(true);
  s.counters["undo_entries"] = double(show.history.entries().size());
}
BENCHMARK(BM_FadeUp20x50)->Unit(benchmark::kMillisecond);

void BM_Gradient20x50(benchmark::State& s) {
  Show show;
  for (auto _ : s) show.edit(false);
  s.counters["undo_entries"] = double(show.history.entries().size());
}
BENCHMARK(BM_Gradient20x50)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tival

BENCHMARK_MAIN();
