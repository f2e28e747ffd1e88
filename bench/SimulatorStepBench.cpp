// One simulation step (emission and motion of every pool, no drawing) at
// full load: every feature at level 5 (spout over helix, they share module
// 4's centre), both sweep banks swinging, a both-direction wave on the whole
// curtain, at the load level under test. Counts heap allocations per step.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "app/MessageBus.h"
#include "ports/ManualScheduler.h"
#include "ports/SettingsStore.h"
#include "simulator/Simulator.h"
#include "simulator/SimulatorCTL.h"

namespace {
std::atomic<long long> allocationCount{0};
}

void* operator new(std::size_t size) {
  allocationCount.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using tival::Json;

struct FullLoad {
  tival::ManualScheduler clock{0.0};
  tival::MemorySettingsStore settings;
  tival::MessageBus bus;
  std::unique_ptr<tival::Simulator> sim;
  std::unique_ptr<tival::SimulatorCTL> ctl;
  double waveStartMs = 0.0;

  explicit FullLoad(int loadLevel) {
    settings.set("waterSimLOD", std::to_string(loadLevel));
    sim = std::make_unique<tival::Simulator>(clock, &settings, 42);
    ctl = std::make_unique<tival::SimulatorCTL>(*sim, bus);
    bus.post({{"type", "ctl_commands"},
              {"target", "water"},
              {"data",
               {{"isPlayback", true},
                {"commands",
                 {"001-021", "001-037", "003-021", "003-037", "004-021", "004-037", "005-021",
                  "005-037", "006-021", "006-037", "008-021", "008-037", "010-005", "011-005",
                  "007-037", "013-005", "007-021", "033-114"}}}}});
    startWave();
  }

  void startWave() {
    waveStartMs = clock.nowMs();
    bus.post({{"type", "wave_animation"},
              {"target", "water"},
              {"data",
               {{"action1", {{"modules", Json::array()}, {"group", "all"}, {"direction", "both"}, {"action", "wave"}}},
                {"action2", {{"modules", Json::array()}, {"group", nullptr}, {"action", "wave"}}},
                {"duration", 5.3},
                {"hold", 0.2}}}});
  }

  // Returns the heap allocations made by the frame step itself (the wave
  // message that restarts the curtain is input, not frame work).
  long long frame() {
    clock.advanceBy(1000.0 / 60.0);
    // Keep the curtain busy: a new wave every run length.
    if (clock.nowMs() - waveStartMs > 5300.0) startWave();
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
