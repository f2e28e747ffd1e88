#pragma once
#include <functional>
#include <string>

#include "audio/AudioMod.h"

namespace tival {

// What the View menu switches; reset to these defaults at every start.
struct ViewState {
  bool waveform = true;
  bool beatMarkers = true;
  bool beatDetection = true;
  bool lyrics = true;
  std::string spectrum = "full";               // full, low, mid, vocal, high, rms
  std::string visualizationMode = "waveform";  // waveform, bandscope
  bool operator==(const ViewState&) const = default;
};

// The View menu's state and its application to the views. Every change is
// applied at once: the exported state is replaced, then the waveform's
// visibility, the markers and the timeline are updated, and the waveform
// is drawn again only when its spectrum or visualization mode differs from
// what it was last drawn with (`viewStateSettings`).
class ViewOptions {
 public:
  struct Hooks {
    std::function<void(bool shown)> setWaveformVisible;  // hidden: drawn fully transparent
    std::function<void(bool shown)> setMarkersVisible;
    std::function<void(bool lyricsShown)> redrawTimeline;
    // Draws the waveform again with `viewStateSettings()`.
    std::function<void(const std::string& spectrum)> redrawWaveform;
  };

  // `applied` is what the waveform was last drawn with (the song module's).
  ViewOptions(ViewStateSettings& applied, Hooks hooks) : applied_(applied), hooks_(std::move(hooks)) {}

  const ViewState& currentViewState() const { return current_; }
  const ViewStateSettings& viewStateSettings() const { return applied_; }

  // One of the Audio Range filters (`full`, `low`, `mid`, `vocal`, `high`, `rms`).
  void setSpectrum(const std::string& spectrum);
  void toggleBandScope();
  void toggleWaveform();
  void toggleBeatMarkers();
  void toggleBeatDetection();
  void toggleLyrics();
  void applyViewState();

 private:
  ViewStateSettings& applied_;
  Hooks hooks_;
  ViewState next_;
  ViewState current_;
};

}  // namespace tival
