#pragma once
#include <optional>

#include "ports/Scheduler.h"
#include "ports/SettingsStore.h"

namespace tival {

struct WindowSize {
  int width = 0;
  int height = 0;
};

// Keeps the window size under the settings key `windowSize` as
// {"width": w, "height": h} in logical pixels: read once at start, written
// 500 ms after the last resize.
class WindowSizeStore {
 public:
  static constexpr const char* KEY = "windowSize";
  static constexpr double SAVE_DELAY_MS = 500;

  WindowSizeStore(SettingsStore& settings, Scheduler& scheduler)
      : settings_(settings), scheduler_(scheduler) {}
  ~WindowSizeStore();

  // The stored size; a text that does not parse is logged and ignored.
  std::optional<WindowSize> restore() const;
  void resized(WindowSize size);

 private:
  SettingsStore& settings_;
  Scheduler& scheduler_;
  WindowSize pending_;
  Scheduler::TimerId timer_ = 0;
};

}  // namespace tival
