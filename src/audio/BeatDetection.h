#pragma once
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tival {

// The song analyses behind the beat detection dialog and `tival beats`:
// energy peak picking, vocal onsets and timed lyrics files. UI-free and
// safe on any thread; each works on one channel of decoded samples.

enum class BeatMethod { Energy, Vocal, Lyrics };
enum class BeatBand { Overall, Bass, Mid, Treble };

// "energy", "vocal", "lyrics" / "overall", "bass", "mid", "treble".
std::optional<BeatMethod> beatMethodFromName(std::string_view name);
std::optional<BeatBand> beatBandFromName(std::string_view name);
const char* beatMethodName(BeatMethod method);
const char* beatBandName(BeatBand band);

// Called with the fraction done (0..1) from the analysing thread.
using AnalysisProgress = std::function<void(double fraction)>;

// The energy method's band filter: each sample minus the mean of
// x[max(0, i − F) .. min(N, i + F)), F = floor(rate / band centre).
// `Overall` returns the samples unchanged.
std::vector<float> applyBandpassFilter(std::span<const float> x, int sampleRate, BeatBand band);

// The vocal method's range filter: a moving-average high-pass with
// H = floor(rate / low), then a moving-average low-pass with L = floor(rate / high).
std::vector<float> applyBandpassFilterRange(std::span<const float> x, int sampleRate, double low, double high);

// Peak picking on 50 ms mean-absolute energies; times in seconds, ascending.
// `sensitivity` 1..10 (clamped).
std::vector<double> detectBeatsEnergyBands(std::span<const float> x, int sampleRate, BeatBand band,
                                           int sensitivity, const AnalysisProgress& progress = {});

// Vocal onsets from the 300-3000 Hz and 2000-8000 Hz RMS series; seconds, ascending.
std::vector<double> detectVocalChanges(std::span<const float> x, int sampleRate,
                                       const AnalysisProgress& progress = {});

// One timed line of a lyrics file.
struct LyricLine {
  double time = 0;  // seconds, already shifted 1 s later
  std::string text;
  bool operator==(const LyricLine&) const = default;
};

// The lines of an LRC or TXT file that carry a [m:s.f] stamp and text,
// sorted by time (equal times keep file order). Never throws on any bytes.
std::vector<LyricLine> parseLyricsFile(std::string_view text);

// round(60 / mean spacing) with at least two times, else 0.
int beatsPerMinute(const std::vector<double>& times);

}  // namespace tival
