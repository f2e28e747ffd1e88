#pragma once
#include <QString>
#include <optional>
#include <string>

#include "widgets/InfoOverlay.h"

class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QWidget;

namespace tival {

class FilePicker;
class Markers;

// "Beat Detection": the method, the lyrics file, the frequency focus and the
// sensitivity, then "Detect Beats", "Clear Markers" or "Cancel". The run
// itself is the markers' (in the background); the dialog closes when it
// starts. Opening another replaces an open one.
class BeatDetectionDialog : public InfoOverlay {
  Q_OBJECT
 public:
  BeatDetectionDialog(QWidget* window, Markers& markers, FilePicker& picker);
  static BeatDetectionDialog* open(QWidget* window, Markers& markers, FilePicker& picker) {
    return showOver<BeatDetectionDialog>(window, markers, picker);
  }

  // The chosen lyrics file (tests set it without the file dialog).
  void setLyricsFile(const std::string& path);
  void detect();
  void clearMarkers();

 private:
  void methodChanged();

  Markers& markers_;
  FilePicker& picker_;
  std::optional<std::string> lyricsPath_;
  QComboBox* method_ = nullptr;
  QComboBox* band_ = nullptr;
  QSlider* sensitivity_ = nullptr;
  QWidget* lyricsRow_ = nullptr;
  QWidget* bandRow_ = nullptr;
  QWidget* sensitivityRow_ = nullptr;
  QLabel* fileName_ = nullptr;
};

}  // namespace tival
