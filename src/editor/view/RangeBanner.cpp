/*
 * Shows a status text over its parent without taking mouse input. showText sizes, places and shows
 * the label, and an event filter on the parent centres it again on resize.
 */
#include "editor/view/RangeBanner.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>

namespace tival {

RangeBanner::RangeBanner(QWidget* parent) : QLabel(parent) {
  setAlignment(Qt::AlignCenter);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setStyleSheet(QStringLiteral("QLabel { background: rgba(0, 0, 0, 230); color: #00ff00; font-weight: bold;"
                               " font-size: 14px; border: 2px solid #00ff00; border-radius: 6px;"
                               " padding: 10px 20px; }"));
  auto* glow = new QGraphicsDropShadowEffect(this);
  glow->setColor(QColor(0x00, 0xFF, 0x00, 130));
  glow->setBlurRadius(20);
  glow->setOffset(0, 0);
  setGraphicsEffect(glow);
  if (parent) parent->installEventFilter(this);
  hide();
}

void RangeBanner::showText(const std::optional<std::string>& text) {
  if (!text) {
    hide();
    return;
  }
  setText(QString::fromStdString(*text));
  // The size must be settled first, because place() centres by the current width: in a 1000 px
  // parent a 300 px banner goes to x = 350.
  adjustSize();
  place();
  show();
  raise();
}

void RangeBanner::place() {
  if (!parentWidget()) return;
  move((parentWidget()->width() - width()) / 2, TOP_PX);
}

bool RangeBanner::eventFilter(QObject* watched, QEvent* event) {
  // A hidden banner can skip this, since showText places it before showing it.
  if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) place();
  return QLabel::eventFilter(watched, event);
}

}  // namespace tival
