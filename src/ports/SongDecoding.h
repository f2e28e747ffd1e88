#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ports/SampleBuffer.h"

namespace tival {

// Decoding runs off the UI thread; results come back on it.
class SongDecoding {
 public:
  virtual ~SongDecoding() = default;
  // The duration the container reports (0 when unknown).
  virtual void probeDuration(std::shared_ptr<const std::vector<std::uint8_t>> bytes,
                             std::function<void(double durationSec)> done) = 0;
  virtual void decode(std::shared_ptr<const std::vector<std::uint8_t>> bytes,
                      std::function<void(double fraction)> progress,
                      std::function<void(std::optional<SampleBuffer>, std::string error)> done) = 0;
  // Runs `work` in the background and `then` on the UI thread.
  virtual void background(std::function<void()> work, std::function<void()> then) = 0;
};

}  // namespace tival
