#pragma once
// Runs the program as a whole process, as a user or a script starts it, and
// reports its wall time and peak memory.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace tival::bench {

struct ProcessRun {
  bool ok = false;           // started and exited with status 0
  double seconds = 0;        // wall time from start to exit
  double peakMegabytes = 0;  // largest resident size
};

// `argv[0]` is the program's path; `env` empty keeps this process's
// environment.
inline ProcessRun runProcess(std::vector<std::string> argv, std::vector<std::string> env = {}) {
  std::vector<char*> args, envs;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  for (std::string& e : env) envs.push_back(e.data());
  envs.push_back(nullptr);
  // Standard output and error go nowhere: the run is timed, not read.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  ProcessRun run;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned =
      posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.empty() ? environ : envs.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return run;
  // The child's own high-water mark, read while it runs: the kernel's figure
  // after exit also counts this process's memory, which the child shared
  // until its exec. The reads stop a millisecond or two before the exit.
  int status = 0;
  double peakKb = 0;
  const std::string statusFile = "/proc/" + std::to_string(pid) + "/status";
  while (waitpid(pid, &status, WNOHANG) == 0) {
    std::ifstream in(statusFile);
    for (std::string line; std::getline(in, line);)
      if (line.rfind("VmHWM:", 0) == 0) peakKb = std::max(peakKb, std::strtod(line.c_str() + 6, nullptr));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.peakMegabytes = peakKb / 1024.0;
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

// Each iteration of a manual-time benchmark one run of the program: its
// wall time is the iteration's time and its peak memory the `peak_MB`
// counter. False (the benchmark skipped with `failure`) when a run fails.
inline bool timeProcessRuns(benchmark::State& state, const std::vector<std::string>& argv,
                            const std::vector<std::string>& env, const char* failure) {
  double peak = 0;
  for (auto _ : state) {
    const ProcessRun run = runProcess(argv, env);
    if (!run.ok) {
      state.SkipWithError(failure);
      return false;
    }
    state.SetIterationTime(run.seconds);
    peak = std::max(peak, run.peakMegabytes);
  }
  state.counters["peak_MB"] = peak;
  return true;
}

}  // namespace tival::bench
