/*
 * Runs one function on a fixed set of threads, round by round. run publishes the task under the
 * mutex and raises generation_; the helpers wake, copy it and run it, and the last to finish wakes
 * the caller. Calls to run must not overlap, since they share one task slot and one counter.
 */
#include "util/WorkerCrew.h"

#include <algorithm>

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
  // hardware_concurrency may return 0 when the count is unknown; the clamp makes that 1.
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
    ++generation_;
  }
  wake_.notify_all();
  task(context, 0);
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [this] { return running_ == 0; });
}

void WorkerCrew::helperLoop(int worker) {
  std::uint64_t seen = 0;
  for (;;) {
    Task task;
    void* context;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // Comparing generations means a helper that was not yet waiting when the notify came still
      // finds the round.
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
