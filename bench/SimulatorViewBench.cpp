// The fountain view's frame as the user meets it: the simulator area widget
// in a 1600 px window on Qt's offscreen platform, fed the full-load scene
// through the page's message bus, and per display frame its own frame step
// (the simulator's tick and the draw) followed by the widget's repaint, the
// copy of the frame into the window's backing store and its flush. Reports
// the share of each.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "FullLoadScene.h"
#include "QtBenchMain.h"
#include "page/PageContext.h"
#include "simulator/FrameRenderer.h"
#include "simulator/Simulator.h"
#include "simulator/view/SimulatorSection.h"

namespace {

using Clock = std::chrono::steady_clock;

// Counts the paint events a widget receives.
struct PaintCounter : QObject {
  long long count = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++count;
    return false;
  }
};

struct ViewRig {
  tival::ManualScheduler clock{1000.0};
  tival::MemorySettingsStore settings;
  std::unique_ptr<tival::PageContext> page;
  std::unique_ptr<QWidget> window;
  tival::SimulatorSection* section = nullptr;
  tival::bench::WaveRestarts wave;
  PaintCounter paints;

  explicit ViewRig(int workers) {
    settings.set("waterSimLOD", "240");
    page = std::make_unique<tival::PageContext>(clock, settings);
    window = std::make_unique<QWidget>();
    window->resize(1600, 900);
    section = new tival::SimulatorSection(*page, window.get());
    section->setGeometry(0, 0, 1600, section->height());
    section->renderer().setWorkers(workers);
    window->show();
    // The window must be exposed before a repaint reaches its backing store.
    for (int i = 0; i < 10 && !window->windowHandle()->isExposed(); ++i) QCoreApplication::processEvents();
    section->installEventFilter(&paints);
    page->bus.post(tival::bench::fullLoadBatchMessage(tival::bench::fullLoadLitCommands(),
                                                      tival::bench::fullLoadLights()));
    wave.start(clock, page->bus);
  }

  void nextFrameTime() { wave.nextFrame(clock, page->bus); }

  // The repaint the frame asked for (the view's rectangle), delivered as the
  // event loop would: the window's update request paints what is dirty and
  // flushes it.
  void deliverRepaint() { QCoreApplication::sendPostedEvents(window.get(), QEvent::UpdateRequest); }
};

// One display frame, its tiles painted by one thread or two.
void BM_ViewFrame(benchmark::State& state) {
  ViewRig rig(static_cast<int>(state.range(0)));
  for (int f = 0; f < 60 * 8; ++f) {  // warm up: pools and batch tables at working size
    rig.nextFrameTime();
    rig.section->runFrame();
    rig.deliverRepaint();
  }
  double frameSec = 0, paintSec = 0;
  std::vector<double> wholeMs;
  wholeMs.reserve(1 << 16);
  const long long paintsBefore = rig.paints.count;
  for (auto _ : state) {
    rig.nextFrameTime();
    const auto t0 = Clock::now();
    rig.section->runFrame();
    const auto t1 = Clock::now();
    rig.deliverRepaint();
    const auto t2 = Clock::now();
    frameSec += std::chrono::duration<double>(t1 - t0).count();
    paintSec += std::chrono::duration<double>(t2 - t1).count();
    if (wholeMs.size() < wholeMs.capacity()) wholeMs.push_back(std::chrono::duration<double, std::milli>(t2 - t0).count());
  }
  const double frames = static_cast<double>(state.iterations());
  if (rig.paints.count - paintsBefore < state.iterations()) state.SkipWithError("the view was not repainted");
  state.counters["step_draw_ms"] = frameSec * 1000.0 / frames;
  state.counters["repaint_ms"] = paintSec * 1000.0 / frames;
  // The spread of single frames: on a shared machine the two threads
  // sometimes get a core each and sometimes less, which a mean hides.
  if (!wholeMs.empty()) {
    std::sort(wholeMs.begin(), wholeMs.end());
    const auto at = [&wholeMs](double q) { return wholeMs[static_cast<std::size_t>(q * (wholeMs.size() - 1))]; };
    state.counters["p10_ms"] = at(0.1);
    state.counters["p50_ms"] = at(0.5);
    state.counters["p90_ms"] = at(0.9);
  }
  state.counters["live_particles"] = static_cast<double>(rig.section->simulator().particlePools().totalLive());
  state.counters["strokes"] = static_cast<double>(rig.section->renderer().lastStrokeCount());
}
BENCHMARK(BM_ViewFrame)->Arg(1)->Arg(2)->ArgName("workers")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return tival::bench::runQtBenchmarks(argc, argv); }
