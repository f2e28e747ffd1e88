#pragma once
#include <QFrame>
#include <functional>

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

 private:
  void place();
  std::function<double()> currentOffset_;
  std::function<void(double)> saveOffset_;
  double pending_ = 0;
  QSlider* slider_;
  QLabel* value_;
};

}  // namespace tival
