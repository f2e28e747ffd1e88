#pragma once
#include <map>
#include <memory>

#include "ports/Scheduler.h"

namespace tival {

// A Scheduler on a virtual clock: `advanceBy` moves time forward and fires
// every timer that falls due, in due-time order (ties in creation order).
class ManualScheduler final : public Scheduler {
 public:
  explicit ManualScheduler(double startMs = 0.0) : now_(startMs) {}

  double nowMs() const override { return now_; }
  TimerId singleShot(double delayMs, std::function<void()> callback) override;
  TimerId repeating(double intervalMs, std::function<void()> callback) override;
  void cancel(TimerId id) override;

  void advanceBy(double ms);
  void advanceTo(double ms);
  std::size_t pendingCount() const { return timers_.size(); }

 private:
  struct Timer {
    double dueMs;
    double intervalMs;  // 0 for single-shot
    std::shared_ptr<std::function<void()>> callback;
  };
  double now_;
  TimerId nextId_ = 1;
  std::map<TimerId, Timer> timers_;
};

}  // namespace tival
