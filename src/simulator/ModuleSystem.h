#pragma once
#include <array>
#include <limits>

#include "simulator/FrameContext.h"
#include "simulator/ParticlePool.h"
#include "simulator/SimInputs.h"
#include "simulator/WaterTransitions.h"

namespace tival {

// The seven water modules: rings 1, 3, 4 and 5, the left and right sweep
// banks and the two candelabra fans of every module. Modules 1, 3, 5, 7 (index
// 0, 2, 4, 6) follow the A controls, modules 2, 4, 6 the B controls.
class ModuleSystem {
 public:
  static constexpr int MODULES = 7;
  static constexpr int RINGS = 4;
  static constexpr int MAX_RING_NOZZLES = 16;
  static constexpr std::array<int, RINGS> RING_NOZZLES{16, 9, 5, 1};
  static constexpr std::array<double, RINGS> RING_RATE_FACTORS{0.6, 0.6, 1.0, 1.0};
  static constexpr std::array<double, 5> CANDELABRA_TILTS_DEG{20, 24, 28, 33, 37};

  struct RingState {
    std::array<std::array<double, MAX_RING_NOZZLES>, MODULES> nozzleX{};
    std::array<std::array<double, MAX_RING_NOZZLES>, MODULES> accumulators{};
    std::array<double, MODULES> height{};
    std::array<bool, MODULES> heightReached{};
  };

  struct SweepBank {
    char side = 'L';
    std::array<double, MODULES> nozzleX{};
    std::array<double, MODULES> accumulators{};
    std::array<double, MODULES> height{};
    double currentAngle = 0.0;  // radians, positive leans right
    bool returnToHome = false;
    double returnStartAngle = 0.0;
    double returnStartTimeMs = 0.0;
    double returnDuration = 1.0;  // seconds
    double phaseOffset = 0.0;
    double lastTempo = std::numeric_limits<double>::infinity();
  };

  struct Candelabra {
    std::array<std::array<double, 5>, MODULES> leftX{}, rightX{}, nozzleY{};
    std::array<std::array<double, 5>, MODULES> leftAcc{}, rightAcc{};
    std::array<std::array<double, 5>, MODULES> heights{};
    std::array<std::array<bool, 5>, MODULES> heightReached{};
  };

  static bool isModuleA(int module) { return module % 2 == 0; }

  // Places every nozzle and restarts the accumulators, heights and flags.
  void layout(const Geometry& geometry);
  // Frame-loop step 5: per-module heights from the transitions.
  void setFrameHeights(const WaterTransitions& transitions, const Geometry& geometry);

  // The emitters read the ring and sweep levels and the sweep settings from
  // the inputs, the heights from the last setFrameHeights.
  void emitRings(const FrameContext& ctx, const SimInputs& in, ModulePool& pool);
  void emitSweeps(const FrameContext& ctx, const SimInputs& in, ModulePool& pool);
  void emitCandelabra(const FrameContext& ctx, ModulePool& pool);
  void move(const FrameContext& ctx, ModulePool& pool);

  // Sweep command helpers.
  void jumpToCentre();
  void startReturnToHome(double nowMs);
  void cancelReturnToHome();

  // Swing period of a tempo; infinite for Stop, 2 s for no tempo.
  static double tempoPeriodSec(SweepTempo tempo);
  static double amplitudeRad(SweepMode mode);

  std::array<RingState, RINGS> rings{};
  std::array<SweepBank, 2> sweeps{};
  Candelabra candelabra{};
  // Current candelabra transition heights of the A and B modules.
  double candelabraCurrentA = 0.0;
  double candelabraCurrentB = 0.0;
  // Highest ring drop and candelabra drop of each module above its nozzle,
  // as of the last move step (the per-module maxima the 0.95 tests read).
  std::array<double, MODULES> ringDropMaxHeight{};
  std::array<double, MODULES> candelabraDropMaxHeight{};

 private:
  void updateSweepAngle(SweepBank& bank, const FrameContext& ctx, const SimInputs& in);
};

}  // namespace tival
