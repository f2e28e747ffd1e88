#pragma once
#include <QWidget>
#include <functional>

#include "editor/Water.h"

class QPushButton;
class QVBoxLayout;

namespace tival {

// The strip of level buttons beside a water cell ("5" to "0", and "📋" while
// the clipboard holds data). Buttons 1 to 5 are dimmed on a blocked cell.
// The grid places it inside its viewport; `closed` lets it repaint.
class LevelMenuView : public QWidget {
  Q_OBJECT
 public:
  LevelMenuView(Water& water, QWidget* parent);

  // Shows the menu for a cell; `rowTopPx` and the column give its place in
  // the scrolled grid, `originPx` is where that content starts in the parent.
  void showFor(int row, int col, int rowTopPx, QPoint originPx = {});
  void closeMenu();
  QList<QPushButton*> buttons() const { return buttons_; }

  std::function<void()> closed;

 private:
  Water& water_;
  QVBoxLayout* layout_;
  QList<QPushButton*> buttons_;
};

}  // namespace tival
