#pragma once
#include <cstdint>
#include <functional>

namespace tival {

// Timers and the current time, as the core sees them. The application backs
// this with Qt timers on the UI thread; tests and headless tools use
// ManualScheduler, whose clock only moves when told to.
class Scheduler {
 public:
  using TimerId = std::uint64_t;
  virtual ~Scheduler() = default;

  // Milliseconds on a steady clock (the origin is arbitrary).
  virtual double nowMs() const = 0;
  virtual TimerId singleShot(double delayMs, std::function<void()> callback) = 0;
  virtual TimerId repeating(double intervalMs, std::function<void()> callback) = 0;
  // Cancelling an unknown or already fired single-shot timer does nothing.
  virtual void cancel(TimerId id) = 0;
};

}  // namespace tival
