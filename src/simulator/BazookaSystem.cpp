/*
 * Fires particles from two tilted nozzles and moves them. The level sets heightPx, directly while
 * it is positive and through a timed ramp once it drops to zero, and emitParticles turns heightPx
 * into launch speed. Nothing is emitted until layout has placed the nozzles. In low mode
 * heightReached, set during emission, stops both emission and movement, so the picture stands
 * still until the level or height returns to zero.
 */
#include "simulator/BazookaSystem.h"

#include <cmath>

#include "simulator/ParticleMotion.h"
#include "simulator/SimulatorCore.h"

namespace tival {

using namespace SimulatorCore;

void BazookaSystem::layout(const Geometry& g) {
  if (g.centerCount < 7) return;
  const double reach = g.ringOneHalfWidth() + g.outerOffset();
  nozzles[0] = {g.centers[0] - reach, g.baselineY, 1.0};
  nozzles[1] = {g.centers[6] + reach, g.baselineY, -1.0};
  hasNozzles = true;
}

void BazookaSystem::setFrameHeight(double currentLevel, double nowSec) {
  const double b = levelToHeight(currentLevel, BAZOOKA_SPECS.MAX_HEIGHT);
  targetHeightPx = b;
  if (b > 0.0) {
    heightPx = b;
    rampDownStartTime.reset();
  } else if (heightPx > 0.0 && !rampDownStartTime) {
    // Started once per drop: later frames at zero level must not restart the ramp, or the height
    // would never fall.
    rampDownStartTime = nowSec;
    rampDownFrom = heightPx;
  }
}

void BazookaSystem::updateRampDown(double nowSec) {
  if (!rampDownStartTime) return;
  const double elapsed = nowSec - *rampDownStartTime;
  if (elapsed >= rampDownDuration) {
    heightPx = 0.0;
    rampDownStartTime.reset();
  } else {
    // Linear from the held height: 100 px is 50 px after 0.75 s of the default 1.5 s.
    heightPx = rampDownFrom * (1.0 - elapsed / rampDownDuration);
  }
}

void BazookaSystem::emitParticles(const FrameContext& ctx, int level, BazookaPool& pool) {
  if (ctx.isLowMode()) {
    if (level == 0) {
      heightReached = false;
      return;
    }
    if (heightReached) return;
    const float* y = pool.column(BazookaField::Y);
    const float* baseY = pool.column(BazookaField::BASE_Y);
    for (std::size_t i = 0; i < pool.length(); ++i) {
      // Y grows downward, so this is the particle's rise above its nozzle.
      if (baseY[i] - y[i] > 0.95 * heightPx) {
        heightReached = true;
        return;
      }
    }
  }
  if (heightPx <= 0.0) {
    heightReached = false;
    return;
  }
  if (!hasNozzles) return;
  const double scale = ctx.scale();
  const double theta = angleDeg * MATH_CONSTANTS.DEG_TO_RAD;
  // Dividing by the cosine keeps the vertical part at the speed the height needs, whatever the
  // tilt.
  const double v = std::abs(vyForHeight(heightPx)) / std::cos(theta);
  emissionAcc += ctx.load->bazookaRate * ctx.dt;
  const int n = static_cast<int>(std::floor(emissionAcc));
  // The fraction carries over: 2.5 due emits 2 and keeps 0.5. Particles refused by the cap are
  // dropped, not owed.
  emissionAcc -= n;
  const std::size_t cap = static_cast<std::size_t>(std::max(0, ctx.load->bazookaCap));
  for (int k = 0; k < n && pool.length() < cap; ++k) {
    const Nozzle& nozzle = nozzles[k % 2];
    const std::size_t p = pool.acquire();
    pool.set(p, BazookaField::X, nozzle.x);
    pool.set(p, BazookaField::Y, nozzle.y);
    pool.set(p, BazookaField::PX, nozzle.x);
    pool.set(p, BazookaField::PY, nozzle.y);
    pool.set(p, BazookaField::VX, nozzle.direction * v * std::sin(theta) + ctx.jitter(-6, 6) * scale);
    pool.set(p, BazookaField::VY, -v * std::cos(theta) + ctx.jitter(-25, 25) * scale);
    pool.set(p, BazookaField::BASE_Y, nozzle.y);
    pool.set(p, BazookaField::LIFE, lifeSec);
    pool.set(p, BazookaField::A, 1.0);
    pool.set(p, BazookaField::THICK, lineWidth * (0.95 + ctx.jitter(0, 0.1)) * ctx.sizeFactor());
  }
}

void BazookaSystem::move(const FrameContext& ctx, BazookaPool& pool) {
  if (isFrozen(ctx)) return;
  namespace F = BazookaField;
  const float* y = pool.column(F::Y);
  const float* age = pool.column(F::AGE);
  float* a = pool.column(F::A);
  const float* life = pool.column(F::LIFE);
  const float* baseY = pool.column(F::BASE_Y);
  moveParticles<MotionFields{.x = F::X, .y = F::Y, .vx = F::VX, .vy = F::VY, .px = F::PX, .py = F::PY,
                             .age = F::AGE}>(
      pool, static_cast<float>(ctx.dt), static_cast<float>(MODULE_GRAVITY * ctx.dt), NO_KICK,
      [&](std::size_t i) {
        // With fadeScale 1.4 alpha stays at 1 for the first 29% of life, then falls to 0.7 at half
        // life.
        a[i] = static_cast<float>(clamp(fadeScale * (1.0 - age[i] / life[i]), 0.0, 1.0));
        return !(y[i] > baseY[i] + 10.0f || age[i] > life[i]);
      });
}

}  // namespace tival
