#pragma once
#include <functional>

#include "ports/Scheduler.h"

namespace tival {

// When the splash comes down: once the page reports it has loaded, but not
// before 1500 ms after it appeared, and in any case 3000 ms after it
// appeared. Once down it never comes back while the program runs.
class SplashController {
 public:
  static constexpr double MIN_VISIBLE_MS = 1500;
  static constexpr double MAX_VISIBLE_MS = 3000;

  SplashController(Scheduler& scheduler, std::function<void()> hide)
      : scheduler_(scheduler), hide_(std::move(hide)) {}
  ~SplashController();

  // Shows the splash (returns false when it was already taken down once).
  bool show();
  void pageLoaded();
  bool isVisible() const { return visible_; }
  bool splashHidden() const { return splashHidden_; }

 private:
  void hideNow();

  Scheduler& scheduler_;
  std::function<void()> hide_;
  bool visible_ = false;
  bool splashHidden_ = false;
  double shownAtMs_ = 0;
  Scheduler::TimerId minTimer_ = 0;
  Scheduler::TimerId maxTimer_ = 0;
};

}  // namespace tival
