#pragma once
#include <QAbstractScrollArea>
#include <QPixmap>
#include <functional>
#include <vector>

#include "document/State.h"

namespace tival {

class TimelineScroll;

// Paints the show grid from the model: the pinned name column and blank time
// cell on the left, 20 × 20 px cells to the right, only what is visible.
// Clicking a header or group name (or its caret) opens or collapses it.
class GridView : public QAbstractScrollArea {
  Q_OBJECT
 public:
  GridView(State& state, TimelineScroll& timeline, QWidget* parent = nullptr);

  // Whether a row's name shows the active style (bold gold).
  void setRowActive(std::function<bool(int row)> isActive) { rowActive_ = std::move(isActive); }

  // Call after the grid was rebuilt or rows were opened or collapsed.
  void modelReset();
  // Call after cells changed; repaints without re-laying out rows.
  void cellsChanged() { viewport()->update(); }

  // The visible rows, top to bottom.
  const std::vector<int>& visibleRows() const { return visibleRows_; }
  // Row and column under a viewport position (-1 where none).
  int rowAt(int y) const;
  int columnAt(int x) const;
  // A cell's rectangle in viewport coordinates (empty when its row is hidden),
  // for placing pop-ups beside it.
  QRect cellRect(int row, int col) const;
  // Paints the viewport into `target` (also used by the benchmark).
  void paintGrid(QPainter& p, const QRect& area);

 signals:
  void rowsToggled();
  // A plain left click on a cell; `rowTopPx` is the row's top in content
  // coordinates (unscrolled).
  void cellClicked(int row, int col, int rowTopPx);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  bool viewportEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  void updateScrollBars();
  void paintNameCell(QPainter& p, int row, int y);
  void paintCell(QPainter& p, int row, int col, int x, int y);
  QString tooltipAt(const QPoint& pos) const;

  State& state_;
  TimelineScroll& timeline_;
  std::vector<int> visibleRows_;
  QPixmap hatch_;
  QPixmap waveIcon_;
  QPixmap dropIcon_;
  std::function<bool(int row)> rowActive_;
};

}  // namespace tival
