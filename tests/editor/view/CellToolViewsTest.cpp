/*
 * Drives the sweep menu, the DMX value and note dialogs, the grid's orange underlines and the
 * ruler's note tags as real Qt widgets, and checks what is shown as well as what ends up in the
 * document. For the pop-ups, control runs from the editor's tools to the host, which opens a
 * widget; typed text comes back through a callback into the same tools, which validate and store
 * it. Closed widgets go away through deferred deletion, so a test has to flush that queue before
 * it checks that one is gone.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "widgets/TimelineScroll.h"
#include "document/CellOps.h"
#include "document/GridModel.h"
#include "document/view/GridView.h"
#include "editor/CellTools.h"
#include "editor/History.h"
#include "editor/SweepControls.h"
#include "editor/view/DmxValueDialog.h"
#include "editor/view/NoteDialog.h"
#include "editor/view/NoteMarks.h"
#include "audio/view/TimelineBands.h"
#include "editor/view/SweepMenuView.h"
#include "ports/ManualScheduler.h"
#include "support/EditorHarness.h"
#include "support/FakeDialogs.h"

namespace tival {
namespace {

// Deferred deletes normally wait for the event loop, which these tests never enter. The null
// receiver covers every object with such an event pending.
void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// The page's side of the editor as the window binds it: the pop-ups and
// dialogs shown for real.
struct ViewHost : RecordingHost {
  // Parent for both dialogs; it must be set before either is opened. The sweep menu test leaves it
  // null and sets sweepView instead, while DialogFixture does the reverse.
  QWidget* window = nullptr;
  SweepMenuView* sweepView = nullptr;
  void showSweepMenu(const SweepMenu& m) override { sweepView->present(m); }
  void hideSweepMenu() override { sweepView->dismiss(); }
  void showDmxDialog(int col, const std::string& text) override {
    // The column is captured by value because the callback runs after this method has returned,
    // when the user confirms.
    DmxValueDialog::open(window, QString::fromStdString(text),
                         [this, col](const std::string& t) { editor->cellTools().submitDmxValue(col, t); });
  }
  void showNoteDialog(int col) override {
    NoteDialog::open(window, [this, col](const std::string& t) { editor->cellTools().submitNote(col, t); });
  }
};

TEST(SweepMenuView, OpensBesideTheCellAndAClickSetsTheValue) {
  EditorHarness harness;
  State& state = harness.state;
  History& history = harness.editor.history();
  SweepControls& sweeps = harness.editor.sweeps();
  // Declared before the view so that it is destroyed after it. The view is a child living on the
  // stack, and a parent destroyed first would try to delete it.
  QWidget window;
  window.resize(800, 600);
  // Stands in for the grid's cell lookup and ignores the row. Column 0 gives a cell spanning x 100
  // to 120 with its top at 200, hence the expected menu position of 120 + 6 and 200 - 6.
  SweepMenuView view(sweeps, [](int, int col) { return QRect(100 + col, 200, 20, 20); }, &window);
  ViewHost host;
  host.editor = &harness.editor;
  host.sweepView = &view;
  harness.editor.setHost(&host);
  window.show();

  sweeps.openFor(rows::SPEED, 0);
  ASSERT_TRUE(view.isVisible());
  EXPECT_EQ(view.pos(), QPoint(126, 194));  // 6 px right of the cell, 6 px above its top
  ASSERT_EQ(view.items().size(), 9);  // the eight speeds and "BPM To Tempo"
  EXPECT_EQ(view.items()[5]->text(), "5 - Allegretto");

  QTest::mouseClick(view.items()[5], Qt::LeftButton);
  settle();
  EXPECT_FALSE(view.isVisible());
  // The sweep is kept as the character '5', not the number 5; a cell without one holds a plain 0,
  // as the cancelled direction menu shows below.
  EXPECT_EQ(state.gridEls.at(rows::SPEED, 0).sweep, '5');
  // The three escapes are the UTF-8 bytes of a bullet. The space after the last one also ends the
  // hex escape, which would otherwise swallow the "A" of the next word.
  EXPECT_EQ(history.entries().back().description, "Sweep Speed \xE2\x80\xA2 Allegretto");

  sweeps.openFor(rows::DIRECTION, 4);
  ASSERT_EQ(view.items().size(), 2);
  sweeps.close();  // Escape
  EXPECT_FALSE(view.isVisible());
  EXPECT_EQ(state.gridEls.at(rows::DIRECTION, 4).sweep, 0);
}

struct DialogFixture : EditorHarness {
  // Binding here is valid because the EditorHarness base, which holds the editor, is constructed
  // before this member.
  CellTools& tools = editor.cellTools();
  QWidget window;
  ViewHost viewHost;
  DialogFixture() {
    window.resize(1600, 1080);
    window.show();
    viewHost.editor = &editor;
    viewHost.window = &window;
    editor.setHost(&viewHost);
  }
  // An accepted DMX value is stored as mark text in this row; an empty string means the column has
  // none.
  std::string fireworks(int col) { return state.gridEls.markText(rows::FIREWORKS_SYNC, col); }
};

TEST(DmxValueDialog, EnterSubmitsTypedTextAndEscapeOrBackdropCancel) {
  DialogFixture f;
  f.tools.openDmxDialog(7);
  // QPointer becomes null when the dialog is destroyed, so it can be tested after closing, where a
  // raw pointer would dangle.
  QPointer<DmxValueDialog> d = DmxValueDialog::current(&f.window);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->geometry(), f.window.rect());
  EXPECT_EQ(d->field()->placeholderText(), "0-255");
  // One above the top of the range: the dialog still closes, but the value is refused with an
  // alert and the cell stays empty.
  QTest::keyClicks(d->field(), "256");
  QTest::keyClick(d->field(), Qt::Key_Return);
  settle();
  EXPECT_FALSE(d);
  EXPECT_EQ(f.dialogs.lastAlert(), "Please enter a valid number between 0 and 255.");
  EXPECT_EQ(f.fireworks(7), "");

  f.tools.openDmxDialog(7);
  d = DmxValueDialog::current(&f.window);
  // Fractions are cut off, not rounded: 12.7 is stored as 12, where rounding would give 13.
  QTest::keyClicks(d->field(), "12.7");
  QTest::mouseClick(d->okButton(), Qt::LeftButton);
  settle();
  EXPECT_EQ(f.fireworks(7), "12");

  // Opened with the current text, selected; Escape changes nothing.
  f.tools.openDmxDialog(7);
  d = DmxValueDialog::current(&f.window);
  EXPECT_EQ(d->field()->text(), "12");
  EXPECT_EQ(d->field()->selectedText(), "12");
  // Typing replaces the selected "12", so the field holds a valid 99 when Escape discards it.
  QTest::keyClicks(d->field(), "99");
  QTest::keyClick(d->field(), Qt::Key_Escape);
  settle();
  EXPECT_FALSE(d);
  EXPECT_EQ(f.fireworks(7), "12");

  // A click on the backdrop cancels; one inside the panel does not.
  f.tools.openDmxDialog(7);
  d = DmxValueDialog::current(&f.window);
  // The click goes straight to the dialog, which fills the window, so the dialog itself has to
  // compare the position with the panel's geometry.
  QTest::mouseClick(d, Qt::LeftButton, {}, d->panel()->geometry().center());
  EXPECT_TRUE(d);
  QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(5, 5));
  settle();
  EXPECT_FALSE(d);
  EXPECT_EQ(f.fireworks(7), "12");

  // A new dialog replaces an open one.
  f.tools.openDmxDialog(7);
  QPointer<DmxValueDialog> first = DmxValueDialog::current(&f.window);
  f.tools.openDmxDialog(8);
  settle();
  EXPECT_FALSE(first);
  // Counted after settle(), since a closed dialog stays a child of the window until its deferred
  // delete has run.
  EXPECT_EQ(f.window.findChildren<DmxValueDialog*>().size(), 1);
}

TEST(NoteDialog, StartsEmptyTakesFiftyCharactersAndOkWithoutTypingDeletes) {
  DialogFixture f;
  f.tools.noteClicked(20);
  QPointer<NoteDialog> d = NoteDialog::current(&f.window);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->width(), 320);
  EXPECT_EQ(d->geometry().center(), f.window.rect().center());
  EXPECT_EQ(d->field()->placeholderText(), "Type your note...");
  QTest::keyClicks(d->field(), QString(60, QChar('n')));
  EXPECT_EQ(d->field()->text().size(), 50);
  QTest::mouseClick(d->okButton(), Qt::LeftButton);
  settle();
  EXPECT_FALSE(d);
  // The 50 accepted characters are stored wrapped at 30 per line: 30, a line break, then the
  // remaining 20.
  EXPECT_EQ(noteText(f.state.gridEls, 20), std::string(30, 'n') + "\n" + std::string(20, 'n'));

  f.tools.noteClicked(20);
  d = NoteDialog::current(&f.window);
  // Unlike the DMX dialog, the field does not offer the existing text, so pressing OK straight
  // away submits an empty note, which deletes the old one.
  EXPECT_EQ(d->field()->text(), "");
  QTest::keyClick(d->field(), Qt::Key_Escape);  // Cancel keeps the note
  settle();
  EXPECT_FALSE(d);
  EXPECT_FALSE(noteText(f.state.gridEls, 20).empty());

  f.tools.noteClicked(20);
  d = NoteDialog::current(&f.window);
  QTest::mouseClick(d->okButton(), Qt::LeftButton);
  settle();
  EXPECT_EQ(f.state.gridEls.at(rows::WATER_HEADER, 20).mark, Mark::None);

  f.state.rangeSelection.active = true;  // a range mode: clicks do nothing
  f.tools.noteClicked(20);
  EXPECT_EQ(NoteDialog::current(&f.window), nullptr);
}

TEST(GridViewIndicators, SweepingAndPeacockCellsCarryTheOrangeUnderline) {
  State state;
  build(state);
  // A speed stays in force until it is changed, so the underline starts at column 3 and still
  // shows at column 30, but not at column 2.
  setSweepValue(state.gridEls, rows::SPEED, 3, '4');
  // Red at column 10 lasts until black at column 20 ends it, so columns 10 to 19 count as lit. The
  // colour is painted three rows below the row that shows the underline.
  paintCell(state, nullptr, rows::PEACOCK_LIGHTS + 3, 10, 0xFF0000);
  paintCell(state, nullptr, rows::PEACOCK_LIGHTS + 3, 20, 0x000000);
  refreshSweepingIndicator(state);
  updatePeacockLightsIndicators(state);
  TimelineScroll timeline;
  GridView view(state, timeline);
  // Wide enough for 40 columns, so the furthest one sampled, column 30, is inside the image.
  view.resize(WF_OFFSET + 40 * COL_W, 1400);
  view.show();  // lays out the viewport
  QCoreApplication::processEvents();
  QImage image(view.viewport()->size(), QImage::Format_RGB32);
  {
    // The scope ends the painter before any pixel is read.
    QPainter p(&image);
    view.paintGrid(p, image.rect());
  }
  const auto& visible = view.visibleRows();
  auto underlineAt = [&](int row, int col) {
    // The y position follows from the row's place among the visible rows, not from its row number,
    // because hidden rows take no space.
    const int index = static_cast<int>(std::find(visible.begin(), visible.end(), row) - visible.begin());
    EXPECT_EQ(view.cellRect(row, col), QRect(WF_OFFSET + col * COL_W, index * ROW_H, COL_W, ROW_H));
    return QColor(image.pixel(WF_OFFSET + col * COL_W + 8, index * ROW_H + ROW_H - 2)) == QColor(0xFF, 0xA5, 0x00);
  };
  EXPECT_FALSE(underlineAt(rows::SWEEP_CONTROLS, 2));
  EXPECT_TRUE(underlineAt(rows::SWEEP_CONTROLS, 3));
  EXPECT_TRUE(underlineAt(rows::SWEEP_CONTROLS, 30));
  EXPECT_FALSE(underlineAt(rows::PEACOCK_LIGHTS, 9));
  EXPECT_TRUE(underlineAt(rows::PEACOCK_LIGHTS, 19));
  EXPECT_FALSE(underlineAt(rows::PEACOCK_LIGHTS, 20));
}

}  // namespace
}  // namespace tival

namespace tival {
namespace {

TEST(NoteMarks, RulerTagsEachNoteWhileStopped) {
  State state;
  build(state);
  setNote(state.gridEls, 5, "Chorus");
  TimelineScroll timeline;
  MarkerBand band(timeline);
  band.resize(800, 34);
  refreshNoteMarks(band, state.gridEls);
  ASSERT_EQ(band.noteMarks().size(), 1u);
  EXPECT_EQ(band.noteMarks()[0].col, 5);
  // Samples one pixel, 2 px into column 5, and accepts a range of reds instead of one exact
  // colour.
  auto tagged = [&] {
    const QImage image = band.grab().toImage();
    const QColor c = image.pixelColor(WF_OFFSET + 5 * COL_W + 2, 12);
    return c.red() > 180 && c.green() < 90;
  };
  EXPECT_TRUE(tagged());
  band.setPlaying(true);
  EXPECT_FALSE(tagged());
  // Playback is stopped before the note is cleared, so the missing tag can only come from the
  // removed note.
  band.setPlaying(false);
  setNote(state.gridEls, 5, "");
  refreshNoteMarks(band, state.gridEls);
  EXPECT_FALSE(tagged());
}

}  // namespace
}  // namespace tival
