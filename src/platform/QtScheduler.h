/*
 * Declares a scheduler whose timers live in a map by id, with times measured from its
 * construction.
 */
#pragma once
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <map>
#include <memory>

#include "ports/Scheduler.h"

namespace tival {

// Scheduler on Qt timers of the UI thread.
class QtScheduler final : public Scheduler {
 public:
  QtScheduler();
  ~QtScheduler() override;
  double nowMs() const override;
  TimerId singleShot(double delayMs, std::function<void()> callback) override;
  TimerId repeating(double intervalMs, std::function<void()> callback) override;
  void cancel(TimerId id) override;

 private:
  TimerId start(double ms, bool repeat, std::function<void()> callback);
  QElapsedTimer clock_;
  // Ids count up and are not reused, so an old id cannot cancel a newer timer.
  TimerId nextId_ = 1;
  // Owns the pending timers; those left at destruction never fire.
  std::map<TimerId, std::unique_ptr<QTimer>> timers_;
};

}  // namespace tival
