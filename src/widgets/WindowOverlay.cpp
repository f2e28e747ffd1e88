/*
 * Covers a window with a dimmed widget that follows its size through an event filter and goes away
 * when pressed beside its panel. Every press is accepted, so none reaches the window underneath.
 */
#include "widgets/WindowOverlay.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace tival {

WindowOverlay::WindowOverlay(QWidget* window, double dim)
    : QWidget(window), dimAlpha_(static_cast<int>(std::lround(std::clamp(dim, 0.0, 1.0) * 255))) {
  setAttribute(Qt::WA_DeleteOnClose);
  setFocusPolicy(Qt::StrongFocus);
  setProperty("textEntry", true);
  setGeometry(window->rect());
  window->installEventFilter(this);
}

void WindowOverlay::dismiss() {
  if (dismissed_) return;
  // Set before the hook runs, so a dismissed() that calls dismiss() again returns at once.
  dismissed_ = true;
  dismissed();
  if (parentWidget()) {
    parentWidget()->removeEventFilter(this);
    parentWidget()->setFocus();
  }
  close();  // deletes on close
}

void WindowOverlay::paintEvent(QPaintEvent*) {
  if (dimAlpha_ == 0) return;
  QPainter p(this);
  p.fillRect(rect(), QColor(0, 0, 0, dimAlpha_));
}

void WindowOverlay::mousePressEvent(QMouseEvent* event) {
  if (!panel_ || !panel_->geometry().contains(event->position().toPoint())) dismiss();
  event->accept();
}

bool WindowOverlay::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) {
    setGeometry(parentWidget()->rect());
    placePanel();
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace tival
