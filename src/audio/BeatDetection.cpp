#include "audio/BeatDetection.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace tival {
namespace {

using Index = std::ptrdiff_t;

// Calls out(i, mean) for every i in [from, to), where mean is the mean of
// v[max(0, i − radius) .. min(n, i + radius)) of a signal of n samples.
// Only v's samples from index `base` on are at hand (v points at sample
// `base`); they must cover every window asked for. Callers never pass a
// radius below 1, so a window is never empty. Window sums are carried along
// in double precision (one sample enters, one leaves per step), so the cost
// is O(to − from) whatever the radius. Where the window lies whole inside
// the signal the samples are split into four runs, each with its own sum
// started afresh, stepped side by side: four independent add chains instead
// of one.
template <typename Out>
void movingMean(const float* v, Index base, Index n, Index radius, Index from, Index to, Out&& out) {
  auto p = [v, base](Index j) { return v[j - base]; };  // by sample number
  // One sample at a time from a fresh sum, windows clipped to the signal.
  auto stepped = [&](Index a, Index b) {
    if (a >= b) return;
    Index lo = std::max<Index>(0, a - radius), hi = std::min(n, a + radius);
    double sum = 0;
    for (Index j = lo; j < hi; ++j) sum += p(j);
    for (Index i = a; i < b; ++i) {
      out(i, sum / static_cast<double>(hi - lo));
      const Index nextHi = std::min(n, i + 1 + radius);
      const Index nextLo = std::max<Index>(0, i + 1 - radius);
      for (; hi < nextHi; ++hi) sum += p(hi);
      for (; lo < nextLo; ++lo) sum -= p(lo);
    }
  };
  // The middle: window [i − radius, i + radius), always 2 × radius samples.
  const Index midFrom = std::clamp(radius, from, to), midTo = std::clamp(n - radius, midFrom, to);
  stepped(from, midFrom);
  constexpr int RUNS = 4;
  const Index runLength = (midTo - midFrom) / RUNS;
  const double count = static_cast<double>(2 * radius);
  if (runLength > 0) {
    Index at[RUNS];
    double sum[RUNS];
    for (int r = 0; r < RUNS; ++r) {
      at[r] = midFrom + r * runLength;
      sum[r] = 0;
      for (Index j = at[r] - radius; j < at[r] + radius; ++j) sum[r] += p(j);
    }
    for (Index k = 0; k < runLength; ++k) {
      for (int r = 0; r < RUNS; ++r) {
        const Index i = at[r] + k;
        out(i, sum[r] / count);
        sum[r] += p(i + radius);
        sum[r] -= p(i - radius);
      }
    }
  }
  stepped(midFrom + RUNS * runLength, to);
}

// The range filter's output for samples [from, to) into out[0 .. to − from):
// the high-pass over just the samples the low-pass windows reach, kept in
// `u` (reused from call to call). A radius below 1 averages nothing: that
// stage passes its input unchanged.
void rangeFilterInto(std::span<const float> x, Index high, Index low, Index from, Index to, std::vector<float>& u,
                     float* out) {
  const Index n = static_cast<Index>(x.size());
  const Index uFrom = low < 1 ? from : std::max<Index>(0, from - low);
  const Index uTo = low < 1 ? to : std::min(n, to + low);
  u.resize(static_cast<std::size_t>(uTo - uFrom));
  if (high < 1) {
    std::copy(x.begin() + uFrom, x.begin() + uTo, u.begin());
  } else {
    movingMean(x.data(), 0, n, high, uFrom, uTo,
               [&](Index i, double mean) { u[i - uFrom] = static_cast<float>(static_cast<double>(x[i]) - mean); });
  }
  if (low < 1) {
    std::copy(u.begin(), u.end(), out);
    return;
  }
  movingMean(u.data(), uFrom, n, low, from, to, [&](Index i, double mean) { out[i - from] = static_cast<float>(mean); });
}

// x minus its moving mean of the given radius; a radius below 1 leaves the
// samples unchanged (there is nothing to average over).
std::vector<float> subtractMovingMean(std::span<const float> x, Index radius) {
  std::vector<float> y(x.size());
  if (radius < 1) {
    std::copy(x.begin(), x.end(), y.begin());
    return y;
  }
  const auto n = static_cast<Index>(x.size());
  movingMean(x.data(), 0, n, radius, 0, n,
             [&](Index i, double mean) { y[i] = static_cast<float>(static_cast<double>(x[i]) - mean); });
  return y;
}

void report(const AnalysisProgress& progress, double fraction) {
  if (progress) progress(fraction);
}

struct BandEdges {
  double low, high;
};

BandEdges edgesOf(BeatBand band) {
  switch (band) {
    case BeatBand::Bass: return {20, 250};
    case BeatBand::Mid: return {250, 2000};
    case BeatBand::Treble: return {2000, 20000};
    case BeatBand::Overall: break;
  }
  return {0, 0};
}

// F = floor(rate / band centre).
Index bandRadius(int sampleRate, BeatBand band) {
  const BandEdges e = edgesOf(band);
  return static_cast<Index>(std::floor(sampleRate / ((e.low + e.high) / 2)));
}

// Each radius-3 neighbourhood's mean, clipped to the series.
std::vector<double> smoothEnergies(const std::vector<double>& e) {
  const Index n = static_cast<Index>(e.size());
  std::vector<double> out(e.size());
  for (Index i = 0; i < n; ++i) {
    const Index a = std::max<Index>(0, i - 3), b = std::min<Index>(n - 1, i + 3);
    double sum = 0;
    for (Index j = a; j <= b; ++j) sum += e[j];
    out[i] = sum / static_cast<double>(b - a + 1);
  }
  return out;
}

double medianOf(std::vector<double> v) {
  const auto mid = v.begin() + static_cast<Index>(v.size() / 2);
  std::nth_element(v.begin(), mid, v.end());
  return *mid;
}

// Four partial sums (every fourth sample each), added at the end: four add
// chains side by side. The order differs from one running sum only in the
// last bits.
double rmsOf(const float* p, Index w) {
  double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
  Index j = 0;
  for (; j + 4 <= w; j += 4) {
    s0 += static_cast<double>(p[j]) * p[j];
    s1 += static_cast<double>(p[j + 1]) * p[j + 1];
    s2 += static_cast<double>(p[j + 2]) * p[j + 2];
    s3 += static_cast<double>(p[j + 3]) * p[j + 3];
  }
  for (; j < w; ++j) s0 += static_cast<double>(p[j]) * p[j];
  return std::sqrt(((s0 + s1) + (s2 + s3)) / static_cast<double>(w));
}

// --- Lyrics -----------------------------------------------------------------

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// A run of decimal digits as a double (correctly rounded; an overflowing run
// is infinite, never undefined).
double digitsValue(std::string_view digits) {
  double v = 0;
  const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  if (r.ec == std::errc::result_out_of_range) return std::numeric_limits<double>::infinity();
  return v;
}

// "0." followed by the digits, as a double; a run of zeros too long to
// represent reads as 0.
double fractionValue(std::string_view digits) {
  std::string text = "0.";
  text.append(digits);
  double v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec != std::errc()) return 0;
  return v;
}

