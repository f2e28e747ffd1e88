#pragma once
#include <functional>

#include "ports/Scheduler.h"

namespace tival {

// Once a minute, if the user has done nothing for five minutes and the
// editor is not playing, asks for a memory clean-up and says so in the log.
class IdleWatch {
 public:
  static constexpr double CHECK_INTERVAL_MS = 60000;
  static constexpr double IDLE_AFTER_MS = 300000;

  IdleWatch(Scheduler& scheduler, std::function<bool()> isPlaying, std::function<void()> cleanUp = {});
  ~IdleWatch();

  void start();
  void stop();
  // Any pointer move or press, key press, scroll or touch.
  void activity() { lastActivityMs_ = scheduler_.nowMs(); }
  int cleanUps() const { return cleanUps_; }

 private:
  void check();

  Scheduler& scheduler_;
  std::function<bool()> isPlaying_;
  std::function<void()> cleanUp_;
  double lastActivityMs_;
  Scheduler::TimerId timer_ = 0;
  int cleanUps_ = 0;
};

}  // namespace tival
