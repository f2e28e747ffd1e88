#pragma once
#include <QFrame>
#include <functional>
#include <memory>

#include "audio/LatencyCalibration.h"

class QTimer;

class QLabel;
class QSlider;
class QPushButton;

namespace tival {

// "🎵 Audio Sync Adjustment": edits a pending offset (−5..+5 s) that only
// becomes the playhead's offset on Save.
class AudioSyncPalette : public QFrame {
  Q_OBJECT
 public:
  AudioSyncPalette(std::function<double()> currentOffset, std::function<void(double)> saveOffset,
                   QWidget* parent);

  // Opening while open closes.
  void toggle();
  void open();
  double pendingOffset() const { return pending_; }
  void setPending(double seconds);
  QLabel* valueLabel() const { return value_; }
  QPushButton* button(const QString& text) const;

  // Latency calibration: `playClicks` starts the clicks of
  // LatencyCalibration on their own, `heardSec` tells how far into them the
  // listener is. Without these the palette offers no calibration.
  void setCalibration(std::function<void()> playClicks, std::function<double()> heardSec);
  // The tap of the calibration (the Tap button and T while it runs).
  void tap();
  // Ends the calibration: the measured offset becomes the pending value.
  void finishCalibration();
  QLabel* calibrationLabel() const { return calibrationText_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void place();
  std::function<double()> currentOffset_;
  std::function<void(double)> saveOffset_;
  double pending_ = 0;
  QSlider* slider_;
  QLabel* value_;
  std::function<void()> playClicks_;
  std::function<double()> heardSec_;
  std::unique_ptr<LatencyCalibration> calibration_;
  bool calibrating_ = false;
  QWidget* calibrationRow_ = nullptr;
  QLabel* calibrationText_ = nullptr;
  QPushButton* tapButton_ = nullptr;
  QTimer* calibrationEnd_ = nullptr;
};

}  // namespace tival
