// Breadcrumbs with and without the crash logger, and opening a menu of the
// menu bar.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <filesystem>

#include "menus/MenuModel.h"
#include "menus/ViewOptions.h"
#include "menus/view/MenuBarView.h"
#include "platform/ThreadPoolExecutor.h"
#include "util/AtomicFile.h"
#include "util/CrashLogger.h"
#include "util/Log.h"
#include "QtBenchMain.h"

namespace tival {
namespace {

// Without a logger a breadcrumb is one test; its details are never built.
void BM_BreadcrumbLoggingOff(benchmark::State& s) {
  CrashLogger::install(nullptr);
  for (auto _ : s) {
    breadcrumb("PLAYBACK", "Start", [] { return Json{{"time", "12.3s"}}; });
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BreadcrumbLoggingOff);

// With the logger: the entry is kept and the crash log rewritten on the
// background pool (whole file, through a temporary), one write per burst.
void BM_BreadcrumbLoggingOn(benchmark::State& s) {
  Log::setGeneralEnabled(false);  // as in the program: no diagnostic output
  ThreadPoolExecutor pool;
  const auto path = std::filesystem::temp_directory_path() / "tival-bench-crash_log.txt";
  std::int64_t writes = 0;
  {
    CrashLogger logger(pool, [&](const std::string& text, std::string* error) {
      ++writes;
      return writeFileAtomically(path, text, error);
    });
    CrashLogger::install(&logger);
    for (auto _ : s) breadcrumb("PLAYBACK", "Start", [] { return Json{{"time", "12.3s"}}; });
    CrashLogger::install(nullptr);
  }  // waits for the last write
  s.counters["fileWrites"] = static_cast<double>(writes);
  std::filesystem::remove(path);
}
BENCHMARK(BM_BreadcrumbLoggingOn);

// A click on "View" up to its first painted frame, then closed.
void BM_OpenViewMenu(benchmark::State& s) {
  QMainWindow window;
  ViewStateSettings applied;
  ViewOptions view(applied, {});
  MenuOperations ops;
  auto nothing = [] {};
  ops.myMusic = ops.exportFountainFile = ops.loadRecoveryFile = ops.exportCtl = ops.reviewCtl = nothing;
  ops.toggleLightHelper = ops.systemInfo = ops.gpuTest = ops.training = ops.about = nothing;
  ops.hasBeatDetection = ops.hasLyrics = true;
  const std::vector<MenuItem> items = buildMenuBar(ops, view);
  MenuBarView::populate(window.menuBar(), items);
  window.resize(1600, 1080);
  window.show();
  QApplication::processEvents();
  QMenu* menu = window.menuBar()->findChild<QMenu*>("viewMenu");
  for (auto _ : s) {
    menu->popup(window.mapToGlobal(QPoint(40, 24)));
    menu->repaint();
    menu->hide();
    QApplication::processEvents();
  }
}
BENCHMARK(BM_OpenViewMenu)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tival

int main(int argc, char** argv) { return tival::bench::runQtBenchmarks(argc, argv); }
