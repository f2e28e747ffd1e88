#pragma once
#include <optional>
#include <string>
#include <vector>

#include "ports/SampleBuffer.h"
#include "util/Json.h"

namespace tival {

// The rules of the fireworks zone editor, a window of its own on which the
// designer opens an FW- track, plays it, marks where the fireworks start and
// end, and saves a fountain file that records only that zone. Everything
// here is free of widgets; the window (editor/view/FireworksZoneWindow)
// draws it and feeds it the song position.

// The settings key naming a track the editor opens when it starts; it is
// removed once read.
inline constexpr const char* FW_PENDING_PATH_KEY = "fw_pending_path";

// M:SS.T with the tenths rounded down (65.39 → "1:05.3").
std::string fwTime(double seconds);

// The time a click at `x` view pixels seeks to, clamped to 0..duration.
double fwSeekTime(double x, double pxPerSec, double durationSec);

// One peak per pixel of a view `widthPx` wide showing the whole track at
// `pxPerSec`. The decoded samples may cover only the beginning of the
// track: they fill d = min(width, round(decoded seconds × pxPerSec)) pixels
// and the pixels from d on stay 0. Pixel x takes the largest absolute value
// of channel 0 among samples floor(x·s) up to floor((x+1)·s) (s = samples
// per pixel), looking at every max(1, floor(s / 64))-th sample.
std::vector<float> fwPeaks(const SampleBuffer& decoded, int widthPx, double pxPerSec);

// A waveform bar: half its height (at least 1 px) and the lightness of its
// colour hsl(210°, 60 %, lightness %).
struct FwBar {
  double halfHeightPx = 1;
  int lightnessPercent = 30;
};
FwBar fwBar(float peak, double viewHeightPx);

// The zone lines' labels sit beside their line, turned to the other side
// near the edge they would run over.
inline constexpr double FW_LABEL_EDGE_PX = 120;
bool fwStartLabelOnLeft(double lineX, double viewWidthPx);
bool fwEndLabelOnRight(double lineX);

// The timeline under the waveform: major ticks every `majorSec` (the first
// of 10, 30, 60, 120, 300, 600 s that is at least 120 px apart; 600 s when
// none is), minor ticks every fifth of that.
struct FwTickSpacing {
  double majorSec = 600;
  double minorSec = 120;
};
FwTickSpacing fwTickSpacing(double pxPerSec);

struct FwTick {
  double x = 0.5;          // round(s × pxPerSec) + 0.5, on the pixel's centre
  int heightPx = 8;        // 18 on a major tick
  std::string label;       // "m:ss" on a major tick, else empty
};
inline constexpr int FW_MAJOR_TICK_PX = 18;
inline constexpr int FW_MINOR_TICK_PX = 8;
// Ticks at 0, minor, 2 × minor, … up to ceil(duration).
std::vector<FwTick> fwTicks(double durationSec, double pxPerSec);

// The zone being marked. F (or either mark button) first sets the start,
// then the end; after that presses are ignored until the zone is reset.
class FireworksZone {
 public:
  enum class Step { WaitingForStart = 0, WaitingForEnd = 1, Done = 2 };

  // A press at song position `positionSec`: the status text it shows, or
  // nothing when the press is ignored.
  std::optional<std::string> mark(double positionSec);
  // "✕ Reset Zone": back to waiting for the start; returns the status text.
  std::string reset();
  // The same without a status text (a newly opened track).
  void clear();

  Step step() const { return step_; }
  const std::optional<double>& fwStart() const { return fwStart_; }
  const std::optional<double>& fwEnd() const { return fwEnd_; }
  bool hasZone() const { return fwStart_ && fwEnd_; }
  bool canSave() const { return hasZone(); }
  bool canReset() const { return step_ != Step::WaitingForStart; }

  std::string zoneText() const;
  std::string startButtonText() const;
  std::string endButtonText() const;

 private:
  Step step_ = Step::WaitingForStart;
  std::optional<double> fwStart_;
  std::optional<double> fwEnd_;
};

// The status once a track is ready: its name and duration, and a note when
// the waveform covers less than 99 % of it.
std::string fwLoadedStatus(const std::string& fileName, double durationSec, double decodedSec);

// The zone fountain file: an empty show that records the fireworks zone.
Json fwZoneFile(const std::string& audioFile, double durationSec, double startSec, double endSec);
// Its text, indented by two blanks.
std::string fwZoneFileText(const std::string& audioFile, double durationSec, double startSec, double endSec);
// The track's path with its extension replaced by ".fountain".
std::string fwFountainPathFor(const std::string& trackPath);

}  // namespace tival
