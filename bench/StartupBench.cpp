// From process start to the first painted window: runs the program with
// --exit-after-first-paint on the offscreen platform and times the whole run,
// with an empty window and with a song named on the command line, whose
// dense show is read from the fountain file beside it before the grid paints.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "MusicLikeSong.h"
#include "ShowFiles.h"
#include "Spawn.h"

namespace {

std::vector<std::string> startupEnvironment() {
  const std::string home = "/tmp/tival-startup-bench-home";
  return {"QT_QPA_PLATFORM=offscreen", "HOME=" + home, "XDG_RUNTIME_DIR=/tmp", "PATH=/usr/bin:/bin"};
}

void BM_StartToFirstPaint(benchmark::State& bench) {
  tival::bench::timeProcessRuns(bench, {TIVAL_BINARY, "--exit-after-first-paint"}, startupEnvironment(),
                                "the program did not start or did not exit cleanly");
}
BENCHMARK(BM_StartToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// A song of `minutes` (MP3, music-like) with its dense show saved beside it,
// made once for all the runs.
const tival::bench::ShowFiles& songWithShow(int minutes) {
  static std::map<int, std::unique_ptr<tival::bench::ShowFiles>> shows;
  auto& show = shows[minutes];
  if (!show) {
    show = std::make_unique<tival::bench::ShowFiles>(minutes * 60.0,
                                                     "tival-startup-bench-song-" + std::to_string(minutes));
    show->files.saveFountainFile();
    tival::bench::makeMusicLikeSong((show->dir / "Dense.mp3").string(), minutes * 60, "libmp3lame");
  }
  return *show;
}

// Started with a song: to the grid's first paint with the song decoded and
// its show read in (what a designer waits for when opening their work).
void BM_StartWithSongToFirstPaint(benchmark::State& bench) {
  const int minutes = static_cast<int>(bench.range(0));
  const tival::bench::ShowFiles& show = songWithShow(minutes);
  const std::string song = (show.dir / "Dense.mp3").string();
  if (!std::filesystem::exists(song)) {
    bench.SkipWithError("the ffmpeg program could not make the test song");
    return;
  }
  if (!tival::bench::timeProcessRuns(bench, {TIVAL_BINARY, song, "--exit-after-first-paint"}, startupEnvironment(),
                                     "the program did not open the song or did not exit cleanly"))
    return;
  bench.counters["show_MB"] = static_cast<double>(std::filesystem::file_size(show.fountainPath())) / 1e6;
}
BENCHMARK(BM_StartWithSongToFirstPaint)->Arg(3)->Arg(10)->ArgName("minutes")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
