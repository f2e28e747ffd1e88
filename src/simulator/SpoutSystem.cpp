/*
 * Runs one vertical jet: emission turns frame time into whole drops through an accumulator, and
 * motion moves them, fades them and decides when they end. Nothing is spawned until a layout has
 * placed the nozzle. Both passes look at heightReached: while it is set in low mode, emission adds
 * no drops and motion leaves the pool as it stands.
 */
#include "simulator/SpoutSystem.h"

#include <cmath>

#include "simulator/ParticleMotion.h"
#include "simulator/SimulatorCore.h"

namespace tival {

using namespace SimulatorCore;

void SpoutSystem::layout(const Geometry& g) {
  if (g.centerCount < 4) return;
  nozzleX = g.centers[3];
  nozzleY = g.baselineY;
  hasNozzle = true;
}

void SpoutSystem::emitParticles(const FrameContext& ctx, SpoutPool& pool) {
  // Level 0 also lifts the freeze, so drops still in the pool move on and run out.
  if (masterLevel <= 0) {
    heightReached = false;
    return;
  }
  const double h = SPOUT_SPECS.HEIGHT_LEVELS[std::min(masterLevel, 5)];
  if (ctx.isLowMode()) {
    if (heightReached) return;
    const float* y = pool.column(SpoutField::Y);
    const float* baseY = pool.column(SpoutField::BASE_Y);
    for (std::size_t i = 0; i < pool.length(); ++i) {
      if (baseY[i] - y[i] > 0.95 * h) {
        heightReached = true;
        return;
      }
    }
  }
  if (!hasNozzle) return;
  // At scale 1, level 5 gives 580 / 580, the full spawn rate, and level 1 gives 116 / 580, a fifth
  // of it.
  const double scale = ctx.scale();
  // The accumulator keeps growing while the pool is full, so room that frees
  // up is refilled at once.
  acc += ctx.load->baseSpawnRate() * h / std::max(1.0, 580.0 * scale) * ctx.dt;
  const std::size_t cap = static_cast<std::size_t>(std::max(0, ctx.load->spoutCap));
  // Negative is upwards: level 5 launches at about −1215 px/s, which crests near 410 px.
  const double vy0 = vyForHeight(h);
  while (acc >= 1.0 && pool.length() < cap) {
    acc -= 1.0;
    const std::size_t p = pool.acquire();
    pool.set(p, SpoutField::X, nozzleX);
    pool.set(p, SpoutField::Y, nozzleY);
    pool.set(p, SpoutField::PX, nozzleX);
    pool.set(p, SpoutField::PY, nozzleY);
    pool.set(p, SpoutField::VY, vy0 + ctx.jitter(-40, 40) * scale);
    pool.set(p, SpoutField::VX, ctx.jitter(-2, 2) * scale);
    pool.set(p, SpoutField::LIFE, 5.0);
    pool.set(p, SpoutField::A, 1.0);
    pool.set(p, SpoutField::THICK, SPOUT_SPECS.LINE_WIDTH * ctx.sizeFactor());
    pool.set(p, SpoutField::BASE_Y, nozzleY);
  }
}

void SpoutSystem::move(const FrameContext& ctx, SpoutPool& pool) {
  if (isFrozen(ctx)) return;
  namespace F = SpoutField;
  const float* y = pool.column(F::Y);
  const float* age = pool.column(F::AGE);
  // Opacity holds at 1 for about 0.45 s, until 1.1 · (1 − age / 5) drops below 1, then falls
  // evenly to 0 at 5 s.
  float* a = pool.column(F::A);
  const float* baseY = pool.column(F::BASE_Y);
  moveParticles<MotionFields{.x = F::X, .y = F::Y, .vx = F::VX, .vy = F::VY, .px = F::PX, .py = F::PY,
                             .age = F::AGE}>(
      pool, static_cast<float>(ctx.dt), static_cast<float>(MODULE_GRAVITY * ctx.dt), NO_KICK,
      [&](std::size_t i) {
        // Every spout drop lives 5 s at most.
        a[i] = static_cast<float>(clamp(1.1 * (1.0 - age[i] / 5.0), 0.0, 1.0));
        return !(y[i] > baseY[i] + 8.0f || age[i] > 5.0f);
      });
}

}  // namespace tival
