#include "simulator/view/SimulatorSection.h"

#include <QPainter>
#include <QPushButton>

namespace tival {

SimulatorSection::SimulatorSection(QWidget* parent) : QWidget(parent) {
  setObjectName("simulatorSection");
  setFixedHeight(VIEW_H + DRAG_BAR_H);
  setMinimumWidth(400);
  fullButton_ = new QPushButton(tr("Full"), this);
  fullButton_->setObjectName("simFullButton");
  fullButton_->setEnabled(false);
  fullButton_->setToolTip(tr("Simulator size"));
  brightnessButton_ = new QPushButton(QIcon(":/images/brightness.png"), QString(), this);
  brightnessButton_->setObjectName("simBrightnessButton");
  brightnessButton_->setEnabled(false);
  brightnessButton_->setToolTip(tr("Water and Background Brightness"));
  const QString style =
      "QPushButton{background:rgba(30,41,59,0.85);color:#e2e8f0;border:1px solid #334155;"
      "border-radius:4px;padding:2px 8px;} QPushButton:disabled{color:#64748b;}";
  fullButton_->setStyleSheet(style);
  brightnessButton_->setStyleSheet(style);
}

QRect SimulatorSection::fountainRect() const {
  const int w = std::min(width(), VIEW_W);
  return QRect((width() - w) / 2, 0, w, VIEW_H);
}

void SimulatorSection::resizeEvent(QResizeEvent*) {
  const QRect r = fountainRect();
  fullButton_->move(r.right() - fullButton_->sizeHint().width() - 8, 8);
  brightnessButton_->move(r.right() - fullButton_->sizeHint().width() - 44, 8);
}

void SimulatorSection::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(0x0A, 0x0F, 0x1A));
  const QRect r = fountainRect();
  // The night sky behind the fountain; the basin line marks the water level.
  QLinearGradient sky(r.topLeft(), r.bottomLeft());
  sky.setColorAt(0, QColor(0x0A, 0x0F, 0x1A));
  sky.setColorAt(1, QColor(0x10, 0x1B, 0x30));
  p.fillRect(r, sky);
  p.setPen(QColor(0x1E, 0x3A, 0x5F));
  p.drawLine(r.left(), r.bottom() - 30, r.right(), r.bottom() - 30);
  // Drag bar.
  const QRect bar(0, VIEW_H, width(), DRAG_BAR_H);
  p.fillRect(bar, QColor(0x1E, 0x29, 0x3B));
  p.setPen(QColor(0x47, 0x55, 0x69));
  p.drawLine(width() / 2 - 20, VIEW_H + 4, width() / 2 + 20, VIEW_H + 4);
  p.drawLine(width() / 2 - 20, VIEW_H + 6, width() / 2 + 20, VIEW_H + 6);
}

}  // namespace tival
