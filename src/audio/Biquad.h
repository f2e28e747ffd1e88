#pragma once
#include <optional>
#include <string_view>
#include <vector>

#include "ports/SampleBuffer.h"

namespace tival {

// A second-order section with Audio EQ Cookbook coefficients (normalised by
// a0), run in direct form I.
struct Biquad {
  double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;

  static Biquad lowPass(double sampleRate, double frequency, double q);
  static Biquad highPass(double sampleRate, double frequency, double q);
  // Band-pass with a constant 0 dB peak gain.
  static Biquad bandPass(double sampleRate, double frequency, double q);

  void process(std::vector<float>& samples) const;
};

// Q of a low- or high-pass given as a resonance in dB: 10^(dB/20).
double qFromResonanceDb(double resonanceDb);

// The filter of a waveform spectrum ("low", "mid", "vocal", "high");
// nothing for "full" and unknown names, or when the rate cannot carry it.
std::optional<Biquad> spectrumFilter(std::string_view spectrum, double sampleRate);

// The song averaged into one channel and filtered for `spectrum`; nothing
// when the filter cannot be set up.
std::optional<std::vector<float>> filterSpectrum(const SampleBuffer& song, std::string_view spectrum);

}  // namespace tival
