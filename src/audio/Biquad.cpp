/*
 * Filters a song's mono mixdown for a named spectrum. filterSpectrum gets its coefficients from
 * spectrumFilter, averages the channels into one, and runs process over the result in place. The
 * three coefficient builders do not check their arguments; spectrumFilter calls prepare before it
 * picks one, and a caller that uses them directly must keep the same limits.
 */
#include "audio/Biquad.h"

#include <cmath>

namespace tival {
namespace {

constexpr double PI = 3.14159265358979323846;

struct Prep {
  double cosw, alpha;
};

// The negated comparisons also turn away NaN, which a plain <= 0 test would let through. The
// frequency must lie strictly below half the rate: at 4000 Hz the "high" filter's 2000 Hz is
// refused.
std::optional<Prep> prepare(double sampleRate, double frequency, double q) {
  if (!(sampleRate > 0) || !(frequency > 0) || !(q > 0) || frequency >= sampleRate / 2) return std::nullopt;
  const double w0 = 2 * PI * frequency / sampleRate;
  return Prep{std::cos(w0), std::sin(w0) / (2 * q)};
}

// Dividing by a0 leaves its own coefficient at 1, so process needs no division per sample.
Biquad normalise(double b0, double b1, double b2, double a0, double a1, double a2) {
  return Biquad{b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

}  // namespace

double qFromResonanceDb(double resonanceDb) { return std::pow(10.0, resonanceDb / 20.0); }

Biquad Biquad::lowPass(double sampleRate, double frequency, double q) {
  const double w0 = 2 * PI * frequency / sampleRate;
  const double cosw = std::cos(w0), alpha = std::sin(w0) / (2 * q);
  return normalise((1 - cosw) / 2, 1 - cosw, (1 - cosw) / 2, 1 + alpha, -2 * cosw, 1 - alpha);
}

Biquad Biquad::highPass(double sampleRate, double frequency, double q) {
  const double w0 = 2 * PI * frequency / sampleRate;
  const double cosw = std::cos(w0), alpha = std::sin(w0) / (2 * q);
  return normalise((1 + cosw) / 2, -(1 + cosw), (1 + cosw) / 2, 1 + alpha, -2 * cosw, 1 - alpha);
}

Biquad Biquad::bandPass(double sampleRate, double frequency, double q) {
  const double w0 = 2 * PI * frequency / sampleRate;
  const double cosw = std::cos(w0), alpha = std::sin(w0) / (2 * q);
  return normalise(alpha, 0, -alpha, 1 + alpha, -2 * cosw, 1 - alpha);
}

void Biquad::process(std::vector<float>& samples) const {
  // The history starts at silence on each call, so a signal has to be passed whole; cut into
  // blocks, it would get a fresh start-up transient at each cut.
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  for (float& s : samples) {
    const double x0 = s;
    const double y0 = b0 * x0 + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x0;
    y2 = y1;
    y1 = y0;
    s = static_cast<float>(y0);
  }
}

std::optional<Biquad> spectrumFilter(std::string_view spectrum, double sampleRate) {
  struct Def {
    std::string_view name;
    int kind;  // 0 low-pass, 1 band-pass, 2 high-pass
    double frequency;
    double q;
  };
  const Def defs[] = {{"low", 0, 200, qFromResonanceDb(0.7)},
                      {"mid", 1, 1100, 0.7},
                      {"vocal", 1, 1650, 0.8},
                      {"high", 2, 2000, qFromResonanceDb(0.7)}};
  for (const Def& d : defs) {
    if (d.name != spectrum) continue;
    if (!prepare(sampleRate, d.frequency, d.q)) return std::nullopt;
    switch (d.kind) {
      case 0: return Biquad::lowPass(sampleRate, d.frequency, d.q);
      case 1: return Biquad::bandPass(sampleRate, d.frequency, d.q);
      default: return Biquad::highPass(sampleRate, d.frequency, d.q);
    }
  }
  return std::nullopt;
}

std::optional<std::vector<float>> filterSpectrum(const SampleBuffer& song, std::string_view spectrum) {
  auto filter = spectrumFilter(spectrum, song.sampleRate);
  if (!filter || song.channels.empty()) return std::nullopt;
  const std::size_t n = song.length();
  std::vector<float> mono(n);
  // Scaling before adding keeps the sum an average: stereo samples 0.8 and 0.4 give 0.6. A channel
  // shorter than the song counts as silence past its end.
  const float scale = 1.0f / static_cast<float>(song.channels.size());
  for (const auto& ch : song.channels)
    for (std::size_t i = 0; i < n && i < ch.size(); ++i) mono[i] += ch[i] * scale;
  filter->process(mono);
  return mono;
}

}  // namespace tival
