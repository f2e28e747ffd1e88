// The GPU particle integrator on the device the program picks (lavapipe on
// a machine without a GPU): one whole `update_particles_gpu` call, the same
// call split into its phases, and the page-side update it is compared with.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <random>

#include "gpu/CpuParticleStep.h"
#include "gpu/GpuCommands.h"
#include "gpu/GpuCompute.h"
#include "gpu/GpuTestRun.h"
#include "host/HostCommands.h"
#include "ports/Executor.h"

namespace tival {
namespace {

struct GpuHost {
  InlineExecutor pool;
  HostCommands commands{pool};
  GpuIntegrator integrator;
  GpuHost() { registerGpuCommands(commands, integrator); }
};

// One integrator for the whole program, as in the application.
GpuHost& host() {
  static GpuHost h;
  return h;
}

Json argsFor(int count) {
  std::mt19937 random(11);
  return gpu_test::stepArgs(gpu_test::makeParticles(count, random));
}

double msSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The whole command as the page calls it: argument check, records in, GPU,
// records out.
void BM_GpuCommand(benchmark::State& state) {
  const Json args = argsFor(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    bool ok = false;
    host().commands.invoke(UPDATE_PARTICLES_GPU, args, [&ok](const CommandResult& r) {
      ok = r.ok;
      benchmark::DoNotOptimize(r.value);
    });
    if (!ok) state.SkipWithError("update_particles_gpu failed");
  }
  state.counters["pipeline_creations"] = host().integrator.pipelineCreations();
}
BENCHMARK(BM_GpuCommand)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The same call's phases, each timed on its own (milliseconds per call).
void BM_GpuCallSplit(benchmark::State& state) {
  const Json args = argsFor(static_cast<int>(state.range(0)));
  std::vector<std::string> fields(PARTICLE_FIELD_NAMES.begin(), PARTICLE_FIELD_NAMES.end());
  const std::vector<ArgSpec> specs = {{"particlesData", ArgType::F32RecordArray, fields},
                                      {"deltaTime", ArgType::F32},
                                      {"gravity", ArgType::F32},
                                      {"damping", ArgType::F32}};
  double check = 0, in = 0, out = 0, upload = 0, dispatch = 0, readBack = 0;
  for (auto _ : state) {
    auto t = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(HostCommands::checkArgs(UPDATE_PARTICLES_GPU, specs, args));
    check += msSince(t);
    t = std::chrono::steady_clock::now();
    std::vector<GpuParticle> particles = gpuParticlesFromJson(args["particlesData"]);
    in += msSince(t);
    GpuStepTimings spent;
    if (!host().integrator.step(particles, gpu_test::stepParams(), &spent).empty())
      state.SkipWithError("the GPU step failed");
    upload += spent.uploadMs;
    dispatch += spent.dispatchMs;
    readBack += spent.readBackMs;
    t = std::chrono::steady_clock::now();
    Json result = jsonFromGpuParticles(particles);
    out += msSince(t);
    benchmark::DoNotOptimize(result);
  }
  const double n = static_cast<double>(state.iterations());
  const double total = check + in + out + upload + dispatch + readBack;
  state.counters["check_ms"] = check / n;
  state.counters["records_in_ms"] = in / n;
  state.counters["records_out_ms"] = out / n;
  state.counters["upload_ms"] = upload / n;
  state.counters["dispatch_ms"] = dispatch / n;
  state.counters["readback_ms"] = readBack / n;
  state.counters["conversion_share"] = (check + in + out) / total;
  state.counters["pipeline_creations"] = host().integrator.pipelineCreations();
  state.SetLabel(host().integrator.deviceName());
}
BENCHMARK(BM_GpuCallSplit)->Arg(10000)->Unit(benchmark::kMillisecond);

// The page-side update the test dialog times against the GPU.
void BM_PageStep(benchmark::State& state) {
  std::mt19937 random(11);
  std::vector<ParticleData> particles = gpu_test::makeParticles(static_cast<int>(state.range(0)), random);
  for (auto _ : state) {
    stepParticlesPage(particles, gpu_test::stepParams());
    benchmark::DoNotOptimize(particles.data());
  }
}
BENCHMARK(BM_PageStep)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tival

BENCHMARK_MAIN();
