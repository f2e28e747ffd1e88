/*
 * Feeds the modules' ring, sweep and candelabra nozzles with drops and keeps those drops moving.
 * layout() places the nozzles and zeroes their counters, setFrameHeights() gives the jets their
 * height for the frame, and the emit methods turn height into a spawn rate and a launch speed and
 * write new drops into the pool. move() advances the pool and records how high ring and candelabra
 * drops have climbed in each module; the emitters read this to cut back at load level 100 or in
 * low mode. The sweep banks also carry a swing angle, which emitSweeps() updates before launching.
 */
#include "simulator/ModuleSystem.h"

#include <cmath>

#include "simulator/ParticleMotion.h"
#include "simulator/SimulatorCore.h"

namespace tival {

using namespace SimulatorCore;

// Has to run before the first emission and again after a geometry change, because nozzle positions
// are worked out here and the emitters reuse them. It clears the fractional drops and reached
// flags but leaves swing angles and phases alone.
void ModuleSystem::layout(const Geometry& g) {
  const double w1fHalf = g.ringOneHalfWidth();
  const double o = g.outerOffset();
  for (int m = 0; m < MODULES; ++m) {
    const double c = g.centers[m];
    for (int r = 0; r < RINGS; ++r) {
      const int n = RING_NOZZLES[r];
      for (int j = 0; j < n; ++j) {
        // Centres the n nozzles on c: with n = 4 the factors are -1.5, -0.5, 0.5 and 1.5; an odd n
        // puts one nozzle on c itself.
        rings[r].nozzleX[m][j] = c + (j - (n - 1) / 2.0) * g.effectiveRingSpacing;
        rings[r].accumulators[m][j] = 0.0;
      }
      rings[r].height[m] = 0.0;
      rings[r].heightReached[m] = false;
    }
    sweeps[0].nozzleX[m] = c - w1fHalf - o + 20.0;
    sweeps[1].nozzleX[m] = c + w1fHalf + o - 20.0;
    for (auto& bank : sweeps) {
      bank.accumulators[m] = 0.0;
      bank.height[m] = 0.0;
    }
    for (int i = 0; i < 5; ++i) {
      // Each further nozzle lies 2 units inward and 1 unit lower, times the scale, as y grows
      // downward; the right side mirrors the left about c.
      candelabra.leftX[m][i] = c - w1fHalf - o + 5.0 * g.scale + i * 2.0 * g.scale;
      candelabra.rightX[m][i] = c + w1fHalf + o - 5.0 * g.scale - i * 2.0 * g.scale;
      candelabra.nozzleY[m][i] = g.baselineY + i * g.scale;
      candelabra.leftAcc[m][i] = 0.0;
      candelabra.rightAcc[m][i] = 0.0;
      candelabra.heights[m][i] = 0.0;
      candelabra.heightReached[m][i] = false;
    }
  }
  // updateSweepAngle() finds the bank to mirror by this letter.
  sweeps[0].side = 'L';
  sweeps[1].side = 'R';
}

void ModuleSystem::setFrameHeights(const WaterTransitions& t, const Geometry& g) {
  using Id = WaterTransitions::Id;
  static constexpr Id ringA[RINGS] = {Id::R1O, Id::R3O, Id::R4O, Id::R5O};
  static constexpr Id ringB[RINGS] = {Id::R1E, Id::R3E, Id::R4E, Id::R5E};
  // Held to at least 1 because it is the divisor for the candelabra heights below.
  const double c = std::max(1.0, nearest(BASE_SPECS.candelabraMax * g.scale));
  candelabraCurrentA = t.getCurrent(Id::CAND_ODD);
  candelabraCurrentB = t.getCurrent(Id::CAND_EVEN);
  for (int m = 0; m < MODULES; ++m) {
    const bool isA = isModuleA(m);
    for (int r = 0; r < RINGS; ++r) rings[r].height[m] = t.getCurrent(isA ? ringA[r] : ringB[r]);
    const double sweepHeight = t.getCurrent(isA ? Id::SW_ODD : Id::SW_EVEN);
    sweeps[0].height[m] = sweepHeight;
    sweeps[1].height[m] = sweepHeight;
    const double cand = t.getCurrent(isA ? Id::CAND_ODD : Id::CAND_EVEN);
    for (int i = 0; i < 5; ++i) {
      // cand / c is the share of full height reached, so the five nozzles rise in proportion: at
      // cand = c / 2 each gets half its scaled table height, rounded.
      candelabra.heights[m][i] = nearest(BASE_SPECS.candelabraHeights[i] * g.scale * (cand / c));
    }
  }
}

void ModuleSystem::emitRings(const FrameContext& ctx, const SimInputs& in, ModulePool& pool) {
  const double scale = ctx.scale();
  const bool isHalvingLevel = ctx.load->loadLevel() == 100;
  const double ratePerHeight = 1.0 / std::max(1.0, 350.0 * scale);
  const double baselineY = ctx.geometry->baselineY;
  for (int r = 0; r < RINGS; ++r) {
    RingState& ring = rings[r];
    const int n = RING_NOZZLES[r];
    for (int m = 0; m < MODULES; ++m) {
      const int level = isModuleA(m) ? in.ringLevelA[r] : in.ringLevelB[r];
      const double h = ring.height[m];
      // Clearing the flag makes a jet that is switched on again start at its full rate until drops
      // have climbed once more.
      if (level == 0 || h < 5.0) {
        ring.heightReached[m] = false;
        continue;
      }
      double baseRate = ctx.load->baseSpawnRate();
      if (isHalvingLevel) {
        // At the lowest load a module that has reached its height only needs
        // half the drops to keep the jet looking full.
        if (!ring.heightReached[m] && ringDropMaxHeight[m] > 0.95 * h) ring.heightReached[m] = true;
        // The flag holds once set, so a later dip in ringDropMaxHeight, which move() measures
        // afresh, does not switch the rate back and forth.
        if (ring.heightReached[m]) baseRate *= 0.5;
      }
      // Linear in height: with 350 · scale above 1, a jet of that height gets a height term of 1,
      // and one half as tall gets 0.5.
      const double rate = baseRate * RING_RATE_FACTORS[r] * h * ratePerHeight;
      const double vy0 = vyForHeight(h);
      for (int j = 0; j < n; ++j) {
        double& acc = ring.accumulators[m][j];
        // Carries the fraction of a drop between frames, so the average rate does not depend on
        // the frame rate: 120 drops a second at dt = 0.016 add 1.92, which launches one and keeps
        // 0.92, and the next frame launches two.
        acc += rate * ctx.dt;
        while (acc >= 1.0) {
          acc -= 1.0;
          const std::size_t k = pool.acquire();
          const double x = ring.nozzleX[m][j];
          pool.set(k, ModuleField::X, x);
          pool.set(k, ModuleField::Y, baselineY);
          pool.set(k, ModuleField::VY, vy0 + ctx.jitter(-40, 40) * scale);
          pool.set(k, ModuleField::VX, ctx.jitter(-6, 6) * scale);
          pool.set(k, ModuleField::BASE_Y, baselineY);
          pool.set(k, ModuleField::MODULE_INDEX, m);
          pool.set(k, ModuleField::SPAWN_X, x);
          pool.set(k, ModuleField::RING_INDEX, r);
          pool.set(k, ModuleField::RING_SEGMENT, j);
        }
      }
    }
  }
}

// Seconds per full swing. Infinity marks a stopped swing, which updateSweepAngle() tests for; None
// gets the same 2 seconds as Moderato.
double ModuleSystem::tempoPeriodSec(SweepTempo tempo) {
  switch (tempo) {
    case SweepTempo::Stop: return std::numeric_limits<double>::infinity();
    case SweepTempo::Largo: return 6.0;
    case SweepTempo::Adagio: return 4.5;
    case SweepTempo::Andante: return 3.0;
    case SweepTempo::Moderato: return 2.0;
    case SweepTempo::Allegretto: return 1.5;
    case SweepTempo::Allegro: return 1.0;
    case SweepTempo::Presto: return 0.5;
    case SweepTempo::None: break;
  }
  return 2.0;
}

// The angle to either side of upright, so Long spans 40° from edge to edge. Any other mode gives
// 0, which holds a jet upright because the sine is multiplied by it.
double ModuleSystem::amplitudeRad(SweepMode mode) {
  if (mode == SweepMode::Short) return 10.0 * MATH_CONSTANTS.DEG_TO_RAD;
  if (mode == SweepMode::Long) return 20.0 * MATH_CONSTANTS.DEG_TO_RAD;
  return 0.0;
}

void ModuleSystem::updateSweepAngle(SweepBank& bank, const FrameContext& ctx, const SimInputs& in) {
  if (bank.returnToHome) {
    // The clock is in milliseconds and returnDuration in seconds; the minimum keeps a late frame
    // from overshooting.
    const double p = std::min(1.0, (ctx.nowMs - bank.returnStartTimeMs) / (bank.returnDuration * 1000.0));
    const double q = 1.0 - p;
    // Works out to returnStartAngle · q³, quick at first and slowing towards upright: from 20°,
    // half the time leaves 20 · 0.125 = 2.5°.
    bank.currentAngle = bank.returnStartAngle * (1.0 - (1.0 - q * q * q));
    if (p >= 1.0) {
      bank.returnToHome = false;
      bank.currentAngle = 0.0;
    }
    return;
  }
  const double period = tempoPeriodSec(in.sweepTempo);
  const double amplitude = amplitudeRad(in.sweepMode);
  // Sine is odd, so s = -1 simply negates the angle.
  const double s = (bank.side == 'R' && in.sweepDirection == SweepDirection::Opposing) ? -1.0 : 1.0;
  if (std::isinf(period)) {
    bank.currentAngle = 0.0;
    return;
  }
  const double t = ctx.nowSec;
  if (period != bank.lastTempo) {
    // A tempo change continues the swing from where it is instead of jumping
    // to wherever the new period's phase would put it.
    if (std::abs(bank.currentAngle) > 0.01 && amplitude > 0) {
      // Solves the swing formula below for the offset that yields currentAngle; s can change sides
      // because 1 / s equals s for ±1. The clamp matters when the amplitude shrinks along with a
      // tempo change: 20° over a new 10° is 2, for which asin gives NaN.
      bank.phaseOffset = s * std::asin(clamp(bank.currentAngle / amplitude, -1.0, 1.0)) -
                         MATH_CONSTANTS.TWO_PI * t / period;
    } else {
      bank.phaseOffset = 0.0;
    }
    bank.lastTempo = period;
  }
  bank.currentAngle = amplitude * std::sin(s * (MATH_CONSTANTS.TWO_PI * t / period + bank.phaseOffset));
}

void ModuleSystem::emitSweeps(const FrameContext& ctx, const SimInputs& in, ModulePool& pool) {
  const double scale = ctx.scale();
  const double sMax = std::max(1.0, nearest(BASE_SPECS.sweepMax * scale));
  const double baselineY = ctx.geometry->baselineY;
  for (int b = 0; b < 2; ++b) {
    SweepBank& bank = sweeps[b];
    // Called once per bank, outside the module loop, so the modules share one angle and a swing or
    // return goes on even while no module sprays.
    updateSweepAngle(bank, ctx, in);
    const double theta = bank.currentAngle;
    const double cosT = std::cos(theta);
    const double sinT = std::sin(theta);
    for (int m = 0; m < MODULES; ++m) {
      const int level = isModuleA(m) ? in.sweepLevelA : in.sweepLevelB;
      const double h = bank.height[m];
      if (level <= 0 || h < 5.0) continue;
      // Divide by cos θ so every swing angle keeps the vertical speed of an
      // upright jet of height H.
      const double v = std::abs(vyForHeight(h)) / std::max(0.001, cosT);
      double& acc = bank.accumulators[m];
      // A jet at sMax gets 240 drops a second and lower ones proportionally fewer; unlike the
      // rings, the load level plays no part.
      acc += 240.0 * h / sMax * ctx.dt;
      while (acc >= 1.0) {
        acc -= 1.0;
        const std::size_t k = pool.acquire();
        pool.set(k, ModuleField::X, bank.nozzleX[m]);
        pool.set(k, ModuleField::Y, baselineY);
        pool.set(k, ModuleField::VX, v * sinT + ctx.jitter(-8, 8) * scale);
        pool.set(k, ModuleField::VY, -v * cosT + ctx.jitter(-30, 30) * scale);
        pool.set(k, ModuleField::BASE_Y, baselineY);
        pool.set(k, ModuleField::MODULE_INDEX, m);
        // move() uses this mark to leave sweep drops out of the ring maximum.
        pool.set(k, ModuleField::IS_SWEEP, 1.0);
        pool.set(k, ModuleField::SPAWN_X, bank.nozzleX[m]);
      }
    }
  }
}

void ModuleSystem::emitCandelabra(const FrameContext& ctx, ModulePool& pool) {
  const double scale = ctx.scale();
  const double c = std::max(1.0, nearest(BASE_SPECS.candelabraMax * scale));
  for (int m = 0; m < MODULES; ++m) {
    const double current = isModuleA(m) ? candelabraCurrentA : candelabraCurrentB;
    if (current == 0.0) {
      candelabra.heightReached[m].fill(false);
      continue;
    }
    for (int i = 0; i < 5; ++i) {
      const double h = candelabra.heights[m][i];
      if (h < 5.0) {
        candelabra.heightReached[m][i] = false;
        continue;
      }
      // In low mode a nozzle launches until the module's highest candelabra drop passes 95% of the
      // nozzle's height, 95 for a height of 100. It then pauses until its height falls below 5 or
      // the module's current value returns to 0.
      if (ctx.isLowMode()) {
        if (!candelabra.heightReached[m][i] && candelabraDropMaxHeight[m] > 0.95 * h) {
          candelabra.heightReached[m][i] = true;
        }
        if (candelabra.heightReached[m][i]) continue;
      }
      const double tilt = CANDELABRA_TILTS_DEG[i] * MATH_CONSTANTS.DEG_TO_RAD;
      // Cancels the cosine in VY below, so a leaning jet keeps the vertical speed of an upright
      // one of height h.
      const double v = std::abs(vyForHeight(h)) / std::cos(tilt);
      // Applies to each side separately: a nozzle with h = c launches 64.8 drops a second on the
      // left and as many on the right.
      const double rate = 324.0 * h / c / 5.0;
      const double y = candelabra.nozzleY[m][i];
      for (int side = 0; side < 2; ++side) {
        double& acc = side == 0 ? candelabra.leftAcc[m][i] : candelabra.rightAcc[m][i];
        const double x = side == 0 ? candelabra.leftX[m][i] : candelabra.rightX[m][i];
        const double inward = side == 0 ? 1.0 : -1.0;  // both fans lean to the centre
        acc += rate * ctx.dt;
        while (acc >= 1.0) {
          acc -= 1.0;
          const std::size_t k = pool.acquire();
          pool.set(k, ModuleField::X, x);
          pool.set(k, ModuleField::Y, y);
          pool.set(k, ModuleField::VX, inward * (v * std::sin(tilt) + ctx.jitter(-10, 10) * scale));
          pool.set(k, ModuleField::VY, -v * std::cos(tilt) + ctx.jitter(-25, 25) * scale);
          pool.set(k, ModuleField::BASE_Y, y);
          pool.set(k, ModuleField::MODULE_INDEX, m);
          pool.set(k, ModuleField::IS_CANDELABRA, 1.0);
          pool.set(k, ModuleField::SPAWN_X, x);
          pool.set(k, ModuleField::CANDELABRA_INDEX, i);
        }
      }
    }
  }
}

void ModuleSystem::move(const FrameContext& ctx, ModulePool& pool) {
  // Both maxima are rebuilt from the drops that survive this pass, so they can fall again as the
  // water drops.
  ringDropMaxHeight.fill(0.0);
  candelabraDropMaxHeight.fill(0.0);
  namespace F = ModuleField;
  const float* y = pool.column(F::Y);
  const float* vy = pool.column(F::VY);
  const float* baseY = pool.column(F::BASE_Y);
  const float* module = pool.column(F::MODULE_INDEX);
  const float* isSweep = pool.column(F::IS_SWEEP);
  const float* isCandelabra = pool.column(F::IS_CANDELABRA);
  moveParticles<MotionFields{.x = F::X, .y = F::Y, .vx = F::VX, .vy = F::VY}>(
      pool, static_cast<float>(ctx.dt), static_cast<float>(MODULE_GRAVITY * ctx.dt), NO_KICK,
      [&](std::size_t i) {
        // A candelabra drop ends at its crest; every drop ends below the water line.
        const bool isCand = isCandelabra[i] != 0.0f;
        // Upward speed is negative, so vy at 0 or above means the crest is reached. A drop ended
        // here returns before the maxima are updated and does not count towards them.
        if ((isCand && vy[i] >= 0.0f) || y[i] > baseY[i] + 8.0f) return false;
        const double above = baseY[i] - y[i];
        const int m = static_cast<int>(module[i]);
        if (isCand) {
          if (above > candelabraDropMaxHeight[m]) candelabraDropMaxHeight[m] = above;
        } else if (isSweep[i] == 0.0f) {
          // Sweep drops update neither maximum; a tall sweep would otherwise mark the rings of its
          // module as having reached their height.
          if (above > ringDropMaxHeight[m]) ringDropMaxHeight[m] = above;
        }
        return true;
      });
}

// Also ends a return in progress, since updateSweepAngle() would otherwise set the angle from the
// old returnStartAngle on the next frame.
void ModuleSystem::jumpToCentre() {
  for (auto& bank : sweeps) {
    bank.currentAngle = 0.0;
    bank.phaseOffset = 0.0;
    bank.returnToHome = false;
  }
}

// nowMs must come from the same clock as the frame context's nowMs, which updateSweepAngle()
// compares with it.
void ModuleSystem::startReturnToHome(double nowMs) {
  for (auto& bank : sweeps) {
    bank.returnToHome = true;
    bank.returnStartAngle = bank.currentAngle;
    bank.returnStartTimeMs = nowMs;
    bank.phaseOffset = 0.0;
    // No finite period equals infinity, so the first swing after the return counts as a tempo
    // change and gets a fresh phase.
    bank.lastTempo = std::numeric_limits<double>::infinity();
  }
}

// Leaves the angle where it is. With lastTempo still infinite from startReturnToHome(), a finite
// tempo then picks the swing up from that angle if it exceeds 0.01 rad and the amplitude is not 0.
void ModuleSystem::cancelReturnToHome() {
  for (auto& bank : sweeps) bank.returnToHome = false;
}

}  // namespace tival
