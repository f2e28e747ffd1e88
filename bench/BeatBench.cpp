// Beat detection, BPM To Tempo and the vocal interpretation on a generated
// 5-minute 48 kHz song.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "audio/Biquad.h"
#include "audio/BeatDetection.h"
#include "audio/SweepTempo.h"

namespace tival {
namespace {

constexpr double PI = 3.14159265358979323846;
constexpr int RATE = 48000;

// Stereo: a kick every 0.5 s (a 40 ms 150 Hz burst), a hi-hat between
// kicks, a sung line (a tone with harmonics and vibrato, one syllable every
// 0.4 s with a breathy start, a rest now and then) and a little noise.
const SampleBuffer& song() {
  // Built on the first call and then shared by all the benchmarks here, so references to its
  // channels stay valid for the whole run.
  static const SampleBuffer s = [] {
    SampleBuffer b;
    b.sampleRate = RATE;
    const std::size_t n = static_cast<std::size_t>(RATE) * 300;
    b.channels.assign(2, std::vector<float>(n));
    std::uint64_t state = 12345;
    // A 64-bit linear congruential generator whose multiplication wraps on purpose. The top 53
    // bits divided by 2^52, minus 1, give values in [-1, 1). The fixed seed makes each run's song
    // identical, but adding or removing a call shifts all later noise.
    auto noise = [&] {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      return static_cast<double>(state >> 11) / 4503599627370496.0 - 1.0;
    };
    const double notes[] = {196, 220, 247, 262, 294, 330, 349, 392};
    double phase = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const double t = double(i) / RATE;
      // Seconds since the last kick and since the last off-beat: at t = 0.25, beat is 0.25 and
      // half is 0, where the hi-hat is loudest.
      const double beat = std::fmod(t, 0.5), half = std::fmod(t + 0.25, 0.5);
      const double kick = beat < 0.04 ? 0.9 * std::sin(PI * beat / 0.04) * std::sin(2 * PI * 150 * beat) : 0;
      const double hat = 0.05 * std::exp(-half * 80) * noise();
      const auto note = static_cast<std::size_t>(t / 0.4);
      const double into = t - double(note) * 0.4;
      // Every seventh syllable is silent and the others stop after 0.3 s, leaving a 0.1 s gap. At
      // t = 2.5, note is 6, so it is a rest.
      const bool rest = note % 7 == 6 || into > 0.3;
      // 5 and 8 share no factor, so the step visits all eight pitches before repeating: 196, 330,
      // 247, 392 and so on.
      const double hz = notes[(note * 5) % 8] * (1 + 0.01 * std::sin(2 * PI * 5 * t));
      // Summed sample by sample because the pitch keeps changing; computing it from t directly
      // would make the wave jump at each new note.
      phase += 2 * PI * hz / RATE;
      const double envelope = std::min(1.0, into / 0.02) * std::exp(-into * 3);
      const double voice =
          rest ? 0
               : 0.2 * envelope * (std::sin(phase) + 0.4 * std::sin(2 * phase) + 0.2 * std::sin(3 * phase)) +
                     (into < 0.03 ? 0.08 * noise() : 0);
      const double v = kick + hat + voice + 0.003 * noise();
      b.channels[0][i] = static_cast<float>(v);
      b.channels[1][i] = static_cast<float>(0.9 * v);
    }
    return b;
  }();
  return s;
}

void BM_EnergyOverall(benchmark::State& state) {
  const auto& x = song().channels[0];
  for (auto _ : state) benchmark::DoNotOptimize(detectBeatsEnergyBands(x, RATE, BeatBand::Overall, 6));
  // Counted by one more call after the timed loop, so a faster detector that finds different beats
  // shows up. The song has 600 kicks.
  state.counters["beats"] = double(detectBeatsEnergyBands(x, RATE, BeatBand::Overall, 6).size());
}
BENCHMARK(BM_EnergyOverall)->Unit(benchmark::kMillisecond);

void BM_EnergyBass(benchmark::State& state) {
  const auto& x = song().channels[0];
  for (auto _ : state) benchmark::DoNotOptimize(detectBeatsEnergyBands(x, RATE, BeatBand::Bass, 6));
  state.counters["beats"] = double(detectBeatsEnergyBands(x, RATE, BeatBand::Bass, 6).size());
}
BENCHMARK(BM_EnergyBass)->Unit(benchmark::kMillisecond);

void BM_Vocal(benchmark::State& state) {
  const auto& x = song().channels[0];
  for (auto _ : state) benchmark::DoNotOptimize(detectVocalChanges(x, RATE));
  state.counters["onsets"] = double(detectVocalChanges(x, RATE).size());
}
BENCHMARK(BM_Vocal)->Unit(benchmark::kMillisecond);

void BM_BpmToTempo(benchmark::State& state) {
  const auto& x = song().channels[0];
  double bpm = 0;
  for (auto _ : state) {
    const auto measured = measureBpmAt(x, RATE, 61.3);
    // No measurement becomes 0, which is also what the counter then shows. Kicks 0.5 s apart
    // correspond to 120 BPM.
    bpm = measured.value_or(0);
    benchmark::DoNotOptimize(tempoForBpm(bpm));
  }
  state.counters["bpm"] = bpm;
}
BENCHMARK(BM_BpmToTempo)->Unit(benchmark::kMillisecond);

// Columns 600..899: 30 s of the song.
void BM_PitchInterpretation300Columns(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(interpretSegments(song(), 600, 899, Interpretation::Pitch));
}
BENCHMARK(BM_PitchInterpretation300Columns)->Unit(benchmark::kMillisecond);

// The same 300 columns' pitches by the plain double loop (one period after
// the other, one product at a time), for comparison.
void BM_PitchPlainLoop300Columns(benchmark::State& state) {
  std::vector<float> mono(static_cast<std::size_t>(RATE) * 30);
  // Column 600 starts at 60 s, as a column lasts 0.1 s.
  const std::size_t first = static_cast<std::size_t>(RATE) * 60;
  for (std::size_t i = 0; i < mono.size(); ++i)
    mono[i] = static_cast<float>((double(song().channels[0][first + i]) + song().channels[1][first + i]) / 2);
  // Filtered before the timed loop, which therefore measures the period search alone.
  Biquad::bandPass(RATE, 1650, 0.8).process(mono);
  const long seg = RATE / 10;
  for (auto _ : state) {
    for (long s = 0; s < 300; ++s) {
      const float* x = mono.data() + s * seg;
      double best = 0;
      // Kept when no period has a positive sum: 48 samples, or 1000 Hz.
      long bestP = RATE / 1000;
      // Periods 48 to 599 samples, about 1000 down to 80 Hz. The seg / 2 limit keeps at least half
      // the segment overlapping its shifted copy.
      for (long p = RATE / 1000; p < std::min<long>(RATE / 80, seg / 2); ++p) {
        double c = 0;
        // Stopping at seg - p keeps x[i + p] inside this column's 4800 samples.
        for (long i = 0; i < seg - p; ++i) c += double(x[i]) * double(x[i + p]);
        // The strict comparison keeps the shorter period on a tie.
        if (c > best) best = c, bestP = p;
      }
      benchmark::DoNotOptimize(bestP);
    }
  }
}
BENCHMARK(BM_PitchPlainLoop300Columns)->Unit(benchmark::kMillisecond);

void BM_RmsInterpretation300Columns(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(interpretSegments(song(), 600, 899, Interpretation::Rms));
}
BENCHMARK(BM_RmsInterpretation300Columns)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tival

BENCHMARK_MAIN();
