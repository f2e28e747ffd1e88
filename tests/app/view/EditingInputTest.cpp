// The editor's pointer and keyboard wiring, driven by real Qt events.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

#include "app/PageContext.h"
#include "app/view/ControlPanel.h"
#include "app/view/MainWindow.h"
#include "document/view/GridView.h"
#include "editor/History.h"
#include "editor/Sel.h"
#include "host/HostContext.h"
#include "ports/Executor.h"
#include "ports/ManualScheduler.h"

namespace tival {
namespace {

class EditingInputTest : public ::testing::Test {
 protected:
  EditingInputTest()
      : host(pool, "/tmp", [](std::string*) { return std::optional<std::filesystem::path>("/tmp"); }),
        page(clock, settings) {
    MainWindow::Options options;
    options.askForLicence = false;
    window = std::make_unique<MainWindow>(page, host, options);
    window->show();
    window->start();
    clock.advanceBy(3000);  // the splash is down
    QApplication::setActiveWindow(window.get());
  }

  // The centre of a cell in the grid's viewport.
  QPoint cellCentre(int row, int col) {
    GridView& grid = window->gridView();
    return {WF_OFFSET + col * COL_W - grid.horizontalScrollBar()->value() + COL_W / 2,
            grid.rowTop(row) - grid.verticalScrollBar()->value() + ROW_H / 2};
  }
  QWidget* viewport() { return window->gridView().viewport(); }
  void key(Qt::Key k, Qt::KeyboardModifiers m = {}) { QTest::keyClick(window->gridView().viewport(), k, m); }

  InlineExecutor pool;
  HostContext host;
  ManualScheduler clock;
  MemorySettingsStore settings;
  PageContext page;
  std::unique_ptr<MainWindow> window;
};

TEST_F(EditingInputTest, DragSelectsDigitsSetLevelsAndDeleteClears) {
  const int ring = rows::FIRST_WATER;
  QTest::mousePress(viewport(), Qt::LeftButton, {}, cellCentre(ring, 3));
  QMouseEvent move(QEvent::MouseMove, cellCentre(ring + 1, 6), viewport()->mapToGlobal(cellCentre(ring + 1, 6)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport(), &move);
  QTest::mouseRelease(viewport(), Qt::LeftButton, {}, cellCentre(ring + 1, 6));
  const auto b = sel::bounds(page.state);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->r0, ring);
  EXPECT_EQ(b->c1, 6);

  key(Qt::Key_3);
  for (int r : {ring, ring + 1})
    for (int c = 3; c <= 6; ++c) EXPECT_EQ(page.state.gridEls.at(r, c).water(), 3) << r << "," << c;
  EXPECT_EQ(window->history().entries().size(), 8u);

  // Digits typed into the time field are text, not levels.
  QLineEdit* field = window->controlPanel().currentTimeField();
  field->setFocus();
  QTest::keyClick(field, Qt::Key_5);
  EXPECT_EQ(page.state.gridEls.at(ring, 3).water(), 3);

  // A right-click with the selection active clears the selection's cells.
  QTest::mouseClick(viewport(), Qt::RightButton, {}, cellCentre(ring + 5, 20));
  EXPECT_FALSE(page.state.gridEls.at(ring, 3).hasWater());
  EXPECT_FALSE(page.state.selection.active);

  // Escape clears a selection; Ctrl+Z opens the history instead of undoing.
  QTest::mouseClick(viewport(), Qt::LeftButton, Qt::ShiftModifier, cellCentre(ring, 8));
  EXPECT_TRUE(page.state.selection.active);
  window->gridView().setFocus();
  key(Qt::Key_Escape);
  EXPECT_FALSE(page.state.selection.active);
  const std::size_t entries = window->history().entries().size();
  key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(window->history().entries().size(), entries);
  QWidget* dialog = QApplication::activeModalWidget();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->objectName(), "undoHistoryDialog");
  dialog->close();
}

}  // namespace
}  // namespace tival
