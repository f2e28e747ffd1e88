#pragma once
#include "widgets/CachedLookButton.h"

namespace tival {

// The statistics badge over the view: small monospaced text, a little
// transparent until the pointer is over it, when its text turns green. A
// click opens the Particle Performance dialog.
class StatsBadgeButton : public CachedLookButton {
  Q_OBJECT
 public:
  static constexpr double RESTING_OPACITY = 0.8;

  explicit StatsBadgeButton(QWidget* parent = nullptr);
  bool isHovered() const { return isHovered_; }
  // Text size follows the view's scale.
  void setScale(double scale);

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void setHovered(bool isHovered);
  bool isHovered_ = false;
  double fontPoints_ = 8.5;
};

}  // namespace tival
