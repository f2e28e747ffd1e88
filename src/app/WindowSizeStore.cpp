/*
 * Turns a stream of resizes into a single settings write and checks the stored text before handing
 * a size back. Each resize replaces the pending size and restarts the timer, so a drag ends in one
 * write of its last size.
 */
#include "app/WindowSizeStore.h"

#include "util/Json.h"
#include "util/Log.h"

namespace tival {

WindowSizeStore::~WindowSizeStore() {
  // The waiting callback captures this, so it must not outlive the store.
  if (timer_) scheduler_.cancel(timer_);
}

std::optional<WindowSize> WindowSizeStore::restore() const {
  auto text = settings_.get(KEY);
  if (!text) return std::nullopt;
  const Json j = Json::parse(*text, nullptr, false);
  const bool valid = !j.is_discarded() && j.is_object() && j.contains("width") &&
                     j.contains("height") && j["width"].is_number() && j["height"].is_number();
  if (!valid) {
    Log::error("Could not restore the window size from '" + *text + "'");
    return std::nullopt;
  }
  const double w = j["width"].get<double>(), h = j["height"].get<double>();
  // Stated as what must hold, so a NaN, which fails each comparison, is refused too. 0.5 is
  // refused; 800.7 passes and is cut to 800.
  if (!(w >= 1 && h >= 1 && w < 100000 && h < 100000)) {
    Log::error("Ignoring the stored window size '" + *text + "'");
    return std::nullopt;
  }
  return WindowSize{static_cast<int>(w), static_cast<int>(h)};
}

void WindowSizeStore::resized(WindowSize size) {
  pending_ = size;
  if (timer_) scheduler_.cancel(timer_);
  timer_ = scheduler_.singleShot(SAVE_DELAY_MS, [this] {
    timer_ = 0;
    Json j = Json::object();
    j["width"] = pending_.width;
    j["height"] = pending_.height;
    settings_.set(KEY, j.dump());
  });
}

}  // namespace tival
