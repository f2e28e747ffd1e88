// Speed of the show document's heavy paths: CTL export, live column
// commands, fountain file save and load.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <functional>
#include <optional>

#include "ShowFiles.h"
#include "platform/QtSettingsStore.h"
#include "util/AtomicFile.h"
#include "verify/CtlReplayCheck.h"

namespace tival {
namespace {

using bench::Show;

void BM_ExportDense10Min(benchmark::State& s) {
  Show show(600, true);
  for (auto _ : s) benchmark::DoNotOptimize(show.gen.generateCTLFile());
}
BENCHMARK(BM_ExportDense10Min)->Unit(benchmark::kMillisecond);

void BM_ExportSparse60Min(benchmark::State& s) {
  Show show(3600, false);
  for (auto _ : s) benchmark::DoNotOptimize(show.gen.generateCTLFile());
}
BENCHMARK(BM_ExportSparse60Min)->Unit(benchmark::kMillisecond);

void BM_ExportDense60Min(benchmark::State& s) {
  Show show(3600, true);
  for (auto _ : s) benchmark::DoNotOptimize(show.gen.generateCTLFile());
}
BENCHMARK(BM_ExportDense60Min)->Unit(benchmark::kMillisecond);

// What `tival verify-ctl SHOW` does once the show is loaded: export, read
// the text back, replay it and playback side by side over 36,000 columns.
void BM_VerifyCtlDense60Min(benchmark::State& s) {
  Show show(3600, true);
  for (auto _ : s) {
    const CtlCheckResult result = checkCtlTextAgainstShow(show.state, show.gen.generateCTLFile());
    if (!result.isIdentical()) s.SkipWithError(result.summary().c_str());
  }
}
BENCHMARK(BM_VerifyCtlDense60Min)->Unit(benchmark::kMillisecond);

void BM_ColumnCommandsUncached(benchmark::State& s) {
  Show show(3600, true);
  int col = 35990;
  for (auto _ : s) {
    show.cache.invalidateAll();
    benchmark::DoNotOptimize(show.gen.generateColumnCommands(col));
  }
}
BENCHMARK(BM_ColumnCommandsUncached)->Unit(benchmark::kMicrosecond);

void BM_ColumnCommandsCached(benchmark::State& s) {
  Show show(3600, true);
  const int col = 35990;
  show.gen.generateColumnCommands(col);
  for (auto _ : s) benchmark::DoNotOptimize(show.gen.generateColumnCommands(col));
}
BENCHMARK(BM_ColumnCommandsCached)->Unit(benchmark::kMicrosecond);

void BM_LightingStateLastColumn60Min(benchmark::State& s) {
  Show show(3600, false);
  for (auto _ : s) benchmark::DoNotOptimize(show.gen.generateLightingCommands(35999));
}
BENCHMARK(BM_LightingStateLastColumn60Min)->Unit(benchmark::kMillisecond);

// The dense 10-minute show beside its song.
struct Files : bench::ShowFiles {
  Files() : ShowFiles(600) {}
};

// Saving the dense 10-minute show: the text, the file written and flushed
// to disk, and the stored copy kept in the settings store. Arg 0: a store in
// memory (the file alone); 1: the program's own store (a settings file in
// the temporary folder), written out to disk as the program does after a
// save, which is what a user waits for.
void BM_SaveDense10Min(benchmark::State& s) {
  const bool isRealStore = s.range(0) == 1;
  const auto iniPath = std::filesystem::temp_directory_path() / "tival-bench-settings" / "settings.ini";
  std::filesystem::remove_all(iniPath.parent_path());
  std::optional<QtSettingsStore> store;
  if (isRealStore) store.emplace(QString::fromStdString(iniPath.string()));
  bench::ShowFiles f(600, "tival-bench", isRealStore ? &*store : nullptr);
  for (auto _ : s) {
    benchmark::DoNotOptimize(f.files.saveFountainFile());
    // The store writes the copy after the save, on its own thread: the user
    // waits for the save alone, and the next save starts once it is written.
    s.PauseTiming();
    if (store) store->sync();
    s.ResumeTiming();
  }
  s.counters["bytes"] = static_cast<double>(std::filesystem::file_size(f.dir / "Dense.fountain"));
  store.reset();
  std::filesystem::remove_all(iniPath.parent_path());
}
BENCHMARK(BM_SaveDense10Min)->Arg(0)->Arg(1)->ArgName("settings_file")->Unit(benchmark::kMillisecond)->UseRealTime();

// The text of the dense 10-minute show alone, as a save writes it.
void BM_SaveTextDense10Min(benchmark::State& s) {
  bench::ShowFiles f(600, "tival-bench");
  for (auto _ : s) benchmark::DoNotOptimize(f.files.fountainText());
}
BENCHMARK(BM_SaveTextDense10Min)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadDense10Min(benchmark::State& s) {
  Files f;
  f.files.saveFountainFile();
  std::string text;
  readWholeFile(f.dir / "Dense.fountain", MAX_DOCUMENT_FILE_BYTES, text);
  for (auto _ : s) benchmark::DoNotOptimize(f.files.loadFountainText(text));
}
BENCHMARK(BM_LoadDense10Min)->Unit(benchmark::kMillisecond);

// Opening the dense 10-minute file as a song opens it: read from disk and
// applied to the grid. Arg 0: the program's reader, a block at a time;
// 1: the whole text read, then the reference reader (nlohmann's parser),
// for the ratio in one run.
void BM_OpenDense10Min(benchmark::State& s) {
  Files f;
  f.files.saveFountainFile();
  const std::string path = f.fountainPath().string();
  const bool reference = s.range(0) == 1;
  for (auto _ : s) {
    LoadReport report;
    if (reference) {
      std::string text;
      readWholeFile(path, MAX_DOCUMENT_FILE_BYTES, text);
      report = loadFountainTextIntoState(f.state, text, DocumentParser::Reference);
    } else {
      FileDocumentSource source;
      source.open(path, MAX_DOCUMENT_FILE_BYTES, nullptr);
      report = loadFountainSourceIntoState(f.state, source);
    }
    if (!report.isUsable) s.SkipWithError("the file did not load");
  }
  s.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
}
BENCHMARK(BM_OpenDense10Min)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A whole document read into one JSON value, as range files and shared
// song packages are: a dense show's text of `seconds` (the 10-minute one is
// 13 MB) with the program's reader (0) and with the reference reader (1),
// for the ratio in one run.
void BM_ParseWholeDocumentDense(benchmark::State& s) {
  bench::ShowFiles f(static_cast<double>(s.range(0)));
  const std::string text = f.files.fountainText();
  const bool reference = s.range(1) == 1;
  for (auto _ : s) {
    auto value = reference ? parseDocumentJsonByReference(text) : parseDocumentJson(text);
    if (!value) s.SkipWithError("not read");
    benchmark::DoNotOptimize(value);
  }
  s.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ParseWholeDocumentDense)
    ->ArgsProduct({{10, 60, 600}, {0, 1}})
    ->ArgNames({"seconds", "reference"})
    ->Unit(benchmark::kMillisecond);

// What opening a song costs the UI thread once the song is decoded, with its
// dense 10-minute show beside it: Arg 0, the program (the file read and
// parsed by background work, which is not timed; timed are starting the load
// and putting the loaded show in place with the load stages); Arg 1, the
// same file read and loaded on the UI thread, as before.
void BM_SongOpenUiThread(benchmark::State& s) {
  Files f;
  f.files.saveFountainFile();
  const bool inline_ = s.range(0) == 1;
  std::function<void()> work, then;
  if (!inline_)
    f.files.setBackground([&](std::function<void()> w, std::function<void()> t) {
      work = std::move(w);
      then = std::move(t);
    });
  for (auto _ : s) {
    if (inline_) {
      if (auto text = f.fs.readFountainText(f.fountainPath().string())) f.files.loadFountainText(*text, true);
      continue;
    }
    f.files.songOpened();
    s.PauseTiming();
    work();
    s.ResumeTiming();
    then();
  }
}
BENCHMARK(BM_SongOpenUiThread)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tival

BENCHMARK_MAIN();
