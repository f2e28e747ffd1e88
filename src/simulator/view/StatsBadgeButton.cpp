/*
 * Drives the badge's look from two separate inputs: pointer enter and leave events, which both go
 * through setHovered, and the view's scale, which sets the font size.
 */
#include "simulator/view/StatsBadgeButton.h"

#include <QFontDatabase>
#include <algorithm>

namespace tival {

StatsBadgeButton::StatsBadgeButton(QWidget* parent) : CachedLookButton(parent) {
  setObjectName("statsBadge");
  setCursor(Qt::PointingHandCursor);
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPointSizeF(fontPoints_);
  setFont(font);
  // Gives the badge its resting look before any pointer event arrives.
  setHovered(false);
}

void StatsBadgeButton::setScale(double scale) {
  QFont f = font();
  // Scales from the fixed base size, so repeated calls do not compound: 0.5 gives 4.25 points,
  // while 0.4 gives 3.4 and is held at 4.
  f.setPointSizeF(std::max(4.0, fontPoints_ * scale));
  setFont(f);
  adjustSize();
}

void StatsBadgeButton::setHovered(bool isHovered) {
  isHovered_ = isHovered;
  setOpacity(isHovered ? 1.0 : RESTING_OPACITY);
  // Only the text colour, %1, differs between the two states.
  setStyleSheet(QString("QPushButton{background:rgba(15,23,42,0.75);border:1px solid rgba(148,163,184,0.3);"
                        "border-radius:4px;padding:2px 6px;color:%1;}")
                    .arg(isHovered ? "#10b981" : "#e2e8f0"));
}

void StatsBadgeButton::enterEvent(QEnterEvent* event) {
  setHovered(true);
  CachedLookButton::enterEvent(event);
}

void StatsBadgeButton::leaveEvent(QEvent* event) {
  setHovered(false);
  CachedLookButton::leaveEvent(event);
}

}  // namespace tival
