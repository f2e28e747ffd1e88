#pragma once
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "gpu/ParticleRecords.h"
#include "host/HostCommands.h"

namespace tival {

// The GPU Acceleration Test: the page's particle update timed against the
// host's `update_particles_gpu` on the same random particles. UI-free: the
// dialog shows the lines it logs, `tival gpu-test` runs it headless.
namespace gpu_test {

inline constexpr const char* TITLE = "🚀 GPU Acceleration Test";
inline constexpr const char* MENU_ENTRY = "🚀 GPU Test";
inline constexpr const char* INTRO = "Compare GPU acceleration vs CPU for particle physics calculations.";
// "Each test runs <b>both methods</b> and shows you the speed difference in real-time."
inline constexpr const char* DETAIL_BEFORE = "Each test runs ";
inline constexpr const char* DETAIL_BOLD = "both methods";
inline constexpr const char* DETAIL_AFTER = " and shows you the speed difference in real-time.";
inline constexpr const char* CLEAR_BUTTON = "Clear";
inline constexpr const char* BENCHMARK_BUTTON = "Run Benchmark";

// The test's time step and forces, the ones the fountain view uses.
inline constexpr float DELTA_TIME = 0.016f;
inline constexpr float GRAVITY = 800.0f;
inline constexpr float DAMPING = 0.99f;
inline constexpr double TOLERANCE = 1e-4;  // relative, GPU against the CPU reference

inline constexpr int TEST_SIZES[] = {10, 1000, 10000};
inline constexpr int BENCHMARK_SIZES[] = {100, 500, 1000, 5000, 10000};
inline constexpr int WARM_UP_PARTICLES = 10;

// "Test 10 Particles", "Test 1,000", "Test 10,000".
std::string testButtonLabel(int count);

enum class LogKind { Info, Success, Error, Warning, Comparison };

struct LogLine {
  LogKind kind;
  std::string text;
  bool operator==(const LogLine&) const = default;
};

// The colour of each kind of line.
struct LineColour {
  int red, green, blue;
  double alpha;
  bool operator==(const LineColour&) const = default;
};
LineColour colourOf(LogKind kind);

// The lines the results pane starts with, and shows again after "Clear"
// (without the time of day).
std::vector<LogLine> readyLines();

// A rule of `length` "━".
std::string rule(int length);
// 10000 → "10,000".
std::string withThousands(long long n);

// The speed-up mark: 🚀🚀🚀 from 20×, 🚀🚀 from 10×, 🚀 from 5×, ⚡ from 2×,
// ✓ from 1×, 🐌 below.
std::string speedMark(double speedUp);

// The verdict lines of one test with CPU time / GPU time = `speedUp`.
std::vector<LogLine> verdictLines(double speedUp);
// The lines of one size of the benchmark.
std::vector<LogLine> benchmarkLines(int count, double cpuMs, double gpuMs);
std::vector<LogLine> benchmarkFailureLines(int count, const std::string& error);

// Random test particles: x in [0, 1000), y in [0, 600), vx = (r − 0.5) · 100,
// vy = −r · 200, life = r · 3, age 0.
std::vector<ParticleData> makeParticles(int count, std::mt19937& random);

// The `update_particles_gpu` arguments for one step of `particles`.
Json stepArgs(const std::vector<ParticleData>& particles);
SimParams stepParams();

// Milliseconds of one page-side update of a copy of `particles`.
double timePageStep(const std::vector<ParticleData>& particles, const std::function<double()>& clockMs);

double steadyClockMs();

}  // namespace gpu_test

// Runs the dialog's tests one at a time. The GPU call completes
// asynchronously (the dialog hands the completion back to its thread); a
// test logs its lines as it goes and calls `finished` at its end.
class GpuTestRun {
 public:
  using Completion = std::function<void(const CommandResult&)>;
  using GpuCall = std::function<void(Json args, Completion done)>;
  using LogSink = std::function<void(const gpu_test::LogLine&)>;

  GpuTestRun(GpuCall gpu, LogSink log, std::function<double()> clockMs = gpu_test::steadyClockMs,
             unsigned seed = std::random_device{}());

  // "Test N": one comparison on `count` particles.
  void runTest(int count, std::function<void()> finished = {});
  // "Run Benchmark": every benchmark size in turn, a warm-up call first.
  void runBenchmark(std::function<void()> finished = {});

  bool isRunning() const { return running_; }
  // The particles the last GPU call answered with (none after a failure).
  const std::vector<ParticleData>& lastAnswer() const { return lastAnswer_; }

 private:
  // The GPU call on `particles`, timed from making its arguments to reading
  // its answer.
  void timeGpu(const std::vector<ParticleData>& particles,
               std::function<void(const CommandResult&, double gpuMs)> then);
  void benchmarkFrom(std::size_t index, std::function<void()> finished);
  void log(gpu_test::LogKind kind, std::string text) { log_({kind, std::move(text)}); }
  void logAll(const std::vector<gpu_test::LogLine>& lines);
  void finish(const std::function<void()>& finished);

  GpuCall gpu_;
  LogSink log_;
  std::function<double()> clockMs_;
  std::mt19937 random_;
  bool running_ = false;
  std::vector<ParticleData> lastAnswer_;
};

}  // namespace tival
