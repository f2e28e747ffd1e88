/*
 * Reduces decoded samples to shapes a painter can draw: min/max pairs per pixel column, loudness
 * bars per tenth of a second, and grouped bars for the band scope. The functions keep no state and
 * return plain lists in surface pixels, so they can run apart from any widget. Column and bar
 * positions are computed from the index instead of being accumulated, which keeps rounding errors
 * from growing along a long song.
 */
#include "audio/WaveformRender.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tival {

MinMax minMaxOf(const float* samples, std::size_t count) {
  if (count == 0) return {};
  float lo = samples[0], hi = samples[0];
  std::size_t i = 1;
#if defined(__SSE2__)
  // Eight samples a step in two pairs of lanes, so no step waits on the one
  // before it; the lanes are folded at the end. Samples are finite, so the
  // order of the comparisons does not change the result.
  if (count >= 16) {
    __m128 lo0 = _mm_loadu_ps(samples), hi0 = lo0;
    __m128 lo1 = _mm_loadu_ps(samples + 4), hi1 = lo1;
    // Starts at 8 because the first eight samples already seeded the lanes. On exit `i` is the
    // first sample not yet seen, so the scalar loop below finishes the tail: with 19 samples it
    // handles 16 to 18.
    for (i = 8; i + 8 <= count; i += 8) {
      const __m128 a = _mm_loadu_ps(samples + i), b = _mm_loadu_ps(samples + i + 4);
      lo0 = _mm_min_ps(lo0, a);
      hi0 = _mm_max_ps(hi0, a);
      lo1 = _mm_min_ps(lo1, b);
      hi1 = _mm_max_ps(hi1, b);
    }
    alignas(16) float los[4], his[4];
    _mm_store_ps(los, _mm_min_ps(lo0, lo1));
    _mm_store_ps(his, _mm_max_ps(hi0, hi1));
    lo = std::min({los[0], los[1], los[2], los[3]});
    hi = std::max({his[0], his[1], his[2], his[3]});
  }
#endif
  for (; i < count; ++i) {
    lo = std::min(lo, samples[i]);
    hi = std::max(hi, samples[i]);
  }
  return {lo, hi};
}

std::vector<MinMax> waveformColumns(const std::vector<float>& samples, int sampleRate, double durationSec,
                                    int surfaceWidth) {
  std::vector<MinMax> cols(static_cast<std::size_t>(std::max(0, surfaceWidth)));
  if (surfaceWidth <= 0) return cols;
  const double exact = std::round(durationSec * 200.0);
  // Never below 1, so a short song isn't stretched and its spare columns stay {0, 0}. A 600 s song
  // needs 120,000 px; on a 60,000 px surface the scale is 2 and a column covers 441 samples at
  // 44,100 Hz.
  const double scale = exact > surfaceWidth ? exact / surfaceWidth : 1.0;
  const double rate = sampleRate > 0 ? sampleRate : 44100.0;
  const double perPixel = rate * scale / 200.0;
  const std::size_t n = samples.size();
  for (int x = 0; x < surfaceWidth; ++x) {
    // Both edges use the same formula, so neighbouring columns share a boundary without gap or
    // overlap: at 220.5 samples per pixel they run 0..220, then 220..441.
    const auto from = static_cast<std::size_t>(std::floor(x * perPixel));
    const auto to = std::min(n, static_cast<std::size_t>(std::floor((x + 1) * perPixel)));
    if (from >= to) continue;
    cols[static_cast<std::size_t>(x)] = minMaxOf(samples.data() + from, to - from);
  }
  return cols;
}

std::vector<Bar> rmsVolumeBars(const std::vector<float>& samples, int sampleRate, double durationSec,
                               int surfaceWidth, int surfaceHeight) {
  std::vector<Bar> bars;
  const auto perColumn = static_cast<std::size_t>(std::floor(sampleRate * 0.1));
  // The small subtraction keeps a quotient that lands a rounding error above a whole number from
  // adding a bar.
  const auto columns = static_cast<std::size_t>(std::ceil(durationSec / 0.1 - 1e-9));
  if (perColumn == 0 || columns == 0 || surfaceWidth <= 0) return bars;
  const double w = static_cast<double>(surfaceWidth) / static_cast<double>(columns);
  bars.reserve(columns);
  for (std::size_t c = 0; c < columns; ++c) {
    const std::size_t from = c * perColumn;
    const std::size_t to = std::min(from + perColumn, samples.size());
    double r = 0;
    if (from < to) {
      double sum = 0;
      for (std::size_t i = from; i < to; ++i) sum += double(samples[i]) * samples[i];
      r = std::sqrt(sum / double(to - from));
    }
    // An RMS of 0.5 already fills the surface, and 0.25 fills half. Silence, or a column past the
    // last sample, still gets a 1 px bar.
    const double height = std::max(1.0, std::min(2 * r, 1.0) * surfaceHeight);
    bars.push_back({c * w, std::max(1.0, w - 1), height, 0});
  }
  return bars;
}

double bandScopeBoost(double lowHz) {
  if (lowHz < 100) return 1.5;
  if (lowHz < 500) return 1.3;
  if (lowHz < 2000) return 1.2;
  if (lowHz < 6000) return 1.1;
  return 1.4;
}

std::uint32_t halfDarker(std::uint32_t rgb) {
  // Channels are halved separately so that no bit slips into the one below: 0x66C2FF becomes
  // 0x33617F.
  const std::uint32_t r = ((rgb >> 16) & 0xFF) / 2, g = ((rgb >> 8) & 0xFF) / 2, b = (rgb & 0xFF) / 2;
  return (r << 16) | (g << 8) | b;
}

std::vector<Bar> bandScopeBars(const std::vector<float>& samples, int surfaceWidth, int surfaceHeight) {
  std::vector<Bar> bars;
  if (surfaceWidth <= 0 || samples.empty()) return bars;
  const std::size_t n = samples.size();
  const std::size_t s = std::max<std::size_t>(1, n / static_cast<std::size_t>(surfaceWidth));
  constexpr double GROUP_W = 4.0;
  constexpr double BAND_W = GROUP_W / 7.0;
  // A seventh of 4 px is about 0.57, so the 0.8 minimum applies and neighbouring bars overlap
  // slightly.
  const double barW = std::max(0.8, BAND_W - 0.2);
  for (int x = 0; x < surfaceWidth; x += 4) {
    const std::size_t from = static_cast<std::size_t>(x) * s;
    const std::size_t to = std::min(from + 4 * s, n);
    if (from >= to) continue;
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += double(samples[i]) * samples[i];
    const double e = std::sqrt(sum / double(to - from));
    for (int i = 0; i < 7; ++i) {
      // The bands differ by their boost alone. With an RMS of 0.2 and a boost of 1.5 the amplitude
      // is 0.45, which gives 36 px on a 100 px surface; the tallest bar takes 80 % of the height.
      const double amplitude = std::min(1.0, e * bandScopeBoost(BAND_SCOPE_BANDS[i].lowHz) * 1.5);
      const double height = std::max(1.0, amplitude * surfaceHeight * 0.8);
      bars.push_back({x + i * BAND_W, barW, height, i});
    }
  }
  return bars;
}

}  // namespace tival
