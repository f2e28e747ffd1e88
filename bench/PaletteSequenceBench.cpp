// The palette's stored tiles at start, the crayon search, the saved
// sequences list and the paste of a large saved sequence on the dense
// 60-minute show.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>

#include "DenseShow.h"
#include "colour/PaletteModel.h"
#include "colour/view/ExtendedPaletteWindow.h"
#include "editor/Sel.h"
#include "editor/Sequences.h"
#include "ports/SettingsStore.h"
#include "QtBenchMain.h"

namespace tival {
namespace {

// 72 stored tiles of which 50 are gradients, as a palette restores them at
// start (the settings read, the values checked, the tiles filled).
void BM_PaletteRestore72Tiles50Gradients(benchmark::State& s) {
  MemorySettingsStore settings;
  {
    State state;
    PaletteModel palette(state, settings);
    palette.armChip(PaletteModel::Chip::Start);
    palette.clickTile(1);
    palette.armChip(PaletteModel::Chip::End);
    palette.clickTile(5);
    for (int i = 0; i < 50; ++i) palette.storeGradientTile();
    palette.chooseColor("#336699");
    for (int i = 66; i < 72; ++i) palette.clickTile(i);
  }
  for (auto _ : s) {
    State state;
    PaletteModel palette(state, settings);
    benchmark::DoNotOptimize(palette.tileGradient(40));
  }
}
BENCHMARK(BM_PaletteRestore72Tiles50Gradients)->Unit(benchmark::kMicrosecond);

struct SavedShow : bench::DenseShow {
  MemorySettingsStore settings;
  std::int64_t clockMs = 0;
  Sequences sequences{editor, settings, [this] { return ++clockMs; }};
};

// The Sequences list with 200 saved sequences of 500 cells each (10 rows ×
// 50 columns of the dense show): what opening the dialog reads.
void BM_SequencesList200(benchmark::State& s) {
  SavedShow show;
  for (int i = 0; i < 200; ++i) {
    sel::set(show.state, {rows::FIRST_WATER, 100 + i * 60}, {rows::FIRST_WATER + 9, 149 + i * 60});
    show.sequences.saveSelection("Sequence " + std::to_string(i));
  }
  for (auto _ : s) benchmark::DoNotOptimize(show.sequences.list());
  s.counters["stored_bytes"] = static_cast<double>(show.settings.get(SEQUENCES_KEY)->size());
}
BENCHMARK(BM_SequencesList200)->Unit(benchmark::kMillisecond);

// "Set Sequence" of a 60-row × 300-column saved sequence at column 20,000:
// the paste with its undo entry, after-stages and preview; the undo runs
// outside the timed region.
void BM_SetSequence60x300(benchmark::State& s) {
  SavedShow show;
  sel::set(show.state, {0, 100}, {rows::BACK_ROW, 399});
  show.sequences.saveSelection("Big");
  sel::clear(show.state);
  for (auto _ : s) {
    s.PauseTiming();
    show.sequences.load("Big");  // the click in the list
    s.ResumeTiming();
    show.sequences.setSequenceAt(0, 20000);
    s.PauseTiming();
    show.editor.undo();
    s.ResumeTiming();
  }
}
BENCHMARK(BM_SetSequence60x300)->Unit(benchmark::kMillisecond);

// One key press in the crayon search: the list filtered and the items shown
// or hidden, up to the repaint of the field and the list (alternating "b" and "br" so
// each press changes what is shown).
void BM_CrayonSearchKeyPress(benchmark::State& s) {
  const bool paint = s.range(0) != 0;
  MemorySettingsStore settings;
  QWidget window;
  window.resize(1600, 1000);
  ExtendedPaletteWindow popup(settings, {}, {}, {}, &window);
  window.show();
  popup.showNearPointer(QPoint(100, 100));
  QApplication::processEvents();
  bool longer = false;
  for (auto _ : s) {
    popup.searchField()->setText(longer ? "br" : "b");
    // What a key press repaints: the field and the list.
    if (paint) {
      popup.searchField()->repaint();
      popup.crayonList()->repaint();
    }
    longer = !longer;
  }
  s.counters["shown"] = popup.visibleCrayons();
  s.SetLabel(paint ? "with the repaint" : "filter and rows only");
}
BENCHMARK(BM_CrayonSearchKeyPress)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tival

int main(int argc, char** argv) { return tival::bench::runQtBenchmarks(argc, argv); }
