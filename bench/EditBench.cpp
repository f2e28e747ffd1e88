// Clipboard paste of a full-height rectangle and its undo, on a dense
// 60-minute show.
#include <benchmark/benchmark.h>

#include "../tests/support/FakeDialogs.h"
#include "../tests/support/SampleShows.h"
#include "document/CommandCache.h"
#include "document/WaterRules.h"
#include "editor/History.h"
#include "editor/Sel.h"

namespace tival {
namespace {

constexpr int WIDTH = 50;
constexpr int SOURCE_COL = 100;
constexpr int TARGET_COL = 20000;

// A dense 60-minute show with 50 columns × every selectable row (row 0 to
// the Back Row) on the clipboard: water levels, a wave, colours, parents.
struct Editing {
  State state;
  FakeDialogs dialogs;
  CommandCache cache;
  SpoutHelixExclusion exclusion{state};
  History history{state, [] { return std::int64_t{0}; }};
  sel::PasteHooks hooks;

  Editing() {
    sample::makeShow(state, 3600);
    sample::fillDenseShow(state);
    exclusion.initialize();
    History::Hooks h;
    h.refreshSpoutHelix = [this] { exclusion.updateRowStates(); };
    h.invalidateColumn = [this](int c) { cache.invalidateColumn(c); };
    history.setHooks(h);
    hooks.isCellBlocked = [this](int r, int c) { return exclusion.isCellBlocked(r, c); };
    hooks.refreshSpoutHelix = [this] { exclusion.updateRowStates(); };
    hooks.invalidateColumns = [this](int c0, int) { cache.invalidateFrom(c0); };
    sel::set(state, {0, SOURCE_COL}, {rows::BACK_ROW, SOURCE_COL + WIDTH - 1});
    sel::copy(state);
    sel::set(state, {0, TARGET_COL}, {0, TARGET_COL});
  }
  int paste() { return sel::paste(state, history, dialogs, hooks).steps; }
};

void BM_PasteFullHeight50Cols(benchmark::State& s) {
  Editing e;
  int steps = 0;
  for (auto _ : s) {
    steps = e.paste();
    s.PauseTiming();
    e.history.undo();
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
    e.history.undo();
  }
}
BENCHMARK(BM_UndoPasteFullHeight50Cols)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tival

BENCHMARK_MAIN();
