#pragma once
#include <array>
#include <optional>
#include <string>

#include "simulator/FrameContext.h"
#include "simulator/ParticlePool.h"
#include "simulator/WaveValves.h"
#include "util/Json.h"

namespace tival {

// The water curtain: turns a wave configuration into a per-valve schedule,
// computes every valve's height at every moment of the run, and emits and
// moves the curtain drops. Valves opened by the valve commands outside a run
// show a standing sheet at full height.
class CurtainSystem {
 public:
  static constexpr int N = 50;

  struct ScheduleEntry {
    int timingIndex = 0;
    std::string direction = "ltr";  // "ltr", "rtl", "both", "none" or other text
    std::string actionType = "wave";
    bool bothDirections = false;
    double stepBetween = 0.0;  // seconds
    int maxTimingIndex = 0;
    int actionNumber = 1;  // 1, 2, or 0 for the fallback wave
    double pulsate = 0.0;  // seconds, 0 = none
  };

  // What a height computation needs; the preview keeps a frozen copy.
  struct RunPlan {
    std::array<std::optional<ScheduleEntry>, N> schedule{};
    double cycleLength = 0.0;
    double startTime = 0.0;  // seconds
    double ramp = 0.20;
    double hold = 0.2;
  };

  struct StartResult {
    bool shouldReportCycle = false;  // action 1 was a plain "wave"
    double cycleLength = 0.0;
  };

  explicit CurtainSystem(SimWaveValves& valves) : valves_(valves) {}

  // Curtain parameters from the controls (applyLevels step 9).
  void setParameters(double spacing, double runLength, double ramp, double hold, bool isBoth);
  void layout(const Geometry& geometry);

  StartResult startWave(const Json& config, double nowSec, CurtainPool& pool);
  void stopWave();
  // Ends the run without touching the valves (the resets do this).
  void stopRun();

  // Height of valve `index` at run time t (seconds since the start).
  double valveHeight(int index, double t) const;
  static double entryHeight(const ScheduleEntry& entry, double t, const RunPlan& plan);

  void emitParticles(const FrameContext& ctx, CurtainPool& pool);
  void move(const FrameContext& ctx, CurtainPool& pool);

  bool isRunning() const { return isRunning_; }
  bool isPreview() const { return isPreview_; }
  bool isRemoveRun() const { return isRemoveRun_; }
  const RunPlan& plan() const { return frozen_ ? *frozen_ : live_; }
  const RunPlan& livePlan() const { return live_; }
  double nozzleX(int index) const { return nozzleX_[index]; }
  double nozzleY() const { return nozzleY_; }
  double spacing() const { return spacing_; }
  double runLength() const { return runLength_; }
  double holdTime() const { return hold_; }
  WaveTiming& timing() { return timing_; }
  const WaveTiming& timing() const { return timing_; }
  void zeroAccumulators() { accumulators_.fill(0.0); }

 private:
  void emitValve(const FrameContext& ctx, int index, double height, CurtainPool& pool);

  SimWaveValves& valves_;
  WaveTiming timing_;
  RunPlan live_;
  std::optional<RunPlan> frozen_;
  bool isRunning_ = false;
  bool isPreview_ = false;
  bool isRemoveRun_ = false;
  double spacing_ = 26.0;
  double runLength_ = 5.30;
  double rampParameter_ = 0.20;  // kept for the summary; waves ramp by the timing table
  double hold_ = 0.2;
  bool isBoth_ = true;
  std::array<double, N> nozzleX_{};
  double nozzleY_ = 390.0;
  std::array<double, N> accumulators_{};
};

}  // namespace tival
