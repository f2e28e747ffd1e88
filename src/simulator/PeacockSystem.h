#pragma once
#include <array>
#include <optional>

#include "simulator/FrameContext.h"
#include "simulator/ParticlePool.h"

namespace tival {

// The peacock: 13 nozzles on a 50 px arc about (800, 400), launched at the
// true ballistic speed of the apex under its own lighter gravity, swaying and
// stirred by turbulence noise.
class PeacockSystem {
 public:
  struct Nozzle {
    double x = 0.0;
    double y = 0.0;
    double launchDeg = 0.0;  // clockwise from straight up
  };

  explicit PeacockSystem(Random& random);

  void layout(const Geometry& geometry);
  // Frame-loop step 5: follows the transition, or starts the fade of the last
  // few pixels once the transition has reached 0.
  void setFrameHeight(double transitionCurrent, double nowSec);
  void updateRampDown(double nowSec);
  // `level` is the peacockHeight control (the low-mode freeze reads it).
  void emitParticles(const FrameContext& ctx, int level, PeacockPool& pool);
  void move(const FrameContext& ctx, PeacockPool& pool);
  bool isFrozen(const FrameContext& ctx) const { return ctx.isLowMode() && heightReached; }

  double emissionAcc = 0.0;
  double noiseSeed = 0.0;
  double swayHz = 0.2;
  double swayPx = 10.0;
  double masterLevel = 0.0;  // pixels
  double targetLevel = 0.0;
  std::optional<double> rampDownStartTime;
  double rampDownFrom = 0.0;
  double rampDownDuration = 1.5;
  double turbAmount = 0.0;
  double lineWidth = 2.2;
  double alphaBias = 0.9;
  std::array<Nozzle, 13> nozzles{};
  bool hasNozzles = false;
  bool heightReached = false;
  int nozzleRotation = 0;
};

}  // namespace tival