// The first [digits:digits.digits] on the line: its time (shifted 1 s later)
// and where the rest of the line starts. Every byte is looked at a bounded
// number of times: an attempt that fails stops at the first byte that does
// not fit, and no '[' lies inside a failed attempt except its own.
std::optional<std::pair<double, std::size_t>> findStamp(std::string_view line) {
  std::size_t at = line.find('[');
  while (at != std::string_view::npos) {
    std::size_t p = at + 1;
    auto digitsFrom = [&](std::size_t from) {
      std::size_t q = from;
      while (q < line.size() && isDigit(line[q])) ++q;
      return q;
    };
    const std::size_t mEnd = digitsFrom(p);
    if (mEnd > p && mEnd < line.size() && line[mEnd] == ':') {
      const std::size_t sStart = mEnd + 1, sEnd = digitsFrom(sStart);
      if (sEnd > sStart && sEnd < line.size() && line[sEnd] == '.') {
        const std::size_t fStart = sEnd + 1, fEnd = digitsFrom(fStart);
        if (fEnd > fStart && fEnd < line.size() && line[fEnd] == ']') {
          const double minutes = digitsValue(line.substr(p, mEnd - p));
          const double seconds = digitsValue(line.substr(sStart, sEnd - sStart));
          const double fraction = fractionValue(line.substr(fStart, fEnd - fStart));
          return std::pair{minutes * 60 + seconds + fraction + 1.0, fEnd + 1};
        }
        p = fEnd;
      } else {
        p = sEnd;
      }
    } else {
      p = mEnd;
    }
    at = line.find('[', p);
  }
  return std::nullopt;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

// The text as valid UTF-8: each maximal ill-formed part becomes U+FFFD, as a
// UTF-8 text decoder reads it.
std::string validUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  const auto* b = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = b[i];
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    int need = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      need = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      need = 2;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      need = 3;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    }
    std::size_t j = i + 1;
    bool ok = need > 0;
    for (int k = 0; ok && k < need; ++k, ++j) {
      if (j >= n || b[j] < lo || b[j] > hi) {
        ok = false;
        break;
      }
      lo = 0x80;
      hi = 0xBF;
    }
    if (ok) {
      out.append(s.substr(i, j - i));
    } else {
      out.append("\xEF\xBF\xBD");
    }
    i = j;  // past the sequence, or at the byte that broke it
  }
  return out;
}

}  // namespace

