// Show videos as the user meets them.
//  - Offline rendering: `tival render-video` of a dense show with its song,
//    1920 × 1080 at 30 fps, as a whole process (frames per second, peak
//    memory), and in process for the split of the time between the
//    simulator, the drawing, placing the picture and encoding.
//  - Recording while playing: the window with a song, the record button
//    pressed, playing in real time (TIVAL_RECORD_SECONDS, default 180):
//    display frames drawn, frames encoded, frames left out because the
//    encoder was behind, and the memory before recording and its peak
//    while recording (sampled every display frame).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <cmath>
#include <random>

#include "QtBenchMain.h"
#include "ShowFiles.h"
#include "Spawn.h"
#include "app/view/MainWindow.h"
#include "app/view/MessageBoxView.h"
#include "host/HostContext.h"
#include "page/PageContext.h"
#include "platform/ShowVideoRender.h"
#include "ports/Executor.h"
#include "support/WavWriter.h"
#include "util/AtomicFile.h"
#include "util/ProcessMemory.h"
#include "simulator/view/SimulatorSection.h"
#include "video/view/SimulatorRecorder.h"

namespace tival {
namespace {

void waitMs(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}
template <typename Done>
bool waitFor(Done done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) waitMs(10);
  return done();
}

// A 20-second song of several instruments (chords, a bass line and noise
// hits) and a dense show to it.
struct VideoShow {
  bench::ShowFiles show{20, "tival-video-bench"};
  std::string songPath = (show.dir / "Dense.wav").string();
  VideoShow() {
    show.files.saveFountainFile();
    std::mt19937 random(5);
    std::uniform_real_distribution<double> noise(-1, 1);
    const auto wav = testing::makeWav(44100, 2, 20 * 44100, [&](int c, std::size_t i) {
      const double t = static_cast<double>(i) / 44100;
      const double chord = 0.1 * (std::sin(2 * M_PI * 261.6 * t) + std::sin(2 * M_PI * 329.6 * t) +
                                  std::sin(2 * M_PI * (c ? 392.0 : 391.0) * t));
      const double bass = 0.2 * std::sin(2 * M_PI * (55.0 * (1 + static_cast<int>(t * 2) % 3)) * t);
      const double hit = std::fmod(t, 0.5) < 0.03 ? 0.3 * noise(random) : 0.0;
      return chord + bass + hit;
    });
    writeFileAtomically(songPath, std::string(wav.begin(), wav.end()));
  }
  static VideoShow& get() {
    static VideoShow show;
    return show;
  }
};

void BM_RenderVideoProcess1080p30(benchmark::State& s) {
  VideoShow& v = VideoShow::get();
  const std::string out = (v.show.dir / "bench.webm").string();
  double peak = 0;
  for (auto _ : s) {
    const bench::ProcessRun run = bench::runProcess(
        {TIVAL_BINARY, "render-video", v.show.fountainPath().string(), "--song", v.songPath, "-o", out});
    if (!run.ok) {
      s.SkipWithError("render-video did not exit cleanly");
      return;
    }
    s.SetIterationTime(run.seconds);
    s.counters["frames_per_s"] = 600 / run.seconds;
    peak = std::max(peak, run.peakMegabytes);
  }
  s.counters["peak_MB"] = peak;
}
BENCHMARK(BM_RenderVideoProcess1080p30)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_RenderVideoSplit1080p30(benchmark::State& s) {
  VideoShow& v = VideoShow::get();
  VideoRenderRequest request;
  request.showPath = v.show.fountainPath().string();
  request.songPath = v.songPath;
  request.outputPath = (v.show.dir / "split.webm").string();
  VideoRenderResult result;
  for (auto _ : s) result = renderShowVideo(request);
  if (!result.ok) {
    s.SkipWithError(result.error.c_str());
    return;
  }
  s.counters["frames_per_s"] = result.frames / result.totalSec;
  s.counters["step_pct"] = 100 * result.stepSec / result.totalSec;
  s.counters["draw_pct"] = 100 * result.drawSec / result.totalSec;
  s.counters["compose_pct"] = 100 * result.composeSec / result.totalSec;
  s.counters["encode_pct"] = 100 * result.encodeSec / result.totalSec;
}
BENCHMARK(BM_RenderVideoSplit1080p30)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RecordWhilePlaying(benchmark::State& s) {
  const int seconds = qEnvironmentVariableIsSet("TIVAL_RECORD_SECONDS")
                          ? qEnvironmentVariableIntValue("TIVAL_RECORD_SECONDS")
                          : 180;
  qputenv("TIVAL_SILENT_AUDIO", "1");
  QTemporaryDir dir("/tmp/tival-record-bench-XXXXXX");
  const QString song = dir.filePath("Long Song.wav");
  {
    const auto wav = testing::toneWav(44100, 2, seconds + 2.0);
    QFile f(song);
    f.open(QIODevice::WriteOnly);
    f.write(reinterpret_cast<const char*>(wav.data()), static_cast<qint64>(wav.size()));
  }
  InlineExecutor pool;
  HostContext host(pool, "/tmp", [](std::string*) { return std::optional<std::filesystem::path>("/tmp"); });
  ManualScheduler unused;
  MemorySettingsStore settings;
  PageContext page(unused, settings);
  MainWindow::Options options;
  options.askForLicence = false;
  for (auto _ : s) {
    MainWindow window(page, host, options);
    window.show();
    window.start();
    unused.advanceBy(3000);
    window.openSongPath(song);
    waitFor([&] { return window.messageBox().isVisible(); }, 10000);
    while (window.messageBox().isVisible()) window.messageBox().controller().acceptDefault();
    auto* recorder = window.findChild<SimulatorRecorder*>();
    QElapsedTimer clock;
    clock.start();
    // The page clock follows the wall clock, so playback and frames run in real time.
    auto runFor = [&](double ms, double* peakMb) {
      const double end = clock.elapsed() + ms;
      while (clock.elapsed() < end) {
        waitMs(5);
        unused.advanceTo(3000 + static_cast<double>(clock.elapsed()));
        if (peakMb)
          if (auto m = readProcessMemory()) *peakMb = std::max(*peakMb, m->usedBytes / 1e6);
      }
    };
    // Display frames without recording, for comparison.
    long long plainFrames = 0;
    window.findChild<SimulatorSection*>()->setFrameDrawn([&plainFrames] { ++plainFrames; });
    runFor(5000, nullptr);
    window.findChild<SimulatorSection*>()->setFrameDrawn({});
    if (auto m = readProcessMemory()) s.counters["before_MB"] = m->usedBytes / 1e6;
    recorder->button()->click();
    double peakMb = 0;
    const double recordStart = clock.elapsed();
    runFor(seconds * 1000.0, &peakMb);
    const double recordedSec = (clock.elapsed() - recordStart) / 1000.0;
    if (recorder->isRecording()) recorder->button()->click();
    waitFor([&] { return !recorder->isSaving(); }, 120000);
    // Every display frame while recording is either encoded or left out.
    const double shown = static_cast<double>(recorder->encodedFrames() + recorder->droppedFrames());
    s.counters["seconds"] = recordedSec;
    s.counters["fps_plain"] = plainFrames / 5.0;
    s.counters["fps_recording"] = shown / recordedSec;
    s.counters["encoded"] = static_cast<double>(recorder->encodedFrames());
    s.counters["dropped"] = static_cast<double>(recorder->droppedFrames());
    s.counters["peak_MB"] = peakMb;
    while (window.messageBox().isVisible()) window.messageBox().controller().acceptDefault();
  }
}
BENCHMARK(BM_RecordWhilePlaying)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tival

int main(int argc, char** argv) { return tival::bench::runQtBenchmarks(argc, argv); }
