#pragma once
#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

namespace tival {

// Short clicks mixed into the song's output at given song times, placed to
// the output frame: a click at song time c starts at the first frame that
// plays c or later, however the output is cut into blocks. The times are
// set on the UI thread and read by the audio thread without locks.
class ClickTrack {
 public:
  static constexpr double CLICK_SEC = 0.012;
  static constexpr double CLICK_HZ = 2000;
  static constexpr float CLICK_GAIN = 0.5f;
  inline static constexpr const char* SETTING_KEY = "clickOnMarkers";

  void setEnabled(bool on) { enabled_.store(on); }
  bool enabled() const { return enabled_.load(); }
  // Song times in seconds, any order.
  void setTimes(std::vector<double> times);

  // Adds the clicks of one block of `frames` interleaved frames of
  // `channels`, whose first frame plays song time `sourceStart` and each
  // next one `secondsPerFrame` later, at `outputRate` frames a second.
  // Call once per block, in order; `restart` after a seek or a pause.
  void mix(float* out, std::size_t frames, int channels, double sourceStart, double secondsPerFrame, int outputRate);
  void restart() { playing_.store(-1); }

  // The click's own sample `i` at `outputRate` (a decaying tone).
  static float clickSample(int i, int outputRate);

 private:
  std::atomic<std::shared_ptr<const std::vector<double>>> times_{std::make_shared<const std::vector<double>>()};
  std::atomic<bool> enabled_{false};
  std::atomic<long> playing_{-1};  // the running click's next sample, or −1
};

}  // namespace tival
