#pragma once
#include <QObject>
#include <QPointer>
#include <memory>

#include "audio/view/TimelineBands.h"

namespace tival {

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

 private:
  Parts parts_;
  QPointer<WaveformBand> waveform_;
  std::unique_ptr<Markers> markers_;
};

}  // namespace tival
