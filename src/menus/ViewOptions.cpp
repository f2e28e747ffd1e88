/*
 * Keeps the View menu's switches and passes changes on to the views. Each setter edits next_ and
 * calls applyViewState(), which copies it to current_ and calls the hooks concerned; empty hooks
 * are skipped.
 */
#include "menus/ViewOptions.h"

namespace tival {

void ViewOptions::setSpectrum(const std::string& spectrum) {
  next_.spectrum = spectrum;
  applyViewState();
}

void ViewOptions::toggleBandScope() {
  next_.visualizationMode = next_.visualizationMode == "bandscope" ? "waveform" : "bandscope";
  applyViewState();
}

void ViewOptions::toggleWaveform() {
  next_.waveform = !next_.waveform;
  applyViewState();
}

void ViewOptions::toggleBeatMarkers() {
  next_.beatMarkers = !next_.beatMarkers;
  applyViewState();
}

void ViewOptions::toggleBeatDetection() {
  next_.beatDetection = !next_.beatDetection;
  applyViewState();
}

void ViewOptions::toggleLyrics() {
  next_.lyrics = !next_.lyrics;
  applyViewState();
}

void ViewOptions::applyViewState() {
  // The old state is kept for comparison, because current_ is replaced before a hook runs and a
  // hook reading currentViewState() then sees the new values.
  const ViewState before = current_;
  current_ = next_;
  // Only what changed is redrawn.
  if (before.waveform != current_.waveform && hooks_.setWaveformVisible) hooks_.setWaveformVisible(current_.waveform);
  if (before.beatMarkers != current_.beatMarkers && hooks_.setMarkersVisible)
    hooks_.setMarkersVisible(current_.beatMarkers);
  if (before.lyrics != current_.lyrics && hooks_.redrawTimeline) hooks_.redrawTimeline(current_.lyrics);
  // Compared with applied_, not with before, since applied_ is shared with its owner and records
  // the last drawing. It is updated ahead of the hook, which draws from viewStateSettings().
  if (applied_.spectrum != current_.spectrum || applied_.visualizationMode != current_.visualizationMode) {
    applied_.spectrum = current_.spectrum;
    applied_.visualizationMode = current_.visualizationMode;
    if (hooks_.redrawWaveform) hooks_.redrawWaveform(applied_.spectrum);
  }
}

}  // namespace tival
