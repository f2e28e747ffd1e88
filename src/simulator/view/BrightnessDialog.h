#pragma once
#include <QWidget>
#include <functional>

class QLabel;
class QSlider;
class QPushButton;

namespace tival {

// The water and background brightness panel: a dark translucent panel that
// slides in near the top of the window over an invisible full-window
// backdrop. Clicking the backdrop or "×" closes both.
class BrightnessDialog : public QWidget {
  Q_OBJECT
 public:
  static constexpr int PANEL_WIDTH = 420;
  static constexpr int PANEL_TOP = 25;
  static constexpr int SLIDE_MS = 300;

  // `window` is the widget the backdrop covers (the top-level window).
  explicit BrightnessDialog(QWidget* window);

  void open();
  void close();
  bool isOpen() const { return isVisible(); }

  // Without calling back (start-up values).
  void setValues(int waterPercent, int backgroundPercent);

  std::function<void(int percent)> onWaterChanged;
  std::function<void(int percent)> onBackgroundChanged;

  QSlider* waterSlider() const { return waterSlider_; }
  QSlider* backgroundSlider() const { return backgroundSlider_; }
  QLabel* waterText() const { return waterText_; }
  QLabel* backgroundText() const { return backgroundText_; }
  QPushButton* closeButton() const { return closeButton_; }
  QWidget* panel() const { return panel_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void place();
  QWidget* panel_;
  QSlider* waterSlider_;
  QSlider* backgroundSlider_;
  QLabel* waterText_;
  QLabel* backgroundText_;
  QPushButton* closeButton_;
};

}  // namespace tival
