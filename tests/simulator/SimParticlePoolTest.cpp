// Particle pools: the swap-with-last removal, the bounded free list, the
// move-step discipline every feature relies on and the shared move step.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "simulator/ParticleMotion.h"
#include "simulator/ParticlePool.h"

namespace tival {
namespace {

using Pool = ParticlePool<2>;  // field 0: id, field 1: scratch

// Exercises the particle storage and the loop that moves particles through it. Live records fill
// slots 0 to length − 1 without gaps, and releasing one copies the last record into its slot, so a
// slot number does not identify a particle for long. The tests therefore give records an id field
// and follow that. The later tests run moveParticles over such a pool and check its order of work
// and which fields it writes.
std::vector<float> ids(const Pool& pool) {
  std::vector<float> out;
  for (std::size_t i = 0; i < pool.length(); ++i) out.push_back(pool.get(i, 0));
  return out;
}

// Each id equals its starting slot, which makes later moves easy to trace. The count may exceed
// maxSize, because that bounds only the retired records kept for reuse.
Pool filled(std::size_t maxSize, int count) {
  Pool pool(maxSize);
  for (int i = 0; i < count; ++i) pool.set(pool.acquire(), 0, i);
  return pool;
}

TEST(SimParticlePool, ReleaseMovesTheLastRecordIntoTheGap) {
  Pool pool = filled(10, 5);
  // Id 4 sits last and fills slot 1; the order of the remaining records is not kept otherwise.
  pool.release(1);
  EXPECT_EQ(ids(pool), (std::vector<float>{0, 4, 2, 3}));
  EXPECT_EQ(pool.freeCount(), 1u);
  pool.release(3);  // the last live record: only the count drops
  EXPECT_EQ(ids(pool), (std::vector<float>{0, 4, 2}));
  // Three records are left, so slot 3 no longer exists. The call must change neither the records
  // nor the free count.
  pool.release(3);  // out of range: nothing
  pool.release(99);
  EXPECT_EQ(ids(pool), (std::vector<float>{0, 4, 2}));
  EXPECT_EQ(pool.freeCount(), 2u);
}

TEST(SimParticlePool, ReusedRecordsStartAtZero) {
  Pool pool = filled(10, 3);
  // Leaves a value behind in the record about to be retired, so that a reuse without clearing
  // would return 42.
  pool.set(2, 1, 42);
  pool.release(2);
  const std::size_t slot = pool.acquire();
  EXPECT_EQ(slot, 2u);
  EXPECT_EQ(pool.get(slot, 0), 0.0f);
  EXPECT_EQ(pool.get(slot, 1), 0.0f);
  EXPECT_EQ(pool.freeCount(), 0u);
}

TEST(SimParticlePool, FreeListIsBounded) {
  Pool pool = filled(3, 8);
  pool.clear();
  EXPECT_EQ(pool.length(), 0u);
  EXPECT_EQ(pool.freeCount(), 3u) << "clear keeps at most maxSize retired records";

  Pool other = filled(2, 6);
  // Slot 0 is refilled from the end each time, so its ids run 0, 5, 4, 3 as they are released,
  // leaving 2 and 1. Only two of the four retired records are kept.
  for (int k = 0; k < 4; ++k) other.release(0);
  EXPECT_EQ(other.freeCount(), 2u);
  EXPECT_EQ(other.length(), 2u);
  // The survivors are intact after records were dropped behind them.
  std::vector<float> left = ids(other);
  // Releases shuffle the slots, so the ids are sorted before the comparison.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<float>{1, 2}));
}

TEST(SimParticlePool, MoveStepVisitsEveryRecordOnce) {
  Pool pool = filled(100, 20);
  // Retire every even id, counting how often each record is updated.
  std::vector<int> visits(20, 0);
  std::size_t i = 0;
  while (i < pool.length()) {
    // The id has to be read before the release, after which this slot holds another record or
    // none.
    const int id = static_cast<int>(pool.get(i, 0));
    ++visits[id];
    if (id % 2 == 0) {
      pool.release(i);
      // The index stays put because the former last record now sits at i and has not been visited.
      // Advancing here would skip it: after id 0 goes, slot 0 holds id 19.
      continue;
    }
    ++i;
  }
  EXPECT_EQ(std::count(visits.begin(), visits.end(), 1), 20);
  std::vector<float> left = ids(pool);
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<float>{1, 3, 5, 7, 9, 11, 13, 15, 17, 19}));
}

// A pool with every field the shared move step knows, plus an id.
namespace Motion3 {
// COUNT comes last and so equals the number of fields, which sizes the pool. A new field belongs
// before it.
enum : std::size_t { ID, X, Y, Z, VX, VY, VZ, PX, PY, PZ, AGE, COUNT };
}

