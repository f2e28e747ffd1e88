#pragma once
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "audio/BeatDetection.h"
#include "ports/SampleBuffer.h"

namespace tival {

// The sweep Speed row's two audio aids, UI-free: the beat measured around
// the playhead ("BPM To Tempo") and the Speed values read from the singer's
// pitch inflection or loudness over a stretch of columns.

// The BPM of the 2 s from `t` on `channel0`; nothing when fewer than two
// envelope peaks are found. The caller checks that t + 2 s lies in the song.
std::optional<double> measureBpmAt(std::span<const float> channel0, int sampleRate, double t);

// The Speed value ('0'..'7') for a measured BPM (Allegretto is never chosen).
char tempoForBpm(double bpm);

// The pitch of one segment in Hz, or nothing (quiet, no clear period, or
// outside 80..1000 Hz).
std::optional<double> detectPitch(std::span<const float> segment, int sampleRate);

// The loop that forms the autocorrelation sums: the fastest the processor
// has (AVX, else SSE2), SSE2, or one period after the other, one product at
// a time. All keep the same order of additions per sum, so all give the
// same bits; the choice is there for tests and benchmarks to compare them.
enum class CorrelationLoop { Best, Sse2, Plain };
std::optional<double> detectPitch(std::span<const float> segment, int sampleRate, CorrelationLoop loop);

enum class Interpretation { Pitch, Rms };

// The stretch from column c0 to c1 (0.1 s each) averaged into one channel
// and band-passed (1650 Hz, Q 0.8), then one speed 0..5 per 0.1 s segment,
// before smoothing. Empty when the stretch starts at or past the song's end.
std::vector<int> interpretSegments(const SampleBuffer& song, int c0, int c1, Interpretation how,
                                   const AnalysisProgress& progress = {});

// Every speed but the first and last becomes round((prev + own + next) / 3)
// of the unsmoothed speeds.
std::vector<int> smoothSpeeds(const std::vector<int>& speeds);

// The cells to write: the first column always, later ones when the speed
// differs from the last written and at least 7 columns have passed.
struct SpeedWrite {
  int col = 0;
  int speed = 0;
  bool operator==(const SpeedWrite&) const = default;
};
std::vector<SpeedWrite> speedWrites(int c0, const std::vector<int>& smoothed);

// The interpretation's name of a speed 0..5 (tooltips): Stop, Slow, Med-slow,
// Medium, Med-fast, Fast.
const char* interpretationSpeedName(int speed);

}  // namespace tival
