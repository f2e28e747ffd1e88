// The editor's pointer and keyboard wiring, driven by real Qt events.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>

#include <functional>
#include <vector>

#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QPushButton>
#include <QStyleOptionSlider>
#include <QTest>
#include <QToolButton>

#include "page/PageContext.h"
#include "app/view/ControlPanel.h"
#include "app/view/EditorToolbar.h"
#include "app/view/HoverDropdown.h"
#include "app/view/MainWindow.h"
#include "simulator/view/SimulatorSection.h"
#include "colour/view/PaletteWindow.h"
#include "audio/Transport.h"
#include "document/FountainFiles.h"
#include "document/view/GridView.h"
#include "editor/Editor.h"
#include "editor/History.h"
#include "editor/Sel.h"
#include "editor/Water.h"
#include "editor/view/WaveBuilderDialog.h"
#include "editor/view/SequenceViews.h"
#include "editor/view/UndoHistoryDialog.h"
#include "editor/view/WaveSequenceBuilderWindow.h"
#include "host/HostContext.h"
#include "ports/Executor.h"
#include "ports/ManualScheduler.h"
#include "support/WindowHarness.h"

namespace tival {
namespace {

// Runs each test against a window built by WindowHarness, and adds helpers that turn grid cells
// into pointer positions and send keys to the grid. Tests drive the window with events and then
// read page.state, the history or the widgets.
class EditingInputTest : public ::testing::Test, protected WindowHarness {
 protected:
  // The centre of a cell in the grid's viewport.
  QPoint cellCentre(int row, int col) {
    // The result is in viewport coordinates, so the scroll offsets are subtracted. A point is
    // right just for the scroll position at the time of the call: work it out again after
    // scrolling instead of keeping it.
    GridView& grid = window->gridView();
    return {WF_OFFSET + col * COL_W - grid.horizontalScrollBar()->value() + COL_W / 2,
            grid.rowTop(row) - grid.verticalScrollBar()->value() + ROW_H / 2};
  }
  QWidget* viewport() { return window->gridView().viewport(); }
  // The event goes to the viewport by name and does not move the focus, so tests that depend on
  // focus set it themselves.
  void key(Qt::Key k, Qt::KeyboardModifiers m = {}) { QTest::keyClick(window->gridView().viewport(), k, m); }
};

// One long session on the same window: each step starts from the cells, selection and history that
// the step before left, so steps cannot be reordered freely.
TEST_F(EditingInputTest, DragSelectsDigitsSetLevelsAndDeleteClears) {
  const int ring = rows::FIRST_WATER;
  QTest::mousePress(viewport(), Qt::LeftButton, {}, cellCentre(ring, 3));
  // Built by hand to state the held button exactly: a move has no button of its own (NoButton),
  // while the buttons argument says that the left one is still down, which makes it a drag.
  QMouseEvent move(QEvent::MouseMove, cellCentre(ring + 1, 6), viewport()->mapToGlobal(cellCentre(ring + 1, 6)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport(), &move);
  QTest::mouseRelease(viewport(), Qt::LeftButton, {}, cellCentre(ring + 1, 6));
  const auto b = sel::bounds(page.state);
  // The bounds are optional and must be checked before they are read. They include their last
  // column: the drag ends in column 6 and c1 is 6, not 7.
  ASSERT_TRUE(b);
  EXPECT_EQ(b->r0, ring);
  EXPECT_EQ(b->c1, 6);

  key(Qt::Key_3);
  for (int r : {ring, ring + 1})
    for (int c = 3; c <= 6; ++c) EXPECT_EQ(page.state.gridEls.at(r, c).water(), 3) << r << "," << c;
  // A digit records one entry for each cell it sets: 2 rows by 4 columns (3 to 6) make 8.
  EXPECT_EQ(window->history().entries().size(), 8u);

  // Digits typed into the time field are text, not levels.
  QLineEdit* field = window->controlPanel().currentTimeField();
  // The 5 typed here differs from the 3 already in the cells, so a key that leaked through to the
  // grid would show in the check below.
  field->setFocus();
  QTest::keyClick(field, Qt::Key_5);
  EXPECT_EQ(page.state.gridEls.at(ring, 3).water(), 3);

  // A right-click with the selection active clears the selection's cells.
  QTest::mouseClick(viewport(), Qt::RightButton, {}, cellCentre(ring + 5, 20));
  // The right-click landed five rows down in column 20, outside the selected block. That column 3
  // is emptied shows that the selection, not the cell under the pointer, decides what is cleared.
  EXPECT_FALSE(page.state.gridEls.at(ring, 3).hasWater());
  EXPECT_FALSE(page.state.selection.active);

  // Escape clears a selection; Ctrl+Z opens the history instead of undoing.
  QTest::mouseClick(viewport(), Qt::LeftButton, Qt::ShiftModifier, cellCentre(ring, 8));
  EXPECT_TRUE(page.state.selection.active);
  window->gridView().setFocus();
  key(Qt::Key_Escape);
  EXPECT_FALSE(page.state.selection.active);
  // An undo takes an entry off this list, so an unchanged count proves that Ctrl+Z undid nothing.
  const std::size_t entries = window->history().entries().size();
  key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(window->history().entries().size(), entries);
  // Finding the dialog through activeModalWidget also shows that it is modal. It is closed again
  // before the grid gets more input.
  QWidget* dialog = QApplication::activeModalWidget();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->objectName(), "undoHistoryDialog");
  dialog->close();

  // Redo by Ctrl+Shift+Z, Ctrl+Y and the Editing dropdown, each after an undo.
  auto undoOne = [&] {
    // Takes back the level 4 set below and checks that the cell is empty; without that check a
    // redo that did nothing would still find 4 and pass.
    window->editor().undo(1);
    EXPECT_FALSE(page.state.gridEls.at(ring, 20).hasWater());
  };
  QTest::mouseClick(viewport(), Qt::LeftButton, Qt::ShiftModifier, cellCentre(ring, 20));
  window->gridView().setFocus();
  key(Qt::Key_4);
  ASSERT_EQ(page.state.gridEls.at(ring, 20).water(), 4);
  // The ways to redo are held as functions so that the same loop can try each on the same entry.
  // The menu item is looked up when its function runs.
  const std::vector<std::function<void()>> redoes = {
      [&] { key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); },
      [&] { key(Qt::Key_Y, Qt::ControlModifier); },
      [&] { QTest::mouseClick(window->toolbar().editing()->item("Redo"), Qt::LeftButton); },
  };
  // Every pass begins with level 4 in the cell, undoes it to empty and expects the redo to bring 4
  // back, which sets up the next pass. The index in the message tells which way failed.
  for (std::size_t i = 0; i < redoes.size(); ++i) {
    undoOne();
    redoes[i]();
    EXPECT_EQ(page.state.gridEls.at(ring, 20).water(), 4) << i;
  }
}

// Entries of the show before a load would write its cells into the loaded one.
TEST_F(EditingInputTest, LoadingAFountainFileForgetsUndoAndRedo) {
  const int ring = rows::FIRST_WATER;
  // Three calls make three entries. Undoing one leaves 2 entries and 1 undone, so both lists have
  // something to lose when the file is loaded.
  for (int c : {3, 4, 5}) window->editor().water().set(ring, c, 2);
  window->editor().undo(1);
  ASSERT_EQ(window->history().entries().size(), 2u);
  ASSERT_EQ(window->history().undone().size(), 1u);
  // The show is loaded from its own text, so the cells should come back the same and a difference
  // can lie in the history alone.
  window->fountainFiles().loadFountainText(window->fountainFiles().fountainText());
  EXPECT_TRUE(window->history().entries().empty());
  EXPECT_TRUE(window->history().undone().empty());
  // With both lists empty, undo and redo report 0 steps.
  EXPECT_EQ(window->editor().undo(), 0);
  EXPECT_EQ(window->editor().redo(), 0);
  // Column 4 was not undone, so it is part of the text that was loaded: the load forgets the
  // history but not the levels.
  EXPECT_EQ(page.state.gridEls.at(ring, 4).water(), 2);
}

// After an edit elsewhere the fountain shows the edited column while the
// playhead stays put: the simulator says which moment it shows.
TEST_F(EditingInputTest, TheSimulatorSaysWhichMomentItShows) {
  QLabel* label = nullptr;
  // Looks the label up afresh on each call and stores it in the outer variable, which is null
  // until then. The text check below depends on a call having been made first.
  auto shown = [&] {
    label = window->simulatorSection().shownTimeLabel();
    return label && label->isVisible();
  };
  EXPECT_FALSE(shown());
  // A column lasts a tenth of a second, so column 40 is the moment 4.0 s, shown as 0:04.0.
  window->editor().water().set(rows::FIRST_WATER, 40, 3);
  ASSERT_TRUE(shown());
  EXPECT_EQ(label->text(), "showing 0:04.0");
  // Moves the playhead to the start of the edited column; the two moments are then the same and
  // the label has nothing to say.
  window->transport().seekTo(4.0);
  EXPECT_FALSE(shown()) << "the playhead and the fountain agree";
}

TEST_F(EditingInputTest, QuitIsInTheFileMenuWithItsShortcut) {
  QAction* quit = window->findChild<QAction*>("quitAction");
  ASSERT_TRUE(quit);
  // Compared with Qt's standard key for quitting, which depends on the platform, and not with a
  // fixed Ctrl+Q.
  EXPECT_EQ(quit->shortcut(), QKeySequence(QKeySequence::Quit));
  for (QAction* a : window->findChildren<QAction*>())
    EXPECT_FALSE(a->text().contains("(Ctrl+")) << a->text().toStdString() << ": shortcuts belong in their column";
  // The show counts as saved before quitting, so unsaved changes play no part in whether the
  // window closes.
  page.state.markSaved();
  quit->trigger();
  EXPECT_FALSE(window->isVisible());
}

TEST_F(EditingInputTest, PaletteKeysFillAndClickPaint) {
  window->gridView().setFocus();
  key(Qt::Key_C);
  PaletteWindow& palette = window->palette();
  ASSERT_FALSE(palette.isHidden());
  // The colour is set on the model and not through the window's controls, so the window has to be
  // told to catch up by syncFromModel.
  palette.model().chooseColor("#FF0000");
  palette.syncFromModel();
  // Shift-drag over the Back Row (its category is open at start), then F.
  GridView& grid = window->gridView();
  // Brings the row to 100 px below the top of the viewport, as far as the bar's range allows. It
  // must come before the cellCentre calls, which read the bar's value.
  grid.verticalScrollBar()->setValue(grid.rowTop(rows::BACK_ROW) - 100);
  QTest::mousePress(viewport(), Qt::LeftButton, Qt::ShiftModifier, cellCentre(rows::BACK_ROW, 5));
  QMouseEvent move(QEvent::MouseMove, cellCentre(rows::BACK_ROW, 8), viewport()->mapToGlobal(cellCentre(rows::BACK_ROW, 8)),
                   Qt::NoButton, Qt::LeftButton, Qt::ShiftModifier);
  QApplication::sendEvent(viewport(), &move);
  QTest::mouseRelease(viewport(), Qt::LeftButton, Qt::ShiftModifier, cellCentre(rows::BACK_ROW, 8));
  key(Qt::Key_F);
  for (int c = 5; c <= 8; ++c) EXPECT_EQ(colorRgb(page.state.gridEls.at(rows::BACK_ROW, c).shown), 0xFF0000u) << c;
  EXPECT_FALSE(page.state.selection.active);  // a fill clears the selection

  // With the palette open a click paints, as one undo entry.
  palette.model().chooseColor("#00FF00");
  // Counted after the fill, so the difference of 1 belongs to the click alone.
  const std::size_t before = window->history().entries().size();
  QTest::mouseClick(viewport(), Qt::LeftButton, {}, cellCentre(rows::BACK_ROW, 12));
  EXPECT_EQ(colorRgb(page.state.gridEls.at(rows::BACK_ROW, 12).color), 0x00FF00u);
  EXPECT_EQ(window->history().entries().size(), before + 1);
}

TEST_F(EditingInputTest, CopyPasteKeysAndRangeCopyThroughTheTimeline) {
  const int ring = rows::FIRST_WATER;
  // Written straight into the state, past the editor, so these two cells add nothing to the undo
  // history.
  for (int c = 3; c <= 4; ++c) {
    page.state.gridEls.at(ring, c).setWater(2);
    page.state.gridEls.at(ring, c).mark = Mark::WaterLevel;
  }
  // Drags from a to b with Shift held through press, move and release. The same cell for both
  // gives a selection of one cell, as used for the paste target.
  auto shiftSelect = [&](CellPos a, CellPos b) {
    QTest::mousePress(viewport(), Qt::LeftButton, Qt::ShiftModifier, cellCentre(a.row, a.col));
    QMouseEvent move(QEvent::MouseMove, cellCentre(b.row, b.col), viewport()->mapToGlobal(cellCentre(b.row, b.col)),
                     Qt::NoButton, Qt::LeftButton, Qt::ShiftModifier);
    QApplication::sendEvent(viewport(), &move);
    QTest::mouseRelease(viewport(), Qt::LeftButton, Qt::ShiftModifier, cellCentre(b.row, b.col));
  };
  shiftSelect({ring, 3}, {ring, 4});
  window->gridView().setFocus();
  key(Qt::Key_C, Qt::ControlModifier);
  EXPECT_FALSE(page.state.selection.active);  // copied, then cleared
  shiftSelect({ring, 20}, {ring, 20});
  key(Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(page.state.gridEls.at(ring, 20).water(), 2);
  // The paste target was the single cell in column 20, yet column 21 is filled too: the selection
  // gives the place to start, and the copied block gives the size.
  EXPECT_EQ(page.state.gridEls.at(ring, 21).water(), 2);
  EXPECT_EQ(window->history().entries().back().description, "Paste 2 cell(s)");

  // Copy Range from the Editing dropdown, then two picks on the WATER header.
  QTest::mouseClick(window->toolbar().editing()->item("Copy Range"), Qt::LeftButton);
  EXPECT_TRUE(page.state.rangeSelection.active);
  // The ends are picked from right to left, 4 and then 2; the stored range is put in order, so
  // startCol is 2 and endCol 4.
  QTest::mouseClick(viewport(), Qt::LeftButton, {}, cellCentre(rows::WATER_HEADER, 4));
  QTest::mouseClick(viewport(), Qt::LeftButton, {}, cellCentre(rows::WATER_HEADER, 2));
  ASSERT_TRUE(page.state.rangeSelection.copiedData.is_object());
  EXPECT_EQ(page.state.rangeSelection.copiedData["startCol"], 2);
  EXPECT_EQ(page.state.rangeSelection.copiedData["endCol"], 4);
  // The picks were made on the header row, but the highlight reaches the water rows below it.
  // Column 3 lies between the two picked columns, so the inside of the range is marked as well.
  EXPECT_TRUE(page.state.gridEls.at(ring, 3).has(cellflags::RANGE_HIGHLIGHT));
  key(Qt::Key_Escape);
  EXPECT_FALSE(page.state.rangeSelection.active);
  EXPECT_FALSE(page.state.gridEls.at(ring, 3).has(cellflags::RANGE_HIGHLIGHT));
}

TEST_F(EditingInputTest, PlaybackDropdownOpensOnHoverAndClosesAfterLeaving) {
  // The Playback view dropdown opens on hover and marks the chosen mode.
  QToolButton* playbackButton = window->controlPanel().button("playback");
  HoverDropdown* playback = window->toolbar().playback();
  // Enter and Leave are sent directly, so the result does not depend on where the real pointer
  // happens to be.
  QEvent enter(QEvent::Enter);
  QApplication::sendEvent(playbackButton, &enter);
  ASSERT_FALSE(playback->isHidden());
  QTest::mouseClick(playback->item("Just Lights"), Qt::LeftButton);
  EXPECT_TRUE(playback->isHidden());  // choosing closes at once
  EXPECT_EQ(window->transport().playbackViewMode(), "just-lights");
  EXPECT_TRUE(playback->item("Just Lights")->property("highlighted").toBool());
  EXPECT_FALSE(playback->item("Show All")->property("highlighted").toBool());
  // Leaving the button closes it 200 ms later unless the pointer comes back.
  QApplication::sendEvent(playbackButton, &enter);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(playbackButton, &leave);
  // Entering the dropdown calls off the closing that leaving the button began: 260 ms is past the
  // 200 ms limit and it is still open.
  QApplication::sendEvent(playback, &enter);
  clock.advanceBy(260);
  EXPECT_FALSE(playback->isHidden());
  QApplication::sendEvent(playback, &leave);
  // The manual clock lets both sides of the limit be checked: still open at 199 ms, closed at 200
  // ms.
  clock.advanceBy(199);
  EXPECT_FALSE(playback->isHidden());
  clock.advanceBy(1);
  EXPECT_TRUE(playback->isHidden());
}

TEST_F(EditingInputTest, TheEditMarkerSwitchIsStoredAndShown) {
  QToolButton* mode = window->controlPanel().button("mode");
  // The tooltip names the mode that a click would switch to, not the current one, so it changes to
  // the other text after the click.
  EXPECT_EQ(mode->toolTip(), "Switch to Marker Mode");
  QTest::mouseClick(mode, Qt::LeftButton);
  EXPECT_TRUE(page.state.markerMode);
  // The settings store holds text, so the switch is kept as the word "true".
  EXPECT_EQ(settings.get("markerMode"), "true");
  EXPECT_EQ(mode->toolTip(), "Switch to Edit Mode");
}

TEST_F(EditingInputTest, GridHandleAndScrollbarKeepUsableSizes) {
  // The grid's height handle stops at 220 and 1000 px.
  EXPECT_EQ(MainWindow::clampGridHeight(50), 220);
  EXPECT_EQ(MainWindow::clampGridHeight(640), 640);
  EXPECT_EQ(MainWindow::clampGridHeight(4000), 1000);

  // The grid's scrollbar thumb is never narrower than 30 px.
  QScrollBar* bar = window->gridView().horizontalScrollBar();
  // So large a range makes a thumb drawn in proportion to the page step narrower than a pixel, and
  // the minimum width has to take over.
  bar->setRange(0, 10'000'000);
  // Filled in field by field because QScrollBar's own initStyleOption is protected and cannot be
  // called from here.
  QStyleOptionSlider opt;
  opt.initFrom(bar);
  opt.orientation = Qt::Horizontal;
  opt.minimum = bar->minimum();
  opt.maximum = bar->maximum();
  opt.pageStep = bar->pageStep();
  opt.sliderPosition = bar->value();
  opt.subControls = QStyle::SC_All;
  const QRect thumb = bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, bar);
  EXPECT_GE(thumb.width(), 30);
}

TEST_F(EditingInputTest, WaveRowSelectionOpensTheWaveBuilderAndAddWaveMarksTheStretch) {
  // A drag over 25 Wave-row cells, then W.
  QTest::mousePress(viewport(), Qt::LeftButton, {}, cellCentre(rows::WAVE, 10));
  QMouseEvent move(QEvent::MouseMove, cellCentre(rows::WAVE, 34), viewport()->mapToGlobal(cellCentre(rows::WAVE, 34)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport(), &move);
  QTest::mouseRelease(viewport(), Qt::LeftButton, {}, cellCentre(rows::WAVE, 34));
  // Both ends count: columns 10 to 34 are 25 cells, or 2.5 s at a tenth of a second each, the
  // total that the dialog shows.
  ASSERT_EQ(page.state.waveSelection.size(), 25u);
  key(Qt::Key_W);
  WaveBuilderDialog* dialog = WaveBuilderDialog::openOver(window.get());
  ASSERT_NE(dialog, nullptr);
  auto* total = dialog->findChild<QLabel*>("waveTotalText");
  EXPECT_EQ(total->text(), "0:02.5");
  // Action 1: modules 2 and 5 (the default group goes), wave right to left.
  auto click = [dialog](const char* name) {
    auto* b = dialog->findChild<QPushButton*>(name);
    ASSERT_NE(b, nullptr) << name;
    b->click();
  };
  click("waveGroup1_all");
  click("waveModule1_2");
  click("waveModule1_5");
  EXPECT_FALSE(dialog->findChild<QPushButton*>("waveGroup2_odd")->isEnabled());
  click("waveDirection1_rtl");
  click("waveAction1_wave");
  // Choosing the wave raises the total from 2.5 s to 3.5 s, so the builder's own length and not
  // the selection's 25 cells decides how much is marked.
  EXPECT_EQ(total->text(), "0:03.5");
  click("waveAddButton");
  EXPECT_EQ(WaveBuilderDialog::openOver(window.get()), nullptr);
  const Grid& grid = page.state.gridEls;
  // 3.5 s is 35 columns from column 10, so 44 is the last one marked and 45 must stay free.
  for (int c = 10; c <= 44; ++c) EXPECT_TRUE(grid.at(rows::WAVE, c).has(cellflags::WAVE_MARKED)) << c;
  EXPECT_FALSE(grid.at(rows::WAVE, 45).has(cellflags::WAVE_MARKED));
  EXPECT_EQ(grid.markText(rows::WAVE, 10), "W");
  EXPECT_TRUE(page.state.waveSelection.empty());
  EXPECT_EQ(window->history().entries().back().type, "wave");

  // W with nothing selected says so; the toolbar's Wave dropdown offers the builder.
  key(Qt::Key_W);
  EXPECT_EQ(WaveBuilderDialog::openOver(window.get()), nullptr);
  EXPECT_NE(window->toolbar().wave()->item("Wave Builder"), nullptr);
  window->toolbar().wave()->item("Custom Wave")->click();
  EXPECT_NE(WaveSequenceBuilderWindow::current(window.get()), nullptr);
  // Closed before the next step, which goes back to the grid.
  WaveSequenceBuilderWindow::current(window.get())->closeWindow();

  // A click on the "W" opens the dialog on the stored record; Escape closes it.
  QTest::mouseClick(viewport(), Qt::LeftButton, {}, cellCentre(rows::WAVE, 10));
  dialog = WaveBuilderDialog::openOver(window.get());
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->findChild<QPushButton*>("waveModule1_5")->isChecked());
  EXPECT_TRUE(dialog->findChild<QPushButton*>("waveAction1_wave")->isChecked());
  dialog->findChild<QPushButton*>("waveCancelButton")->click();
  EXPECT_EQ(WaveBuilderDialog::openOver(window.get()), nullptr);
  // The click on the "W" selected the whole stored stretch, 35 cells, and not the 25 of the first
  // drag. The next W needs this selection to open the dialog again.
  EXPECT_EQ(page.state.waveSelection.size(), 35u);  // Cancel keeps the selection
  key(Qt::Key_W);
  dialog = WaveBuilderDialog::openOver(window.get());
  ASSERT_NE(dialog, nullptr);
  QTest::keyClick(dialog, Qt::Key_Escape);
  EXPECT_EQ(WaveBuilderDialog::openOver(window.get()), nullptr);
  // The first Escape went to the dialog and closed it; this second one goes to the grid and clears
  // the selection.
  key(Qt::Key_Escape);
  EXPECT_TRUE(page.state.waveSelection.empty());
}

TEST_F(EditingInputTest, SavedSequenceIsListedLoadedAndSetFromThePopup) {
  page.state.gridEls.at(rows::FIRST_WATER, 5).setWater(2);
  // A block of 2 by 2 cells with water in its top left cell alone; the empty cells still count in
  // the "2×2 cells" of the list.
  sel::set(page.state, {rows::FIRST_WATER, 5}, {rows::FIRST_WATER + 1, 6});
  key(Qt::Key_S);
  SaveSequenceDialog* save = SaveSequenceDialog::current(window.get());
  ASSERT_NE(save, nullptr);
  EXPECT_EQ(save->okButton()->text(), "Save");
  save->okButton()->click();  // no name: stays open
  ASSERT_EQ(SaveSequenceDialog::current(window.get()), save);
  // The markup in the name is deliberate: the list must show the tags as typed, which the checks
  // on the label's text and its PlainText format confirm.
  QTest::keyClicks(save->field(), "<b>Rings</b>");
  QTest::keyClick(save->field(), Qt::Key_Return);
  EXPECT_EQ(SaveSequenceDialog::current(window.get()), nullptr);

  window->controlPanel().button("sequences")->click();
  auto* list = window->findChild<SequencesDialog*>("sequencesDialog");
  ASSERT_NE(list, nullptr);
  // The Undo History waits while the list is open.
  EXPECT_EQ(UndoHistoryDialog::open(window->editor(), window.get()), nullptr);
  auto* item = list->findChild<QPushButton*>("sequenceItem");
  ASSERT_NE(item, nullptr);
  const auto labels = item->findChildren<QLabel*>();
  ASSERT_FALSE(labels.isEmpty());
  // The literal is split after \x97 because a hex escape takes in every hex digit that follows, so
  // the 2 of "2 cells" would become part of it.
  EXPECT_TRUE(labels[0]->text().startsWith(QString::fromUtf8("\xF0\x9F\x92\xA7 <b>Rings</b>\n2\xC3\x97" "2 cells")));
  EXPECT_EQ(labels[0]->textFormat(), Qt::PlainText);
  item->click();
  // Choosing an item writes no cells yet; it arms the paste, and the next click in the grid gives
  // the place.
  EXPECT_TRUE(page.state.sequenceReadyToPaste);

  QTest::mousePress(viewport(), Qt::LeftButton, {}, cellCentre(rows::FIRST_WATER, 30));
  QTest::mouseRelease(viewport(), Qt::LeftButton, {}, cellCentre(rows::FIRST_WATER, 30));
  auto* popup = window->findChild<SequencePastePopup*>("sequencePastePopup");
  ASSERT_NE(popup, nullptr);
  ASSERT_TRUE(popup->isVisible());
  popup->findChild<QPushButton*>("sequenceSet")->click();
  EXPECT_FALSE(popup->isVisible());
  // The block's top left cell, which held level 2, lands on the clicked column 30. Setting it also
  // disarms the paste, so a later click is an ordinary one.
  EXPECT_EQ(page.state.gridEls.at(rows::FIRST_WATER, 30).water(), 2);
  EXPECT_FALSE(page.state.sequenceReadyToPaste);
}

}  // namespace
}  // namespace tival
