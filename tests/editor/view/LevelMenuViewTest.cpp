/*
 * Drives the level menu through its buttons and reads the result from the shared State and the
 * fake dialogs. A click on an allowed level writes the water cell, hides the menu and fires the
 * closed callback, while a blocked level raises an alert and leaves the cell dry. The second test
 * varies only where the menu opens.
 */
#include <gtest/gtest.h>

#include <QGraphicsOpacityEffect>
#include <QPushButton>

#include "document/GridModel.h"
#include "editor/view/LevelMenuView.h"
#include "support/EditorHarness.h"
#include "support/FakeDialogs.h"

namespace tival {
namespace {

TEST(LevelMenuView, ButtonsDimmingAndPress) {
  EditorHarness h{10.0};
  State& state = h.state;
  Water& water = h.editor.water();
  FakeDialogs& dialogs = h.dialogs;
  QWidget host;
  host.resize(800, 600);
  LevelMenuView view(water, &host);
  int closedCount = 0;
  view.closed = [&] { ++closedCount; };

  view.showFor(rows::FIRST_WATER, 4, 60);
  ASSERT_EQ(view.buttons().size(), 6);
  EXPECT_EQ(view.buttons().front()->text(), "5");
  EXPECT_EQ(view.pos(), QPoint(WF_OFFSET + 5 * COL_W + 6, 54));
  view.buttons()[2]->click();  // "3"
  EXPECT_EQ(state.gridEls.at(rows::FIRST_WATER, 4).water(), 3);
  EXPECT_FALSE(view.isVisible());
  EXPECT_EQ(closedCount, 1);

  state.clip = Json::object({{"kind", "cells"}});
  water.set(rows::HELIX, 2, 4);
  view.showFor(rows::SPOUT, 5, 0);
  ASSERT_EQ(view.buttons().size(), 7);
  EXPECT_EQ(view.buttons().last()->toolTip(), "Paste from clipboard");
  auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view.buttons()[0]->graphicsEffect());
  ASSERT_NE(effect, nullptr);
  EXPECT_DOUBLE_EQ(effect->opacity(), 0.3);
  EXPECT_EQ(view.buttons()[0]->toolTip(), LEVEL_BUTTON_BLOCKED_TOOLTIP);
  // Button 5 is level 0, which stays undimmed even though the Helix has water.
  EXPECT_EQ(view.buttons()[5]->graphicsEffect(), nullptr);
  view.buttons()[0]->click();
  EXPECT_EQ(dialogs.lastAlert(), SPOUT_BLOCKED_MESSAGE);
  EXPECT_FALSE(state.gridEls.at(rows::SPOUT, 5).hasWater());
}

// Opened on a cell at the bottom or right edge of the visible grid, every
// level is still inside the grid area.
TEST(LevelMenuView, StaysInsideTheGridAtItsEdges) {
  EditorHarness h{600.0};
  QWidget host;
  host.resize(400, 180);
  LevelMenuView view(h.editor.water(), &host);
  const QRect area(QPoint(0, 0), host.size());
  struct Case {
    int col, rowTop;
  };
  for (const Case c : {Case{4, 170}, Case{5000, 20}, Case{5000, 175}}) {
    view.showFor(rows::FIRST_WATER, c.col, c.rowTop);
    ASSERT_EQ(view.buttons().size(), 6);
    EXPECT_TRUE(area.contains(view.geometry())) << c.col << " " << c.rowTop;
  }
}

}  // namespace
}  // namespace tival
