#pragma once
#include "simulator/FrameContext.h"
#include "simulator/ParticlePool.h"

namespace tival {

// The spout: one tall jet at module 4's centre. At level 5 its crest reaches
// the top edge of the view.
class SpoutSystem {
 public:
  void layout(const Geometry& geometry);
  void emitParticles(const FrameContext& ctx, SpoutPool& pool);
  void move(const FrameContext& ctx, SpoutPool& pool);
  bool isFrozen(const FrameContext& ctx) const { return ctx.isLowMode() && heightReached; }

  double acc = 0.0;
  int masterLevel = 0;
  double nozzleX = 0.0;
  double nozzleY = 0.0;
  bool hasNozzle = false;
  double lineWidth = 4.0;
  bool heightReached = false;
};

}  // namespace tival
