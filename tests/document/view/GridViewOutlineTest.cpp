/*
 * Paints a whole grid view into an image and reads single pixels back to check the outline colours
 * of selected and range-highlighted cells. A new view is built from the state for each reading, so
 * flags set in between show without any notice to a view.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "widgets/TimelineScroll.h"
#include "document/view/GridView.h"
#include "support/SampleShows.h"

namespace tival {
namespace {

// Paints the grid and reads the outline pixel of a cell: one pixel inside
// its left edge, halfway down.
QColor outlinePixel(State& state, int row, int col) {
  TimelineScroll timeline;
  GridView view(state, timeline);
  view.resize(800, 400);
  view.modelReset();
  QImage image(800, 400, QImage::Format_RGB32);
  QPainter p(&image);
  view.paintGrid(p, image.rect());
  p.end();
  const auto& rowsShown = view.visibleRows();
  // `row` must be among the shown rows: if not, the index is one past the last and the pixel lies
  // below them.
  const int index = static_cast<int>(std::find(rowsShown.begin(), rowsShown.end(), row) - rowsShown.begin());
  return image.pixelColor(WF_OFFSET + col * COL_W + 1, index * ROW_H + ROW_H / 2);
}

TEST(GridViewOutline, SelectedCellsAreOutlinedWhiteAndRangeColumnsGreen) {
  State state;
  sample::makeShow(state, 10.0);
  const int ring = rows::FIRST_WATER;
  EXPECT_NE(outlinePixel(state, ring, 3), QColor(Qt::white));
  state.gridEls.at(ring, 3).set(cellflags::SELECTED);
  EXPECT_EQ(outlinePixel(state, ring, 3), QColor(Qt::white));
  state.gridEls.at(ring, 5).set(cellflags::RANGE_HIGHLIGHT);
  EXPECT_EQ(outlinePixel(state, ring, 5), QColor(0x00, 0xFF, 0x00));
}

}  // namespace
}  // namespace tival
