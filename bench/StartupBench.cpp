// From process start to the first painted window: runs the program with
// --exit-after-first-paint on the offscreen platform and times the whole run.
#include <benchmark/benchmark.h>

#include <string>

#include "Spawn.h"

namespace {

void BM_StartToFirstPaint(benchmark::State& bench) {
  const std::string home = "/tmp/tival-startup-bench-home";
  const std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "HOME=" + home, "XDG_RUNTIME_DIR=/tmp",
                                        "PATH=/usr/bin:/bin"};
  for (auto _ : bench) {
    const tival::bench::ProcessRun run = tival::bench::runProcess({TIVAL_BINARY, "--exit-after-first-paint"}, env);
    if (!run.ok) {
      bench.SkipWithError("the program did not start or did not exit cleanly");
      return;
    }
    bench.SetIterationTime(run.seconds);
  }
}
BENCHMARK(BM_StartToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
