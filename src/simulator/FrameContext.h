#pragma once
#include "simulator/Geometry.h"
#include "simulator/LoadControl.h"
#include "simulator/Random.h"

namespace tival {

// What every emit and move step of one frame reads: the clamped step, the
// frame time, the layout, the load settings and the random source.
struct FrameContext {
  double dt = 0.0;       // seconds, at most MAX_DT
  double nowSec = 0.0;   // frame time, seconds
  double nowMs = 0.0;    // frame time, milliseconds
  const Geometry* geometry = nullptr;
  const LoadControl* load = nullptr;
  Random* random = nullptr;

  double scale() const { return geometry->scale; }
  double sizeFactor() const { return load->particleSizeFactor(); }
  bool isLowMode() const { return load->isLowMode(); }
  double jitter(double a, double b) const { return random->range(a, b); }
};

}  // namespace tival
