// One simulation step (emission and motion of every pool, no drawing) at
// full load: every feature at level 5 (spout over helix, they share module
// 4's centre), both sweep banks swinging, a both-direction wave on the whole
// curtain, at the load level under test. Counts heap allocations per step.
#include <benchmark/benchmark.h>

#include "FullLoadScene.h"

namespace {

struct FullLoad : tival::bench::FullLoadWater {
  explicit FullLoad(int loadLevel) : FullLoadWater(loadLevel, tival::bench::fullLoadWaterCommands()) {}

  // Returns the heap allocations made by the frame step itself.
  long long frame() {
    nextFrameTime();
    const long long before = allocationCount.load();
    sim->tick(clock.nowMs());
    return allocationCount.load() - before;
  }
};

void BM_SimulatorStepFullLoad(benchmark::State& state) {
  FullLoad load(static_cast<int>(state.range(0)));
  for (int f = 0; f < 60 * 8; ++f) load.frame();  // warm up: pools at their working size
  long long allocations = 0;
  long long liveTotal = 0;
  long long frames = 0;
  for (auto _ : state) {
    allocations += load.frame();
    liveTotal += static_cast<long long>(load.sim->particlePools().totalLive());
    ++frames;
  }
  state.counters["live_particles"] = static_cast<double>(liveTotal) / static_cast<double>(frames);
  state.counters["allocs_per_step"] = static_cast<double>(allocations) / static_cast<double>(frames);
  const auto& pools = load.sim->particlePools();
  state.counters["module"] = static_cast<double>(pools.module.length());
  state.counters["curtain"] = static_cast<double>(pools.curtain.length());
}
BENCHMARK(BM_SimulatorStepFullLoad)->Arg(150)->Arg(240)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
