#include "gpu/CpuParticleStep.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tival {
namespace {

// One float operation per line, in the kernel's order, so the CPU and the
// GPU round alike.
inline void move(ParticleData& p, const SimParams& params) {
  const float dt = params.deltaTime;
  p.vy = p.vy + params.gravity * dt;
  p.vx = p.vx * params.damping;
  p.vy = p.vy * params.damping;
  p.x = p.x + p.vx * dt;
  p.y = p.y + p.vy * dt;
}

}  // namespace

void stepParticlesCpu(std::vector<ParticleData>& particles, const SimParams& params) {
  for (ParticleData& p : particles) {
    if (p.age >= p.life) continue;
    move(p, params);
    p.age = p.age + params.deltaTime;
  }
}

void stepParticlesPage(std::vector<ParticleData>& particles, const SimParams& params) {
  for (ParticleData& p : particles) {
    move(p, params);
    p.life -= params.deltaTime;
  }
}

double maxRelativeDifference(const std::vector<ParticleData>& a, const std::vector<ParticleData>& b) {
  if (a.size() != b.size()) return std::numeric_limits<double>::infinity();
  double worst = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    for (auto field : PARTICLE_FIELDS<ParticleData>) {
      const double u = a[i].*field, v = b[i].*field;
      const double scale = std::max(std::fabs(u), std::fabs(v));
      if (scale == 0) continue;
      // NaN on either side counts as the worst possible difference.
      const double d = std::fabs(u - v) / scale;
      worst = std::isnan(d) ? std::numeric_limits<double>::infinity() : std::max(worst, d);
      if (std::isinf(worst)) return worst;
    }
  }
  return worst;
}

}  // namespace tival
