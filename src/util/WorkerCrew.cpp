/*
 * Hands one task to sleeping helper threads and waits until they are done. run() publishes the
 * task and the helper count under the mutex and raises generation_; a helper seeing a new number
 * runs the task and counts itself off. The fields hold one run, so runs must not overlap.
 */
#include "util/WorkerCrew.h"

#include <algorithm>
#include <chrono>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tival {

WorkerCrew::WorkerCrew(int workers) {
  const int helpers = std::max(0, workers - 1);
  helpers_.reserve(static_cast<std::size_t>(helpers));
  for (int w = 1; w <= helpers; ++w) helpers_.emplace_back([this, w] { helperLoop(w); });
}

WorkerCrew::~WorkerCrew() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    isStopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : helpers_) t.join();
}

int WorkerCrew::defaultSize(int cap) {
  const unsigned cores = std::thread::hardware_concurrency();
  // With cap 4, 16 cores give 4, and an unknown count, reported as 0, gives 1.
  return std::clamp(static_cast<int>(cores), 1, std::max(1, cap));
}

void WorkerCrew::run(Task task, void* context) {
  if (helpers_.empty()) {
    task(context, 0);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    task_ = task;
    context_ = context;
    running_ = static_cast<int>(helpers_.size());
    // A helper not yet waiting when wake_ is notified still finds the number changed and joins the
    // run.
    ++generation_;
  }
  wake_.notify_all();
  task(context, 0);
  // The helpers are most often a few microseconds from done: waiting for
  // them awake a short while spares the caller the wake-up after a sleep,
  // which takes as long again.
  const auto until = std::chrono::steady_clock::now() + AWAKE_WAIT;
  while (running_.load(std::memory_order_acquire) != 0 && std::chrono::steady_clock::now() < until) {
#if defined(__SSE2__)
    _mm_pause();
#endif
  }
  std::unique_lock<std::mutex> lock(mutex_);
  // The mutex orders the helpers' work before this return, so a relaxed load is enough here.
  done_.wait(lock, [this] { return running_.load(std::memory_order_relaxed) == 0; });
}

void WorkerCrew::helperLoop(int worker) {
  std::uint64_t seen = 0;
  for (;;) {
    Task task;
    void* context;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] { return isStopping_ || generation_ != seen; });
      if (isStopping_) return;
      seen = generation_;
      task = task_;
      context = context_;
    }
    task(context, worker);
    bool isLast;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      isLast = --running_ == 0;
    }
    if (isLast) done_.notify_one();
  }
}

}  // namespace tival
