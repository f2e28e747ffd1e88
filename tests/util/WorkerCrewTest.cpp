#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <thread>

#include "util/WorkerCrew.h"

namespace tival {
namespace {

// Each run hands its task to every worker once, whether it follows the
// last one at once or after a pause, and run() returns only after all of
// them are done with it: with a helper done at once, one the caller waits
// for awake, and one it waits for asleep.
TEST(WorkerCrew, EveryRunReachesEveryWorkerOnceAndEndsWhenAllAreDone) {
  for (const int workers : {1, 2, 4}) {
    WorkerCrew crew(workers);
    ASSERT_EQ(crew.size(), workers);
    struct Tally {
      std::array<std::atomic<int>, 4> runs{};
      std::atomic<int> unfinished{0};
      int helperDelayUs = 0;
    } tally;
    auto task = [](void* context, int worker) {
      auto& t = *static_cast<Tally*>(context);
      t.unfinished.fetch_add(1);
      // A slow helper: run() must still wait for it.
      if (worker == 1 && t.helperDelayUs > 0) std::this_thread::sleep_for(std::chrono::microseconds(t.helperDelayUs));
      t.runs[static_cast<std::size_t>(worker)].fetch_add(1);
      t.unfinished.fetch_sub(1);
    };
    for (int r = 1; r <= 300; ++r) {
      tally.helperDelayUs = std::array<int, 3>{0, 20, 300}[static_cast<std::size_t>(r % 3)];
      crew.run(task, &tally);
      EXPECT_EQ(tally.unfinished.load(), 0);
      if (r % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (int w = 0; w < 4; ++w) EXPECT_EQ(tally.runs[static_cast<std::size_t>(w)].load(), w < workers ? 300 : 0) << w;
  }
}

// A crew ends cleanly right after a run, after a pause, or without one.
TEST(WorkerCrew, EndsRightAfterARunAfterAPauseOrWithoutOne) {
  auto nothing = [](void*, int) {};
  {
    WorkerCrew crew(3);
    crew.run(nothing, nullptr);
  }
  {
    WorkerCrew crew(3);
    crew.run(nothing, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  { WorkerCrew crew(3); }
}

}  // namespace
}  // namespace tival
