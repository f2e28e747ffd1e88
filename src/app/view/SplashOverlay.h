#pragma once
#include <QWidget>

namespace tival {

// Covers the whole window at start: a dark veil with a rounded panel holding
// the logo and the build text.
class SplashOverlay : public QWidget {
  Q_OBJECT
 public:
  SplashOverlay(const QString& buildText, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPixmap logo_;
  QString buildText_;
};

}  // namespace tival
