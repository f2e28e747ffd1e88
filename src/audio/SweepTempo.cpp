/*
 * Turns song samples into sweep Speed values along two separate paths. The first finds loudness
 * peaks in a short window, takes the BPM from their median distance and maps it to a Speed
 * character. The second mixes and filters a stretch of columns, rates each 0.1 s segment by pitch
 * change or loudness, then smooths the ratings and thins them to the cells worth writing. Pitch
 * comes from the strongest autocorrelation period, whose sums are formed by one of three loops
 * chosen at run time. Between calls only the pitch scratch buffers and the processor check are
 * kept.
 */
#include "audio/SweepTempo.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "audio/Biquad.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TIVAL_PITCH_X86 1
#endif

namespace tival {
namespace {

using Index = std::ptrdiff_t;

// An empty std::function throws when called, and interpretSegments has an empty one as its
// default.
void report(const AnalysisProgress& progress, double fraction) {
  if (progress) progress(fraction);
}

// The autocorrelation sums c(p) = Σ x[i] × x[i + p] over i < n − p for the
// periods p0 .. p0 + count − 1, into c. Every sum is formed in double, in
// the order i = 0, 1, 2, …, with a separate multiply and add per term; the
// vector paths below keep that order within each lane (their lanes are
// neighbouring periods, not neighbouring i), so they give the very same bits
// as the plain loop.
void autocorrelationScalar(const double* x, Index n, Index p0, Index count, double* c) {
  for (Index k = 0; k < count; ++k) {
    const Index p = p0 + k;
    double sum = 0;
    // Stopping at n − p keeps x[i + p] inside the buffer. The sum is not divided by its number of
    // terms, so longer periods add up fewer products.
    for (Index i = 0; i < n - p; ++i) sum += x[i] * x[i + p];
    c[k] = sum;
  }
}

#ifdef TIVAL_PITCH_X86

// Continues the sums of the periods p .. p + lanes − 1 from i = from to each
// period's own end, in order.
inline void finishLanes(const double* x, Index n, Index p, Index lanes, Index from, const double* partial,
                        double* c) {
  // Period p + k ends k samples before period p. After a 16-lane block, lane 0 still lacks 15
  // products and lane 15 none. Starting from the partial sum keeps the additions in the order of
  // the plain loop.
  for (Index k = 0; k < lanes; ++k) {
    double sum = partial[k];
    for (Index i = from; i < n - (p + k); ++i) sum += x[i] * x[i + p + k];
    c[k] = sum;
  }
}

// Sixteen periods at a time in eight two-lane registers (SSE2, always there
// on x86-64): eight independent add chains hide the adder's latency.
void autocorrelationSse2(const double* x, Index n, Index p0, Index count, double* c) {
  Index k = 0;
  for (; k + 16 <= count; k += 16) {
    const Index p = p0 + k;
    __m128d a0 = _mm_setzero_pd(), a1 = a0, a2 = a0, a3 = a0, a4 = a0, a5 = a0, a6 = a0, a7 = a0;
    const Index common = n - (p + 15);  // every lane runs to at least here
    Index i = 0;
    // With common at zero or less this runs no times, and finishLanes forms the whole sums from
    // zero partials.
    for (; i < common; ++i) {
      const __m128d xi = _mm_set1_pd(x[i]);
      // Register a0 holds periods p and p + 1, a1 the next two, up to a7 with p + 14 and p + 15.
      // The furthest read is x[i + p + 15], which i < common keeps inside the buffer. The loads
      // are unaligned because q moves on by one double per step.
      const double* q = x + i + p;
      a0 = _mm_add_pd(a0, _mm_mul_pd(xi, _mm_loadu_pd(q)));
      a1 = _mm_add_pd(a1, _mm_mul_pd(xi, _mm_loadu_pd(q + 2)));
      a2 = _mm_add_pd(a2, _mm_mul_pd(xi, _mm_loadu_pd(q + 4)));
      a3 = _mm_add_pd(a3, _mm_mul_pd(xi, _mm_loadu_pd(q + 6)));
      a4 = _mm_add_pd(a4, _mm_mul_pd(xi, _mm_loadu_pd(q + 8)));
      a5 = _mm_add_pd(a5, _mm_mul_pd(xi, _mm_loadu_pd(q + 10)));
      a6 = _mm_add_pd(a6, _mm_mul_pd(xi, _mm_loadu_pd(q + 12)));
      a7 = _mm_add_pd(a7, _mm_mul_pd(xi, _mm_loadu_pd(q + 14)));
    }
    alignas(16) double partial[16];
    _mm_store_pd(partial + 0, a0);
    _mm_store_pd(partial + 2, a1);
    _mm_store_pd(partial + 4, a2);
    _mm_store_pd(partial + 6, a3);
    _mm_store_pd(partial + 8, a4);
    _mm_store_pd(partial + 10, a5);
    _mm_store_pd(partial + 12, a6);
    _mm_store_pd(partial + 14, a7);
    finishLanes(x, n, p, 16, std::max<Index>(i, 0), partial, c + k);
  }
  // The fewer than 16 periods left over are summed one by one.
  autocorrelationScalar(x, n, p0 + k, count - k, c + k);
}

// The same with four-lane registers, 32 periods at a time, where the
// processor has AVX. Multiply and add stay separate instructions (no fused
// multiply-add, which would round once instead of twice).
__attribute__((target("avx"))) void autocorrelationAvx(const double* x, Index n, Index p0, Index count,
                                                       double* c) {
  Index k = 0;
  for (; k + 32 <= count; k += 32) {
    const Index p = p0 + k;
    __m256d a0 = _mm256_setzero_pd(), a1 = a0, a2 = a0, a3 = a0, a4 = a0, a5 = a0, a6 = a0, a7 = a0;
    // The longest period in the block, p + 31, sets how far all lanes can run together;
    // finishLanes adds the remaining products of the shorter ones.
    const Index common = n - (p + 31);
    Index i = 0;
    for (; i < common; ++i) {
      const __m256d xi = _mm256_broadcast_sd(x + i);
      const double* q = x + i + p;
      a0 = _mm256_add_pd(a0, _mm256_mul_pd(xi, _mm256_loadu_pd(q)));
      a1 = _mm256_add_pd(a1, _mm256_mul_pd(xi, _mm256_loadu_pd(q + 4)));
      a2 = _mm256_add_pd(a2, _mm256_mul_pd(xi, _mm256_loadu_pd(q + 8)));
      a3 = _mm256_add_pd(a3, _mm256_mul_pd(xi, _mm256_loadu_pd(q + 12)));
      a4 = _mm256_add_pd(a4, _mm256_mul_pd(xi, _mm256_loadu_pd(q + 16)));
      a5 = _mm256_add_pd(a5, _mm256_mul_pd(xi, _mm256_loadu_pd(q + 20)));
      a6 = _mm256_add_pd(a6, _mm256_mul_pd(xi, _mm256_loadu_pd(q + 24)));
      a7 = _mm256_add_pd(a7, _mm256_mul_pd(xi, _mm256_loadu_pd(q + 28)));
    }
    alignas(32) double partial[32];
    _mm256_store_pd(partial + 0, a0);
    _mm256_store_pd(partial + 4, a1);
    _mm256_store_pd(partial + 8, a2);
    _mm256_store_pd(partial + 12, a3);
    _mm256_store_pd(partial + 16, a4);
    _mm256_store_pd(partial + 20, a5);
    _mm256_store_pd(partial + 24, a6);
    _mm256_store_pd(partial + 28, a7);
    finishLanes(x, n, p, 32, std::max<Index>(i, 0), partial, c + k);
  }
  // Up to 31 periods remain. For 507 periods, fifteen blocks of 32 cover 480; of the 27 left, SSE2
  // takes 16 and the plain loop 11.
  autocorrelationSse2(x, n, p0 + k, count - k, c + k);
}

bool hasAvx() {
  // The static makes the processor query run once, on the first call.
  static const bool avx = __builtin_cpu_supports("avx");
  return avx;
}

#endif

void autocorrelation(const double* x, Index n, Index p0, Index count, double* c, CorrelationLoop loop) {
  if (loop == CorrelationLoop::Plain) return autocorrelationScalar(x, n, p0, count, c);
#ifdef TIVAL_PITCH_X86
  // Best falls through to SSE2 when AVX is missing, and a build for another processor family uses
  // the plain loop for every choice. The check must come before the call, as an AVX instruction
  // faults on a processor without it.
  if (loop == CorrelationLoop::Best && hasAvx()) return autocorrelationAvx(x, n, p0, count, c);
  return autocorrelationSse2(x, n, p0, count, c);
#else
  return autocorrelationScalar(x, n, p0, count, c);
#endif
}

double rmsOf(std::span<const float> s) {
  if (s.empty()) return 0;
  double sum = 0;
  for (float v : s) sum += static_cast<double>(v) * v;
  return std::sqrt(sum / static_cast<double>(s.size()));
}

// The stretch of columns c0..c1 as one channel, band-passed; empty when it
// starts at or past the end.
std::vector<float> filteredStretch(const SampleBuffer& song, int c0, int c1) {
  const int r = song.sampleRate;
  // Rejecting these first keeps the divisions by the channel count and the rate-based indexes
  // below valid.
  if (r <= 0 || song.channels.empty() || c0 < 0 || c1 < c0) return {};
  const double start = c0 * 0.1;
  // Column c1 is included: c0 = 10 and c1 = 19 cover 1.0 s to 2.0 s. A stretch running past the
  // song is cut at its last sample.
  const double end = (c1 + 1) * 0.1;
  if (start >= song.durationSec()) return {};
  const auto length = static_cast<Index>(song.length());
  const auto first = static_cast<Index>(std::floor(start * r));
  const auto last = std::min(length, static_cast<Index>(std::floor(end * r)));
  if (first >= last) return {};
  std::vector<float> mono(static_cast<std::size_t>(last - first));
  const double channels = static_cast<double>(song.channels.size());
  for (Index i = first; i < last; ++i) {
    double sum = 0;
    // A channel that has ended by sample i adds 0 but still counts in the divisor, so the mix gets
    // quieter there.
    for (const auto& ch : song.channels) sum += i < static_cast<Index>(ch.size()) ? ch[i] : 0.0f;
    mono[i - first] = static_cast<float>(sum / channels);
  }
  // A rate that cannot carry 1650 Hz leaves the stretch unfiltered.
  if (1650.0 < r / 2.0) Biquad::bandPass(r, 1650, 0.8).process(mono);
  return mono;
}

}  // namespace

std::optional<double> measureBpmAt(std::span<const float> channel0, int sampleRate, double t) {
  if (sampleRate <= 0 || !std::isfinite(t)) return std::nullopt;
  const Index size = static_cast<Index>(channel0.size());
  // Both ends are clamped to the samples present, so subspan cannot overrun; a window partly
  // outside the song is simply shorter.
  const Index first = std::clamp<Index>(static_cast<Index>(std::floor(std::max(0.0, t) * sampleRate)), 0, size);
  const Index last =
      std::clamp<Index>(static_cast<Index>(std::floor(std::max(0.0, t + 2) * sampleRate)), first, size);
  const std::span<const float> x = channel0.subspan(first, last - first);
  // Windows of 10 ms overlap by half: at 44100 Hz, w is 441 samples and hop 220.
  const auto w = static_cast<Index>(std::floor(sampleRate * 0.01));
  const Index hop = w / 2;
  // At very low rates the hop would be 0 and the envelope loop would not advance.
  if (hop < 1) return std::nullopt;
  const Index n = static_cast<Index>(x.size());
  std::vector<double> envelope;
  for (Index s = 0; s < n - w; s += hop) {
    double sum = 0;
    for (Index j = s; j < s + w; ++j) sum += std::fabs(static_cast<double>(x[j]));
    envelope.push_back(sum / static_cast<double>(w));
  }
  double largest = 0;
  for (double e : envelope) largest = std::max(largest, e);
  const double threshold = 0.6 * largest;
  std::vector<Index> peaks;
  for (std::size_t k = 1; k + 1 < envelope.size(); ++k) {
    const double e = envelope[k];
    // Both comparisons with the neighbours are strict, so a flat top gives no peak and two peaks
    // are at least two hops apart. In silence the threshold is 0 and no value exceeds it.
    if (e > threshold && e > envelope[k - 1] && e > envelope[k + 1]) peaks.push_back(static_cast<Index>(k));
  }
  if (peaks.size() < 2) return std::nullopt;
  std::vector<Index> gaps;
  for (std::size_t k = 1; k < peaks.size(); ++k) gaps.push_back(peaks[k] - peaks[k - 1]);
  std::sort(gaps.begin(), gaps.end());
  // The median keeps a single missed or extra peak from shifting the tempo. With an even number of
  // gaps this is the upper of the middle two.
  const Index median = gaps[gaps.size() / 2];
  // Example: a median of 100 hops at 44100 Hz is 22000 samples, about 0.499 s, which gives 120.3
  // BPM. The median is at least 2, so the division is by a positive number.
  return 60 / (static_cast<double>(median) * static_cast<double>(hop) / sampleRate);
}

char tempoForBpm(double bpm) {
  // Written as a negation so that NaN gives '0' as well. Upper bounds are inclusive: 120 gives
  // '4', while 120.3 gives '6'.
  if (!(bpm > 0)) return '0';
  if (bpm <= 60) return '1';
  if (bpm <= 76) return '2';
  if (bpm <= 108) return '3';
  if (bpm <= 120) return '4';
  if (bpm <= 168) return '6';
  return '7';
}

std::optional<double> detectPitch(std::span<const float> segment, int sampleRate) {
  return detectPitch(segment, sampleRate, CorrelationLoop::Best);
}

std::optional<double> detectPitch(std::span<const float> segment, int sampleRate, CorrelationLoop loop) {
  if (sampleRate <= 0 || segment.empty()) return std::nullopt;
  // Near-silence is turned away before the costly correlation.
  if (rmsOf(segment) < 0.01) return std::nullopt;
  const auto n = static_cast<Index>(segment.size());
  // The shortest period tried, for about 1000 Hz. Rounding down can let in a slightly higher
  // pitch: at 44100 Hz, p0 is 44, which means 1002.3 Hz and is refused by the range check at the
  // end.
  const auto p0 = static_cast<Index>(std::floor(sampleRate / 1000.0));
  // Periods below min(floor(r / 80), n / 2), the half taken exactly.
  const double bound = std::min(std::floor(sampleRate / 80.0), n / 2.0);
  // pEnd is exclusive, so rounding up keeps each whole period below the bound: a bound of 2.5
  // gives 3, and period 2 is the last one tried.
  Index pEnd = static_cast<Index>(std::ceil(bound));
  if (pEnd > n) pEnd = n;
  double bestC = 0;
  Index bestP = p0;
  if (pEnd > p0) {
    // Reused buffers spare an allocation per segment, and being thread-local they are not shared
    // between threads analysing at once.
    thread_local std::vector<double> x, c;
    x.assign(segment.begin(), segment.end());
    c.resize(static_cast<std::size_t>(pEnd - p0));
    autocorrelation(x.data(), n, p0, pEnd - p0, c.data(), loop);
    for (Index k = 0; k < pEnd - p0; ++k) {
      // The strict comparison keeps the shortest of equally strong periods, which favours the
      // fundamental over its multiples.
      if (c[k] > bestC) {
        bestC = c[k];
        bestP = p0 + k;
      }
    }
  }
  // Below 1000 Hz p0 is 0, and a best period of 0 must not reach the division.
  if (bestC < 0.01 || bestP <= 0) return std::nullopt;
  const double pitch = static_cast<double>(sampleRate) / static_cast<double>(bestP);
  if (pitch < 80 || pitch > 1000) return std::nullopt;
  return pitch;
}

std::vector<int> interpretSegments(const SampleBuffer& song, int c0, int c1, Interpretation how,
                                   const AnalysisProgress& progress) {
  report(progress, 0);
  const std::vector<float> data = filteredStretch(song, c0, c1);
  const auto segment = static_cast<Index>(std::floor(0.1 * song.sampleRate));
  if (data.empty() || segment < 1) {
    // Progress ends at 1 on this early way out too, so a caller waiting for completion sees it.
    report(progress, 1);
    return {};
  }
  const auto length = static_cast<Index>(data.size());
  // Rounds up so that a short tail gets its own segment: 10000 samples in segments of 4410 make 3,
  // the last with 1180 samples. segmentAt cuts that one at the end of the data.
  const Index count = (length + segment - 1) / segment;
  auto segmentAt = [&](Index i) {
    const Index from = i * segment;
    return std::span<const float>(data).subspan(from, std::min(from + segment, length) - from);
  };

  // 3 is the neutral speed.
  std::vector<int> speeds(static_cast<std::size_t>(count), 3);
  if (how == Interpretation::Pitch) {
    std::optional<double> previous;
    for (Index i = 0; i < count; ++i) {
      const std::optional<double> pitch = detectPitch(segmentAt(i), song.sampleRate);
      int speed = 3;
      if (!pitch) {
        speed = 0;
      } else if (i > 0 && previous) {
        // Percent change from the segment before: 200 Hz to 220 Hz is +10 and gives 4, 200 Hz to
        // 160 Hz is −20 and gives 1.
        const double change = (*pitch - *previous) / *previous * 100;
        speed = change >= 15 ? 5 : change >= 5 ? 4 : change > -5 ? 3 : change > -15 ? 2 : 1;
      }
      speeds[i] = speed;
      // Stored even when no pitch was found, so the first pitched segment after a gap gets the
      // neutral 3 instead of being compared across the gap.
      previous = pitch;
      report(progress, double(i + 1) / double(count));
    }
    return speeds;
  }

  std::vector<double> rms(static_cast<std::size_t>(count));
  for (Index i = 0; i < count; ++i) rms[i] = rmsOf(segmentAt(i));
  // The data is not empty here, so there is at least one segment and both iterators can be read.
  const auto [lo, hi] = std::minmax_element(rms.begin(), rms.end());
  const double minimum = *lo, range = *hi - *lo;
  for (Index i = 0; i < count; ++i) {
    // An absolute floor, tested before the relative level: a silent segment stops the sweep,
    // though it still sets the minimum for the others.
    if (rms[i] < 0.01) {
      speeds[i] = 0;
      continue;
    }
    // Levels are relative to this stretch: between 0.05 and 0.25, an RMS of 0.10 is level 0.25 and
    // gives speed 2. When all segments are equally loud, 0.5 stands in for the division by zero
    // and gives 3.
    const double level = range == 0 ? 0.5 : (rms[i] - minimum) / range;
    speeds[i] = level < 0.2 ? 1 : level < 0.4 ? 2 : level < 0.6 ? 3 : level < 0.8 ? 4 : 5;
  }
  report(progress, 1);
  return speeds;
}

std::vector<int> smoothSpeeds(const std::vector<int>& speeds) {
  std::vector<int> out = speeds;
  // Reads the input and writes the copy, so a smoothed value does not feed the next one: 3, 5, 3
  // makes the middle 4. Writing the bound as i + 1 avoids unsigned wrap-around on an empty list,
  // and one or two speeds pass unchanged.
  for (std::size_t i = 1; i + 1 < speeds.size(); ++i)
    out[i] = static_cast<int>(std::lround((speeds[i - 1] + speeds[i] + speeds[i + 1]) / 3.0));
  return out;
}

std::vector<SpeedWrite> speedWrites(int c0, const std::vector<int>& smoothed) {
  std::vector<SpeedWrite> writes;
  for (std::size_t i = 0; i < smoothed.size(); ++i) {
    const int col = c0 + static_cast<int>(i);
    // The comparison is with the last write, not the previous column. After a write at column 100,
    // a change at 103 is held until 107 and written with the speed found there; if the speed is
    // back to the old one by then, nothing is written.
    if (writes.empty() || (smoothed[i] != writes.back().speed && col - writes.back().col >= 7))
      writes.push_back({col, smoothed[i]});
  }
  return writes;
}

const char* interpretationSpeedName(int speed) {
  static const char* const names[] = {"Stop", "Slow", "Med-slow", "Medium", "Med-fast", "Fast"};
  // Out-of-range speeds give an empty text instead of reading past the table. The pointers refer
  // to static text, so callers do not free them.
  return speed >= 0 && speed <= 5 ? names[speed] : "";
}

}  // namespace tival
