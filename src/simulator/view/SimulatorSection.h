#pragma once
#include <QWidget>

class QPushButton;

namespace tival {

// The simulator region at the top of the window: the 1600 × 450 fountain
// area on the night sky, its buttons and badge, and the drag bar below it.
class SimulatorSection : public QWidget {
  Q_OBJECT
 public:
  static constexpr int VIEW_W = 1600;
  static constexpr int VIEW_H = 450;
  static constexpr int DRAG_BAR_H = 10;

  explicit SimulatorSection(QWidget* parent = nullptr);
  QPushButton* fullButton() const { return fullButton_; }
  QPushButton* brightnessButton() const { return brightnessButton_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QRect fountainRect() const;
  QPushButton* fullButton_;
  QPushButton* brightnessButton_;
};

}  // namespace tival
