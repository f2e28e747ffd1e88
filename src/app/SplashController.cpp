/*
 * Runs two one-shot timers, one for the latest moment and one started by the page load, and
 * whichever fires first hides the splash and cancels the other.
 */
#include "app/SplashController.h"

#include <algorithm>

namespace tival {

SplashController::~SplashController() {
  if (minTimer_) scheduler_.cancel(minTimer_);
  if (maxTimer_) scheduler_.cancel(maxTimer_);
}

bool SplashController::show() {
  if (splashHidden_ || visible_) return false;
  visible_ = true;
  shownAtMs_ = scheduler_.nowMs();
  maxTimer_ = scheduler_.singleShot(MAX_VISIBLE_MS, [this] {
    maxTimer_ = 0;
    hideNow();
  });
  return true;
}

void SplashController::pageLoaded() {
  // Repeated load reports must not start a second timer.
  if (!visible_ || minTimer_) return;
  const double shownFor = scheduler_.nowMs() - shownAtMs_;
  // Loaded after 400 ms, it waits 1100 more; after 2000 ms, it waits 0.
  minTimer_ = scheduler_.singleShot(std::max(0.0, MIN_VISIBLE_MS - shownFor), [this] {
    minTimer_ = 0;
    hideNow();
  });
}

void SplashController::hideNow() {
  if (!visible_) return;
  visible_ = false;
  splashHidden_ = true;
  if (minTimer_) scheduler_.cancel(minTimer_);
  if (maxTimer_) scheduler_.cancel(maxTimer_);
  minTimer_ = maxTimer_ = 0;
  if (hide_) hide_();
}

}  // namespace tival
