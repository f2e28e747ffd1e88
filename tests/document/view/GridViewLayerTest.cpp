// The grid keeps its painted cells and, on a scroll, moves them and paints
// only the strip that came into view: every picture must be the one a paint
// from scratch gives, pixel for pixel, and a change of cells must show.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <limits>
#include <memory>

#include "document/CellOps.h"
#include "document/GridModel.h"
#include "document/view/GridView.h"
#include "support/SampleShows.h"
#include "widgets/TimelineScroll.h"

namespace tival {
namespace {

QImage paint(GridView& view) {
  QImage image(view.viewport()->size(), QImage::Format_RGB32);
  QPainter p(&image);
  view.paintGrid(p, image.rect());
  return image;
}

// The same view painted from scratch: cells repainted, scroll unchanged.
QImage paintFresh(GridView& view) {
  view.cellsChanged();
  return paint(view);
}

struct LayerRig {
  State state;
  TimelineScroll timeline;
  std::unique_ptr<GridView> view;

  LayerRig() {
    sample::makeShow(state, 120.0);
    sample::fillDenseShow(state);
    for (int r = 0; r < ROW_COUNT; ++r) toggleGroup(state, r);  // every row shown
    state.gridEls.at(rows::FIRST_WATER, 12).set(cellflags::SELECTED);
    state.gridEls.at(rows::FIRST_WATER + 1, 30).set(cellflags::RANGE_HIGHLIGHT);
    view = std::make_unique<GridView>(state, timeline);
    view->resize(900, 420);
    view->modelReset();
  }
  // Scrolls the first light row in view to the top; that row, or -1.
  int firstLightRowAtTop() {
    const auto& shown = view->visibleRows();
    const auto light = std::find_if(shown.begin(), shown.end(), [](int r) { return isLightRow(r); });
    if (light == shown.end()) return -1;
    view->scrollByPixels(0, static_cast<int>(light - shown.begin()) * ROW_H);
    return *light;
  }
};

TEST(GridViewLayer, ScrollsMoveThePaintedCellsAndMatchAPaintFromScratch) {
  LayerRig rig;
  GridView& view = *rig.view;
  paint(view);
  // Whole columns, odd pixels, both ways, diagonally, and jumps further
  // than the view is wide or high (painted whole).
  const std::pair<int, int> moves[] = {{COL_W, 0}, {7, 0},   {-13, ROW_H}, {0, -ROW_H + 3}, {5, 9},
                                       {-2, -4},   {300, 0}, {2000, 0},    {-2100, 0},      {0, 600}};
  for (const auto& [dx, dy] : moves) {
    ASSERT_TRUE(view.scrollByPixels(dx, dy)) << dx << "," << dy;
    const QImage moved = paint(view);
    const QImage fresh = paintFresh(view);
    ASSERT_EQ(moved, fresh) << "after a scroll by " << dx << "," << dy;
  }
}

TEST(GridViewLayer, ChangedCellsShowAfterAnEditOrCellsChanged) {
  LayerRig rig;
  GridView& view = *rig.view;
  // Column 4 of the first light row in view.
  const int top = rig.firstLightRowAtTop();
  ASSERT_GE(top, 0);
  const QPoint cell(WF_OFFSET + 4 * COL_W + COL_W / 2, ROW_H / 2);
  const QImage before = paint(view);

  // A committed edit moves the show's revision on: the cells are repainted
  // even if nobody said so.
  paintCell(rig.state, nullptr, top, 4, 0x00FF00u);
  ++rig.state.revision;
  const QImage edited = paint(view);
  EXPECT_NE(edited.pixel(cell), before.pixel(cell));
  EXPECT_EQ(edited, paintFresh(view));

  // A look change outside an edit (a selection) shows after cellsChanged().
  rig.state.gridEls.at(top, 6).set(cellflags::SELECTED);
  view.cellsChanged();
  EXPECT_EQ(paint(view), paintFresh(view));
  EXPECT_NE(paint(view), edited);
}

// An edit that names its columns has only those painted again; the picture
// must still be the one a paint from scratch gives, also when the view
// scrolled in between or something else changed cells unannounced.
TEST(GridViewLayer, AnEditThatNamesItsColumnsShowsLikeAPaintFromScratch) {
  LayerRig rig;
  GridView& view = *rig.view;
  const int row = rig.firstLightRowAtTop();
  ASSERT_GE(row, 0);
  auto pixelOf = [](int col) { return QPoint(WF_OFFSET + col * COL_W + COL_W / 2, ROW_H / 2); };
  auto edit = [&](int col, std::uint32_t rgb, bool announce) {
    paintCell(rig.state, nullptr, row, col, rgb);
    ++rig.state.revision;
    if (announce) view.cellsChanged(col, col);
  };
  QImage before = paint(view);

  // Two edits between paints, each naming its column.
  edit(4, 0x00FF00u, true);
  edit(9, 0x0000FFu, true);
  QImage edited = paint(view);
  EXPECT_NE(edited.pixel(pixelOf(4)), before.pixel(pixelOf(4)));
  EXPECT_NE(edited.pixel(pixelOf(9)), before.pixel(pixelOf(9)));
  EXPECT_EQ(edited, paintFresh(view));

  // A scroll between the edit and the paint.
  edit(6, 0xFF00FFu, true);
  ASSERT_TRUE(view.scrollByPixels(7, 0));
  EXPECT_EQ(paint(view), paintFresh(view));

  // A change nobody described, then an edit elsewhere that names its column:
  // the first must show too.
  before = paint(view);
  edit(3, 0xFFFF00u, false);
  edit(12, 0x00FFFFu, true);
  edited = paint(view);
  EXPECT_NE(edited.pixel(pixelOf(3) - QPoint(7, 0)), before.pixel(pixelOf(3) - QPoint(7, 0)));
  EXPECT_EQ(edited, paintFresh(view));

  // Columns to the end of the show (a change whose looks reach that far).
  for (int c = 20; c < 40; ++c) rig.state.gridEls.at(row, c).set(cellflags::DIMMED);
  view.cellsChanged(20, std::numeric_limits<int>::max());
  EXPECT_EQ(paint(view), paintFresh(view));
}

}  // namespace
}  // namespace tival
