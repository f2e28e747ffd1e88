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

// Calls out(i, mean) for every i in 0..N-1, where mean is the mean of
// x[max(0, i − radius) .. min(N, i + radius)). The window sum is carried
// along in double precision (one sample enters, one leaves per step), so the
// cost is O(N) whatever the radius. Callers never pass a radius below 1:
// the window is then never empty.
template <typename Out>
void movingMean(std::span<const float> x, Index radius, Out&& out) {
  const Index n = static_cast<Index>(x.size());
  double sum = 0;
  Index hi = std::min(n, radius);
  for (Index j = 0; j < hi; ++j) sum += x[j];
  Index lo = 0;
  for (Index i = 0; i < n; ++i) {
    // The window of i is [lo, hi) here.
    out(i, sum / static_cast<double>(hi - lo));
    const Index nextHi = std::min(n, i + 1 + radius);
    const Index nextLo = std::max<Index>(0, i + 1 - radius);
    for (; hi < nextHi; ++hi) sum += x[hi];
    for (; lo < nextLo; ++lo) sum -= x[lo];
  }
}

// x minus its moving mean of the given radius; a radius below 1 leaves the
// samples unchanged (there is nothing to average over).
std::vector<float> subtractMovingMean(std::span<const float> x, Index radius) {
  std::vector<float> y(x.begin(), x.end());
  if (radius < 1) return y;
  movingMean(x, radius, [&](Index i, double mean) { y[i] = static_cast<float>(static_cast<double>(x[i]) - mean); });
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

double rmsOf(const float* p, Index w) {
  double sum = 0;
  for (Index j = 0; j < w; ++j) sum += static_cast<double>(p[j]) * p[j];
  return std::sqrt(sum / static_cast<double>(w));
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
  const BandEdges e = edgesOf(band);
  const auto radius = static_cast<Index>(std::floor(sampleRate / ((e.low + e.high) / 2)));
  return subtractMovingMean(x, radius);
}

std::vector<float> applyBandpassFilterRange(std::span<const float> x, int sampleRate, double low, double high) {
  if (sampleRate <= 0 || !(low > 0) || !(high > 0)) return {x.begin(), x.end()};
  const auto h = static_cast<Index>(std::floor(sampleRate / low));
  const auto l = static_cast<Index>(std::floor(sampleRate / high));
  std::vector<float> u = subtractMovingMean(x, h);
  if (l < 1) return u;  // a window of no width: each sample is its own mean
  std::vector<float> y(u.size());
  movingMean(u, l, [&](Index i, double mean) { y[i] = static_cast<float>(mean); });
  return y;
}

std::vector<double> detectBeatsEnergyBands(std::span<const float> samples, int sampleRate, BeatBand band,
                                           int sensitivity, const AnalysisProgress& progress) {
  if (sampleRate <= 0) return {};
  const auto w = static_cast<Index>(std::floor(sampleRate * 0.05));
  if (w < 1) return {};
  report(progress, 0);
  std::vector<float> filtered;
  std::span<const float> x = samples;
  if (band != BeatBand::Overall) {
    filtered = applyBandpassFilter(samples, sampleRate, band);
    x = filtered;
  }
  report(progress, 0.5);

  const Index n = static_cast<Index>(x.size());
  std::vector<double> energy;
  std::vector<double> time;
  if (n > w) {
    energy.reserve(static_cast<std::size_t>((n - w) / w + 1));
    time.reserve(energy.capacity());
  }
  for (Index i = 0; i < n - w; i += w) {
    double sum = 0;
    for (Index j = i; j < i + w; ++j) sum += std::fabs(static_cast<double>(x[j]));
    energy.push_back(sum / static_cast<double>(w));
    time.push_back(static_cast<double>(i) / sampleRate);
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
  const std::vector<float> mid = applyBandpassFilterRange(x, sampleRate, 300, 3000);
  report(progress, 0.3);
  const std::vector<float> high = applyBandpassFilterRange(x, sampleRate, 2000, 8000);
  report(progress, 0.6);

  const Index n = static_cast<Index>(x.size());
  std::vector<double> midRms, highRms, time;
  for (Index i = 0; i < n - w; i += hop) {
    midRms.push_back(rmsOf(mid.data() + i, w));
    highRms.push_back(rmsOf(high.data() + i, w));
    time.push_back(static_cast<double>(i) / sampleRate);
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
  const Index count = static_cast<Index>(m.size());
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
      if (!rest.empty()) lines.push_back({stamp->first, validUtf8(rest)});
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
