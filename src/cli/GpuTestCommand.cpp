/*
 * Parses the two counts, sends one warm-up batch through the GPU particle command, then repeats
 * runs that each draw fresh particles, time the page step and the GPU call on them, and compare
 * the GPU answer with a CPU step of the same input. One random generator feeds the warm-up and
 * then the runs, so changing the order or number of draws changes the particles tested. The worst
 * difference over the runs decides the exit status.
 */
#include "cli/GpuTestCommand.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>

#include "gpu/CpuParticleStep.h"
#include "gpu/GpuCommands.h"
#include "gpu/GpuCompute.h"
#include "gpu/GpuTestRun.h"
#include "host/HostCommands.h"
#include "ports/Executor.h"

namespace tival {
namespace {

constexpr int MAX_PARTICLES = 1'000'000;
constexpr int MAX_RUNS = 1000;
// Fixed, so two runs check the same particles.
constexpr unsigned SEED = 20240611;

// strtol reports where it stopped, so "12x" is refused for its leftover text; a number too large
// for long comes back as the largest long and fails the max test.
std::optional<int> parseCount(const std::string& text, int max) {
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || v < 1 || v > max) return std::nullopt;
  return static_cast<int>(v);
}

// Takes a copy, so sorting leaves the caller's run order alone. Five values give the third
// smallest, four the mean of the second and third; at least one value is needed.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string ms(double value) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f ms", value);
  return buf;
}

}  // namespace

int runGpuTest(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  int particleCount = 10000;
  int runs = 5;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a != "--particles" && a != "--runs") {
      err << "gpu-test: unknown argument " << a << "\n";
      return 2;
    }
    if (i + 1 >= args.size()) {
      err << "gpu-test: " << a << " needs a value\n";
      return 2;
    }
    const bool isParticles = a == "--particles";
    // The ++i steps onto the value, so args[i] in the message is the refused text while `a` still
    // names the option.
    const std::optional<int> v = parseCount(args[++i], isParticles ? MAX_PARTICLES : MAX_RUNS);
    if (!v) {
      err << "gpu-test: " << a << " must be a whole number from 1 to "
          << gpu_test::withThousands(isParticles ? MAX_PARTICLES : MAX_RUNS) << ", not \"" << args[i] << "\"\n";
      return 2;
    }
    (isParticles ? particleCount : runs) = *v;
  }

  // The command as the window's host serves it, answered on this thread.
  InlineExecutor inline_;
  HostCommands commands(inline_);
  GpuIntegrator integrator;
  registerGpuCommands(commands, integrator);
  // The callback writes into a local of this lambda, so it must have run before invoke returns; an
  // executor that answers later would break this.
  auto call = [&commands](Json callArgs) {
    CommandResult result;
    commands.invoke(UPDATE_PARTICLES_GPU, std::move(callArgs), [&result](const CommandResult& r) { result = r; });
    return result;
  };

  std::mt19937 random(SEED);
  const CommandResult warmUp = call(gpu_test::stepArgs(gpu_test::makeParticles(gpu_test::WARM_UP_PARTICLES, random)));
  if (!warmUp.ok) {
    err << "gpu-test: " << warmUp.error << "\n";
    return 1;
  }
  out << "device: " << integrator.deviceName() << "\n";

  std::vector<double> cpuMs, gpuMs;
  double worst = 0;
  for (int run = 0; run < runs; ++run) {
    const std::vector<ParticleData> particles = gpu_test::makeParticles(particleCount, random);
    cpuMs.push_back(gpu_test::timePageStep(particles, gpu_test::steadyClockMs));
    // Timed as the dialog times it: the records out, the call, the records back.
    const double start = gpu_test::steadyClockMs();
    const CommandResult r = call(gpu_test::stepArgs(particles));
    const std::vector<ParticleData> answer = r.ok ? particleDataFromJson(r.value) : std::vector<ParticleData>{};
    gpuMs.push_back(gpu_test::steadyClockMs() - start);
    if (!r.ok) {
      err << "gpu-test: " << r.error << "\n";
      return 1;
    }
    // The reference starts from the same untouched input and is stepped after the clock was read,
    // so the check adds nothing to the GPU time.
    std::vector<ParticleData> reference = particles;
    stepParticlesCpu(reference, gpu_test::stepParams());
    worst = std::max(worst, maxRelativeDifference(answer, reference));
  }

  char difference[32];
  std::snprintf(difference, sizeof difference, "%.3g", worst);
  out << "particles: " << gpu_test::withThousands(particleCount) << ", runs: " << runs << "\n"
      << "CPU (page update): " << ms(median(cpuMs)) << " (median)\n"
      << "GPU (update_particles_gpu, records both ways): " << ms(median(gpuMs)) << " (median)\n"
      << "largest relative difference: " << difference << " (tolerance 1e-4)\n";
  if (worst > gpu_test::TOLERANCE) {
    err << "gpu-test: the GPU result differs from the CPU reference beyond the tolerance\n";
    return 1;
  }
  return 0;
}

}  // namespace tival
