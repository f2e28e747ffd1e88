#pragma once
#include <QFrame>
#include <QList>
#include <functional>

#include "editor/SweepControls.h"

class QLabel;
class QPushButton;

namespace tival {

// The pop-up list of a sweep cell, a child of the widget that holds the
// grid. It sits 6 px right of the cell and 6 px above the cell's top, stays
// inside its parent, and reports a choice to SweepControls (which closes it).
class SweepMenuView : public QFrame {
  Q_OBJECT
 public:
  static constexpr int OFFSET_PX = 6;

  // `cellRect` gives a cell's rectangle in the parent's coordinates.
  SweepMenuView(SweepControls& controls, std::function<QRect(int row, int col)> cellRect, QWidget* parent);

  // For SweepControls::Hooks::showMenu / hideMenu.
  void present(const SweepMenu& menu);
  void dismiss();

  const QList<QPushButton*>& items() const { return items_; }

 private:
  SweepControls& controls_;
  std::function<QRect(int, int)> cellRect_;
  QList<QPushButton*> items_;
  QLabel* header_ = nullptr;  // the vocal interpretation list's title
};

}  // namespace tival
