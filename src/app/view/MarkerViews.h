#pragma once
#include <QObject>
#include <QPointer>
#include <memory>

#include "audio/view/TimelineBands.h"

namespace tival {

class ClickTrack;
class Editor;
class FilePicker;
class MarkerBand;
class Markers;
class SettingsStore;
class SongClock;
class Transport;

// The song's markers on the window: drawn and dragged on the waveform band,
// created by a double-click on either band, the beat detection dialog with
// its progress over the waveform, and the markers handed to the transport.
class MarkerViews : public QObject {
  Q_OBJECT
 public:
  struct Parts {
    Editor& editor;
    SettingsStore& settings;
    FilePicker& picker;
    SongClock& clock;
    ClickTrack& clicks;  // the song output's clicks
    WaveformBand& waveform;
    MarkerBand& ruler;
    QWidget* window;
  };
  explicit MarkerViews(Parts parts);
  ~MarkerViews() override;

  Markers& markers() { return *markers_; }
  // M: a marker of the default colour at the playhead.
  void addMarkerAtPlayhead();
  // B and the Audio dropdown.
  void openBeatDetection();
  // Shift+B.
  void toggleDetectedMarkers();
  // The band and the clicks follow the markers (also after a load replaced them).
  void markersChanged();
  // "Click on markers" (stored): a click at every shown marker while playing.
  bool clickOnMarkers() const;
  void setClickOnMarkers(bool on);

 private:
  Parts parts_;
  QPointer<WaveformBand> waveform_;
  std::unique_ptr<Markers> markers_;
};

}  // namespace tival
