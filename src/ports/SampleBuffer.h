#pragma once
#include <cstddef>
#include <vector>

namespace tival {

// A whole song decoded to floating-point samples, one vector per channel,
// values in -1..1.
struct SampleBuffer {
  int sampleRate = 0;
  std::vector<std::vector<float>> channels;

  std::size_t length() const { return channels.empty() ? 0 : channels.front().size(); }
  double durationSec() const { return sampleRate > 0 ? double(length()) / sampleRate : 0.0; }
  int channelCount() const { return static_cast<int>(channels.size()); }
};

}  // namespace tival
