#pragma once
#include <QAbstractScrollArea>
#include <QImage>
#include <QPixmap>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "document/State.h"

namespace tival {

class TimelineScroll;

// Paints the show grid from the model: the pinned name column and blank time
// cell on the left, 20 × 20 px cells to the right, only what is visible.
// Clicking a header or group name (or its caret) opens or collapses it.
//
// The cells are kept as painted in an image of the cell lane: a repaint for
// the playhead, a hover or a drag look copies it and draws only those on
// top; a scroll moves its pixels and paints the strip that came into view.
// Cells are painted afresh after cellsChanged(), modelReset(), a change of
// the show's revision that nobody described, or a resize; an edit that names
// its columns (cellsChanged(col0, col1)) has only those columns painted again.
class GridView : public QAbstractScrollArea {
  Q_OBJECT
 public:
  GridView(State& state, TimelineScroll& timeline, QWidget* parent = nullptr);

  // Whether a row's name shows the active style (bold gold).
  void setRowActive(std::function<bool(int row)> isActive) { rowActive_ = std::move(isActive); }

  // Call after the grid was rebuilt or rows were opened or collapsed.
  void modelReset();
  // Call after cells changed; repaints without re-laying out rows.
  void cellsChanged() {
    isLayerValid_ = false;
    viewport()->update();
  }
  // Call after an edit that changed cells in columns [col0, col1] only
  // (col1 may lie past the last column): the kept cells are painted again in
  // those columns. The edit may have moved the show's revision on by one.
  void cellsChanged(int col0, int col1);

  // Pointer input on cells, handed on with the cell under the pointer (none
  // over the name and time columns) and viewport coordinates.
  struct PointerHandlers {
    std::function<void(std::optional<CellPos>, Qt::MouseButton, Qt::KeyboardModifiers)> press;
    std::function<void(std::optional<CellPos>, QPoint)> move;
    std::function<void(std::optional<CellPos>, Qt::KeyboardModifiers)> release;
    std::function<void(std::optional<CellPos>, Qt::KeyboardModifiers)> contextMenu;
    std::function<void()> left;  // the pointer left the grid
  };
  void setPointerHandlers(PointerHandlers h) { pointer_ = std::move(h); }

  // Looks drawn over the cells.
  struct CellRange {
    int row = -1;
    int c0 = 0;
    int c1 = -1;
  };
  void setDragLook(std::vector<CellRange> sources, std::vector<CellRange> targets);
  // The hovered row (tinted when `tint`) and the highlighted name; the
  // hovered column's band and its outlined WATER header cell.
  void setRowHighlight(int row, bool tint, int nameRow);
  void setColumnHighlight(int bandCol, int headerCol);

  // The visible rows, top to bottom.
  const std::vector<int>& visibleRows() const { return visibleRows_; }
  // Row and column under a viewport position (-1 where none).
  int rowAt(int y) const;
  int columnAt(int x) const;
  std::optional<CellPos> cellAt(QPoint viewportPos) const;
  // The row's top in content coordinates (unscrolled); -1 when hidden.
  int rowTop(int row) const;
  // Scrolls by whole pixels within the scroll ranges; whether it moved.
  bool scrollByPixels(int dx, int dy);
  // A cell's rectangle in viewport coordinates (empty when its row is hidden),
  // for placing pop-ups beside it.
  QRect cellRect(int row, int col) const;
  // Paints the viewport into `target` (also used by the benchmark).
  void paintGrid(QPainter& p, const QRect& area);

 signals:
  void rowsToggled();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  bool viewportEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void updateScrollBars();
  void paintNameCell(QPainter& p, int row, int y);
  void paintOutlines(QPainter& p, const Cell& cell, const QRect& r);
  void paintCell(QPainter& p, int row, int col, int x, int y);
  // Brings the cell lane's image up to the current cells and scroll
  // position, painting only what it lacks.
  void refreshCellLayer();
  // Moves the kept cells by the content's move (dx, dy) at whole device
  // ratio k and paints the strips that came into view.
  void shiftCellLayer(QPainter& p, int dx, int dy, int k);
  // The first and last index into visibleRows() of the rows that `area`
  // (viewport pixels at vertical scroll `scrollY`) touches.
  std::pair<int, int> rowIndicesWithin(const QRect& area, int scrollY) const;
  // Paints the cells inside `area` (the layer's own pixels, in logical units)
  // for the scroll position the layer stands at.
  void paintLayerArea(QPainter& p, const QRect& area);
  void paintOverlays(QPainter& p);
  QRect rangeRect(const CellRange& r) const;
  QString tooltipAt(const QPoint& pos) const;

  State& state_;
  TimelineScroll& timeline_;
  std::vector<int> visibleRows_;
  QPixmap hatch_;
  QPixmap waveIcon_;
  QPixmap dropIcon_;
  std::function<bool(int row)> rowActive_;
  PointerHandlers pointer_;
  std::vector<CellRange> dragSources_;
  std::vector<CellRange> dropTargets_;
  int hoverRow_ = -1;
  bool hoverTint_ = false;
  int nameHighlightRow_ = -1;
  int bandCol_ = -1;
  int headerCol_ = -1;
  QImage cellLayer_;  // the lane right of the time column, at layerScroll
  int layerScrollX_ = 0;
  int layerScrollY_ = 0;
  std::uint64_t layerRevision_ = 0;
  bool isLayerValid_ = false;
  // Columns whose kept cells are out of date (none while col1 < col0).
  int dirtyCol0_ = std::numeric_limits<int>::max();
  int dirtyCol1_ = -1;
};

}  // namespace tival
