#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <filesystem>
#include <random>

#include "document/HostFS.h"
#include "document/WaveSequenceCsv.h"
#include "editor/view/WaveSequenceBuilderWindow.h"
#include "host/FileService.h"
#include "support/FakeDialogs.h"
#include "support/FakePicker.h"
#include "util/AtomicFile.h"
#include "QtBenchMain.h"

namespace tival {
namespace {

namespace fs = std::filesystem;

// `steps` lines of 50 cells, every step holding values (about a fifth of
// the cells blank).
std::string sequenceCsv(int steps) {
  std::mt19937 rng(7);
  WaveBuilderGrid grid{};
  std::string text;
  for (int done = 0; done < steps; done += WAVE_BUILDER_ROWS) {
    for (WaveBuilderRow& row : grid) {
      for (char& v : row) v = "\0" "0110"[rng() % 5];
      row[0] = '1';
    }
    std::string chunk = writeWaveSequenceCsv(grid);
    if (done) chunk.erase(0, chunk.find('\n', chunk.find('\n') + 1) + 1);  // the header lines once
    text += chunk;
  }
  return text;
}

// The importer's reading and checks of a 100-step × 50-valve file (goal:
// at most 5 ms), and of longer files to show the time grows linearly.
void BM_ReadWaveSequence(benchmark::State& bench) {
  const std::string text = sequenceCsv(static_cast<int>(bench.range(0)));
  for (auto _ : bench) {
    WaveSequenceRead read = readWaveSequenceCsv(text);
    if (!read.sequence) bench.SkipWithError(read.error.c_str());
    benchmark::DoNotOptimize(read);
  }
  bench.SetComplexityN(bench.range(0));
  bench.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ReadWaveSequence)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// The builder's Load CSV parse of the same 100-step file.
void BM_LoadWaveBuilderCsv(benchmark::State& bench) {
  const std::string text = sequenceCsv(WAVE_BUILDER_ROWS);
  for (auto _ : bench) benchmark::DoNotOptimize(loadWaveBuilderCsv(text));
}
BENCHMARK(BM_LoadWaveBuilderCsv)->Unit(benchmark::kMillisecond);

// Opening the builder over a 1280 × 800 window, loading the 100-step file
// through Load CSV (file read included) and rendering the window into an
// image: widget creation to first paint (goal: at most 50 ms).
void BM_OpenBuilderWithCsvToFirstPaint(benchmark::State& bench) {
  const fs::path dir = fs::temp_directory_path() / ("tival-waveseq-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path file = dir / "sequence.csv";
  writeFileAtomically(file, sequenceCsv(WAVE_BUILDER_ROWS));
  FileService scope({dir});
  HostFS files(scope);
  FakePicker picker;
  picker.answer = file.string();
  FakeDialogs dialogs;
  QWidget window;
  window.resize(1280, 800);
  window.show();
  QApplication::processEvents();

  for (auto _ : bench) {
    auto* builder = WaveSequenceBuilderWindow::open(&window, picker, files, dialogs);
    builder->loadButton()->click();
    const QImage image = window.grab().toImage();
    benchmark::DoNotOptimize(image.constBits());
    bench.PauseTiming();
    if (dialogs.lastAlert() != "CSV loaded successfully!") bench.SkipWithError(dialogs.lastAlert().c_str());
    builder->closeWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    bench.ResumeTiming();
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_OpenBuilderWithCsvToFirstPaint)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tival

int main(int argc, char** argv) { return tival::bench::runQtBenchmarks(argc, argv); }
