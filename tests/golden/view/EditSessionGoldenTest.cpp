// A scripted editing session driven by real mouse and key events, whose
// saved fountain file and exported CTL text must stay byte for byte what
// they were: rewiring the editor must not change what an edit does. To
// accept a deliberate change, run this test with TIVAL_GOLDEN_UPDATE=1 and
// commit the rewritten files.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "page/PageContext.h"
#include "app/view/MainWindow.h"
#include "colour/view/PaletteWindow.h"
#include "ctl/CTLGenerator.h"
#include "document/FountainFiles.h"
#include "document/view/GridView.h"
#include "editor/Editor.h"
#include "host/HostContext.h"
#include "ports/Executor.h"
#include "ports/ManualScheduler.h"

namespace tival {
namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Compares `text` with the stored file, or rewrites the file when asked.
void expectGolden(const std::string& text, const std::string& name) {
  const std::string path = std::string(TIVAL_TEST_DATA) + "/golden/" + name;
  if (std::getenv("TIVAL_GOLDEN_UPDATE")) {
    std::ofstream(path, std::ios::binary) << text;
    return;
  }
  const std::string expected = readFile(path);
  ASSERT_FALSE(expected.empty()) << "missing " << path;
  EXPECT_EQ(text, expected) << name << " differs from the stored output";
}

class EditSessionGolden : public ::testing::Test {
 protected:
  EditSessionGolden()
      : host(pool, "/tmp", [](std::string*) { return std::optional<std::filesystem::path>("/tmp"); }),
        page(clock, settings) {
    MainWindow::Options options;
    options.askForLicence = false;
    window = std::make_unique<MainWindow>(page, host, options);
    window->resize(1600, 1080);
    window->show();
    window->start();
    clock.advanceBy(3000);  // the splash is down
    QApplication::setActiveWindow(window.get());
  }

  GridView& grid() { return window->gridView(); }
  QWidget* viewport() { return grid().viewport(); }
  // Scrolls the row into view and returns a cell's centre in the viewport.
  QPoint at(int row, int col) {
    const int top = grid().rowTop(row);
    QScrollBar* v = grid().verticalScrollBar();
    if (top - v->value() < 0 || top - v->value() > viewport()->height() - 2 * ROW_H) v->setValue(std::max(0, top - 100));
    QScrollBar* h = grid().horizontalScrollBar();
    const int x = WF_OFFSET + col * COL_W;
    if (x - h->value() < WF_OFFSET || x - h->value() > viewport()->width() - 2 * COL_W)
      h->setValue(std::max(0, x - WF_OFFSET - 4 * COL_W));
    return {x - h->value() + COL_W / 2, top - v->value() + ROW_H / 2};
  }
  void key(Qt::Key k, Qt::KeyboardModifiers m = {}) { QTest::keyClick(viewport(), k, m); }
  void click(int row, int col, Qt::KeyboardModifiers m = {}, Qt::MouseButton b = Qt::LeftButton) {
    QTest::mouseClick(viewport(), b, m, at(row, col));
  }
  void drag(CellPos a, CellPos b, Qt::KeyboardModifiers m = {}) {
    const QPoint from = at(a.row, a.col);
    QTest::mousePress(viewport(), Qt::LeftButton, m, from);
    const QPoint to = at(b.row, b.col);
    QMouseEvent move(QEvent::MouseMove, to, viewport()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, m);
    QApplication::sendEvent(viewport(), &move);
    QTest::mouseRelease(viewport(), Qt::LeftButton, m, to);
  }
  // Presses the button labelled `label` of the pop-up named `name`.
  void choose(const char* name, const QString& label) {
    QWidget* popup = window->findChild<QWidget*>(name);
    ASSERT_NE(popup, nullptr) << name;
    for (QPushButton* b : popup->findChildren<QPushButton*>())
      if (b->isVisible() && b->text().startsWith(label)) {
        b->click();
        return;
      }
    FAIL() << "no button " << label.toStdString() << " in " << name;
  }

