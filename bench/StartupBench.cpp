// From process start to the first painted window: runs the program with
// --exit-after-first-paint on the offscreen platform and times the whole run.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

void BM_StartToFirstPaint(benchmark::State& bench) {
  const std::string home = "/tmp/tival-startup-bench-home";
  std::vector<std::string> envStore = {"QT_QPA_PLATFORM=offscreen", "HOME=" + home,
                                       "XDG_RUNTIME_DIR=/tmp", "PATH=/usr/bin:/bin"};
  std::vector<char*> env;
  for (auto& e : envStore) env.push_back(e.data());
  env.push_back(nullptr);
  std::string binary = TIVAL_BINARY;
  std::string flag = "--exit-after-first-paint";
  char* argv[] = {binary.data(), flag.data(), nullptr};
  for (auto _ : bench) {
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, binary.c_str(), nullptr, nullptr, argv, env.data()) != 0) {
      bench.SkipWithError("could not start the program");
      return;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      bench.SkipWithError("the program did not exit cleanly");
      return;
    }
    bench.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
}
BENCHMARK(BM_StartToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
