// The command-line tools as whole processes on generated dense shows of 10,
// 30 and 60 minutes: the time and peak memory from start to exit, so their
// growth with the show's length can be watched (it should stay linear).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>

#include "ShowFiles.h"
#include "Spawn.h"

namespace tival {
namespace {

// One saved show per length, made once for all the runs.
const bench::ShowFiles& savedShow(int minutes) {
  static std::map<int, std::unique_ptr<bench::ShowFiles>> shows;
  auto& show = shows[minutes];
  if (!show) {
    show = std::make_unique<bench::ShowFiles>(minutes * 60.0, "tival-cli-bench-" + std::to_string(minutes));
    show->files.saveFountainFile();
  }
  return *show;
}

void runTool(benchmark::State& s, std::vector<std::string> toolArgs) {
  const int minutes = static_cast<int>(s.range(0));
  const bench::ShowFiles& show = savedShow(minutes);
  std::vector<std::string> argv = {TIVAL_BINARY};
  for (std::string& a : toolArgs) argv.push_back(a == "FILE" ? show.fountainPath().string() : a);
  argv.insert(argv.end(), {"--duration", std::to_string(minutes * 60)});
  if (!bench::timeProcessRuns(s, argv, {}, "the tool did not exit cleanly")) return;
  s.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(show.fountainPath())) / 1e6;
}

void BM_CheckDenseShow(benchmark::State& s) { runTool(s, {"check", "FILE"}); }
BENCHMARK(BM_CheckDenseShow)->Arg(10)->Arg(30)->Arg(60)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_ExportCtlDenseShow(benchmark::State& s) {
  const std::string out = (std::filesystem::temp_directory_path() / "tival-cli-bench.ctl").string();
  runTool(s, {"export-ctl", "FILE", "-o", out});
  std::filesystem::remove(out);
}
BENCHMARK(BM_ExportCtlDenseShow)->Arg(10)->Arg(30)->Arg(60)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tival

BENCHMARK_MAIN();
