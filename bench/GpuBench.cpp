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
#include "support/GpuHost.h"

namespace tival {
namespace {

// One integrator for the whole program, as in the application.
GpuHost& host() {
  static GpuHost h;
  return h;
}

// The arguments with the records packed (as the program's own callers send
// them) or as named-field objects (as JSON text callers do).
Json argsFor(const std::vector<ParticleData>& particles, bool packed) {
  Json args = gpu_test::stepArgs(particles);
  if (!packed) args["particlesData"] = toJson(particles);
  return args;
}

const char* formName(bool packed) { return packed ? "packed records" : "named-field objects"; }

double msSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The whole command as the test dialog times it: the caller's records out,
// the argument check, records in, GPU, records out, the caller's records
// back.
void BM_GpuCommand(benchmark::State& state) {
  const bool packed = state.range(1) != 0;
  std::mt19937 random(11);
  const std::vector<ParticleData> sent = gpu_test::makeParticles(static_cast<int>(state.range(0)), random);
  for (auto _ : state) {
    const CommandResult r = host().call(argsFor(sent, packed));
    if (!r.ok) state.SkipWithError("update_particles_gpu failed");
    const std::vector<ParticleData> answer = particleDataFromJson(r.value);
    benchmark::DoNotOptimize(answer.data());
  }
  state.counters["pipeline_creations"] = host().integrator.pipelineCreations();
  state.SetLabel(formName(packed));
}
BENCHMARK(BM_GpuCommand)
    ->ArgsProduct({{10, 1000, 10000}, {1, 0}})
    ->Unit(benchmark::kMillisecond);

// The same call's phases, each timed on its own (milliseconds per call).
void BM_GpuCallSplit(benchmark::State& state) {
  const bool packed = state.range(1) != 0;
  std::mt19937 random(11);
  const std::vector<ParticleData> sent = gpu_test::makeParticles(static_cast<int>(state.range(0)), random);
  std::vector<std::string> fields(PARTICLE_FIELD_NAMES.begin(), PARTICLE_FIELD_NAMES.end());
  const std::vector<ArgSpec> specs = {{"particlesData", ArgType::F32RecordArray, fields},
                                      {"deltaTime", ArgType::F32},
                                      {"gravity", ArgType::F32},
                                      {"damping", ArgType::F32}};
  // The records' conversions, both ends: the caller's records to the
  // exchange form, the argument check, exchange records widened into the
  // GPU's buffer; and back: narrowed out of the read-back buffer into the
  // exchange form, exchange to the caller's records. The widening and the
  // narrowing run inside the upload and read-back phases and are timed on
  // their own and taken out of them.
  double callerOut = 0, check = 0, in = 0, out = 0, callerIn = 0;
  double upload = 0, dispatch = 0, readBack = 0;
  for (auto _ : state) {
    auto t = std::chrono::steady_clock::now();
    Json args = argsFor(sent, packed);
    callerOut += msSince(t);
    t = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(HostCommands::checkArgs(UPDATE_PARTICLES_GPU, specs, args));
    check += msSince(t);
    const Json& records = args["particlesData"];
    Json result;
    double widen = 0, narrow = 0;
    const ParticleTransfer transfer{sent.size(),
                                    [&](GpuParticle* gpu) {
                                      const auto w = std::chrono::steady_clock::now();
                                      writeGpuParticles(records, gpu);
                                      widen = msSince(w);
                                    },
                                    [&](const GpuParticle* gpu) {
                                      const auto w = std::chrono::steady_clock::now();
                                      result = recordsFromGpu(gpu, sent.size(), packed);
                                      narrow = msSince(w);
                                    }};
    GpuStepTimings spent;
    if (!host().integrator.step(transfer, gpu_test::stepParams(), &spent).empty())
      state.SkipWithError("the GPU step failed");
    in += widen;
    out += narrow;
    upload += spent.uploadMs - widen;
    dispatch += spent.dispatchMs;
    readBack += spent.readBackMs - narrow;
    t = std::chrono::steady_clock::now();
    const std::vector<ParticleData> answer = particleDataFromJson(result);
    callerIn += msSince(t);
    benchmark::DoNotOptimize(answer.data());
  }
  const double n = static_cast<double>(state.iterations());
  // The conversion proper: the records checked, widened into the storage
  // form and narrowed back. The caller's two copies over the command channel
  // are reported with it as a second share.
  const double conversion = check + in + out;
  const double channel = callerOut + callerIn;
  const double total = conversion + channel + upload + dispatch + readBack;
  state.counters["caller_out_ms"] = callerOut / n;
  state.counters["check_ms"] = check / n;
  state.counters["records_in_ms"] = in / n;
  state.counters["records_out_ms"] = out / n;
  state.counters["caller_in_ms"] = callerIn / n;
  state.counters["upload_ms"] = upload / n;
  state.counters["dispatch_ms"] = dispatch / n;
  state.counters["readback_ms"] = readBack / n;
  state.counters["conversion_share"] = conversion / total;
  state.counters["with_channel_share"] = (conversion + channel) / total;
  state.counters["pipeline_creations"] = host().integrator.pipelineCreations();
  state.SetLabel(host().integrator.deviceName() + ", " + formName(packed));
}
BENCHMARK(BM_GpuCallSplit)->Args({10000, 1})->Args({10000, 0})->Unit(benchmark::kMillisecond);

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
