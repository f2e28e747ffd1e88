// Handing a show on: the share bundle and the submission archive of a
// 10 MiB song with a dense 10-minute fountain file and five wave sequence
// CSV files, each as the user meets it (files read, the fountain file
// parsed and written again, compressed, the bundle written whole). The
// submission's CTL text is generated on the UI thread; its time is what
// that thread is held for, so it is timed on its own as well.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThreadPool>
#include <QTimer>
#include <random>

#include "QtBenchMain.h"
#include "ShowFiles.h"
#include "platform/ThreadPoolExecutor.h"
#include "sharing/view/SongSharing.h"
#include "sharing/SongPackage.h"
#include "util/AtomicFile.h"

namespace tival {
namespace {

struct ShareFolder {
  bench::ShowFiles show{600, "tival-share-bench"};
  std::string songPath = (show.dir / "Dense.mp3").string();
  ShareFolder() {
    show.files.saveFountainFile();
    // Compressed audio is close to noise for the compressor.
    std::mt19937 random(11);
    std::string song(10 * 1024 * 1024, '\0');
    for (char& c : song) c = static_cast<char>(random() >> 13);
    writeFileAtomically(songPath, song);
    for (int f = 0; f < 5; ++f) {
      std::string csv;
      for (int valve = 0; valve < 50; ++valve) {
        for (int step = 0; step < 100; ++step) csv += (step ? "," : "") + std::to_string((valve + step + f) % 3 == 0);
        csv += "\n";
      }
      writeFileAtomically(show.dir / ("wave" + std::to_string(f) + ".csv"), csv);
    }
  }
  static ShareFolder& get() {
    static ShareFolder folder;
    return folder;
  }
};

void BM_ShareBundle(benchmark::State& s) {
  ShareFolder& folder = ShareFolder::get();
  for (auto _ : s) {
    const ShareOutcome outcome = shareWithOthers(folder.songPath, folder.show.fileScope);
    if (!outcome.ok) s.SkipWithError(outcome.message.c_str());
  }
  s.counters["fountain_MB"] =
      static_cast<double>(std::filesystem::file_size(folder.show.fountainPath())) / 1e6;
  s.counters["bundle_MB"] =
      static_cast<double>(std::filesystem::file_size(folder.show.dir / "Dense (Share).zip")) / 1e6;
}
BENCHMARK(BM_ShareBundle)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SubmissionCtlText(benchmark::State& s) {
  ShareFolder& folder = ShareFolder::get();
  for (auto _ : s) benchmark::DoNotOptimize(folder.show.gen.generateCTLFile());
}
BENCHMARK(BM_SubmissionCtlText)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SubmissionArchive(benchmark::State& s) {
  ShareFolder& folder = ShareFolder::get();
  std::size_t base64 = 0;
  for (auto _ : s) {
    const SongFilesRead read = readSongFiles(folder.songPath, folder.show.fileScope, true);
    if (!read.files) {
      s.SkipWithError(read.message.c_str());
      return;
    }
    std::string error;
    const auto archive = buildSubmissionArchive(*read.files, folder.show.gen.generateCTLFile(), &error);
    if (!archive) s.SkipWithError(error.c_str());
    else base64 = archive->base64.size();
  }
  s.counters["base64_MB"] = static_cast<double>(base64) / 1e6;
}
BENCHMARK(BM_SubmissionArchive)->Unit(benchmark::kMillisecond)->UseRealTime();

// The menu entry as the window runs it: the work on the host's thread pool,
// the UI thread's event loop ticking every millisecond meanwhile. Reports
// the longest the UI thread went without handling a tick.
void BM_ShareFromTheMenuUiGap(benchmark::State& s) {
  ShareFolder& folder = ShareFolder::get();
  struct Silent : Dialogs {
    std::function<void()> onAlert;
    void show(const std::string&, const std::string&, std::vector<std::string>,
              std::function<void(const std::string&)>) override {}
    void customAlert(const std::string&, std::function<void()>) override { onAlert(); }
    void customConfirm(const std::string&, std::function<void(bool)> d) override { d(true); }
    void customPrompt(const std::string&, const std::string&, const std::string&,
                      std::function<void(std::optional<std::string>)>) override {}
  } dialogs;
  SongSharing sharing({folder.show.fileScope, folder.show.settings, dialogs,
                       [&folder] { return std::optional<std::string>(folder.songPath); }, {}, {},
                       [](std::function<void()> work, std::function<void()> then) {
                         startGuarded(QThreadPool::globalInstance(), "bench", [work, then] {
                           work();
                           QMetaObject::invokeMethod(qApp, then, Qt::QueuedConnection);
                         });
                       }});
  double longestGapMs = 0;
  for (auto _ : s) {
    QEventLoop loop;
    dialogs.onAlert = [&loop] { loop.quit(); };
    QElapsedTimer sinceTick;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
      longestGapMs = std::max(longestGapMs, sinceTick.nsecsElapsed() / 1e6);
      sinceTick.restart();
    });
    tick.start(1);
    sinceTick.start();
    sharing.shareWithOthers();
    loop.exec();
  }
  s.counters["ui_gap_ms"] = longestGapMs;
}
BENCHMARK(BM_ShareFromTheMenuUiGap)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
}  // namespace tival

int main(int argc, char** argv) { return tival::bench::runQtBenchmarks(argc, argv); }
