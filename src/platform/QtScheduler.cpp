/*
 * Gives each scheduled callback its own QTimer, filed under an id until it fires for the last time
 * or is cancelled.
 */
#include "platform/QtScheduler.h"

#include <cmath>

namespace tival {

QtScheduler::QtScheduler() { clock_.start(); }
QtScheduler::~QtScheduler() = default;

double QtScheduler::nowMs() const { return static_cast<double>(clock_.nsecsElapsed()) / 1e6; }

Scheduler::TimerId QtScheduler::start(double ms, bool repeat, std::function<void()> callback) {
  const TimerId id = nextId_++;
  auto timer = std::make_unique<QTimer>();
  timer->setSingleShot(!repeat);
  // Coarse timers may be off by about 5 %, too much for short intervals.
  timer->setTimerType(ms < 100 ? Qt::PreciseTimer : Qt::CoarseTimer);
  QObject::connect(timer.get(), &QTimer::timeout, [this, id, repeat, callback = std::move(callback)] {
    auto keepAlive = callback;  // the timer may be deleted by cancel() below
    if (!repeat) {
      auto it = timers_.find(id);
      if (it != timers_.end()) {
        // The timer is still emitting, so it is released and deleted later. Its entry goes before
        // the callback runs, which makes cancelling its own id there harmless.
        it->second.release()->deleteLater();
        timers_.erase(it);
      }
    }
    keepAlive();
  });
  timer->start(static_cast<int>(std::lround(std::max(0.0, ms))));
  timers_[id] = std::move(timer);
  return id;
}

Scheduler::TimerId QtScheduler::singleShot(double delayMs, std::function<void()> callback) {
  return start(delayMs, false, std::move(callback));
}

Scheduler::TimerId QtScheduler::repeating(double intervalMs, std::function<void()> callback) {
  // An interval of 0 would fire on every pass of the event loop.
  return start(std::max(1.0, intervalMs), true, std::move(callback));
}

void QtScheduler::cancel(TimerId id) {
  auto it = timers_.find(id);
  // Unknown, finished and already cancelled ids are ignored.
  if (it == timers_.end()) return;
  it->second->stop();
  it->second.release()->deleteLater();
  timers_.erase(it);
}

}  // namespace tival
