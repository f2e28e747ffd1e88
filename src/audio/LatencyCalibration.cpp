/*
 * Builds the click buffer to play and turns the recorded taps into an offset. clickBuffer and
 * proposedOffset both take their beats from clickTimes, so taps are measured against the clicks
 * that were rendered.
 */
#include "audio/LatencyCalibration.h"

#include <algorithm>
#include <cmath>

#include "audio/ClickTrack.h"

namespace tival {

std::vector<double> LatencyCalibration::clickTimes() {
  std::vector<double> times;
  for (int k = 0; k < BEATS; ++k) times.push_back(LEAD_IN_SEC + k * BEAT_SEC);
  return times;
}

SampleBuffer LatencyCalibration::clickBuffer(int sampleRate) {
  SampleBuffer buffer;
  buffer.sampleRate = sampleRate;
  const auto frames = static_cast<std::size_t>(std::ceil(lengthSec() * sampleRate));
  std::vector<float> mono(frames, 0.0f);
  const int clickFrames = static_cast<int>(std::lround(ClickTrack::CLICK_SEC * sampleRate));
  for (double t : clickTimes()) {
    // The 1e-9 stops a rounding error just above a whole frame from pushing the click one frame
    // late.
    const auto at = static_cast<std::size_t>(std::ceil(t * sampleRate - 1e-9));
    for (int i = 0; i < clickFrames && at + i < frames; ++i) mono[at + i] += ClickTrack::clickSample(i, sampleRate);
  }
  buffer.channels = {mono, mono};
  return buffer;
}

std::optional<double> LatencyCalibration::proposedOffset() const {
  const std::vector<double> clicks = clickTimes();
  double sum = 0;
  int pairs = 0;
  for (double tap : taps_) {
    if (!std::isfinite(tap)) continue;
    const auto nearest = std::min_element(clicks.begin(), clicks.end(), [tap](double a, double b) {
      return std::abs(a - tap) < std::abs(b - tap);
    });
    // Inside the run no tap is further than 0.3 s from a click, so this drops taps before 0.9 s or
    // after 10.5 s.
    if (std::abs(*nearest - tap) > BEAT_SEC / 2) continue;  // a stray tap
    sum += *nearest - tap;
    ++pairs;
  }
  if (pairs < MIN_PAIRS) return std::nullopt;
  return std::clamp(std::round(sum / pairs * 100) / 100, -5.0, 5.0);
}

}  // namespace tival
