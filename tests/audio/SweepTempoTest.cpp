#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "audio/SweepTempo.h"

namespace tival {
namespace {

constexpr double PI = 3.14159265358979323846;

struct Lcg {
  std::uint64_t state;
  explicit Lcg(std::uint64_t seed) : state(seed) {}
  double uniform() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  }
};

// The pitch by the plain definition: every period's sum in one loop, in
// double, first maximum kept.
std::optional<double> referencePitch(const std::vector<float>& s, int r) {
  const long n = static_cast<long>(s.size());
  double sq = 0;
  for (float v : s) sq += double(v) * v;
  if (n == 0 || std::sqrt(sq / n) < 0.01) return std::nullopt;
  const long p0 = static_cast<long>(std::floor(r / 1000.0));
  const double bound = std::min(std::floor(r / 80.0), n / 2.0);
  double best = 0;
  long bestP = p0;
  for (long p = p0; p < bound; ++p) {
    double c = 0;
    for (long i = 0; i < n - p; ++i) c += double(s[i]) * double(s[i + p]);
    if (c > best) best = c, bestP = p;
  }
  if (best < 0.01) return std::nullopt;
  const double pitch = double(r) / bestP;
  if (pitch < 80 || pitch > 1000) return std::nullopt;
  return pitch;
}

// Sung-like segments: a few harmonics with vibrato and noise, pure tones,
// exact repeats (whose sums tie at multiples of the period), noise, quiet
// ones and short ones.
std::vector<float> segment(Lcg& rng, int r, int kind, size_t n) {
  std::vector<float> s(n);
  const double f = 70 + 1000 * rng.uniform(), amp = 0.02 + 0.6 * rng.uniform();
  const int period = 20 + static_cast<int>(rng.uniform() * 500);
  std::vector<float> cycle(period);
  for (float& v : cycle) v = static_cast<float>(amp * (rng.uniform() * 2 - 1));
  for (size_t i = 0; i < n; ++i) {
    const double t = double(i) / r;
    double v = 0;
    switch (kind) {
      case 0: v = amp * (std::sin(2 * PI * f * t + 3 * std::sin(2 * PI * 5 * t)) + 0.5 * std::sin(4 * PI * f * t)) +
                  0.05 * (rng.uniform() - 0.5);
        break;
      case 1: v = amp * std::sin(2 * PI * f * t); break;
      case 2: v = cycle[i % period]; break;
      case 3: v = amp * (rng.uniform() * 2 - 1); break;
      default: v = 0.0145 * std::sin(2 * PI * f * t); break;
    }
    s[i] = static_cast<float>(v);
  }
  return s;
}

TEST(PitchDetectionTest, EveryLoopEqualsThePlainDoubleLoopOnManySegments) {
  Lcg rng(2024);
  int pitched = 0, total = 0;
  for (int r : {44100, 48000, 22050}) {
    for (int k = 0; k < 90; ++k) {
      const int kind = k % 5;
      const size_t n = k % 9 == 8 ? 37 + static_cast<size_t>(rng.uniform() * 900) : static_cast<size_t>(r / 10);
      const auto s = segment(rng, r, kind, n);
      const auto want = referencePitch(s, r);
      for (auto loop : {CorrelationLoop::Best, CorrelationLoop::Sse2, CorrelationLoop::Plain})
        EXPECT_EQ(detectPitch(s, r, loop), want)
            << "loop " << int(loop) << " rate " << r << " segment " << k << " kind " << kind << " n " << n;
      EXPECT_EQ(detectPitch(s, r), want);
      pitched += want.has_value();
      ++total;
    }
  }
  EXPECT_GT(pitched, total / 3);  // the table is not all "no pitch"
}

TEST(PitchDetectionTest, QuietOrEmptySegmentsHaveNoPitch) {
  EXPECT_FALSE(detectPitch(std::vector<float>(4410, 0.0f), 44100));
  EXPECT_FALSE(detectPitch({}, 44100));
  std::vector<float> quiet(4410);
  for (size_t i = 0; i < quiet.size(); ++i) quiet[i] = static_cast<float>(0.009 * std::sqrt(2.0) * std::sin(2 * PI * 200 * i / 44100.0));
  EXPECT_FALSE(detectPitch(quiet, 44100));  // RMS 0.009
}

// --- BPM To Tempo -------------------------------------------------------------

// At 44 kHz the envelope hop is 220 samples, so clicks 0.5 s apart are 100
// hops apart and measure exactly 120 BPM.
std::vector<float> clicks(int r, double seconds, double spacing, size_t offset) {
  std::vector<float> x(static_cast<size_t>(r * seconds), 0.0f);
  for (size_t at = offset; at + 100 < x.size(); at += static_cast<size_t>(spacing * r))
    for (size_t j = 0; j < 100; ++j) x[at + j] = 0.8f;
  return x;
}

TEST(BpmToTempoTest, MeasuresTheMedianPeakSpacing) {
  const auto x = clicks(44000, 10, 0.5, 1050);
  EXPECT_EQ(measureBpmAt(x, 44000, 3.0), 120.0);
  // Clicks every 0.25 s from sample 1,050: 240 BPM from any start.
  EXPECT_EQ(measureBpmAt(clicks(44000, 10, 0.25, 1050), 44000, 1.0), 240.0);
}

TEST(BpmToTempoTest, FewerThanTwoPeaksFail) {
  EXPECT_FALSE(measureBpmAt(std::vector<float>(44100 * 4, 0.0f), 44100, 1.0));
  EXPECT_FALSE(measureBpmAt(clicks(44000, 10, 3.0, 1050), 44000, 0.0));  // one click in the 2 s
}

TEST(BpmToTempoTest, TempoBoundaries) {
  const std::pair<double, char> table[] = {{0, '0'},   {1, '1'},   {60, '1'},  {60.5, '2'}, {76, '2'},  {77, '3'},
                                           {108, '3'}, {109, '4'}, {120, '4'}, {121, '6'},  {168, '6'}, {168.1, '7'}};
  for (auto [bpm, speed] : table) EXPECT_EQ(tempoForBpm(bpm), speed) << bpm;
}

// --- Interpretation ------------------------------------------------------------

// One tone per column.
SampleBuffer toneColumns(int r, const std::vector<double>& hz, const std::vector<double>& amp, int channels = 1) {
  SampleBuffer song;
  song.sampleRate = r;
  const size_t col = static_cast<size_t>(r / 10);
  song.channels.assign(channels, std::vector<float>(col * hz.size(), 0.0f));
  double phase = 0;
  for (size_t i = 0; i < col * hz.size(); ++i) {
    const size_t c = i / col;
    // The first channel carries all the signal: the mix averages it down.
    song.channels[0][i] = static_cast<float>(channels * amp[c] * std::sin(phase));
    phase += 2 * PI * hz[c] / r;
  }
  return song;
}

TEST(SweepInterpretationTest, PitchRisingFifteenPercentIsFast) {
  // A voice-like pulse train (a 4-sample pulse per period) at 46 kHz, where
  // 200 Hz and 230 Hz are whole periods of 230 and 200 samples, so the rise
  // is exactly +15 %. (A pure sine's sums at neighbouring periods differ by
  // less than their edge terms, so its period can read one sample off.)
  // Then 230 → 190 Hz (periods 200 → 242): −17.4 %.
  const int periods[] = {230, 200, 200, 242};
  SampleBuffer song;
  song.sampleRate = 46000;
  song.channels.assign(1, std::vector<float>(4600 * 4));
  for (size_t i = 0; i < song.channels[0].size(); ++i)
    song.channels[0][i] = (i % 4600) % periods[i / 4600] < 4 ? 1.0f : 0.0f;
  EXPECT_EQ(interpretSegments(song, 0, 3, Interpretation::Pitch), (std::vector<int>{3, 5, 3, 1}));
}

TEST(SweepInterpretationTest, RmsFollowsTheLevelBetweenQuietestAndLoudest) {
  // 1650 Hz passes the band-pass at full gain; two channels averaged.
  const SampleBuffer song = toneColumns(44100, std::vector<double>(6, 1650), {0, 0.1, 0.3, 0.5, 0.7, 0.9}, 2);
  EXPECT_EQ(interpretSegments(song, 0, 5, Interpretation::Rms), (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST(SweepInterpretationTest, SilenceIsStopEverywhereAndWritesOnlyTheFirstColumn) {
  SampleBuffer song;
  song.sampleRate = 44100;
  song.channels.assign(2, std::vector<float>(44100 * 5, 0.0f));
  for (auto how : {Interpretation::Pitch, Interpretation::Rms}) {
    const auto speeds = interpretSegments(song, 10, 39, how);
    EXPECT_EQ(speeds, std::vector<int>(30, 0));
    EXPECT_EQ(speedWrites(10, smoothSpeeds(speeds)), (std::vector<SpeedWrite>{{10, 0}}));
  }
}

TEST(SweepInterpretationTest, StretchIsClippedToTheSong) {
  SampleBuffer song;
  song.sampleRate = 44100;
  song.channels.assign(1, std::vector<float>(static_cast<size_t>(44100 * 1.05), 0.0f));
  // Columns 8..12 ask for 0.8..1.3 s; the song ends at 1.05 s: segments of
  // 0.1, 0.1 and 0.05 s.
  EXPECT_EQ(interpretSegments(song, 8, 12, Interpretation::Rms).size(), 3u);
  EXPECT_TRUE(interpretSegments(song, 11, 12, Interpretation::Rms).empty());
}

TEST(SweepSmoothingTest, NeighboursAverageFromUnsmoothedValues) {
  EXPECT_EQ(smoothSpeeds({0, 3, 5, 5, 1}), (std::vector<int>{0, 3, 4, 4, 1}));
  EXPECT_EQ(smoothSpeeds({2}), std::vector<int>{2});
  EXPECT_EQ(smoothSpeeds({}), std::vector<int>{});
}

struct WritesCase {
  std::vector<int> speeds;
  std::vector<SpeedWrite> want;
};

class SweepSpeedWritesTest : public ::testing::TestWithParam<WritesCase> {};

TEST_P(SweepSpeedWritesTest, FirstColumnThenChangesAtLeastSevenApart) {
  EXPECT_EQ(speedWrites(100, GetParam().speeds), GetParam().want);
}

std::vector<int> run(std::initializer_list<std::pair<int, int>> parts) {
  std::vector<int> v;
  for (auto [speed, count] : parts) v.insert(v.end(), count, speed);
  return v;
}

INSTANTIATE_TEST_SUITE_P(
    Table, SweepSpeedWritesTest,
    ::testing::Values(
        // 30 columns: 3s then 5s from the fourth column; the 5 waits for c0 + 7.
        WritesCase{run({{3, 3}, {5, 27}}), {{100, 3}, {107, 5}}},
        WritesCase{run({{3, 10}, {5, 10}, {2, 10}}), {{100, 3}, {110, 5}, {120, 2}}},
        // A change that has gone back by the time 7 columns have passed writes nothing.
        WritesCase{run({{3, 2}, {4, 3}, {3, 25}}), {{100, 3}}},
        WritesCase{run({{1, 7}, {2, 1}, {4, 1}}), {{100, 1}, {107, 2}}},
        WritesCase{{}, {}}));

TEST(SweepSpeedNamesTest, NamesOfZeroToFive) {
  const char* names[] = {"Stop", "Slow", "Med-slow", "Medium", "Med-fast", "Fast"};
  for (int s = 0; s <= 5; ++s) EXPECT_STREQ(interpretationSpeedName(s), names[s]);
  EXPECT_STREQ(interpretationSpeedName(6), "");
}

}  // namespace
}  // namespace tival
