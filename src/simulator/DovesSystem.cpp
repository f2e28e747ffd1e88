/*
 * Places two fans of nozzles and runs the water particles they throw. The layout has to succeed
 * once before anything is emitted; after that each frame's emission turns the master level into a
 * launch speed and adds particles to the pool, and the move step carries, fades and ends them.
 * Emission state persists between frames, so the flow stays even at any frame rate.
 */
#include "simulator/DovesSystem.h"

#include <cmath>

#include "simulator/ParticleMotion.h"
#include "simulator/SimulatorCore.h"
#include "util/Log.h"

namespace tival {

using namespace SimulatorCore;

void DovesSystem::layout(const Geometry& g) {
  nextNozzle = 0;
  // Returning here keeps an earlier layout's nozzles in use, though the nozzle turn has already
  // restarted at 0.
  if (g.centerCount < 6) {
    Log::simulator("Geometry centers not ready for doves setup");
    return;
  }
  for (int unit = 0; unit < DOVES_SPECS.UNITS; ++unit) {
    for (int j = 0; j < DOVES_SPECS.NOZZLES_PER_UNIT; ++j) {
      Nozzle& n = nozzles[unit * DOVES_SPECS.NOZZLES_PER_UNIT + j];
      n.unit = unit;
      n.x = g.doveCenters[unit];
      n.y = g.baselineY - DOVES_SPECS.BASE_OFFSET;
      n.fanDeg = -DOVES_SPECS.FAN_ANGLE / 2.0 + j * 5.0;
    }
  }
  hasNozzles = true;
}

void DovesSystem::emitParticles(const FrameContext& ctx, DovesPool& pool) {
  // Stopping before the accumulator grows means no burst of saved-up particles when the level
  // rises again.
  if (masterLevel <= 0.0 || !hasNozzles) return;
  const int lower = std::min(5, static_cast<int>(std::floor(masterLevel)));
  const int upper = std::min(5, lower + 1);
  // Level 2.5 gives lower 2, upper 3 and a height halfway between them. From level 5 up both
  // indices are 5, so the fraction has no effect.
  const double frac = masterLevel - lower;
  const double h = DOVES_SPECS.HEIGHT_LEVELS[lower] +
                   (DOVES_SPECS.HEIGHT_LEVELS[upper] - DOVES_SPECS.HEIGHT_LEVELS[lower]) * frac;
  if (h <= 0.0) return;
  currentRotation += rotationSpeed * ctx.dt * MATH_CONSTANTS.TWO_PI;
  emissionAcc += ctx.load->dovesRate * ctx.dt;
  const int n = static_cast<int>(std::floor(emissionAcc));
  // The fraction carries over: 1.6 due emits one and keeps 0.6. Particles refused by the cap are
  // dropped, not owed.
  emissionAcc -= n;
  const std::size_t cap = static_cast<std::size_t>(std::max(0, ctx.load->dovesCap));
  // From v² = 2gh, the speed that just reaches height h.
  const double speed = std::sqrt(2.0 * MODULE_GRAVITY * h);
  const double cosRot = std::cos(currentRotation);
  const double sinRot = std::sin(currentRotation);
  for (int k = 0; k < n && pool.length() < cap; ++k) {
    const Nozzle& nozzle = nozzles[nextNozzle];
    const double beta = nozzle.fanDeg * MATH_CONSTANTS.DEG_TO_RAD;
    const double u = speed * ctx.jitter(0.96, 1.04);
    // Rotation shares the sideways lean between x and depth: all x at 0, all depth after a quarter
    // turn.
    const double vx = u * std::sin(beta) * cosRot + ctx.jitter(-8, 8);
    const double vz = u * std::sin(beta) * sinRot + ctx.jitter(-8, 8);
    const double vy = -u * std::cos(std::abs(beta)) + ctx.jitter(-15, 15);
    const std::size_t p = pool.acquire();
    pool.set(p, DovesField::X, nozzle.x);
    pool.set(p, DovesField::Y, nozzle.y);
    pool.set(p, DovesField::PX, nozzle.x);
    pool.set(p, DovesField::PY, nozzle.y);
    pool.set(p, DovesField::VX, vx);
    pool.set(p, DovesField::VY, vy);
    pool.set(p, DovesField::VZ, vz);
    // Time up and back down, plus a small margin, varied by 10% either way.
    pool.set(p, DovesField::LIFE, (2.0 * std::abs(vy) / MODULE_GRAVITY + 0.15) * ctx.jitter(0.9, 1.1));
    pool.set(p, DovesField::A, ctx.jitter(0.85, 1.0));
    pool.set(p, DovesField::THICK, lineWidth * ctx.jitter(0.9, 1.1) * ctx.sizeFactor());
    pool.set(p, DovesField::UNIT_INDEX, nozzle.unit);
    pool.set(p, DovesField::NOZZLE_INDEX, nextNozzle % DOVES_SPECS.NOZZLES_PER_UNIT);
    pool.set(p, DovesField::BASE_Y, nozzle.y);
    nextNozzle = (nextNozzle + 1) % NOZZLE_COUNT;
  }
}

void DovesSystem::move(const FrameContext& ctx, DovesPool& pool) {
  namespace F = DovesField;
  const float* y = pool.column(F::Y);
  const float* age = pool.column(F::AGE);
  float* a = pool.column(F::A);
  const float* life = pool.column(F::LIFE);
  const float* baseY = pool.column(F::BASE_Y);
  moveParticles<MotionFields{.x = F::X, .y = F::Y, .vx = F::VX, .vy = F::VY, .z = F::Z, .vz = F::VZ,
                             .px = F::PX, .py = F::PY, .pz = F::PZ, .age = F::AGE}>(
      pool, static_cast<float>(ctx.dt), static_cast<float>(MODULE_GRAVITY * ctx.dt), NO_KICK,
      [&](std::size_t i) {
        // Full opacity for the first eleventh of its life, then a linear fade: 0.55 at half life.
        a[i] = static_cast<float>(clamp(1.1 * (1.0 - age[i] / life[i]), 0.0, 1.0));
        return !(y[i] > baseY[i] + 10.0f || age[i] > life[i]);
      });
}

}  // namespace tival
