/*
 * Marks a start and an end on an audio track's timeline and turns them into text and a JSON
 * document. The free functions are stateless: they map pixels to seconds, reduce decoded audio to
 * one peak per pixel, lay out ruler ticks and build the zone document. FireworksZone holds the
 * marking state, which advances by one step per accepted mark and goes back to the beginning when
 * cleared. Times shown to the user go through fwTime, while the document keeps the unrounded
 * seconds.
 */
#include "editor/FireworksZone.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "document/HostFS.h"
#include "document/TimeFormat.h"

namespace tival {
namespace {

// Seconds as JSON: a whole number of seconds is written as an integer
// ("600", not "600.0"), anything else as it is.
Json secondsValue(double seconds) {
  // Finiteness is tested first because casting infinity or NaN to an integer is undefined. The
  // bound stays below 2^53, where a double still holds every whole number exactly.
  if (std::isfinite(seconds) && seconds == std::floor(seconds) && std::fabs(seconds) < 9.0e15)
    return static_cast<long long>(seconds);
  // JSON has no number for infinity or NaN, so those become 0.
  return std::isfinite(seconds) ? Json(seconds) : Json(0);
}

}  // namespace

// Cuts to tenths rather than rounding: 75.38 s gives 753 tenths, shown as "1:15.3". Negative times
// show as "0:00.0".
std::string fwTime(double seconds) {
  // columnAtTime is floor(t × 10) with the nudge that keeps 0.3 × 10 at 3.
  const long long tenths = std::max(0, columnAtTime(seconds));
  char buf[48];
  std::snprintf(buf, sizeof buf, "%lld:%02lld.%lld", tenths / 600, (tenths % 600) / 10, tenths % 10);
  return buf;
}

double fwSeekTime(double x, double pxPerSec, double durationSec) {
  // The negated comparisons also catch NaN, which a plain "<= 0" would let through.
  if (!(pxPerSec > 0) || !(durationSec > 0)) return 0;
  return std::clamp(x / pxPerSec, 0.0, durationSec);
}

// Reads the first channel only. Pixels past the decoded audio keep a peak of 0, so the result has
// widthPx entries even when decoding covers less.
std::vector<float> fwPeaks(const SampleBuffer& decoded, int widthPx, double pxPerSec) {
  std::vector<float> peaks(static_cast<std::size_t>(std::max(0, widthPx)), 0.0f);
  if (decoded.channels.empty() || !(pxPerSec > 0)) return peaks;
  const std::vector<float>& samples = decoded.channels.front();
  const std::size_t n = samples.size();
  const double covered = std::round(decoded.durationSec() * pxPerSec);
  // The limit is applied while the value is still a double, so a huge product cannot overflow the
  // int.
  const int d = static_cast<int>(std::min<double>(widthPx, std::max(0.0, covered)));
  if (d <= 0 || n == 0) return peaks;
  const double s = static_cast<double>(n) / d;
  // Caps the work per pixel at fewer than 128 samples: with 6400 samples per pixel the step is 100
  // and 64 are read. A spike between two steps can be missed.
  const std::size_t step = std::max<std::size_t>(1, static_cast<std::size_t>(std::floor(s / 64)));
  for (int x = 0; x < d; ++x) {
    const std::size_t from = static_cast<std::size_t>(std::floor(x * s));
    const std::size_t to = std::min(static_cast<std::size_t>(std::floor((x + 1) * s)), n);
    float peak = 0;
    for (std::size_t i = from; i < to; i += step) peak = std::max(peak, std::fabs(samples[i]));
    peaks[static_cast<std::size_t>(x)] = peak;
  }
  return peaks;
}

FwBar fwBar(float peak, double viewHeightPx) {
  FwBar bar;
  // Silence still gets a 1 px half height. A peak of 0.5 in a 100 px view gives 22.5 px and a
  // lightness of 50.
  bar.halfHeightPx = std::max(1.0, peak * (viewHeightPx / 2) * 0.9);
  bar.lightnessPercent = static_cast<int>(std::lround(30 + peak * 40));
  return bar;
}

bool fwStartLabelOnLeft(double lineX, double viewWidthPx) { return viewWidthPx - lineX < FW_LABEL_EDGE_PX; }

bool fwEndLabelOnRight(double lineX) { return lineX < FW_LABEL_EDGE_PX; }

FwTickSpacing fwTickSpacing(double pxPerSec) {
  static constexpr double STEPS[] = {10, 30, 60, 120, 300, 600};
  FwTickSpacing spacing;
  if (pxPerSec > 0) {
    // The seconds that 120 px cover; the first step at least that long wins. At 2 px per second
    // this is 60 s, with minor ticks every 12 s. If no step is long enough, the struct's default
    // stays.
    const double wanted = 120 / pxPerSec;
    for (double step : STEPS)
      if (step >= wanted) {
        spacing.majorSec = step;
        break;
      }
  }
  spacing.minorSec = spacing.majorSec / 5;
  return spacing;
}

std::vector<FwTick> fwTicks(double durationSec, double pxPerSec) {
  std::vector<FwTick> ticks;
  // An infinite duration must be refused here, as the loop below would never reach its end.
  if (!(durationSec > 0) || !(pxPerSec > 0) || !std::isfinite(durationSec)) return ticks;
  const FwTickSpacing spacing = fwTickSpacing(pxPerSec);
  const long long major = std::llround(spacing.majorSec);
  const double last = std::ceil(durationSec);
  // Multiples of the minor step, so a long track gathers no rounding drift.
  for (long long i = 0;; ++i) {
    const double s = static_cast<double>(i) * spacing.minorSec;
    if (s > last) break;
    FwTick tick;
    // The half pixel puts a one-pixel line on a pixel's centre instead of across two pixels.
    tick.x = std::round(s * pxPerSec) + 0.5;
    const long long whole = std::llround(s);
    if (whole % major == 0) {
      tick.heightPx = FW_MAJOR_TICK_PX;
      char buf[32];
      std::snprintf(buf, sizeof buf, "%lld:%02lld", whole / 60, whole % 60);
      tick.label = buf;
    } else {
      tick.heightPx = FW_MINOR_TICK_PX;
    }
    ticks.push_back(std::move(tick));
  }
  return ticks;
}

std::optional<std::string> FireworksZone::mark(double positionSec) {
  switch (step_) {
    case Step::WaitingForStart:
      fwStart_ = positionSec;
      fwEnd_.reset();
      step_ = Step::WaitingForEnd;
      return "START marked at " + fwTime(positionSec) + ". Press F at the END of fireworks.";
    case Step::WaitingForEnd:
      // An end equal to the start is refused too. The step does not change, so the start is kept
      // and the next press tries again.
      if (!(positionSec > *fwStart_)) return "⚠ End time must be after start. Seek forward and press F again.";
      fwEnd_ = positionSec;
      step_ = Step::Done;
      return "Zone defined (" + fwTime(*fwEnd_ - *fwStart_) + "). Click 💾 Save .fountain to continue.";
    // A finished zone ignores further marks and returns no message until it is cleared.
    case Step::Done: break;
  }
  return std::nullopt;
}

std::string FireworksZone::reset() {
  clear();
  return "Zone reset. Press F to mark the START.";
}

void FireworksZone::clear() {
  step_ = Step::WaitingForStart;
  fwStart_.reset();
  fwEnd_.reset();
}

std::string FireworksZone::zoneText() const {
  // Tested before the start alone, since a complete zone has a start as well.
  if (hasZone())
    return "Zone: " + fwTime(*fwStart_) + " → " + fwTime(*fwEnd_) + " (" + fwTime(*fwEnd_ - *fwStart_) + ")";
  if (fwStart_) return "START: " + fwTime(*fwStart_) + " — now mark END";
  return "No zone defined";
}

std::string FireworksZone::startButtonText() const { return fwStart_ ? "✓ START set" : "[ Mark START"; }

std::string FireworksZone::endButtonText() const { return fwEnd_ ? "✓ END set" : "Mark END ]"; }

std::string fwLoadedStatus(const std::string& fileName, double durationSec, double decodedSec) {
  std::string status = "✅ " + fileName + " (" + fwTime(durationSec) + ")";
  // Allows a 1% shortfall: for a 300 s track the note appears only when less than 297 s were
  // decoded.
  if (decodedSec < 0.99 * durationSec)
    status += " (waveform shows first " + fwTime(decodedSec) + " — full audio plays correctly)";
  return status + " — click to seek, F to mark zone";
}

Json fwZoneFile(const std::string& audioFile, double durationSec, double startSec, double endSec) {
  Json settings = Json::object();
  settings["totalCols"] = totalColsForDuration(durationSec);
  settings["durationSec"] = secondsValue(durationSec);
  settings["fwMode"] = true;
  settings["fwSkipZone"] = Json{{"startSec", secondsValue(startSec)}, {"endSec", secondsValue(endSec)}};
  Json file = Json::object();
  file["grid"] = Json::object();
  file["markers"] = Json::array();
  file["notes"] = Json::object();
  file["settings"] = std::move(settings);
  file["audioFile"] = audioFile;
  file["version"] = 1;
  file["fwZoneOnly"] = true;
  return file;
}

std::string fwZoneFileText(const std::string& audioFile, double durationSec, double startSec, double endSec) {
  return documentText(fwZoneFile(audioFile, durationSec, startSec, endSec));
}

std::string fwFountainPathFor(const std::string& trackPath) {
  const std::size_t nameStart = trackPath.find_last_of("/\\");
  // The folder keeps its trailing separator, of either style, so the name can be appended
  // directly. A bare file name gives an empty folder.
  const std::string folder = nameStart == std::string::npos ? "" : trackPath.substr(0, nameStart + 1);
  return folder + HostFS::getBasename(trackPath) + ".fountain";
}

}  // namespace tival
