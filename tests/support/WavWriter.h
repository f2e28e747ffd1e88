/*
 * Assembles a whole RIFF/WAVE file in a byte vector: a 44-byte header, then interleaved samples,
 * all integers little-endian. The tone builder only supplies a sine function and a frame count to
 * the general builder.
 */
#pragma once
// Builds small PCM WAV files in memory for audio fixtures.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace tival::testing {

// 16-bit PCM; `sample(channel, index)` gives values in -1..1.
inline std::vector<std::uint8_t> makeWav(int sampleRate, int channels, std::size_t frames,
                                         const std::function<double(int, std::size_t)>& sample) {
  std::vector<std::uint8_t> out;
  auto put32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  auto put16 = [&](std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  auto tag = [&](const char* t) { out.insert(out.end(), t, t + 4); };
  const std::uint32_t dataBytes = static_cast<std::uint32_t>(frames * channels * 2);
  tag("RIFF");
  // The RIFF size leaves out its own eight-byte start: 4 bytes of "WAVE", 24 of the format chunk
  // and 8 of the data chunk's head make 36.
  put32(36 + dataBytes);
  tag("WAVE");
  tag("fmt ");
  put32(16);
  put16(1);
  put16(static_cast<std::uint16_t>(channels));
  put32(static_cast<std::uint32_t>(sampleRate));
  put32(static_cast<std::uint32_t>(sampleRate * channels * 2));
  put16(static_cast<std::uint16_t>(channels * 2));
  put16(16);
  tag("data");
  put32(dataBytes);
  for (std::size_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) {
      // Clamping comes first because a value beyond full scale would not fit 16 bits. Thus 1.0
      // gives 32767, 1.5 gives the same, and -1.0 gives -32767.
      const double v = std::max(-1.0, std::min(1.0, sample(c, i)));
      put16(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(v * 32767))));
    }
  return out;
}

inline std::vector<std::uint8_t> toneWav(int sampleRate, int channels, double seconds, double hz = 440,
                                         double amplitude = 0.5) {
  const auto frames = static_cast<std::size_t>(std::llround(sampleRate * seconds));
  return makeWav(sampleRate, channels, frames, [=](int, std::size_t i) {
    return amplitude * std::sin(2 * 3.14159265358979323846 * hz * double(i) / sampleRate);
  });
}

}  // namespace tival::testing
