// Particle pools: the swap-with-last removal, the bounded free list and the
// move-step discipline every feature relies on.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "simulator/ParticlePool.h"

namespace tival {
namespace {

using Pool = ParticlePool<2>;  // field 0: id, field 1: scratch

std::vector<float> ids(const Pool& pool) {
  std::vector<float> out;
  for (std::size_t i = 0; i < pool.length(); ++i) out.push_back(pool.get(i, 0));
  return out;
}

Pool filled(std::size_t maxSize, int count) {
  Pool pool(maxSize);
  for (int i = 0; i < count; ++i) pool.set(pool.acquire(), 0, i);
  return pool;
}

TEST(SimParticlePool, ReleaseMovesTheLastRecordIntoTheGap) {
  Pool pool = filled(10, 5);
  pool.release(1);
  EXPECT_EQ(ids(pool), (std::vector<float>{0, 4, 2, 3}));
  EXPECT_EQ(pool.freeCount(), 1u);
  pool.release(3);  // the last live record: only the count drops
  EXPECT_EQ(ids(pool), (std::vector<float>{0, 4, 2}));
  pool.release(3);  // out of range: nothing
  pool.release(99);
  EXPECT_EQ(ids(pool), (std::vector<float>{0, 4, 2}));
  EXPECT_EQ(pool.freeCount(), 2u);
}

TEST(SimParticlePool, ReusedRecordsStartAtZero) {
  Pool pool = filled(10, 3);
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
  for (int k = 0; k < 4; ++k) other.release(0);
  EXPECT_EQ(other.freeCount(), 2u);
  EXPECT_EQ(other.length(), 2u);
  // The survivors are intact after records were dropped behind them.
  std::vector<float> left = ids(other);
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<float>{1, 2}));
}

TEST(SimParticlePool, MoveStepVisitsEveryRecordOnce) {
  Pool pool = filled(100, 20);
  // Retire every even id, counting how often each record is updated.
  std::vector<int> visits(20, 0);
  std::size_t i = 0;
  while (i < pool.length()) {
    const int id = static_cast<int>(pool.get(i, 0));
    ++visits[id];
    if (id % 2 == 0) {
      pool.release(i);
      continue;
    }
    ++i;
  }
  EXPECT_EQ(std::count(visits.begin(), visits.end(), 1), 20);
  std::vector<float> left = ids(pool);
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<float>{1, 3, 5, 7, 9, 11, 13, 15, 17, 19}));
}

}  // namespace
}  // namespace tival