std::optional<BeatMethod> beatMethodFromName(std::string_view name) {
  if (name == "energy") return BeatMethod::Energy;
  if (name == "vocal") return BeatMethod::Vocal;
  if (name == "lyrics") return BeatMethod::Lyrics;
  return std::nullopt;
}

std::optional<BeatBand> beatBandFromName(std::string_view name) {
  if (name == "overall") return BeatBand::Overall;
  if (name == "bass") return BeatBand::Bass;
  if (name == "mid") return BeatBand::Mid;
  if (name == "treble") return BeatBand::Treble;
  return std::nullopt;
}

const char* beatMethodName(BeatMethod method) {
  switch (method) {
    case BeatMethod::Energy: return "energy";
    case BeatMethod::Vocal: return "vocal";
    case BeatMethod::Lyrics: return "lyrics";
  }
  return "energy";
}

const char* beatBandName(BeatBand band) {
  switch (band) {
    case BeatBand::Overall: return "overall";
    case BeatBand::Bass: return "bass";
    case BeatBand::Mid: return "mid";
    case BeatBand::Treble: return "treble";
  }
  return "overall";
}

std::vector<float> applyBandpassFilter(std::span<const float> x, int sampleRate, BeatBand band) {
  if (band == BeatBand::Overall || sampleRate <= 0) return {x.begin(), x.end()};
  return subtractMovingMean(x, bandRadius(sampleRate, band));
}

std::vector<float> applyBandpassFilterRange(std::span<const float> x, int sampleRate, double low, double high) {
  if (sampleRate <= 0 || !(low > 0) || !(high > 0)) return {x.begin(), x.end()};
  std::vector<float> y(x.size()), u;
  rangeFilterInto(x, static_cast<Index>(std::floor(sampleRate / low)), static_cast<Index>(std::floor(sampleRate / high)),
                  0, static_cast<Index>(x.size()), u, y.data());
  return y;
}

std::vector<double> detectBeatsEnergyBands(std::span<const float> samples, int sampleRate, BeatBand band,
                                           int sensitivity, const AnalysisProgress& progress) {
  if (sampleRate <= 0) return {};
  const auto w = static_cast<Index>(std::floor(sampleRate * 0.05));
  if (w < 1) return {};
  report(progress, 0);
  // Windows start at 0, w, 2w, … while the start is below N − w.
  const Index n = static_cast<Index>(samples.size());
  const Index count = n > w ? (n - w + w - 1) / w : 0;
  std::vector<double> energy(static_cast<std::size_t>(count));
  std::vector<double> time(static_cast<std::size_t>(count));
  for (Index k = 0; k < count; ++k) time[k] = static_cast<double>(k * w) / sampleRate;
  auto windowEnergy = [w](const float* y) {
    double sum = 0;
    for (Index j = 0; j < w; ++j) sum += std::fabs(static_cast<double>(y[j]));
    return sum / static_cast<double>(w);
  };
  const Index radius = band == BeatBand::Overall ? 0 : bandRadius(sampleRate, band);
  if (radius < 1) {
    for (Index k = 0; k < count; ++k) energy[k] = windowEnergy(samples.data() + k * w);
  } else {
    // The filtered samples a block of windows at a time, into one small
    // buffer: the song's length in filtered samples is never held.
    constexpr Index BLOCK = 32;
    std::vector<float> y(static_cast<std::size_t>(std::min(count, BLOCK) * w));
    for (Index k0 = 0; k0 < count; k0 += BLOCK) {
      const Index k1 = std::min(count, k0 + BLOCK), from = k0 * w;
      movingMean(samples.data(), 0, n, radius, from, k1 * w, [&](Index i, double mean) {
        y[i - from] = static_cast<float>(static_cast<double>(samples[i]) - mean);
      });
      for (Index k = k0; k < k1; ++k) energy[k] = windowEnergy(y.data() + (k - k0) * w);
      report(progress, 0.9 * double(k1) / double(count));
    }
  }
  report(progress, 0.9);

  const int s = std::clamp(sensitivity, 1, 10);
  const double p = 0.2 + (s / 10.0) * 0.3;
  const double d = 0.4 - (s / 10.0) * 0.2;
  double maxEnergy = 0;
  for (double e : energy) maxEnergy = std::max(maxEnergy, e);
  const double threshold = maxEnergy * p;

  std::vector<double> beats;
  for (std::size_t k = 1; k + 1 < energy.size(); ++k) {
    const double e = energy[k];
    if (!(e > threshold && e > energy[k - 1] && e > energy[k + 1])) continue;
    if (beats.empty() || time[k] - beats.back() > d) beats.push_back(time[k]);
  }
  report(progress, 1);
  return beats;
}

