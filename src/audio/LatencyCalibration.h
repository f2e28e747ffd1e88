#pragma once
#include <optional>
#include <vector>

#include "ports/SampleBuffer.h"

namespace tival {

// Measuring how late the song is heard: a few bars of clicks are played and
// the user taps along; each tap is paired with the nearest click, and the
// mean of click time − tap time (both on the output's own heard clock) is
// the offset that puts the drawn playhead where the ear is.
class LatencyCalibration {
 public:
  static constexpr double BEAT_SEC = 0.6;  // 100 BPM
  static constexpr int BEATS = 16;         // four bars of four
  static constexpr double LEAD_IN_SEC = 1.2;
  static constexpr double TAIL_SEC = 0.6;
  static constexpr int MIN_PAIRS = 4;

  // The clicks' times from the start of the click buffer.
  static std::vector<double> clickTimes();
  // The clicks as a stereo buffer to play (lead-in, the clicks, a tail).
  static SampleBuffer clickBuffer(int sampleRate);
  static double lengthSec() { return LEAD_IN_SEC + BEATS * BEAT_SEC + TAIL_SEC; }

  void restart() { taps_.clear(); }
  void tap(double heardSec) { taps_.push_back(heardSec); }
  int tapCount() const { return static_cast<int>(taps_.size()); }

  // The mean of click − tap over the taps within half a beat of a click,
  // rounded to 0.01 s and kept within −5..+5 s; nothing with fewer than
  // MIN_PAIRS such taps.
  std::optional<double> proposedOffset() const;

 private:
  std::vector<double> taps_;
};

}  // namespace tival
