/*
 * Compares one particle step on the CPU with the same step through the GPU command and reports
 * both as coloured log lines. The functions in gpu_test make the texts, the random particles and
 * the call arguments, while GpuTestRun does the timing. The GPU answer arrives in a callback, so a
 * benchmark advances as a chain: benchmarkFrom() times one size, and its callback logs the result
 * and starts the next. Those callbacks hold `this`, so the GpuTestRun has to outlive a pending
 * call. finish() ends both kinds of run.
 */
#include "gpu/GpuTestRun.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

#include "gpu/CpuParticleStep.h"

namespace tival {
namespace gpu_test {
namespace {

constexpr int TEST_RULE = 51;
constexpr int BENCHMARK_RULE = 60;

std::string fixed(double value, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  return buf;
}

// Text that is already wide enough comes back unchanged: at width 6, "1,000" gains one space and
// "100,000" stays as it is.
std::string padLeft(std::string text, std::size_t width) {
  // Counted in characters; every padded text here is ASCII.
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

std::string timeLine(double ms) { return "   ⏱️  Time: " + fixed(ms, 2) + "ms"; }
// Turns a ratio into the gain over the CPU: 1.5 gives "50" and 3.5 gives "250".
std::string percentage(double speedUp) { return fixed((speedUp - 1) * 100, 0); }

}  // namespace

std::string testButtonLabel(int count) {
  return count == 10 ? "Test 10 Particles" : "Test " + withThousands(count);
}

LineColour colourOf(LogKind kind) {
  switch (kind) {
    case LogKind::Info: return {156, 220, 254, 0.9};
    case LogKind::Success: return {0x4e, 0xc9, 0xb0, 1};    // #4ec9b0
    case LogKind::Error: return {0xf4, 0x87, 0x71, 1};      // #f48771
    case LogKind::Warning: return {0xdc, 0xdc, 0xaa, 1};    // #dcdcaa
    case LogKind::Comparison: return {0xfb, 0xbf, 0x24, 1}; // #fbbf24
  }
  // Reached only by a value outside the listed kinds, which then shows as opaque white.
  return {255, 255, 255, 1};
}

std::vector<LogLine> readyLines() {
  return {{LogKind::Success, "🎮 GPU Acceleration Comparison Ready!"},
          {LogKind::Info, "Click a button to compare CPU vs GPU performance"},
          {LogKind::Warning, "💡 Tip: GPU works best with 1,000+ particles"},
          {LogKind::Comparison, rule(TEST_RULE)}};
}

std::string rule(int length) {
  std::string out;
  // The bar is a multi-byte character, so the string cannot be built from a count and a single
  // char. Its size() is therefore larger than `length`.
  for (int i = 0; i < length; ++i) out += "━";
  return out;
}

std::string withThousands(long long n) {
  std::string digits = std::to_string(n < 0 ? -n : n);
  // Works from the right, so earlier insertions do not shift later positions: 1234567 becomes
  // 1234,567 and then 1,234,567. Stopping at 0 keeps a comma from the front of 123. The sign is
  // left out until the end, or -123 would come out as "-,123".
  for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(static_cast<std::size_t>(i), ",");
  return n < 0 ? "-" + digits : digits;
}

std::string speedMark(double speedUp) {
  // Tested from the highest limit down, so the first match is the right one: 12 passes 10 but not
  // 20 and gets two rockets.
  if (speedUp >= 20) return "🚀🚀🚀";
  if (speedUp >= 10) return "🚀🚀";
  if (speedUp >= 5) return "🚀";
  if (speedUp >= 2) return "⚡";
  if (speedUp >= 1) return "✓";
  return "🐌";
}

std::vector<LogLine> verdictLines(double speedUp) {
  if (speedUp > 1) {
    const std::string s = fixed(speedUp, 1);
    return {{LogKind::Comparison,
             speedMark(speedUp) + " GPU is " + s + "x FASTER (" + percentage(speedUp) + "% improvement)"},
            {LogKind::Success, "💡 That means you can handle " + s + "x more particles at the same speed!"}};
  }
  // Ratios above 0.8 and up to 1 count as similar; exactly 0.8 already goes to the CPU.
  if (speedUp > 0.8) return {{LogKind::Warning, "⚖️  Similar performance (GPU overhead for small particle counts)"}};
  return {{LogKind::Warning, "🐌 CPU is faster for this small count (GPU overhead)"},
          {LogKind::Info, "💡 GPU acceleration works best with 1,000+ particles"}};
}

std::vector<LogLine> benchmarkLines(int count, double cpuMs, double gpuMs) {
  // CPU time over GPU time, so above 1 the GPU wins: 6 ms against 1.5 ms gives "4.0x faster (300%
  // improvement)".
  const double speedUp = cpuMs / gpuMs;
  std::vector<LogLine> lines = {
      {LogKind::Warning, speedMark(speedUp) + " " + padLeft(withThousands(count), 6) + " particles:"},
      {LogKind::Info, "     CPU: " + padLeft(fixed(cpuMs, 2), 7) + "ms"},
      {LogKind::Success, "     GPU: " + padLeft(fixed(gpuMs, 2), 7) + "ms"}};
  if (speedUp > 1)
    lines.push_back({LogKind::Comparison, "     Result: " + fixed(speedUp, 1) + "x faster (" + percentage(speedUp) +
                                              "% improvement)"});
  else
    lines.push_back({LogKind::Info, "     Result: Similar speed (GPU overhead)"});
  lines.push_back({LogKind::Info, ""});
  return lines;
}

std::vector<LogLine> benchmarkFailureLines(int count, const std::string& error) {
  return {{LogKind::Error, "  " + padLeft(withThousands(count), 6) + " particles → ERROR: " + error}};
}

std::vector<ParticleData> makeParticles(int count, std::mt19937& random) {
  // Each particle takes five draws in a fixed order, so the same generator state gives the same
  // particles. Adding or moving a draw changes all that follow. The ranges are x to 1000, y to
  // 600, vx from -50 to 50, vy from -200 to 0 and life to 3.
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::vector<ParticleData> particles(static_cast<std::size_t>(count));
  for (ParticleData& p : particles) {
    p.x = unit(random) * 1000;
    p.y = unit(random) * 600;
    p.vx = (unit(random) - 0.5f) * 100;
    p.vy = -unit(random) * 200;
    p.life = unit(random) * 3;
    p.age = 0;
  }
  return particles;
}

// Uses the constants that stepArgs() also sends, so both sides step with the same values.
SimParams stepParams() { return {DELTA_TIME, GRAVITY, DAMPING, 0}; }

Json stepArgs(const std::vector<ParticleData>& particles) {
  return {{"particlesData", packRecords(particles)}, {"deltaTime", DELTA_TIME}, {"gravity", GRAVITY}, {"damping", DAMPING}};
}

double timePageStep(const std::vector<ParticleData>& particles, const std::function<double()>& clockMs) {
  // The step changes its input, so it works on a copy and the GPU later gets the same starting
  // particles. Copying comes before the clock starts and is not timed.
  std::vector<ParticleData> copy = particles;
  const double start = clockMs();
  stepParticlesPage(copy, stepParams());
  return clockMs() - start;
}

double steadyClockMs() {
  // Counted from an arbitrary starting point, so only the difference of two readings means
  // anything.
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace gpu_test

using namespace gpu_test;

GpuTestRun::GpuTestRun(GpuCall gpu, LogSink log, std::function<double()> clockMs, unsigned seed)
    : gpu_(std::move(gpu)), log_(std::move(log)), clockMs_(std::move(clockMs)), random_(seed) {}

void GpuTestRun::logAll(const std::vector<LogLine>& lines) {
  for (const LogLine& line : lines) log_(line);
}

void GpuTestRun::finish(const std::function<void()>& finished) {
  // Cleared before the callback, so that a new run started from it keeps its own flag.
  running_ = false;
  if (finished) finished();
}

void GpuTestRun::timeGpu(const std::vector<ParticleData>& particles,
                         std::function<void(const CommandResult&, double gpuMs)> then) {
  // The clock starts before stepArgs() and stops after the answer is parsed, so the GPU time
  // includes packing and unpacking the records as well as the call.
  const double start = clockMs_();
  gpu_(stepArgs(particles), [this, start, then = std::move(then)](const CommandResult& r) {
    // The records read back belong to the call as much as the ones sent.
    lastAnswer_ = r.ok ? particleDataFromJson(r.value) : std::vector<ParticleData>{};
    then(r, clockMs_() - start);
  });
}

void GpuTestRun::runTest(int count, std::function<void()> finished) {
  running_ = true;
  const std::vector<ParticleData> particles = makeParticles(count, random_);
  log(LogKind::Info, rule(TEST_RULE));
  log(LogKind::Warning, "🧪 Testing " + withThousands(count) + " particles...");
  log(LogKind::Info, "📊 CPU (current method):");
  const double cpuMs = timePageStep(particles, clockMs_);
  log(LogKind::Info, timeLine(cpuMs));
  log(LogKind::Info, "🎮 GPU Acceleration (Vulkan compute in the host):");
  // The local particles may go when this function returns, since timeGpu() has packed them into
  // the arguments by then.
  timeGpu(particles, [this, cpuMs, finished](const CommandResult& r, double gpuMs) {
    if (!r.ok) {
      log(LogKind::Error, "❌ Error: " + r.error);
    } else {
      log(LogKind::Success, timeLine(gpuMs));
      log(LogKind::Info, "");
      logAll(verdictLines(cpuMs / gpuMs));
      log(LogKind::Info, rule(TEST_RULE));
    }
    finish(finished);
  });
}

void GpuTestRun::runBenchmark(std::function<void()> finished) {
  running_ = true;
  log(LogKind::Warning, "📊 PERFORMANCE COMPARISON: CPU vs GPU");
  log(LogKind::Info, rule(BENCHMARK_RULE));
  log(LogKind::Info, "Testing different particle counts to show GPU advantages...");
  log(LogKind::Info, "");
  benchmarkFrom(0, std::move(finished));
}

void GpuTestRun::benchmarkFrom(std::size_t index, std::function<void()> finished) {
  // One past the last size ends the chain. The closing lines are fixed text, not drawn from the
  // times just measured.
  if (index == std::size(BENCHMARK_SIZES)) {
    log(LogKind::Info, rule(BENCHMARK_RULE));
    log(LogKind::Warning, "💡 KEY TAKEAWAY:");
    log(LogKind::Info, "   • GPU is slower for small particle counts (< 500)");
    log(LogKind::Success, "   • GPU shines with 1,000+ particles (up to 20x faster!)");
    log(LogKind::Success, "   • More particles = bigger GPU advantage");
    log(LogKind::Info, rule(BENCHMARK_RULE));
    finish(finished);
    return;
  }
  const int count = BENCHMARK_SIZES[index];
  // Shared because, for the first size, `timed` runs from the warm-up's callback, when this
  // function may already have returned.
  auto particles = std::make_shared<const std::vector<ParticleData>>(makeParticles(count, random_));
  const double cpuMs = timePageStep(*particles, clockMs_);
  auto timed = [this, index, count, cpuMs, particles, finished] {
    timeGpu(*particles, [this, index, count, cpuMs, finished](const CommandResult& r, double gpuMs) {
      // A failed size is logged and the benchmark goes on with the next one.
      logAll(r.ok ? benchmarkLines(count, cpuMs, gpuMs) : benchmarkFailureLines(count, r.error));
      benchmarkFrom(index + 1, finished);
    });
  };
  if (index > 0) {
    timed();
    return;
  }
  // The first call of a run may start the integrator; it is not timed.
  const std::vector<ParticleData> warmUp(particles->begin(), particles->begin() + std::min<int>(WARM_UP_PARTICLES, count));
  // The warm-up's result is ignored: if the GPU is unavailable, the timed call that follows
  // reports its own error.
  gpu_(stepArgs(warmUp), [timed](const CommandResult&) { timed(); });
}

}  // namespace tival
