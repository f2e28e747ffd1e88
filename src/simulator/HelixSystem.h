#pragma once
#include <array>

#include "simulator/FrameContext.h"
#include "simulator/ParticlePool.h"

namespace tival {

// The helix: four nozzles circling module 4's centre on a 70 px circle, each
// launching straight up at the true ballistic speed of the level's height.
class HelixSystem {
 public:
  struct Nozzle {
    double phase = 0.0;  // radians
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
  };

  void layout(const Geometry& geometry);
  void emitParticles(const FrameContext& ctx, HelixPool& pool);
  void move(const FrameContext& ctx, HelixPool& pool);
  bool isFrozen(const FrameContext& ctx) const { return ctx.isLowMode() && heightReached; }

  double emissionAcc = 0.0;
  int masterLevel = 0;
  double rotationSpeed = 0.5;  // revolutions per second
  double currentRotation = 0.0;
  double centerX = 0.0;
  std::array<Nozzle, 4> nozzles{};
  bool hasNozzles = false;
  double lineWidth = 2.1;
  bool heightReached = false;
  int nextNozzle = 0;
};

}  // namespace tival
