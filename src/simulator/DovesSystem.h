#pragma once
#include <array>

#include "simulator/FrameContext.h"
#include "simulator/ParticlePool.h"

namespace tival {

// The doves: two fans of seven nozzles between modules 2–3 and 5–6. At
// level 5 the fans turn, swinging between sideways and front-to-back.
class DovesSystem {
 public:
  static constexpr int NOZZLE_COUNT = 14;
  struct Nozzle {
    int unit = 0;
    double x = 0.0;
    double y = 0.0;
    double fanDeg = 0.0;
  };

  void layout(const Geometry& geometry);
  void emitParticles(const FrameContext& ctx, DovesPool& pool);
  void move(const FrameContext& ctx, DovesPool& pool);

  double emissionAcc = 0.0;
  int nextNozzle = 0;
  double masterLevel = 0.0;
  double rotationSpeed = 0.0;
  double currentRotation = 0.0;
  std::array<Nozzle, NOZZLE_COUNT> nozzles{};
  bool hasNozzles = false;
  double lineWidth = 2.0;
};

}  // namespace tival
