/*
 * Paints the button from a stored pixmap. Each paint compares a key built from the current style
 * option with the one the pixmap was rendered for and renders again on a difference; changeEvent()
 * forces that by clearing hasLook_. Opacity applies when the pixmap is drawn, so changing it
 * renders nothing anew.
 */
#include "widgets/CachedLookButton.h"

#include <QEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <algorithm>

namespace tival {

void CachedLookButton::setOpacity(double opacity) {
  opacity = std::clamp(opacity, 0.0, 1.0);
  // Compared after clamping: 1.5 on an opaque button causes no repaint.
  if (opacity == opacity_) return;
  opacity_ = opacity;
  update();
}

CachedLookButton::LookKey CachedLookButton::currentKey() const {
  QStyleOptionButton option;
  initStyleOption(&option);
  LookKey key;
  key.state = static_cast<int>(option.state);
  key.features = static_cast<int>(option.features);
  key.text = option.text;
  key.icon = option.icon.cacheKey();
  key.iconSize = option.iconSize;
  key.size = size();
  key.pixelRatio = devicePixelRatioF();
  return key;
}

void CachedLookButton::renderLook(const LookKey& key) {
  // Sized in device pixels: a 100 × 30 button at ratio 1.5 gets 150 × 45.
  QPixmap look(key.size * key.pixelRatio);
  look.setDevicePixelRatio(key.pixelRatio);
  look.fill(Qt::transparent);
  {
    // What QPushButton::paintEvent draws, onto the pixmap.
    QPainter painter(&look);
    QStyleOptionButton option;
    initStyleOption(&option);
    style()->drawControl(QStyle::CE_PushButton, &option, &painter, this);
  }
  look_ = std::move(look);
  lookKey_ = key;
  hasLook_ = true;
  ++looksRendered_;
}

void CachedLookButton::paintEvent(QPaintEvent*) {
  if (size().isEmpty()) return;
  const LookKey key = currentKey();
  if (!hasLook_ || !(key == lookKey_)) renderLook(key);
  QPainter painter(this);
  painter.setOpacity(opacity_);
  painter.drawPixmap(0, 0, look_);
}

void CachedLookButton::changeEvent(QEvent* event) {
  // The style, a style sheet (the button's or a parent's), the font and
  // the palette change the look with nothing in the key changing.
  switch (event->type()) {
    case QEvent::StyleChange:
    case QEvent::FontChange:
    case QEvent::PaletteChange:
    case QEvent::EnabledChange:
    case QEvent::LayoutDirectionChange:
      // The next paint renders, so several changes in a row cost one rendering.
      hasLook_ = false;
      break;
    default:
      break;
  }
  QPushButton::changeEvent(event);
}

}  // namespace tival
