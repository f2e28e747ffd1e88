#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ports/SampleBuffer.h"

namespace tival {

struct DecodeResult {
  std::optional<SampleBuffer> samples;
  std::string error;  // why there are no samples
};

// What the container says about a song before decoding it.
struct SongProbe {
  bool ok = false;
  double durationSec = 0;  // 0 when unknown
  int sampleRate = 0;
  int channels = 0;
  std::string error;
};

// Decodes whole songs held in memory with the FFmpeg libraries into float
// samples per channel at the song's own rate. Safe to call from any thread.
class FfmpegDecoder {
 public:
  // Called with the fraction done (0..1); returning false cancels.
  using Progress = std::function<bool(double fraction)>;

  static SongProbe probe(const std::vector<std::uint8_t>& bytes);
  // With `maxSeconds` above 0 decoding stops once that much is decoded: the
  // samples are the song's beginning (its full length is the probe's).
  static DecodeResult decode(const std::vector<std::uint8_t>& bytes, const Progress& progress = {},
                             double maxSeconds = 0);
};

}  // namespace tival
