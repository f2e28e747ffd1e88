/*
 * Launches water from four turning nozzles and ages it in flight. Nothing is emitted until layout
 * has succeeded; emitParticles then fills the pool that move advances. Both depend on
 * heightReached, which in low mode stops launching and motion together.
 */
#include "simulator/HelixSystem.h"

#include <cmath>

#include "simulator/ParticleMotion.h"
#include "simulator/SimulatorCore.h"
#include "util/Log.h"

namespace tival {

using namespace SimulatorCore;

void HelixSystem::layout(const Geometry& g) {
  // Module 4's centre is read below, so fewer than four centres leaves any earlier layout in
  // force.
  if (g.centerCount < 4) {
    Log::simulator("Geometry centers not ready for helix setup");
    return;
  }
  centerX = g.centers[3];
  const double radius = HELIX_SPECS.WIDTH / 2.0;
  for (int j = 0; j < HELIX_SPECS.NOZZLES; ++j) {
    Nozzle& n = nozzles[j];
    n.phase = j * MATH_CONSTANTS.HALF_PI;
    n.x = centerX + radius * std::cos(n.phase);
    n.z = radius * std::sin(n.phase);
    n.y = g.baselineY - 20.0;
  }
  hasNozzles = true;
}

void HelixSystem::emitParticles(const FrameContext& ctx, HelixPool& pool) {
  // Switching off clears the low-mode latch, so drops still in the air keep moving and a later
  // start launches again.
  if (masterLevel <= 0) {
    heightReached = false;
    return;
  }
  const double h = HELIX_SPECS.HEIGHT_LEVELS[std::min(masterLevel, 5)];
  if (ctx.isLowMode()) {
    if (heightReached) return;
    const float* y = pool.column(HelixField::Y);
    const float* baseY = pool.column(HelixField::BASE_Y);
    for (std::size_t i = 0; i < pool.length(); ++i) {
      // y grows downward, so this is the height risen; one drop past 95% of the target is enough
      // to freeze the jet.
      if (baseY[i] - y[i] > 0.95 * h) {
        heightReached = true;
        return;
      }
    }
  }
  if (!hasNozzles) return;
  currentRotation += rotationSpeed * ctx.dt * MATH_CONSTANTS.TWO_PI;
  emissionAcc += ctx.load->helixRate * ctx.dt;
  // Only whole particles launch and the fraction carries over: 1.6 gives one now and leaves 0.6.
  // Launches refused by the cap are not made up later.
  const int n = static_cast<int>(std::floor(emissionAcc));
  emissionAcc -= n;
  const std::size_t cap = static_cast<std::size_t>(std::max(0, ctx.load->helixCap));
  const double radius = HELIX_SPECS.WIDTH / 2.0;
  const double speed = std::sqrt(2.0 * MODULE_GRAVITY * h);
  for (int k = 0; k < n && pool.length() < cap; ++k) {
    const Nozzle& nozzle = nozzles[nextNozzle];
    const double angle = nozzle.phase + currentRotation;
    const double u = speed * ctx.jitter(0.98, 1.02);
    const double vy = -u + ctx.jitter(-15, 15);
    const double x = centerX + radius * std::cos(angle);
    const double z = radius * std::sin(angle);
    const std::size_t p = pool.acquire();
    pool.set(p, HelixField::X, x);
    pool.set(p, HelixField::Y, nozzle.y);
    pool.set(p, HelixField::Z, z);
    pool.set(p, HelixField::PX, x);
    pool.set(p, HelixField::PY, nozzle.y);
    pool.set(p, HelixField::PZ, z);
    pool.set(p, HelixField::VX, ctx.jitter(-8, 8));
    pool.set(p, HelixField::VY, vy);
    pool.set(p, HelixField::VZ, ctx.jitter(-8, 8));
    // Time up and back down to the nozzle, plus a tenth of a second, varied by 5% either way.
    pool.set(p, HelixField::LIFE, (2.0 * std::abs(vy) / MODULE_GRAVITY + 0.1) * ctx.jitter(0.95, 1.05));
    pool.set(p, HelixField::A, ctx.jitter(0.9, 1.0));
    pool.set(p, HelixField::THICK, lineWidth * ctx.jitter(0.9, 1.1) * ctx.sizeFactor());
    pool.set(p, HelixField::NOZZLE_INDEX, nextNozzle);
    pool.set(p, HelixField::BASE_Y, nozzle.y);
    nextNozzle = (nextNozzle + 1) % HELIX_SPECS.NOZZLES;
  }
}

void HelixSystem::move(const FrameContext& ctx, HelixPool& pool) {
  if (isFrozen(ctx)) return;
  namespace F = HelixField;
  const float* y = pool.column(F::Y);
  const float* age = pool.column(F::AGE);
  float* a = pool.column(F::A);
  const float* life = pool.column(F::LIFE);
  const float* baseY = pool.column(F::BASE_Y);
  moveParticles<MotionFields{.x = F::X, .y = F::Y, .vx = F::VX, .vy = F::VY, .z = F::Z, .vz = F::VZ,
                             .px = F::PX, .py = F::PY, .pz = F::PZ, .age = F::AGE}>(
      pool, static_cast<float>(ctx.dt), static_cast<float>(MODULE_GRAVITY * ctx.dt), NO_KICK,
      [&](std::size_t i) {
        // Opacity holds at 1 for the first sixth of the life, then falls evenly to 0; at half life
        // it is 0.6.
        a[i] = static_cast<float>(clamp(1.2 * (1.0 - age[i] / life[i]), 0.0, 1.0));
        // A drop is finished 10 px below its nozzle or past its life, whichever comes first.
        return !(y[i] > baseY[i] + 10.0f || age[i] > life[i]);
      });
}

}  // namespace tival
