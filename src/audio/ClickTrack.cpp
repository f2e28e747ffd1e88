#include "audio/ClickTrack.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tival {

void ClickTrack::setTimes(std::vector<double> times) {
  std::erase_if(times, [](double t) { return !std::isfinite(t); });
  std::sort(times.begin(), times.end());
  times_.store(std::make_shared<const std::vector<double>>(std::move(times)));
}

float ClickTrack::clickSample(int i, int outputRate) {
  const double t = static_cast<double>(i) / outputRate;
  return CLICK_GAIN * static_cast<float>(std::sin(2 * std::numbers::pi * CLICK_HZ * t) * std::exp(-t / (CLICK_SEC / 4)));
}

void ClickTrack::mix(float* out, std::size_t frames, int channels, double sourceStart, double secondsPerFrame,
                     int outputRate) {
  if (!enabled() || frames == 0 || channels <= 0 || !(secondsPerFrame > 0) || outputRate <= 0) {
    playing_.store(-1);
    return;
  }
  long playing = playing_.load();
  const long clickLength = std::lround(CLICK_SEC * outputRate);
  const std::shared_ptr<const std::vector<double>> times = times_.load();
  // The frames of this block at which a click starts: the first frame
  // whose song time is at or after the click's. A click between two frames
  // starts on the later one, which may be the next block's first.
  auto startOf = [&](double c) { return std::ceil((c - sourceStart) / secondsPerFrame - 1e-9); };
  auto it = std::upper_bound(times->begin(), times->end(), sourceStart - secondsPerFrame * (1 - 1e-9));
  auto inBlock = [&](auto i) { return i != times->end() && startOf(*i) < static_cast<double>(frames); };
  std::size_t nextStart = inBlock(it) ? static_cast<std::size_t>(std::max(0.0, startOf(*it))) : frames;
  for (std::size_t f = 0; f < frames; ++f) {
    if (f == nextStart) {
      playing = 0;  // a new click replaces one still sounding
      ++it;
      // Clicks closer together than a frame start on the same frame.
      while (inBlock(it) && startOf(*it) <= static_cast<double>(f)) ++it;
      nextStart = inBlock(it) ? static_cast<std::size_t>(startOf(*it)) : frames;
    }
    if (playing < 0) continue;
    const float v = clickSample(static_cast<int>(playing), outputRate);
    for (int ch = 0; ch < channels; ++ch) out[f * channels + ch] += v;
    if (++playing >= clickLength) playing = -1;
  }
  playing_.store(playing);
}

}  // namespace tival
