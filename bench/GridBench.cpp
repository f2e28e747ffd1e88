// Grid construction and painting costs for long songs.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include "widgets/TimelineScroll.h"
#include "document/GridModel.h"
#include "document/view/GridView.h"
#include "QtBenchMain.h"

namespace tival {
namespace {

// Building the grid of a 60-minute song (36,000 columns × 63 rows).
void BM_BuildGrid60Minutes(benchmark::State& bench) {
  for (auto _ : bench) {
    State state;
    setDuration(state, 3600.0);
    build(state);
    benchmark::DoNotOptimize(state.gridEls.at(rows::BACK_ROW, 0));
    bench.counters["gridMB"] = static_cast<double>(state.gridEls.memoryBytes()) / 1e6;
  }
}
BENCHMARK(BM_BuildGrid60Minutes)->Unit(benchmark::kMillisecond);

// The same, then every cell read once: what the first full pass costs once
// the lazily zeroed pages are actually touched.
void BM_BuildGrid60MinutesAndTouchEveryCell(benchmark::State& bench) {
  for (auto _ : bench) {
    State state;
    setDuration(state, 3600.0);
    build(state);
    std::uint64_t sum = 0;
    for (int r = 0; r < ROW_COUNT; ++r)
      for (int c = 0; c < state.gridEls.cols(); ++c) sum += state.gridEls.at(r, c).flags;
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_BuildGrid60MinutesAndTouchEveryCell)->Unit(benchmark::kMillisecond);

// Painting a full 1600 × 600 px viewport of a busy grid from the model.
void BM_PaintGridViewport(benchmark::State& bench) {
  State state;
  setDuration(state, 3600.0);
  build(state);
  for (int r = 0; r < ROW_COUNT; ++r) toggleGroup(state, r);  // open every group: all rows shown
  Grid& g = state.gridEls;
  for (int c = 1; c < 200; ++c) {
    for (int r = rows::FIRST_WATER; r <= rows::CURTAIN; ++r)
      if (isWaterRow(r) && (c + r) % 3 == 0) {
        g.at(r, c).setWater((c + r) % 6);
        g.at(r, c).mark = Mark::WaterLevel;
      }
    for (int r = rows::MODULE_1; r <= rows::BACK_ROW; ++r) {
      g.at(r, c).color = packColor(0x102030u * static_cast<unsigned>(c % 7 + r % 5));
      g.at(r, c).shown = g.at(r, c).color;
    }
  }
  TimelineScroll timeline;
  GridView view(state, timeline);
  view.resize(1600 + view.verticalScrollBar()->sizeHint().width(), 600 + view.horizontalScrollBar()->sizeHint().height());
  view.setAttribute(Qt::WA_DontShowOnScreen);
  view.show();
  QApplication::processEvents();
  view.modelReset();
  QImage image(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  const int mode = static_cast<int>(bench.range(0));
  {
    QPainter p(&image);
    view.paintGrid(p, image.rect());
  }
  int step = COL_W;
  for (auto _ : bench) {
    if (mode == 0) view.cellsChanged();
    if (mode == 3) view.cellsChanged(30, 30);
    if (mode == 4) view.cellsChanged(20, 69);
    if (mode == 2 && !view.scrollByPixels(step, 0)) {
      step = -step;  // at an end of the song: back the other way
      view.scrollByPixels(step, 0);
    }
    QPainter p(&image);
    view.paintGrid(p, image.rect());
  }
  bench.counters["viewportW"] = view.viewport()->width();
  bench.counters["viewportH"] = view.viewport()->height();
}
// 0: every cell painted (after an edit, or the first paint); 1: the cells
// unchanged, as for the playhead or a hover; 2: a scroll by one column (the
// cells moved and one new strip painted); 3: after an edit of one column
// (that column's cells painted again); 4: after a paste over 50 columns.
BENCHMARK(BM_PaintGridViewport)->DenseRange(0, 4)->ArgName("mode")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tival

int main(int argc, char** argv) { return tival::bench::runQtBenchmarks(argc, argv); }
