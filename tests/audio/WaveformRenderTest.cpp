/*
 * Checks the audio analysis and drawing helpers against synthetic signals, so each expected value
 * can be worked out by hand. The tests feed tones, single spikes or constant levels through the
 * spectrum filters, the per-pixel min/max scan and the bar layouts. Filter results are judged by
 * loudness with a margin, while geometry and extremes are compared exactly or nearly so. No audio
 * file is read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "audio/Biquad.h"
#include "audio/SongRules.h"
#include "audio/WaveformRender.h"
#include "document/TimeFormat.h"

namespace tival {
namespace {

constexpr double PI = 3.14159265358979323846;

std::vector<float> tone(double hz, int rate, double seconds, float amplitude = 0.5f) {
  std::vector<float> s(static_cast<std::size_t>(rate * seconds));
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = amplitude * static_cast<float>(std::sin(2 * PI * hz * i / rate));
  return s;
}

// Leaves out the first skip samples so a filter's start-up transient does not count. skip must be
// smaller than s.size(), or the unsigned subtraction wraps or the division is by zero.
double rms(const std::vector<float>& s, std::size_t skip) {
  double sum = 0;
  for (std::size_t i = skip; i < s.size(); ++i) sum += double(s[i]) * s[i];
  return std::sqrt(sum / double(s.size() - skip));
}

TEST(SongRules, DecodingLimitsAndNames) {
  // Both limits are inclusive: 50 × 1024 × 1024 = 52428800 bytes and 480 s pass together, while
  // one byte or a tenth of a second more is refused.
  EXPECT_TRUE(shouldDecode(52428800ull, 480.0));
  EXPECT_FALSE(shouldDecode(52428801ull, 10.0));
  EXPECT_FALSE(shouldDecode(1000, 480.1));
  // Both results fit tenths of a second rounded up plus two: 23.5 becomes 24 + 2 = 26, and 2400 +
  // 2 = 2402.
  EXPECT_EQ(totalColsForDuration(2.35), 26);
  EXPECT_EQ(totalColsForDuration(240.0), 2402);
  EXPECT_EQ(waveformDisplayWidth(240.0), 48000);
  EXPECT_EQ(waveformSurfaceWidth(240.0), 32000);
  // The prefix matches in either case, but its hyphen is required.
  EXPECT_TRUE(isFireworksSong("fw-show.mp3"));
  EXPECT_TRUE(isFireworksSong("FW-Show.mp3"));
  EXPECT_FALSE(isFireworksSong("FWshow.mp3"));
  EXPECT_EQ(fileNameOfPath("C:\\Music\\Song A.mp3"), "Song A.mp3");
  EXPECT_EQ(fileNameOfPath("/home/u/Show.v2.mp3"), "Show.v2.mp3");
  EXPECT_EQ(baseNameOf("Show.v2.mp3"), "Show.v2");
  for (const char* ok : {"a.MP3", "b.wav", "c.Ogg", "d.m4a", "e.aac", "f.flac"}) EXPECT_TRUE(hasAudioExtension(ok)) << ok;
  for (const char* bad : {"a.fountain", "mp3", "a.mp4"}) EXPECT_FALSE(hasAudioExtension(bad)) << bad;
}

TEST(SpectrumFilters, PassTheirBandAndStopTheRest) {
  const int rate = 44100;
  struct Case {
    const char* spectrum;
    double passHz;
    double stopHz;
  };
  // Each band gets one tone inside it and one well outside. Skipping 2000 of the 22050 samples
  // (about 45 ms) lets the filter settle; then the inner tone must keep over half its level and
  // the outer one fall below a tenth, which is 20 dB down.
  for (const Case& c : {Case{"low", 80, 4000}, Case{"mid", 1100, 60}, Case{"vocal", 1650, 40}, Case{"high", 8000, 100}}) {
    SampleBuffer pass{rate, {tone(c.passHz, rate, 0.5)}};
    SampleBuffer stop{rate, {tone(c.stopHz, rate, 0.5)}};
    auto p = filterSpectrum(pass, c.spectrum);
    auto s = filterSpectrum(stop, c.spectrum);
    ASSERT_TRUE(p && s) << c.spectrum;
    EXPECT_GT(rms(*p, 2000), 0.5 * rms(pass.channels[0], 0)) << c.spectrum;
    EXPECT_LT(rms(*s, 2000), 0.1 * rms(stop.channels[0], 0)) << c.spectrum;
  }
  EXPECT_FALSE(filterSpectrum(SampleBuffer{rate, {tone(100, rate, 0.1)}}, "full"));
  // The high-pass at 2 kHz cannot run at a 3 kHz rate: the caller falls back.
  EXPECT_FALSE(filterSpectrum(SampleBuffer{3000, {tone(100, 3000, 0.1)}}, "high"));
  // 0.7 dB as an amplitude ratio: 10^(0.7 / 20) = 1.0839.
  EXPECT_NEAR(qFromResonanceDb(0.7), 1.0839, 1e-4);
}

TEST(SpectrumFilters, AveragesChannelsFirst) {
  const int rate = 8000;
  auto left = tone(50, rate, 0.5);
  std::vector<float> right(left.size());
  for (std::size_t i = 0; i < left.size(); ++i) right[i] = -left[i];  // cancels out
  // Filtering one channel alone would leave a clear 50 Hz tone here, so near silence shows that
  // the mix comes first.
  auto out = filterSpectrum(SampleBuffer{rate, {left, right}}, "low");
  ASSERT_TRUE(out);
  EXPECT_LT(rms(*out, 0), 1e-6);
}

TEST(WaveformColumns, MinMaxPerPixelWithCompression) {
  // 1 s at 1,000 Hz rate: 200 px exact, 5 samples per pixel.
  std::vector<float> s(1000, 0.f);
  // At 5 samples per pixel, samples 7 and 8 both fall in pixel 1 (samples 5 to 9), so one column
  // must hold both extremes.
  s[7] = 0.9f;
  s[8] = -0.4f;
  auto cols = waveformColumns(s, 1000, 1.0, 200);
  ASSERT_EQ(cols.size(), 200u);
  EXPECT_FLOAT_EQ(cols[1].max, 0.9f);
  EXPECT_FLOAT_EQ(cols[1].min, -0.4f);
  EXPECT_FLOAT_EQ(cols[0].max, 0.f);
  // Squeezed into 100 px: 10 samples per pixel.
  auto half = waveformColumns(s, 1000, 1.0, 100);
  EXPECT_FLOAT_EQ(half[0].max, 0.9f);
  EXPECT_FLOAT_EQ(half[1].max, 0.f);
}

// The wide scan against a plain one: every length around its 8- and
// 16-sample steps, extremes at the first, last and every other position.
TEST(WaveformColumns, MinMaxOfEqualsAPlainScan) {
  // The fixed seed gives the same samples on each run, so a failure can be repeated.
  std::mt19937 random(3);
  std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
  std::vector<float> s(300);
  for (float& v : s) v = sample(random);
  for (std::size_t count : {1u, 2u, 7u, 8u, 15u, 16u, 17u, 23u, 24u, 25u, 100u, 300u}) {
    for (std::size_t spike = 0; spike < count; ++spike) {
      std::vector<float> t(s.begin(), s.begin() + static_cast<long>(count));
      // 1.5 lies outside the random range, so the spike is sure to be the extreme: the minimum at
      // even positions, the maximum at odd ones.
      t[spike] = spike % 2 ? 1.5f : -1.5f;
      const MinMax got = minMaxOf(t.data(), count);
      EXPECT_EQ(got.min, *std::min_element(t.begin(), t.end())) << count << " " << spike;
      EXPECT_EQ(got.max, *std::max_element(t.begin(), t.end())) << count << " " << spike;
    }
  }
  EXPECT_EQ(minMaxOf(s.data(), 0).max, 0.0f);
}

TEST(RmsAndBandScope, BarGeometry) {
  // 0.25 s: three tenth-second columns, the last one partial.
  std::vector<float> s(250, 0.25f);
  auto bars = rmsVolumeBars(s, 1000, 0.25, 300, 50);
  ASSERT_EQ(bars.size(), 3u);
  EXPECT_DOUBLE_EQ(bars[1].x, 100);
  // Three columns share 300 px, 100 px each, and one pixel is left as a gap.
  EXPECT_DOUBLE_EQ(bars[1].width, 99);
  EXPECT_DOUBLE_EQ(bars[0].height, 25);  // min(2 × 0.25, 1) × 50

  std::vector<float> loud(800, 0.5f);
  auto scope = bandScopeBars(loud, 8, 50);
  ASSERT_EQ(scope.size(), 14u);  // two groups of seven bands
  // The product is 1.125 before the clamp, so this bar is full height; band 3 below reaches 0.9
  // and stays under it.
  EXPECT_DOUBLE_EQ(scope[0].height, 40);             // min(1, 0.5 × 1.5 × 1.5) × 50 × 0.8
  EXPECT_NEAR(scope[3].height, 0.5 * 1.2 * 1.5 * 40, 1e-9);
  // Bar 8 is band 1 of the second group: each group is 4 px wide and its bands start 4/7 px apart.
  EXPECT_NEAR(scope[8].x, 4 + 4.0 / 7, 1e-12);
  EXPECT_DOUBLE_EQ(scope[0].width, 0.8);
  // Each colour channel is halved on its own: 1A to 0D, 3A to 1D, 5C to 2E.
  EXPECT_EQ(halfDarker(0x1A3A5C), 0x0D1D2Eu);
  EXPECT_DOUBLE_EQ(bandScopeBoost(6000), 1.4);
}

}  // namespace
}  // namespace tival
