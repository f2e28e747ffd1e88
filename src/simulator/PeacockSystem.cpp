/*
 * Spawns and moves the drops of a fan of nozzles set on an arc. The nozzle table from layout and
 * masterLevel, the current jet height, link the methods: setFrameHeight and updateRampDown
 * maintain the height, and emitParticles turns it into launch speed. Nothing is spawned until
 * layout has run. move then ages, fades and retires the drops in the shared pool.
 */
#include "simulator/PeacockSystem.h"

#include <cmath>

#include "simulator/ParticleMotion.h"
#include "simulator/SimulatorCore.h"

namespace tival {

using namespace SimulatorCore;

PeacockSystem::PeacockSystem(Random& random) : noiseSeed(random.range(0.0, 1e6)) {}

void PeacockSystem::layout(const Geometry& g) {
  for (int i = 0; i < PEACOCK_SPECS.N; ++i) {
    const double baseDeg = 165.0 - i * 12.5;
    const double a = baseDeg * MATH_CONSTANTS.DEG_TO_RAD;
    Nozzle& n = nozzles[i];
    n.x = g.peacockBaseX + PEACOCK_SPECS.ARC_RADIUS * std::cos(a);
    n.y = g.peacockBaseY - PEACOCK_SPECS.ARC_RADIUS * std::sin(a);
    // Launch angles count from straight up, positive to the right, folded into -180…180. With no
    // offset, nozzle 0 gives 165 + 90 = 255, stored as -105.
    double launch = std::fmod(baseDeg + 90.0 + PEACOCK_SPECS.angleOffsets[i], 360.0);
    if (launch > 180.0) launch -= 360.0;
    n.launchDeg = launch;
  }
  hasNozzles = true;
}

// Only the first zero height after a positive one starts the ramp; later zeros leave its start
// time alone, and a positive height cancels it.
void PeacockSystem::setFrameHeight(double current, double nowSec) {
  if (current > 0.0) {
    masterLevel = current;
    rampDownStartTime.reset();
  } else if (masterLevel > 0.0 && !rampDownStartTime) {
    rampDownStartTime = nowSec;
    rampDownFrom = masterLevel;
  }
}

void PeacockSystem::updateRampDown(double nowSec) {
  if (!rampDownStartTime) return;
  const double elapsed = nowSec - *rampDownStartTime;
  // Testing for the end first also keeps a zero duration out of the division below.
  if (elapsed >= rampDownDuration) {
    masterLevel = 0.0;
    rampDownStartTime.reset();
  } else {
    masterLevel = rampDownFrom * (1.0 - elapsed / rampDownDuration);
  }
}

void PeacockSystem::emitParticles(const FrameContext& ctx, int level, PeacockPool& pool) {
  if (ctx.isLowMode()) {
    if (level == 0) {
      heightReached = false;
      return;
    }
    // In low mode emission stays off once a drop has reached 95% of the level's height, until
    // level 0 clears the flag.
    if (heightReached) return;
    const double threshold = 0.95 * PEACOCK_SPECS.HEIGHT_LEVELS[level];
    const float* y = pool.column(PeacockField::Y);
    const float* nozzle = pool.column(PeacockField::NOZZLE);
    for (std::size_t i = 0; i < pool.length(); ++i) {
      if (nozzles[static_cast<int>(nozzle[i])].y - y[i] > threshold) {
        heightReached = true;
        return;
      }
    }
  }
  // The fraction carries over: 150 per second at 1/60 s adds 2.5, so frames spawn 2 and 3 in turn.
  // Whole drops are taken off even when none can be spawned, so no burst builds up.
  emissionAcc += ctx.load->peacockRate * ctx.dt;
  const int n = static_cast<int>(std::floor(emissionAcc));
  emissionAcc -= n;
  const double apex = masterLevel;
  if (apex <= 0.0) {
    heightReached = false;
    return;
  }
  if (!hasNozzles) return;
  const double speed = std::sqrt(2.0 * PEACOCK_GRAVITY * apex);
  // A negative cap would become a huge unsigned number, hence the floor at 0.
  const std::size_t cap = static_cast<std::size_t>(std::max(0, ctx.load->peacockCap));
  for (int k = 0; k < n; ++k) {
    if (pool.length() >= cap) break;
    const int i = (k + nozzleRotation) % PEACOCK_SPECS.N;
    const double alpha = nozzles[i].launchDeg * MATH_CONSTANTS.DEG_TO_RAD;
    const double u = speed * ctx.jitter(0.97, 1.03);
    const double vx = u * std::sin(alpha);
    const double vy = -u * std::cos(alpha);
    // acquire zeroes every field, so AGE starts at 0 without being set.
    const std::size_t p = pool.acquire();
    pool.set(p, PeacockField::X, nozzles[i].x);
    pool.set(p, PeacockField::Y, nozzles[i].y);
    pool.set(p, PeacockField::PX, nozzles[i].x);
    pool.set(p, PeacockField::PY, nozzles[i].y);
    pool.set(p, PeacockField::VX, vx);
    pool.set(p, PeacockField::VY, vy);
    // Time to rise and fall back to nozzle height, plus 0.16 s, varied by 10% either way.
    pool.set(p, PeacockField::LIFE, (2.0 * std::abs(vy) / PEACOCK_GRAVITY + 0.16) * ctx.jitter(0.9, 1.1));
    pool.set(p, PeacockField::A, ctx.jitter(0.85 * alphaBias, 1.0));
    pool.set(p, PeacockField::THICK, lineWidth * ctx.jitter(0.9, 1.5) * ctx.sizeFactor());
    pool.set(p, PeacockField::NOZZLE, i);
  }
  // Start the next frame on another nozzle so all 13 get an even share.
  nozzleRotation = (nozzleRotation + n) % PEACOCK_SPECS.N;
}

void PeacockSystem::move(const FrameContext& ctx, PeacockPool& pool) {
  if (isFrozen(ctx)) return;  // a frozen fan stands still as a picture
  const double t = ctx.nowSec;
  const double sway = std::sin(MATH_CONSTANTS.TWO_PI * swayHz * t) * swayPx;
  const float swayDv = static_cast<float>(sway * ctx.dt);
  const double turbulence = 50.0 * turbAmount * ctx.dt;
  namespace F = PeacockField;
  const float* x = pool.column(F::X);
  const float* y = pool.column(F::Y);
  float* vx = pool.column(F::VX);
  const float* age = pool.column(F::AGE);
  float* a = pool.column(F::A);
  const float* life = pool.column(F::LIFE);
  const float* nozzle = pool.column(F::NOZZLE);
  moveParticles<MotionFields{.x = F::X, .y = F::Y, .vx = F::VX, .vy = F::VY, .px = F::PX, .py = F::PY,
                             .age = F::AGE}>(
      pool, static_cast<float>(ctx.dt), static_cast<float>(PEACOCK_GRAVITY * ctx.dt),
      [&](std::size_t i) {
        vx[i] += swayDv;
        if (turbulence != 0.0) {
          // The noise depends on time and nozzle, so drops of one nozzle get the same push within
          // a frame.
          vx[i] += static_cast<float>(noise1d(0.8 * t + 0.17 * nozzle[i], noiseSeed) * turbulence);
        }
      },
      [&](std::size_t i) {
        // Full opacity lasts for about the first 13% of life; at half life it is 1.15 · 0.5 =
        // 0.575.
        a[i] = static_cast<float>(clamp(1.15 * (1.0 - age[i] / life[i]), 0.0, 1.0));
        // y grows downward and there is no upper limit, so a drop may leave the top and fall back.
        return !(y[i] > 450.0f || x[i] < -100.0f || x[i] > 1700.0f || age[i] > life[i]);
      });
}

}  // namespace tival