std::vector<double> detectVocalChanges(std::span<const float> x, int sampleRate, const AnalysisProgress& progress) {
  if (sampleRate <= 0) return {};
  const auto w = static_cast<Index>(std::floor(sampleRate * 0.02));
  const Index hop = w / 4;
  if (hop < 1) return {};
  report(progress, 0);
  // Windows start at 0, h, 2h, … while the start is below N − w. Both
  // filtered copies are made a block of windows at a time into small
  // buffers: the song's length in filtered samples is never held.
  const Index n = static_cast<Index>(x.size());
  const Index count = n > w ? (n - w + hop - 1) / hop : 0;
  const Index midHigh = static_cast<Index>(std::floor(sampleRate / 300.0));
  const Index midLow = static_cast<Index>(std::floor(sampleRate / 3000.0));
  const Index highHigh = static_cast<Index>(std::floor(sampleRate / 2000.0));
  const Index highLow = static_cast<Index>(std::floor(sampleRate / 8000.0));
  std::vector<double> midRms(static_cast<std::size_t>(count)), highRms(midRms.size()), time(midRms.size());
  constexpr Index BLOCK = 256;
  std::vector<float> mid, high, scratch;
  for (Index k0 = 0; k0 < count; k0 += BLOCK) {
    const Index k1 = std::min(count, k0 + BLOCK);
    const Index from = k0 * hop, to = (k1 - 1) * hop + w;
    mid.resize(static_cast<std::size_t>(to - from));
    high.resize(mid.size());
    rangeFilterInto(x, midHigh, midLow, from, to, scratch, mid.data());
    rangeFilterInto(x, highHigh, highLow, from, to, scratch, high.data());
    for (Index k = k0; k < k1; ++k) {
      midRms[k] = rmsOf(mid.data() + (k * hop - from), w);
      highRms[k] = rmsOf(high.data() + (k * hop - from), w);
      time[k] = static_cast<double>(k * hop) / sampleRate;
    }
    report(progress, 0.9 * double(k1) / double(count));
  }
  report(progress, 0.9);
  if (midRms.empty()) {
    report(progress, 1);
    return {};
  }

  const std::vector<double> m = smoothEnergies(midRms);
  const std::vector<double> g = smoothEnergies(highRms);
  const double tm = 1.4 * medianOf(m);
  const double th = 1.3 * medianOf(g);

  std::vector<double> onsets;
  double lastAccepted = 0;  // the time of the index that was accepted last
  for (Index i = 4; i < count - 4; ++i) {
    const bool rising = m[i] > m[i - 1] && m[i - 1] > m[i - 2];
    const bool sharp = m[i] > 1.25 * m[i - 1];
    const bool crosses = m[i] > tm && m[i - 2] < tm;
    const bool highActivity = g[i] > th || g[i] > 1.3 * g[i - 1];
    const bool highRising = g[i] > g[i - 1];
    const bool onset = (crosses || (rising && sharp)) && m[i] > tm && (highActivity || highRising);
    if (!onset) continue;
    if (!onsets.empty() && !(time[i] - lastAccepted > 0.5)) continue;
    double reported = time[i];
    for (Index j = i - 1; j >= std::max<Index>(0, i - 4); --j) {
      if (m[j] < 0.8 * tm) {
        reported = time[j + 1];
        break;
      }
    }
    onsets.push_back(reported);
    lastAccepted = time[i];
  }
  report(progress, 1);
  return onsets;
}

std::vector<LyricLine> parseLyricsFile(std::string_view text) {
  std::vector<LyricLine> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    const bool last = end == std::string_view::npos;
    if (last) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!last && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (const auto stamp = findStamp(line)) {
      const std::string_view rest = trimmed(line.substr(stamp->second));
      // A stamp too large to be a time (it reads as infinite) marks nothing.
      if (!rest.empty() && std::isfinite(stamp->first)) lines.push_back({stamp->first, validUtf8(rest)});
    }
    if (last) break;
    start = end + 1;
  }
  std::stable_sort(lines.begin(), lines.end(),
                   [](const LyricLine& a, const LyricLine& b) { return a.time < b.time; });
  return lines;
}

int beatsPerMinute(const std::vector<double>& times) {
  if (times.size() < 2) return 0;
  double sum = 0;
  for (std::size_t i = 1; i < times.size(); ++i) sum += times[i] - times[i - 1];
  const double mean = sum / static_cast<double>(times.size() - 1);
  const double bpm = 60 / mean;
  if (!std::isfinite(bpm) || bpm <= 0 || bpm > 1e9) return 0;
  return static_cast<int>(std::lround(bpm));
}

}  // namespace tival
