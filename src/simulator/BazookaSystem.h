#pragma once
#include <array>
#include <optional>

#include "simulator/FrameContext.h"
#include "simulator/ParticlePool.h"

namespace tival {

// The two bazookas at the ends of the row, tilted 30° toward the centre.
// Their short particle lifetime cuts the arcs into bright diagonal bursts.
class BazookaSystem {
 public:
  struct Nozzle {
    double x = 0.0;
    double y = 0.0;
    double direction = 1.0;  // +1 aims right, −1 aims left
  };

  void layout(const Geometry& geometry);
  // Frame-loop step 5, from the current (eased) bazooka level.
  void setFrameHeight(double currentLevel, double nowSec);
  void updateRampDown(double nowSec);
  // `level` is the bazHeight control (the low-mode freeze reads it).
  void emitParticles(const FrameContext& ctx, int level, BazookaPool& pool);
  void move(const FrameContext& ctx, BazookaPool& pool);
  bool isFrozen(const FrameContext& ctx) const { return ctx.isLowMode() && heightReached; }

  double emissionAcc = 0.0;
  double heightPx = 0.0;
  double targetHeightPx = 0.0;
  std::optional<double> rampDownStartTime;
  double rampDownFrom = 0.0;
  double rampDownDuration = 1.5;
  double angleDeg = 30.0;
  double lifeSec = 0.80;
  double fadeScale = 1.4;
  std::array<Nozzle, 2> nozzles{};
  bool hasNozzles = false;
  double lineWidth = 2.3;
  bool heightReached = false;
};

}  // namespace tival