  InlineExecutor pool;
  HostContext host;
  ManualScheduler clock;
  MemorySettingsStore settings;
  PageContext page;
  std::unique_ptr<MainWindow> window;
};

TEST_F(EditSessionGolden, SavedFileAndExportStayTheSame) {
  const int ring = rows::FIRST_WATER;
  // Levels by selection and digit, by the level menu, and a level move.
  drag({ring, 3}, {ring + 2, 8});
  key(Qt::Key_3);
  click(ring + 4, 12);
  choose("levelMenu", "5");
  click(ring + 5, 14);
  choose("levelMenu", "2");
  drag({ring + 4, 12}, {ring + 4, 18});
  // The Spout and the Helix exclude each other.
  click(rows::SPOUT, 20);
  choose("levelMenu", "4");
  click(rows::HELIX, 24);
  click(rows::SPOUT, 30);
  choose("levelMenu", "0");
  click(rows::HELIX, 32);
  choose("levelMenu", "3");

  // Sweeps from their lists, and a sweep move (the group opened as its
  // name cell would).
  page.state.gridEls.setGroupOpen(rows::SWEEP_CONTROLS, true);
  grid().modelReset();
  click(rows::SPEED, 10);
  choose("sweepMenu", "3");
  click(rows::DIRECTION, 10);
  choose("sweepMenu", "Together");
  click(rows::DISTANCE, 10);
  choose("sweepMenu", "Long");
  drag({rows::SWEEP_CONTROLS, 10}, {rows::SWEEP_CONTROLS, 16});

  // Lights: fill, click-paint with the palette open, fades, module sides.
  key(Qt::Key_Down, Qt::ShiftModifier);  // open Modules 1-7
  key(Qt::Key_C);
  PaletteWindow& palette = window->palette();
  palette.model().chooseColor("#FF0000");
  palette.syncFromModel();
  drag({rows::BACK_ROW, 5}, {rows::BACK_ROW, 9}, Qt::ShiftModifier);
  key(Qt::Key_F);
  palette.model().chooseColor("#00FF00");
  palette.syncFromModel();
  click(rows::BACK_ROW, 14);
  click(rows::MODULE_1 + 7, 20);  // Module 3 - Left Side
  click(rows::MODULE_1 + 8, 22);
  click(rows::SPOUT_HELIX_LIGHTS, 26);
  drag({rows::MODULE_1 + 3, 30}, {rows::MODULE_1 + 3, 36}, Qt::ShiftModifier);
  key(Qt::Key_U);
  drag({rows::MODULE_1 + 6, 40}, {rows::MODULE_1 + 6, 44}, Qt::ShiftModifier);
  key(Qt::Key_D);
  // A light moved with Ctrl-drag, a single cell and a parent cleared.
  drag({rows::BACK_ROW, 14}, {rows::BACK_ROW, 50}, Qt::ControlModifier);
  click(rows::BACK_ROW, 6, {}, Qt::RightButton);
  click(rows::SPOUT_HELIX_LIGHTS, 26, {}, Qt::RightButton);

  // Copy and paste, clear and reset, a reset mark.
  drag({ring, 3}, {ring + 2, 5}, Qt::ShiftModifier);
  key(Qt::Key_C, Qt::ControlModifier);
  drag({ring, 40}, {ring, 40}, Qt::ShiftModifier);
  key(Qt::Key_V, Qt::ControlModifier);
  drag({ring + 1, 7}, {ring + 2, 8}, Qt::ShiftModifier);
  key(Qt::Key_Minus, Qt::KeypadModifier);
  click(rows::RESET_FOUNTAIN, 45);

  // Undo of the latest edits.
  window->editor().undo(1);
  window->editor().undo(1);

  window->fountainFiles().setClock(
      [] { return std::chrono::system_clock::time_point(std::chrono::milliseconds(1767225600000)); });
  expectGolden(window->fountainFiles().fountainText(), "edit-session.fountain");
  CTLGenerator generator(page.state, page.commandCache, page.waveConfigs);
  expectGolden(generator.generateCTLFile(), "edit-session.ctl");
}

}  // namespace
}  // namespace tival