TEST(SimParticleMotion, OneStepInOrderAndRetiredRecordsLeaveTheWalk) {
  namespace F = Motion3;
  // Record 0 is retired in the first slot on purpose: record 2 then moves into slot 0 and must
  // still get its own step.
  ParticlePool<F::COUNT> pool(10);
  struct Start {
    float x, y, z, vx, vy, vz, age;
  };
  // Binary fractions throughout, so every expected value is exact.
  const Start starts[] = {
      {1.0f, 9.0f, 0.5f, 2.0f, 4.0f, -1.0f, 0.25f},   // falls to y = 12: retired
      {-3.0f, 2.0f, 0.0f, 0.5f, -6.0f, 2.0f, 0.0f},
      {10.0f, 5.0f, -2.0f, -4.0f, 0.0f, 0.25f, 1.5f},
  };
  for (int k = 0; k < 3; ++k) {
    const Start& s = starts[k];
    const std::size_t i = pool.acquire();
    pool.set(i, F::ID, k);
    pool.set(i, F::X, s.x);
    pool.set(i, F::Y, s.y);
    pool.set(i, F::Z, s.z);
    pool.set(i, F::VX, s.vx);
    pool.set(i, F::VY, s.vy);
    pool.set(i, F::VZ, s.vz);
    pool.set(i, F::AGE, s.age);
  }
  const float dt = 0.5f;
  // Already multiplied by the time step, so it is added to vy whole: record 0 goes from 4 to 6,
  // and y from 9 to 9 + 6 · 0.5 = 12.
  const float gravityDt = 2.0f;
  std::vector<int> kicks(3, 0), checks(3, 0);
  float* vx = pool.column(F::VX);
  const float* y = pool.column(F::Y);
  const float* id = pool.column(F::ID);
  moveParticles<MotionFields{.x = F::X, .y = F::Y, .vx = F::VX, .vy = F::VY, .z = F::Z, .vz = F::VZ,
                             .px = F::PX, .py = F::PY, .pz = F::PZ, .age = F::AGE}>(
      pool, dt, gravityDt,
      [&](std::size_t i) {
        // Counts by id, not by slot, since slots change owner during the walk.
        ++kicks[static_cast<int>(id[i])];
        vx[i] += 1.0f;  // before the move: the new position sees it
      },
      [&](std::size_t i) {
        ++checks[static_cast<int>(id[i])];
        // True keeps the record. The test sees the new y, so record 0 is retired at 12 although it
        // started at 9, inside the limit.
        return y[i] < 10.0f;
      });

  EXPECT_EQ(kicks, (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(checks, (std::vector<int>{1, 1, 1})) << "the record moved into a freed slot is walked too";
  ASSERT_EQ(pool.length(), 2u);
  for (std::size_t i = 0; i < pool.length(); ++i) {
    // Finds the starting values through the id, because record 2 has changed slots.
    const Start& s = starts[static_cast<int>(pool.get(i, F::ID))];
    const float vxNew = s.vx + 1.0f;
    const float vyNew = s.vy + gravityDt;
    // The previous position is the one before this step, not the one just computed.
    EXPECT_EQ(pool.get(i, F::PX), s.x);
    EXPECT_EQ(pool.get(i, F::PY), s.y);
    EXPECT_EQ(pool.get(i, F::PZ), s.z);
    EXPECT_EQ(pool.get(i, F::VX), vxNew);
    EXPECT_EQ(pool.get(i, F::VY), vyNew);
    EXPECT_EQ(pool.get(i, F::X), s.x + vxNew * dt) << "velocity first, then position";
    EXPECT_EQ(pool.get(i, F::Y), s.y + vyNew * dt);
    // Gravity acts on vy alone, so z advances with its unchanged velocity.
    EXPECT_EQ(pool.get(i, F::Z), s.z + s.vz * dt);
    EXPECT_EQ(pool.get(i, F::AGE), s.age + dt);
  }
}

TEST(SimParticleMotion, FieldsLeftOutAreNotTouched) {
  namespace F = Motion3;
  ParticlePool<F::COUNT> pool(10);
  const std::size_t i = pool.acquire();
  // With 3 everywhere, any stray write shows: z would become 3 + 3 · 0.5 = 4.5 if it were moved
  // too. Of the named fields, vy becomes 3 + 1 = 4 and y then 3 + 4 · 0.5 = 5.
  for (std::size_t f = 0; f < F::COUNT; ++f) pool.set(i, f, 3.0);
  moveParticles<MotionFields{.x = F::X, .y = F::Y, .vx = F::VX, .vy = F::VY}>(
      pool, 0.5f, 1.0f, NO_KICK, [](std::size_t) { return true; });
  EXPECT_EQ(pool.get(i, F::X), 4.5f);
  EXPECT_EQ(pool.get(i, F::Y), 5.0f);
  EXPECT_EQ(pool.get(i, F::VY), 4.0f);
  for (std::size_t f : {F::Z, F::VZ, F::PX, F::PY, F::PZ, F::AGE, F::ID}) {
    EXPECT_EQ(pool.get(i, f), 3.0f) << "field " << f;
  }
}

}  // namespace
}  // namespace tival
