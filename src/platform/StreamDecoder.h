#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tival {

// Decodes a song held in memory on demand, as interleaved stereo float
// frames at OUTPUT_RATE, seekable to the exact frame. A fireworks track is
// given as its left channel only, on both output channels (mono).
class StreamDecoder {
 public:
  static constexpr int OUTPUT_RATE = 48000;
  static constexpr int OUTPUT_CHANNELS = 2;

  StreamDecoder();
  ~StreamDecoder();
  StreamDecoder(const StreamDecoder&) = delete;
  StreamDecoder& operator=(const StreamDecoder&) = delete;

  // Opens the song; "" on success, else the reason.
  std::string open(std::shared_ptr<const std::vector<std::uint8_t>> bytes, bool leftChannelOnly);
  bool isOpen() const;
  void swap(StreamDecoder& other) noexcept { impl_.swap(other.impl_); }
  double durationSec() const;

  // Fills up to `frames` frames; returns how many (0 at the end).
  std::size_t read(float* interleaved, std::size_t frames);
  // The next frame read is the one at `seconds`.
  void seek(double seconds);
  // Source time of the next frame read.
  double positionSec() const;
  bool atEnd() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tival
