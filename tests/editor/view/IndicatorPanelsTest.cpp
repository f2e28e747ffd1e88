/*
 * Checks the debug panel and the active water palette against a sample show. An edit to the grid
 * reaches them in steps: the column is rendered by the preview, then the panel is refreshed and
 * builds its text from that result. Time comes from a manual clock, so delayed work runs only when
 * a test advances it, and the palette's dragged place is kept in an in-memory settings store.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include "page/MessageBus.h"
#include "audio/WaveAnimationAPI.h"
#include "document/CellOps.h"
#include "editor/ColumnPreview.h"
#include "editor/view/IndicatorPanels.h"
#include "ports/ManualScheduler.h"
#include "ports/SettingsStore.h"
#include "support/SampleShows.h"

namespace tival {
namespace {

struct Fixture {
  ManualScheduler clock;
  MemorySettingsStore settings;
  State state;
  CommandCache cache;
  WaveConfigCache configs;
  // The members from here to preview take references or pointers to earlier ones, so the
  // declaration order has to stay as it is.
  CTLGenerator generator{state, cache, configs, &state};
  MessageBus bus{&clock};
  WaveAnimationAPI waves{bus};
  ColumnPreview preview{state, generator, bus, &waves, clock};
  QWidget window;
  // The palette reads this through a callback, so a test moves the current column by assigning it.
  int column = 0;
  Fixture() {
    sample::makeShow(state, 60.0);
    window.resize(1600, 1080);
  }
  // Writes the cell directly, so the cached commands from this column on must be dropped by hand
  // or a later render could reuse old ones.
  void level(int row, int col, int value) {
    state.gridEls.at(row, col).setWater(value);
    state.gridEls.at(row, col).mark = Mark::WaterLevel;
    cache.invalidateFrom(col);
  }
};

TEST(IndicatorPanels, DebugPanelShowsTheColumnAndPreviewsItAgainOnClick) {
  Fixture f;
  std::vector<int> rendered;
  DebugPanel panel(f.preview, [&](int col) { rendered.push_back(col); }, &f.window);
  f.preview.renderToColumn(29);
  panel.refresh();  // hidden: nothing drawn yet
  EXPECT_TRUE(panel.columnText().isEmpty());
  panel.setShown(true);
  EXPECT_EQ(panel.columnText(), "Column: 29");
  // Ten columns make a second, so column 29 is 2.9 s; the seconds are not padded to two digits.
  EXPECT_EQ(panel.timeText(), "Time: 0:2.9");
  EXPECT_EQ(panel.commandsText(), "No CTL commands at this time");
  f.level(rows::FIRST_WATER, 29, 3);
  f.preview.renderToColumn(29);
  panel.refresh();
  EXPECT_TRUE(panel.commandsText().contains("001-019")) << panel.commandsText().toStdString();
  // At the bottom centre of the window.
  EXPECT_EQ(panel.x() + panel.width() / 2, 800);
  EXPECT_GT(panel.y() + panel.height(), 900);
  QTest::mouseClick(&panel, Qt::LeftButton);
  // The click hands over the displayed column, exactly once.
  EXPECT_EQ(rendered, std::vector<int>{29});
}

TEST(IndicatorPanels, ActiveWaterListsRunningRowsAndKeepsItsDraggedPlace) {
  Fixture f;
  ActiveWaterPalette palette(f.preview, f.settings, f.clock, [&] { return f.column; }, &f.window);
  f.window.show();
  EXPECT_TRUE(palette.isHidden());
  palette.toggle();
  ASSERT_FALSE(palette.isHidden());
  EXPECT_EQ(palette.pos(), QPoint(320, 680));
  EXPECT_TRUE(palette.listText().contains("No water elements active"));

  f.level(rows::FIRST_WATER, 10, 3);
  // Set at column 5 and still in force at column 10, where the list names it Presto.
  setSweepValue(f.state.gridEls, rows::SPEED, 5, '7');
  f.column = 10;
  f.preview.renderToColumn(10);
  palette.refresh();
  EXPECT_TRUE(palette.listText().contains("Ring 1 (A) Level 3"));
  EXPECT_TRUE(palette.listText().contains("#FFD700"));  // set at this very column
  EXPECT_TRUE(palette.listText().contains("Speed: Presto | Dir:"));

  // Dragging the header far off to the bottom right keeps it inside and
  // stores where it ended.
  QWidget* header = palette.headerWidget();
  QTest::mousePress(header, Qt::LeftButton, {}, QPoint(5, 5));
  // Built by hand to carry a global position far outside the window while the left button is held.
  QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), header->mapToGlobal(QPointF(3000, 3000)), Qt::LeftButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(header, &move);
  QTest::mouseRelease(header, Qt::LeftButton, {}, QPoint(5, 5));
  // The palette is clamped by its far edges: its right side stops at the window's width of 1600
  // and its bottom at 1080.
  EXPECT_EQ(palette.x() + palette.width(), 1600);
  EXPECT_EQ(palette.y() + palette.height(), 1080);
  ASSERT_TRUE(palette.storedPosition().has_value());
  EXPECT_EQ(*palette.storedPosition(), palette.pos());

  // Shown again: the fixed opening place; after a resize the stored one.
  palette.toggle();
  palette.toggle();
  EXPECT_EQ(palette.pos(), QPoint(320, 680));
  palette.hostResized();
  // The move back to the stored place after a resize is delayed, so the clock has to advance
  // before it shows.
  f.clock.advanceBy(100);
  EXPECT_EQ(palette.pos(), *palette.storedPosition());

  // Unreadable stored text counts as no stored position.
  f.settings.set(ActiveWaterPalette::POSITION_KEY, "not json");
  EXPECT_FALSE(palette.storedPosition().has_value());
}

}  // namespace
}  // namespace tival
