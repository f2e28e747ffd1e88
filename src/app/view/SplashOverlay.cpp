/*
 * Paints a translucent veil over its parent with a centred gradient panel, the logo and the build
 * text, and follows the parent's size through an event filter, so the parent must not be null.
 */
#include "app/view/SplashOverlay.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace tival {

SplashOverlay::SplashOverlay(const QString& buildText, QWidget* parent)
    : QWidget(parent), logo_(":/images/Tival-Logo.png"), buildText_(buildText) {
  setObjectName("splash");
  setAttribute(Qt::WA_NoSystemBackground);
  parent->installEventFilter(this);
  setGeometry(parent->rect());
  raise();
}

bool SplashOverlay::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
  return QWidget::eventFilter(watched, event);
}

void SplashOverlay::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.fillRect(rect(), QColor(20, 25, 35, static_cast<int>(0.85 * 255)));

  // A wide logo is shrunk to 400 px and keeps its proportions: 800 x 600 gives 400 x 300 and a
  // panel of 480 x 400. Without a logo the panel is 480 x 100 and holds just the text.
  const int logoW = std::min(400, logo_.isNull() ? 400 : logo_.width());
  const int logoH = logo_.isNull() ? 0 : logo_.height() * logoW / std::max(1, logo_.width());
  const QRect panel(0, 0, logoW + 80, logoH + 100);
  QRect r = panel;
  r.moveCenter(rect().center());
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  g.setColorAt(0, QColor(0x1E, 0x28, 0x42));
  g.setColorAt(1, QColor(0x0D, 0x15, 0x20));
  QPainterPath path;
  path.addRoundedRect(r, 20, 20);
  p.fillPath(path, g);
  if (!logo_.isNull()) p.drawPixmap(QRect(r.left() + 40, r.top() + 30, logoW, logoH), logo_);
  p.setPen(QColor(0x94, 0xA3, 0xB8));
  QFont f = font();
  f.setPixelSize(14);
  p.setFont(f);
  // The text strip begins 13 px below the logo's lower edge.
  p.drawText(QRect(r.left(), r.bottom() - 56, r.width(), 30), Qt::AlignCenter, buildText_);
}

}  // namespace tival
