/*
 * Keeps timers in a map and runs their callbacks inside the call that moves the virtual clock.
 * Each pass picks one due timer, moves the clock to its time, and rearms or removes it before its
 * callback runs, so callbacks may add or cancel timers.
 */
#include "ports/ManualScheduler.h"

#include <algorithm>
#include <limits>

namespace tival {

Scheduler::TimerId ManualScheduler::singleShot(double delayMs, std::function<void()> callback) {
  const TimerId id = nextId_++;
  timers_[id] = Timer{now_ + std::max(0.0, delayMs), 0.0,
                      std::make_shared<std::function<void()>>(std::move(callback))};
  return id;
}

Scheduler::TimerId ManualScheduler::repeating(double intervalMs, std::function<void()> callback) {
  const TimerId id = nextId_++;
  // At least 1 ms, since an interval of 0 marks a single-shot timer.
  const double interval = std::max(1.0, intervalMs);
  timers_[id] = Timer{now_ + interval, interval,
                      std::make_shared<std::function<void()>>(std::move(callback))};
  return id;
}

void ManualScheduler::cancel(TimerId id) { timers_.erase(id); }

void ManualScheduler::advanceBy(double ms) { advanceTo(now_ + std::max(0.0, ms)); }

void ManualScheduler::advanceTo(double targetMs) {
  for (;;) {
    // Earliest due timer; ids grow with creation, so map order breaks ties.
    auto next = timers_.end();
    double best = std::numeric_limits<double>::infinity();
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
      if (it->second.dueMs < best) {
        best = it->second.dueMs;
        next = it;
      }
    }
    if (next == timers_.end() || best > targetMs) break;
    now_ = std::max(now_, best);
    // Shared, so the callback outlives its timer's removal while it runs.
    auto callback = next->second.callback;
    if (next->second.intervalMs > 0) {
      // Counted from the due time: a 10 ms timer advanced by 35 ms fires at 10, 20 and 30.
      next->second.dueMs += next->second.intervalMs;
    } else {
      timers_.erase(next);
    }
    (*callback)();
  }
  now_ = std::max(now_, targetMs);
}

}  // namespace tival
