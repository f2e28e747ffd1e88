/*
 * Checks the beat finder against slow reference versions written straight from the definitions, on
 * signals made from fixed seeds. The references build on each other: moving means make the
 * filters, and these feed the energy and vocal searches. Filter output is compared within a small
 * tolerance, but beat times must be exactly equal, so the references round filtered samples to
 * float before summing them. Worked cases then cover window counts, radii, clamping, tempo and
 * names. The last part gives the lyrics parser everything from single stamps to random bytes and a
 * 100 MB line.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "audio/BeatDetection.h"

namespace tival {
namespace {

constexpr double PI = 3.14159265358979323846;

// A small fixed-seed generator, so every run sees the same signals.
struct Lcg {
  std::uint64_t state;
  explicit Lcg(std::uint64_t seed) : state(seed) {}
  std::uint32_t next() {
    // Unsigned arithmetic wraps at 64 bits by definition, so the sequence is the same on every
    // platform.
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    // The upper 31 bits are kept, so next() stays below 2147483648 and uniform() never reaches 1.
    return static_cast<std::uint32_t>(state >> 33);
  }
  double uniform() { return next() / 2147483648.0; }  // 0..1
  double signedUnit() { return uniform() * 2 - 1; }
};

// --- Direct forms of the definitions (cost N × window; short signals only) --

std::vector<double> directMean(const std::vector<double>& x, long radius) {
  const long n = static_cast<long>(x.size());
  std::vector<double> y(x.size());
  for (long i = 0; i < n; ++i) {
    // The window is half-open and clipped to the signal, and the sum is divided by the samples
    // really inside. With radius 2 and {1, 2, 3, 4}, i = 0 averages 1 and 2 to 1.5, and i = 3
    // averages 2, 3 and 4 to 3. The radius must be at least 1, or the window is empty and the
    // division is 0 / 0.
    const long a = std::max(0L, i - radius), b = std::min(n, i + radius);
    double sum = 0;
    for (long j = a; j < b; ++j) sum += x[j];
    y[i] = sum / double(b - a);
  }
  return y;
}

// Taking the local mean away leaves the fast changes, which makes this a simple high-pass. A
// larger radius lets lower tones through.
std::vector<double> directMinusMean(const std::vector<double>& x, long radius) {
  std::vector<double> y = directMean(x, radius);
  for (std::size_t i = 0; i < x.size(); ++i) y[i] = x[i] - y[i];
  return y;
}

std::vector<double> widen(const std::vector<float>& x) { return {x.begin(), x.end()}; }

std::vector<double> directBand(const std::vector<float>& x, int rate, BeatBand band) {
  // Indexed by the enum's value, so the order here has to follow BeatBand. Entry 0 only fills the
  // place of Overall, which returns before anything is divided by it. The other centres are 135,
  // 1125 and 11000 Hz; at 44.1 kHz, 44100 / 135 = 326.67 gives a bass radius of 326.
  const double centre[] = {0, (20 + 250) / 2.0, (250 + 2000) / 2.0, (2000 + 20000) / 2.0};
  if (band == BeatBand::Overall) return widen(x);
  return directMinusMean(widen(x), static_cast<long>(std::floor(rate / centre[int(band)])));
}

std::vector<double> directRange(const std::vector<float>& x, int rate, double low, double high) {
  // The slow part is removed with the wide window first, then the result is smoothed with the
  // narrow one. For 300 to 3000 Hz at 44.1 kHz the radii are 147 and 14.
  const auto u = directMinusMean(widen(x), static_cast<long>(std::floor(rate / low)));
  return directMean(u, static_cast<long>(std::floor(rate / high)));
}

std::vector<double> directEnergy(const std::vector<float>& samples, int r, BeatBand band, int sensitivity) {
  const std::vector<double> x = directBand(samples, r, band);
  const long n = static_cast<long>(x.size()), w = static_cast<long>(std::floor(r * 0.05));
  std::vector<double> e, t;
  // The strict comparison leaves out a window that would end exactly at the last sample.
  for (long i = 0; i < n - w; i += w) {
    double sum = 0;
    for (long j = i; j < i + w; ++j) sum += std::fabs(double(float(x[j])));
    e.push_back(sum / double(w));
    t.push_back(double(i) / r);
  }
  // The threshold is a share of the loudest window, so it follows the song's volume. Sensitivity 6
  // gives 0.38 of the maximum and a spacing of 0.28 s; 10 gives 0.5 and 0.2 s. There must be at
  // least one window, since the maximum of an empty list is dereferenced here.
  const double threshold = *std::max_element(e.begin(), e.end()) * (0.2 + (sensitivity / 10.0) * 0.3);
  const double spacing = 0.4 - (sensitivity / 10.0) * 0.2;
  std::vector<double> beats;
  // The first and last windows lack a neighbour and are never beats. Both comparisons are strict,
  // so two equal windows side by side give no peak. Spacing is measured from the last accepted
  // beat, not from the last peak.
  for (size_t k = 1; k + 1 < e.size(); ++k)
    if (e[k] > threshold && e[k] > e[k - 1] && e[k] > e[k + 1] && (beats.empty() || t[k] - beats.back() > spacing))
      beats.push_back(t[k]);
  return beats;
}

std::vector<double> directVocal(const std::vector<float>& x, int r) {
  const auto mid = directRange(x, r, 300, 3000), high = directRange(x, r, 2000, 8000);
  // Frames of 20 ms overlap by about three quarters: at 22050 Hz a frame is 441 samples and the
  // step is 110, close to 5 ms.
  const long n = static_cast<long>(x.size()), w = static_cast<long>(std::floor(r * 0.02)), h = w / 4;
  std::vector<double> me, he, t;
  for (long i = 0; i < n - w; i += h) {
    double a = 0, b = 0;
    for (long j = i; j < i + w; ++j) {
      a += double(float(mid[j])) * float(mid[j]);
      b += double(float(high[j])) * float(high[j]);
    }
    me.push_back(std::sqrt(a / w));
    he.push_back(std::sqrt(b / w));
    t.push_back(double(i) / r);
  }
  auto smooth = [](const std::vector<double>& v) {
    std::vector<double> out;
    // A mean over up to seven frames; near the ends only the frames that exist are summed and
    // counted.
    const long c = static_cast<long>(v.size());
    for (long i = 0; i < c; ++i) {
      double sum = 0;
      int k = 0;
      for (long j = i - 3; j <= i + 3; ++j)
        if (j >= 0 && j < c) sum += v[j], ++k;
      out.push_back(sum / k);
    }
    return out;
  };
  // Takes a copy because sorting must not disturb the frame order. With an even count it returns
  // the upper middle value, so {1, 2, 3, 4} gives 3.
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  const auto m = smooth(me), g = smooth(he);
  const double tm = 1.4 * median(m), th = 1.3 * median(g);
  std::vector<double> out;
  double last = -1;
  // Four frames are left out at each end, which also keeps m[i - 2] and the look back below inside
  // the list.
  for (long i = 4; i < long(m.size()) - 4; ++i) {
    const bool rising = m[i] > m[i - 1] && m[i - 1] > m[i - 2];
    const bool sharp = m[i] > 1.25 * m[i - 1];
    const bool crosses = m[i] > tm && m[i - 2] < tm;
    const bool activity = g[i] > th || g[i] > 1.3 * g[i - 1];
    // The middle range must be above its threshold in every case, having either just crossed it or
    // risen steeply over two steps, and the high range must support it by being strong or growing.
    if (!((crosses || (rising && sharp)) && m[i] > tm && (activity || g[i] > g[i - 1]))) continue;
    if (!out.empty() && !(t[i] - last > 0.5)) continue;
    double at = t[i];
    // Walks back at most four frames to the nearest one below 80 % of the threshold and reports
    // the frame after it as the start. If frame 18 is the quiet one for i = 20, the time of frame
    // 19 is used; if none is quiet, the time of i stays.
    for (long j = i - 1; j >= std::max(0L, i - 4); --j)
      if (m[j] < 0.8 * tm) {
        at = t[j + 1];
        break;
      }
    out.push_back(at);
    // The 0.5 s gap counts from the frame that triggered, not from the earlier start that was
    // reported.
    last = t[i];
  }
  return out;
}

// Noise with clicks of varying strength at uneven times.
std::vector<float> clickTrack(int rate, double seconds, std::uint64_t seed) {
  Lcg rng(seed);
  std::vector<float> x(static_cast<size_t>(rate * seconds));
  for (float& v : x) v = static_cast<float>(0.02 * rng.signedUnit());
  // Clicks begin 0.15 to 0.55 s apart, some closer than the larger spacings that low sensitivity
  // asks for, so the spacing rule gets used too.
  for (double t = 0.1; t < seconds - 0.1; t += 0.15 + 0.4 * rng.uniform()) {
    const size_t at = static_cast<size_t>(t * rate);
    const double amp = 0.3 + 0.6 * rng.uniform();
    for (size_t j = 0; j < size_t(rate * 0.01) && at + j < x.size(); ++j)
      x[at + j] += static_cast<float>(amp * std::exp(-double(j) / (rate * 0.002)) * std::sin(2 * PI * 180 * j / rate));
  }
  return x;
}

// A quiet hum with sung "syllables": vowel tone bursts with a hiss at their
// start, at uneven times.
std::vector<float> syllables(int rate, double seconds, std::uint64_t seed) {
  Lcg rng(seed);
  std::vector<float> x(static_cast<size_t>(rate * seconds));
  for (size_t i = 0; i < x.size(); ++i) x[i] = static_cast<float>(0.01 * std::sin(2 * PI * 110 * i / rate) + 0.003 * rng.signedUnit());
  for (double t = 0.2; t < seconds - 0.5; t += 0.3 + 0.6 * rng.uniform()) {
    const size_t at = static_cast<size_t>(t * rate), len = static_cast<size_t>((0.15 + 0.2 * rng.uniform()) * rate);
    const double f = 300 + 500 * rng.uniform(), amp = 0.2 + 0.4 * rng.uniform();
    for (size_t j = 0; j < len && at + j < x.size(); ++j) {
      // Fades in over 10 ms and out over 20 ms, so the tone has no hard edges. j stays below len,
      // so the unsigned subtraction cannot wrap.
      const double env = std::min(1.0, j / (0.01 * rate)) * std::min(1.0, (len - j) / (0.02 * rate));
      const double hiss = j < size_t(0.03 * rate) ? 0.3 * rng.signedUnit() : 0;
      x[at + j] += static_cast<float>(amp * env * (std::sin(2 * PI * f * j / rate) + 0.4 * std::sin(4 * PI * f * j / rate)) + hiss);
    }
  }
  return x;
}

void expectClose(const std::vector<float>& got, const std::vector<double>& want) {
  // The sizes are checked first because the loop indexes both lists with one counter. The
  // tolerance has a fixed and a relative part, since float results are compared with double ones.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i)
    ASSERT_NEAR(got[i], want[i], 1e-6 + 1e-6 * std::fabs(want[i])) << "sample " << i;
}

// --- Filters ----------------------------------------------------------------

struct BandCase {
  int rate;
  BeatBand band;
  size_t length;  // below the window for some: the clipped bounds at both ends
};

class BeatBandFilterTest : public ::testing::TestWithParam<BandCase> {};

TEST_P(BeatBandFilterTest, EqualsTheMovingMeanDefinition) {
  const BandCase c = GetParam();
  Lcg rng(c.length + c.rate);
  std::vector<float> x(c.length);
  // The values are shifted by 0.1, so the signal has a constant part that the band filters must
  // take out.
  for (float& v : x) v = static_cast<float>(rng.signedUnit() * 0.8 + 0.1);
  expectClose(applyBandpassFilter(x, c.rate, c.band), directBand(x, c.rate, c.band));
}

// Bass at 48 kHz has a radius of 355 for 200 samples, and Mid at 22050 Hz has 19 for 7, so there
// each window covers the whole signal.
INSTANTIATE_TEST_SUITE_P(Table, BeatBandFilterTest,
                         ::testing::Values(BandCase{44100, BeatBand::Bass, 3000}, BandCase{44100, BeatBand::Mid, 3000},
                                           BandCase{44100, BeatBand::Treble, 3000},
                                           BandCase{48000, BeatBand::Bass, 200}, BandCase{22050, BeatBand::Mid, 7},
                                           BandCase{44100, BeatBand::Overall, 500}));

TEST(BeatBandFilterTest, RadiiAt44100AreTheWrittenOnes) {
  // A unit step at sample 1000 shows the radius: y[i] is exactly 0 while the
  // window [i − F, i + F) ends at or before the step, up to i = 1000 − F.
  std::vector<float> x(2000, 0.0f);
  std::fill(x.begin() + 1000, x.end(), 1.0f);
  for (auto [band, radius] : {std::pair{BeatBand::Bass, 326}, {BeatBand::Mid, 39}, {BeatBand::Treble, 4}}) {
    const auto y = applyBandpassFilter(x, 44100, band);
    EXPECT_EQ(y[1000 - radius], 0.0f) << beatBandName(band);
    // One step later the window holds a single 1 among 2F samples, so the result is 0 − 1 / (2F):
    // for Bass, y[675] is −1/652.
    EXPECT_LT(y[1001 - radius], 0.0f) << beatBandName(band);
  }
}

struct RangeCase {
  int rate;
  double low, high;
  size_t length;
};

class BeatRangeFilterTest : public ::testing::TestWithParam<RangeCase> {};

TEST_P(BeatRangeFilterTest, EqualsTheHighPassThenLowPassDefinition) {
  const RangeCase c = GetParam();
  Lcg rng(c.length * 7 + c.rate);
  std::vector<float> x(c.length);
  for (float& v : x) v = static_cast<float>(rng.signedUnit() * 0.9);
  expectClose(applyBandpassFilterRange(x, c.rate, c.low, c.high), directRange(x, c.rate, c.low, c.high));
}

// The last two cases are shorter than the high-pass radius, 160 for 100 samples and 11 for 9.
INSTANTIATE_TEST_SUITE_P(Table, BeatRangeFilterTest,
                         ::testing::Values(RangeCase{44100, 300, 3000, 4000}, RangeCase{44100, 2000, 8000, 4000},
                                           RangeCase{48000, 300, 3000, 100}, RangeCase{22050, 2000, 8000, 9}));

// --- Energy method ----------------------------------------------------------

// A 3-minute 44.1 kHz song (N = 7,938,000) has 3,599 windows of 2,205
// samples, the last starting at 7,933,590 (below N − 2,205). A burst that
// fills one window is a peak only when both neighbours exist and it is not
// the last window.
TEST(BeatEnergyMethodTest, ThreeMinutesAt44100Have3599Windows) {
  constexpr int rate = 44100;
  constexpr size_t n = 7'938'000, w = 2205;
  std::vector<float> x(n, 0.0f);
  auto burst = [&](size_t window, float value) { std::fill(x.begin() + window * w, x.begin() + (window + 1) * w, value); };
  burst(100, 0.5f);
  burst(3597, 0.5f);  // second-last window: a peak
  // The bursts start at 5.0 s and 179.85 s. Their mean of 0.5 is well above the threshold of 0.38
  // × 0.5 = 0.19.
  EXPECT_EQ(detectBeatsEnergyBands(x, rate, BeatBand::Overall, 6),
            (std::vector<double>{100 * w / double(rate), 3597 * w / double(rate)}));
  burst(3597, 0.0f);
  burst(3598, 0.5f);  // last window: never a candidate
  EXPECT_EQ(detectBeatsEnergyBands(x, rate, BeatBand::Overall, 6), (std::vector<double>{100 * w / double(rate)}));
}

struct EnergyCase {
  BeatBand band;
  int sensitivity;
  std::uint64_t seed;
};

class BeatEnergyMethodTest : public ::testing::TestWithParam<EnergyCase> {};

TEST_P(BeatEnergyMethodTest, FindsTheSameTimesAsTheDirectDefinition) {
  const EnergyCase c = GetParam();
  constexpr int rate = 22050;
  const auto x = clickTrack(rate, 8, c.seed);
  const auto want = directEnergy(x, rate, c.band, c.sensitivity);
  // Guards against a signal with hardly any beats, where two empty lists would agree and prove
  // nothing.
  EXPECT_GE(want.size(), 5u);
  EXPECT_EQ(detectBeatsEnergyBands(x, rate, c.band, c.sensitivity), want);
}

INSTANTIATE_TEST_SUITE_P(Table, BeatEnergyMethodTest,
                         ::testing::Values(EnergyCase{BeatBand::Overall, 6, 1}, EnergyCase{BeatBand::Overall, 1, 2},
                                           EnergyCase{BeatBand::Overall, 10, 3}, EnergyCase{BeatBand::Bass, 6, 4},
                                           EnergyCase{BeatBand::Mid, 8, 5}, EnergyCase{BeatBand::Treble, 3, 6}));

TEST(BeatEnergyMethodTest, SensitivityIsClampedTo1Through10) {
  const auto x = clickTrack(22050, 6, 9);
  EXPECT_EQ(detectBeatsEnergyBands(x, 22050, BeatBand::Overall, -4), detectBeatsEnergyBands(x, 22050, BeatBand::Overall, 1));
  EXPECT_EQ(detectBeatsEnergyBands(x, 22050, BeatBand::Overall, 99), detectBeatsEnergyBands(x, 22050, BeatBand::Overall, 10));
}

TEST(BeatEnergyMethodTest, TooShortOrSilentSongsGiveNoBeats) {
  // 3,000 samples hold one window of 2,205, which has no neighbours. In silence the threshold is 0
  // and no energy is above it. The empty signal is tried on the real function only, as
  // directEnergy needs a window.
  EXPECT_TRUE(detectBeatsEnergyBands(std::vector<float>(3000, 0.5f), 44100, BeatBand::Overall, 6).empty());
  EXPECT_TRUE(detectBeatsEnergyBands(std::vector<float>(44100, 0.0f), 44100, BeatBand::Bass, 6).empty());
  EXPECT_TRUE(detectBeatsEnergyBands({}, 44100, BeatBand::Overall, 6).empty());
}

// --- Vocal method -----------------------------------------------------------

class BeatVocalMethodTest : public ::testing::TestWithParam<std::uint64_t> {};

TEST_P(BeatVocalMethodTest, FindsTheSameTimesAsTheDirectDefinition) {
  constexpr int rate = 22050;
  const auto x = syllables(rate, 8, GetParam());
  const auto want = directVocal(x, rate);
  EXPECT_GE(want.size(), 3u);
  EXPECT_EQ(detectVocalChanges(x, rate), want);
}

INSTANTIATE_TEST_SUITE_P(Seeds, BeatVocalMethodTest, ::testing::Values(11, 12, 13));

TEST(BeatVocalMethodTest, SilenceAndTinyInputsGiveNothing) {
  // Silence never rises above its own zero median, and 100 samples are fewer than one 20 ms frame
  // of 882.
  EXPECT_TRUE(detectVocalChanges(std::vector<float>(44100, 0.0f), 44100).empty());
  EXPECT_TRUE(detectVocalChanges(std::vector<float>(100, 0.3f), 44100).empty());
}

// --- BPM and names ------------------------------------------------------------

TEST(BeatsPerMinuteTest, RoundsSixtyOverTheMeanSpacing) {
  EXPECT_EQ(beatsPerMinute({1.0, 1.5, 2.0, 2.5, 3.0}), 120);
  // A single beat has no spacing to average, so the answer is 0 and not a division by zero.
  EXPECT_EQ(beatsPerMinute({4.2}), 0);
  EXPECT_EQ(beatsPerMinute({}), 0);
  EXPECT_EQ(beatsPerMinute({0, 0.7, 1.3}), 92);  // mean 0.65 s: 92.3
}

TEST(BeatNamesTest, RoundTripAndRefuseOthers) {
  for (auto m : {BeatMethod::Energy, BeatMethod::Vocal, BeatMethod::Lyrics}) EXPECT_EQ(beatMethodFromName(beatMethodName(m)), m);
  for (auto b : {BeatBand::Overall, BeatBand::Bass, BeatBand::Mid, BeatBand::Treble}) EXPECT_EQ(beatBandFromName(beatBandName(b)), b);
  EXPECT_FALSE(beatMethodFromName("Energy"));
  EXPECT_FALSE(beatBandFromName(""));
}

// --- Lyrics files -------------------------------------------------------------

TEST(LyricsFileTest, StampIsShiftedOneSecondLater) {
  EXPECT_EQ(parseLyricsFile("[01:02.50]Hello world"), (std::vector<LyricLine>{{63.5, "Hello world"}}));
  // The fraction may have any number of digits and counts by decimal place, so .34 and .345 differ
  // by 5 ms.
  const auto lines = parseLyricsFile("[00:12.34]a\n[00:12.345]b\n");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_DOUBLE_EQ(lines[0].time, 13.34);
  EXPECT_DOUBLE_EQ(lines[1].time, 13.345);
}

struct LyricsCase {
  const char* name;
  std::string text;
  std::vector<LyricLine> want;
};

class LyricsInputTest : public ::testing::TestWithParam<LyricsCase> {};

TEST_P(LyricsInputTest, ParsesAsWritten) { EXPECT_EQ(parseLyricsFile(GetParam().text), GetParam().want); }

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores. Only a line feed ends a line; a lone carriage return stays inside the text. A
// cut-off multi-byte sequence turns into one replacement character, not one per byte. The literals
// are split after hex escapes so that a following b or c is not read as another hex digit. The NUL
// case passes its length of 13, since the text would otherwise stop at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Table, LyricsInputTest,
    ::testing::Values(
        LyricsCase{"empty", "", {}},
        LyricsCase{"no_stamps", "just words\nmore words", {}},
        LyricsCase{"crlf", "[00:01.00]one\r\n[00:02.00]two\r\n", {{2, "one"}, {3, "two"}}},
        LyricsCase{"cr_only_is_one_line", "[00:01.00]one\r[00:02.00]two\r", {{2, "one\r[00:02.00]two"}}},
        LyricsCase{"trimmed_and_empty_skipped", "[00:01.00]   \n[00:02.00]\t x \t\n[00:03.00]", {{3, "x"}}},
        LyricsCase{"sorted_stably", "[00:05.00]c\n[00:01.00]a\n[00:05.00]d\n[00:01.0]b",
                   {{2, "a"}, {2, "b"}, {6, "c"}, {6, "d"}}},
        LyricsCase{"seconds_not_range_checked", "[00:60.00]x\n[99999:99.999999]y",
                   {{61, "x"}, {99999 * 60 + 99 + 0.999999 + 1.0, "y"}}},
        LyricsCase{"not_matching_skipped",
                   "[-1:02.00]neg\n[:02.00]m\n[01:.50]s\n[01:02.]f\n[01:02]nofrac\n[01:02.5x]bad\n[1 :2.5]sp\n[01:02.50",
                   {}},
        LyricsCase{"first_stamp_used", "[ti:Song] [00:01.5]x[00:09.00]y", {{2.5, "x[00:09.00]y"}}},
        LyricsCase{"text_before_stamp_dropped", "intro [00:03.25] words", {{4.25, "words"}}},
        LyricsCase{"broken_brackets_then_stamp", "[[1:[2:3.[00:00.1]z", {{1.1, "z"}}},
        LyricsCase{"invalid_utf8_replaced", "[00:01.00]a\xff" "b\xe2\x82" "c\xc3\xa9", {{2, "a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c\xc3\xa9"}}},
        LyricsCase{"nul_bytes_kept_as_text", std::string("[00:01.00]a\0b", 13), {{2, std::string("a\0b", 3)}}}),
    [](const auto& info) { return std::string(info.param.name); });

bool isValidUtf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    // Gives the number of continuation bytes. C0 and C1 could only begin overlong forms, and F5
    // upwards lies beyond the Unicode range, so these get −1, as does a stray continuation byte.
    const int extra = c < 0x80 ? 0 : c >= 0xC2 && c <= 0xDF ? 1 : c >= 0xE0 && c <= 0xEF ? 2 : c >= 0xF0 && c <= 0xF4 ? 3 : -1;
    // The negative case is tested first, because adding −1 to an unsigned index would go wrong. A
    // sequence cut off by the end is refused: E2 82 as the last two bytes needs a third at i + 2,
    // which equals the size.
    if (extra < 0 || i + extra >= s.size() + (extra == 0 ? 1 : 0)) return false;
    for (int k = 1; k <= extra; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += extra + 1;
  }
  return true;
}

TEST(LyricsFileTest, BinaryBytesGiveSortedValidTextOnly) {
  Lcg rng(77);
  std::string bytes(1 << 20, '\0');
  for (char& c : bytes) c = static_cast<char>(rng.next() & 0xFF);
  // Stamps scattered through the noise, so some lines do count.
  for (size_t at = 1000; at + 20 < bytes.size(); at += 9973) bytes.replace(at, 12, "\n[00:07.5]ok");
  const auto lines = parseLyricsFile(bytes);
  EXPECT_GE(lines.size(), 50u);
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_FALSE(lines[i].text.empty());
    EXPECT_TRUE(isValidUtf8(lines[i].text)) << i;
    if (i > 0) {
      EXPECT_LE(lines[i - 1].time, lines[i].time);
    }
  }
}

TEST(LyricsFileTest, HugeInputsAreReadWhole) {
  // 100 MB in one line full of stamp beginnings that never close, then one
  // good line; and a 1 MB line of text; and a stamp of a million digits.
  std::string big;
  big.reserve(100u << 20);
  while (big.size() < (100u << 20)) big += "[12:34.5[1:2[";
  // The line above holds over twenty million opening brackets, so a parser that rescanned the rest
  // of the line from each one would not finish in reasonable time.
  big += "\n[00:02.00]end";
  EXPECT_EQ(parseLyricsFile(big), (std::vector<LyricLine>{{3, "end"}}));

  const std::string longText(1 << 20, 'a');
  const auto lines = parseLyricsFile("[00:00.00]" + longText + "\r\n");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, longText);

  // Too large to be a time: skipped; [99999:99.999999] is still a time.
  EXPECT_TRUE(parseLyricsFile("[" + std::string(1 << 20, '9') + ":00." + std::string(1 << 20, '0') + "1]x").empty());
  // 99,999 minutes and 99.999999 seconds, plus the one-second shift.
  const auto far = parseLyricsFile("[99999:99.999999]far");
  ASSERT_EQ(far.size(), 1u);
  EXPECT_DOUBLE_EQ(far[0].time, 99999 * 60 + 99.999999 + 1.0);
}

}  // namespace
}  // namespace tival
