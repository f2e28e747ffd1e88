/*
 * Ties the marker model to the waveform band, the click track and the stored settings. Changes in
 * the markers come back through the changed callback to markersChanged, which repaints the band
 * and rebuilds the click times. Double-clicks on either band and the playhead command both end in
 * createAt, which takes seconds.
 */
#include "app/view/MarkerViews.h"

#include "audio/ClickTrack.h"
#include "audio/view/TimelineBands.h"
#include "ports/SettingsStore.h"
#include "document/RowCatalogue.h"
#include "editor/Editor.h"
#include "editor/Markers.h"
#include "editor/view/BeatDetectionDialog.h"
#include "ports/SongClock.h"

namespace tival {

MarkerViews::MarkerViews(Parts parts) : QObject(parts.window), parts_(parts), waveform_(&parts.waveform) {
  markers_ = std::make_unique<Markers>(parts_.editor, parts_.settings);
  markers_->changed = [this] { markersChanged(); };
  // Only the stored text "true" turns the clicks on; a missing setting leaves them off.
  parts_.clicks.setEnabled(parts_.settings.get(ClickTrack::SETTING_KEY).value_or("") == "true");
  // Needs markers_ to exist already, since it reads the list to fill the click times.
  markersChanged();
  markers_->progress = [this](std::optional<double> fraction, const std::string& label) {
    parts_.waveform.setTask(fraction ? QString::fromStdString(label) : QString(), fraction.value_or(0));
  };
  markers_->openDialog = [this] { BeatDetectionDialog::open(parts_.window, *markers_, parts_.picker); };
  parts_.waveform.setMarkers(markers_.get());
  for (TimelineBand* band : {static_cast<TimelineBand*>(&parts_.waveform), static_cast<TimelineBand*>(&parts_.ruler)})
    connect(band, &TimelineBand::doubleClicked, this, [this](double contentX) {
      markers_->createAt(contentX / PX_PER_SEC);
    });
}

// The band holds a plain pointer to markers_, so it must let go before that member is destroyed.
MarkerViews::~MarkerViews() {
  // The window may have deleted the band already.
  if (waveform_) waveform_->setMarkers(nullptr);
}

void MarkerViews::markersChanged() {
  parts_.waveform.update();
  // What is heard is what is shown.
  std::vector<double> times;
  // With allShown off, an empty list is sent on.
  if (markers_->allShown())
    for (const Marker& m : markers_->markers())
      if (m.shown) times.push_back(m.time);
  parts_.clicks.setTimes(std::move(times));
}

bool MarkerViews::clickOnMarkers() const { return parts_.clicks.enabled(); }

void MarkerViews::setClickOnMarkers(bool on) {
  parts_.clicks.setEnabled(on);
  parts_.settings.set(ClickTrack::SETTING_KEY, on ? "true" : "false");
}

void MarkerViews::addMarkerAtPlayhead() { markers_->createAt(parts_.clock.getTime()); }

void MarkerViews::openBeatDetection() { markers_->showBeatDetectionDialog(); }

void MarkerViews::toggleDetectedMarkers() { markers_->toggleDetectedMarkers(); }

}  // namespace tival
