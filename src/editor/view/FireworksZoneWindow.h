#pragma once
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/FireworksZone.h"
#include "ports/SampleBuffer.h"

class QLabel;
class QPushButton;

namespace tival {

class FilePicker;
class FileService;
class QtSongDecoding;
class SettingsStore;
class SongPlayer;

namespace fw_detail {
class WaveformView;
class TimelineView;
}  // namespace fw_detail

// "Tival Fireworks Zone Editor": a window of its own in front of the main
// window, on which the designer opens an FW- track, plays it (its own song
// player, the left channel as mono), marks where the fireworks start and
// end with F or the mark buttons, and saves a fountain file that records
// only that zone. The whole track fits the waveform view (no scrolling);
// under it run a 24 px timeline and a one-line hint. Space plays and
// pauses, a click on the waveform seeks. "← Back to Editor" closes the
// window; the main window stays as it was.
class FireworksZoneWindow : public QWidget {
  Q_OBJECT
 public:
  static constexpr int TIMELINE_H = 24;
  static constexpr int POSITION_REFRESH_MS = 33;
  // The waveform of a longer track shows its first ten minutes: decoding
  // all of an hour-long track would hold gigabytes of samples for a drawing
  // of a thousand pixels. Playing and marking still cover the whole track.
  static constexpr double MAX_DECODE_SEC = 600;

  // Opens the window over `mainWindow` (or raises the one already open
  // there) and runs its start-up: a track named under fw_pending_path is
  // opened and the key removed. `files` and `settings` must outlive the
  // window; without a `picker` it uses the platform's own dialogs.
  static FireworksZoneWindow* open(QWidget* mainWindow, FileService& files, SettingsStore& settings,
                                   FilePicker* picker = nullptr);
  static FireworksZoneWindow* current(QWidget* mainWindow);

  FireworksZoneWindow(QWidget* mainWindow, FileService& files, SettingsStore& settings, FilePicker* picker);
  ~FireworksZoneWindow() override;

  // The toolbar's actions and the keys' (F, Space).
  void openAudioDialog();
  void openTrack(const std::string& path);
  void togglePlay();
  void markZone();
  void resetZone();
  void saveZone();
  // A click on the waveform view at `x` view pixels.
  void seekToX(double x);
  // How much of a track the waveform decodes (tests use short limits).
  void setDecodeLimitSec(double seconds) { decodeLimitSec_ = seconds; }

  const FireworksZone& zone() const { return zone_; }
  SongPlayer& player() { return *player_; }
  bool hasTrack() const { return isReady_; }
  double durationSec() const { return durationSec_; }
  double pxPerSec() const;
  const std::vector<float>& peaks() const { return peaks_; }
  const std::string& audioPath() const { return audioPath_; }

  QPushButton* openButton() const { return open_; }
  QPushButton* playButton() const { return play_; }
  QPushButton* markStartButton() const { return markStart_; }
  QPushButton* markEndButton() const { return markEnd_; }
  QPushButton* resetButton() const { return reset_; }
  QPushButton* saveButton() const { return save_; }
  QPushButton* backButton() const { return back_; }
  QLabel* timeLabel() const { return time_; }
  QLabel* zoneLabel() const { return zoneText_; }
  QLabel* statusLabel() const { return status_; }
  QLabel* hintLabel() const { return hint_; }
  QWidget* waveformView() const;
  QWidget* timelineView() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  friend class fw_detail::WaveformView;
  friend class fw_detail::TimelineView;

  void startUp();
  QPushButton* addButton(const QString& text, const char* objectName);
  void setStatus(const std::string& text);
  void setTrackControlsEnabled(bool enabled);
  void refreshZoneControls();
  void refreshPosition();
  void refreshPlayButton();
  void decoded(std::uint64_t loadId, std::optional<SampleBuffer> samples, const std::string& error);
  void viewResized();
  void rebuildPeaks();

  FileService& files_;
  SettingsStore& settings_;
  std::unique_ptr<FilePicker> ownPicker_;
  FilePicker* picker_;
  std::unique_ptr<SongPlayer> player_;
  std::unique_ptr<QtSongDecoding> decoding_;
  FireworksZone zone_;
  SampleBuffer decoded_;  // channel 0 only; possibly only the beginning of the track
  std::vector<float> peaks_;
  double durationSec_ = 0;
  double decodeLimitSec_ = MAX_DECODE_SEC;
  std::string audioPath_;
  std::string fileName_;
  bool isReady_ = false;       // a track is open and its waveform built
  std::uint64_t loadId_ = 0;   // a decode finishing after another track was opened is dropped
  QTimer positionTimer_;

  QPushButton* open_ = nullptr;
  QPushButton* play_ = nullptr;
  QPushButton* markStart_ = nullptr;
  QPushButton* markEnd_ = nullptr;
  QPushButton* reset_ = nullptr;
  QPushButton* save_ = nullptr;
  QPushButton* back_ = nullptr;
  QLabel* time_ = nullptr;
  QLabel* zoneText_ = nullptr;
  QLabel* status_ = nullptr;
  QLabel* hint_ = nullptr;
  fw_detail::WaveformView* waveform_ = nullptr;
  fw_detail::TimelineView* timeline_ = nullptr;
};

}  // namespace tival
