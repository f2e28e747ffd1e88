/*
 * Compares the clock with the last activity on a repeating timer, whose nonzero id also marks the
 * watch as running.
 */
#include "app/IdleWatch.h"

#include "util/Log.h"

namespace tival {

IdleWatch::IdleWatch(Scheduler& scheduler, std::function<bool()> isPlaying, std::function<void()> cleanUp)
    : scheduler_(scheduler),
      isPlaying_(std::move(isPlaying)),
      cleanUp_(std::move(cleanUp)),
      lastActivityMs_(scheduler.nowMs()) {}

IdleWatch::~IdleWatch() { stop(); }

void IdleWatch::start() {
  if (timer_) return;
  lastActivityMs_ = scheduler_.nowMs();
  timer_ = scheduler_.repeating(CHECK_INTERVAL_MS, [this] { check(); });
}

void IdleWatch::stop() {
  if (timer_) scheduler_.cancel(timer_);
  timer_ = 0;
}

void IdleWatch::check() {
  // Exactly 300000 ms still counts as active. A clean-up leaves the activity time alone, so a
  // continued absence brings another at each check.
  if (scheduler_.nowMs() - lastActivityMs_ <= IDLE_AFTER_MS) return;
  if (isPlaying_ && isPlaying_()) return;
  ++cleanUps_;
  if (cleanUp_) cleanUp_();
  Log::info("\xF0\x9F\x92\xA4 Idle for 5 minutes, performing memory cleanup...");
}

}  // namespace tival
