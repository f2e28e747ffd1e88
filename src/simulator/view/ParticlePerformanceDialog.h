#pragma once
#include <QWidget>
#include <functional>

class QLabel;
class QSlider;
class QPushButton;

namespace tival {

// "Particle Performance": the load level chooser opened from the statistics
// badge, a panel over a dimmed full-window backdrop. Clicking the backdrop
// or "✕" closes it.
class ParticlePerformanceDialog : public QWidget {
  Q_OBJECT
 public:
  explicit ParticlePerformanceDialog(QWidget* window);

  void open(int currentLevel);
  void close();
  bool isOpen() const { return isVisible(); }

  // Called with the level the user picked (slider or preset).
  std::function<void(int level)> onLevelChosen;

  QSlider* slider() const { return slider_; }
  QLabel* valueText() const { return valueText_; }
  QPushButton* presetButton(int index) const { return presets_[index]; }
  QPushButton* closeButton() const { return closeButton_; }
  QWidget* panel() const { return panel_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void choose(int level);
  void place();
  QWidget* panel_;
  QSlider* slider_;
  QLabel* valueText_;
  QPushButton* presets_[3];
  QPushButton* closeButton_;
};

}  // namespace tival
