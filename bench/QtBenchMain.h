#pragma once
// The main of a benchmark that needs a QApplication: widgets, images and
// fonts on Qt's offscreen platform, so it runs without a display.
#include <benchmark/benchmark.h>

#include <QApplication>

namespace tival::bench {

inline int runQtBenchmarks(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace tival::bench
