#pragma once
#include <cstddef>

#include "simulator/ParticlePool.h"

namespace tival {

// The columns of a pool that the shared move step works on. Position and
// velocity every pool has; depth (z, vz), the trail (the previous position,
// where a particle's stroke starts) and the age are optional: NONE leaves
// them out.
struct MotionFields {
  static constexpr std::size_t NONE = static_cast<std::size_t>(-1);

  std::size_t x = NONE, y = NONE, vx = NONE, vy = NONE;
  std::size_t z = NONE, vz = NONE;
  std::size_t px = NONE, py = NONE, pz = NONE;
  std::size_t age = NONE;

  constexpr bool hasDepth() const { return z != NONE; }
  constexpr bool hasTrail() const { return px != NONE; }
  constexpr bool hasAge() const { return age != NONE; }
};

// A pool without velocity changes of its own besides gravity.
inline constexpr auto NO_KICK = [](std::size_t) {};

// The move step every particle pool shares. For each live record i, in this
// order:
//   1. the trail takes the current position (pools with a trail);
//   2. kick(i) applies the pool's own velocity changes (sway, turbulence,
//      shimmer);
//   3. vy += gravityDt;
//   4. x += vx·dt, y += vy·dt (and z += vz·dt with depth);
//   5. age += dt (pools with an age);
//   6. survives(i) sets what follows from the new state (opacity, height
//      maxima) and says whether the record stays.
// A record that does not survive is released: slot i then holds the former
// last record and is looked at again. Everything is float arithmetic on the
// columns, in the same order for every pool, so a run is repeatable bit for
// bit.
template <MotionFields F, std::size_t N, class Kick, class Survives>
void moveParticles(ParticlePool<N>& pool, float dt, float gravityDt, Kick&& kick, Survives&& survives) {
  static_assert(F.x < N && F.y < N && F.vx < N && F.vy < N, "position and velocity are required");
  static_assert(!F.hasDepth() || (F.z < N && F.vz < N), "depth needs z and vz");
  static_assert(!F.hasTrail() || (F.px < N && F.py < N && (!F.hasDepth() || F.pz < N)),
                "a trail needs px, py (and pz with depth)");
  float* x = pool.column(F.x);
  float* y = pool.column(F.y);
  float* vx = pool.column(F.vx);
  float* vy = pool.column(F.vy);
  [[maybe_unused]] float* z = nullptr;
  [[maybe_unused]] float* vz = nullptr;
  [[maybe_unused]] float* px = nullptr;
  [[maybe_unused]] float* py = nullptr;
  [[maybe_unused]] float* pz = nullptr;
  [[maybe_unused]] float* age = nullptr;
  if constexpr (F.hasDepth()) {
    z = pool.column(F.z);
    vz = pool.column(F.vz);
  }
  if constexpr (F.hasTrail()) {
    px = pool.column(F.px);
    py = pool.column(F.py);
    if constexpr (F.hasDepth()) pz = pool.column(F.pz);
  }
  if constexpr (F.hasAge()) age = pool.column(F.age);

  std::size_t i = 0;
  while (i < pool.length()) {
    if constexpr (F.hasTrail()) {
      px[i] = x[i];
      py[i] = y[i];
      if constexpr (F.hasDepth()) pz[i] = z[i];
    }
    kick(i);
    vy[i] += gravityDt;
    x[i] += vx[i] * dt;
    y[i] += vy[i] * dt;
    if constexpr (F.hasDepth()) z[i] += vz[i] * dt;
    if constexpr (F.hasAge()) age[i] += dt;
    if (!survives(i)) {
      pool.release(i);  // slot i now holds the former last record
      continue;
    }
    ++i;
  }
}

}  // namespace tival
