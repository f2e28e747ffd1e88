/*
 * Turns the level menu that the Water model computes for a cell into a vertical strip of buttons.
 * showFor() drops the old buttons, asks the model for the menu and either hides the strip or fills
 * and places it. A click hands its button back to the model, hides the strip and then calls
 * `closed`; closeMenu() hides both model and view before the same call.
 */
#include "editor/view/LevelMenuView.h"

#include "widgets/KeepInside.h"

#include <QGraphicsOpacityEffect>
#include <QPushButton>
#include <QVBoxLayout>

namespace tival {

constexpr double DIMMED_OPACITY = 0.3;

LevelMenuView::LevelMenuView(Water& water, QWidget* parent) : QWidget(parent), water_(water) {
  setObjectName("levelMenu");
  setStyleSheet(
      "#levelMenu{background:#1f1f1f;border:1px solid #005493;border-radius:4px;}"
      "QPushButton{background:#005493;color:white;border:none;min-width:22px;min-height:20px;font-weight:bold;}"
      "QPushButton:hover{background:#0a6dc2;}");
  // A plain QWidget subclass paints its style sheet background only with this attribute.
  setAttribute(Qt::WA_StyledBackground);
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(2, 2, 2, 2);
  layout_->setSpacing(2);
  hide();
}

void LevelMenuView::showFor(int row, int col, int rowTopPx, QPoint originPx) {
  qDeleteAll(buttons_);
  buttons_.clear();
  const Water::LevelMenu& menu = water_.ensureMenu(row, col, rowTopPx);
  if (!menu.isVisible) {
    hide();
    return;
  }
  for (const Water::LevelButton& b : menu.buttons) {
    auto* button = new QPushButton(QString::fromStdString(b.label), this);
    button->setToolTip(QString::fromStdString(b.tooltip));
    if (b.isDimmed) {
      auto* effect = new QGraphicsOpacityEffect(button);
      effect->setOpacity(DIMMED_OPACITY);
      button->setGraphicsEffect(effect);
    }
    // The button data is captured by value, because `menu` is a reference into the model and may
    // have changed by the time of the click.
    connect(button, &QPushButton::clicked, this, [this, b] {
      water_.pressMenuButton(b);
      hide();
      if (closed) closed();
    });
    layout_->addWidget(button);
    buttons_ << button;
  }
  adjustSize();
  // Near the bottom or right edge the strip shifts up or left, so every
  // level stays reachable.
  const QPoint at = originPx + QPoint(menu.x, menu.y);
  move(parentWidget() ? keepInside(at, size(), parentWidget()->size()) : at);
  show();
  raise();
}

void LevelMenuView::closeMenu() {
  water_.hide();
  hide();
  if (closed) closed();
}

}  // namespace tival
