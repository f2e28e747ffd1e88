#pragma once
#include <functional>
#include <optional>
#include <string>

#include "document/WaveConfig.h"
#include "ports/Scheduler.h"

namespace tival {

class Editor;
class SongClock;

inline constexpr const char* WAVE_PREVIEW_ERROR_PREFIX = "Error previewing wave animation: ";

// The Wave Builder's Preview: the simulator's wave animation for the
// dialog's choices, with the song playing under it from the stretch's
// first column and the grid's own commands of each column sent as the song
// reaches it, without changing the grid.
class WavePreview {
 public:
  static constexpr double TICK_MS = 100;
  static constexpr int MAX_TICKS = 1000;
  // Time for the valves to close and the water to fall after a plain Wave.
  static constexpr double FALL_SEC = 3.0;

  struct Request {
    WaveAction action1;
    WaveAction action2;
    double waveSec = 0.1;   // max(0.1, base + adjustment)
    double audioSec = 5.0;  // 5 s + the extra audio
    bool plainWave = false; // either action exactly Wave
    std::optional<int> firstCol;  // the selection's first column
  };

  WavePreview(Editor& editor, SongClock* clock);
  ~WavePreview();
  WavePreview(const WavePreview&) = delete;
  WavePreview& operator=(const WavePreview&) = delete;

  // Starts the preview; `ended` runs once when it is over (Add Wave may be
  // pressed again), at once when only the animation runs.
  void start(const Request& request, std::function<void()> ended);
  // Ends a running preview now (the dialog closes): ticks, timers, song.
  void stop();
  bool running() const { return running_; }

 private:
  void tick();
  void finish(bool redraw);
  void cancelTimers();

  Editor& editor_;
  SongClock* clock_;
  Scheduler& scheduler_;
  bool running_ = false;
  std::function<void()> ended_;
  Scheduler::TimerId tickTimer_ = 0, endTimer_ = 0, animationTimer_ = 0;
  int ticks_ = 0;
  int firstCol_ = 0;
  int lastSent_ = -1;
};

}  // namespace tival
