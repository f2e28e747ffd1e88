/*
 * Drives the CTL review window as a user would, with keys and clicks on its own widgets, and reads
 * back its labels and text. Each test starts from a fresh five-second show with one red cell, so
 * command counts, line numbers and search hits are known beforehand. Windows are held by QPointer,
 * which turns null once the widget is destroyed, and that is how closing is observed.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include "ctl/CTLGenerator.h"
#include "ctl/view/CtlReviewWindow.h"
#include "document/CellOps.h"
#include "document/GridModel.h"
#include "support/FakeDialogs.h"
#include "verify/CtlReplayCheck.h"

namespace tival {
namespace {

class CtlReviewWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Five seconds give 50 columns at ten a second, so the cell painted at column 10 lies at 1.0
    // s.
    setDuration(state, 5.0);
    build(state);
    paintCell(state, nullptr, rows::BACK_ROW, 10, 0xFF0000);
    host.resize(1000, 800);
    // The host has to be shown, because isVisible() on a child is true only while its ancestors
    // are visible too.
    host.show();
  }
  State state;
  CommandCache cache;
  WaveConfigCache waves;
  CTLGenerator gen{state, cache, waves};
  FakeDialogs dialogs;
  QWidget host;
};

TEST_F(CtlReviewWindowTest, ShowsCountSearchesAndTogglesLegend) {
  QPointer<CtlReviewWindow> w = CtlReviewWindow::open(&host, gen, dialogs);
  ASSERT_TRUE(w);
  EXPECT_EQ(w->titleLabel()->text(), "CTL File Review - Commands = 10");
  EXPECT_EQ(w->textView()->document()->blockCount(), 3);
  EXPECT_LE(w->panel()->width(), 900);
  // The listing holds the value as "FF0000", so the lower-case query also shows that the search
  // ignores case.
  QTest::keyClicks(w->searchField(), "ff0000");
  EXPECT_EQ(w->resultLabel()->text(), "1 match");
  w->searchField()->setText("00:01");
  EXPECT_EQ(w->resultLabel()->text(), "No matches");
  // An empty field must blank the label; "No matches" is kept for a query that was really tried.
  w->searchField()->clear();
  EXPECT_EQ(w->resultLabel()->text(), "");
  EXPECT_TRUE(w->legendToggle()->text().endsWith(QString::fromUtf8("\xE2\x96\xB6")));
  w->legendToggle()->click();
  EXPECT_TRUE(w->legendItems()->isVisible());
  EXPECT_TRUE(w->legendToggle()->text().endsWith(QString::fromUtf8("\xE2\x96\xBC")));
}

// Colour values keep their own colour; the ones too dark to read on the
// near-black page stand on a light chip.
TEST_F(CtlReviewWindowTest, DarkColourValuesStandOnAChip) {
  QPointer<CtlReviewWindow> w = CtlReviewWindow::open(&host, gen, dialogs);
  ASSERT_TRUE(w);
  // Looks in the block layout's format ranges, not in the character formats of the document, and
  // wants a range that covers exactly the given text. A miss adds a non-fatal failure and returns
  // a plain format, so the checks after it still run.
  auto formatOf = [&](int blockNo, const QString& text) {
    const QTextBlock block = w->textView()->document()->findBlockByNumber(blockNo);
    const int at = block.text().indexOf(text);
    for (const QTextLayout::FormatRange& r : block.layout()->formats())
      if (r.start == at && r.length == text.size()) return r.format;
    ADD_FAILURE() << text.toStdString();
    return QTextCharFormat();
  };
  const QTextCharFormat black = formatOf(1, "000000");
  EXPECT_EQ(black.foreground().color(), QColor(0, 0, 0));
  EXPECT_EQ(black.background().color(), QColor(0xD0, 0xD0, 0xD0));
  const QTextCharFormat red = formatOf(2, "FF0000");
  EXPECT_EQ(red.foreground().color(), QColor(0xFF, 0, 0));
  // The style is compared because an unset brush still reports black as its colour.
  EXPECT_EQ(red.background().style(), Qt::NoBrush);
}

TEST_F(CtlReviewWindowTest, VerifiesTheFileAgainstTheShow) {
  // Compares the window's text with the state as it is at the click, not as it was when the window
  // opened.
  auto verifier = [this](const std::string& text) {
    const CtlCheckResult r = checkCtlTextAgainstShow(state, text);
    return CtlReviewWindow::Verdict{r.isIdentical(), r.summary()};
  };
  QPointer<CtlReviewWindow> w = CtlReviewWindow::open(&host, gen, dialogs, verifier);
  ASSERT_TRUE(w && w->verifyButton());
  EXPECT_EQ(w->verifyButton()->text(), "Verify against the show");
  w->verifyButton()->click();
  EXPECT_EQ(w->verifyResult()->text(), "identical over 50 columns");
  w->close();

  // The show changed after the window opened: its text no longer matches.
  QPointer<CtlReviewWindow> stale = CtlReviewWindow::open(&host, gen, dialogs, verifier);
  paintCell(state, nullptr, rows::BACK_ROW, 20, 0x00FF00);
  stale->verifyButton()->click();
  // Column 20 at ten columns a second is 2.0 s, hence 00:02.0.
  EXPECT_TRUE(stale->verifyResult()->text().startsWith("first difference at 00:02.0 (column 20): backRow"))
      << stale->verifyResult()->text().toStdString();
  EXPECT_FALSE(CtlReviewWindow::open(&host, gen, dialogs)->verifyButton()) << "no show, no button";
}

TEST_F(CtlReviewWindowTest, ClosesByButtonVeilOrEscape) {
  QPointer<CtlReviewWindow> a = CtlReviewWindow::open(&host, gen, dialogs);
  a->closeButton()->click();
  // No event loop runs here, so the deferred delete has to be delivered by hand before the pointer
  // can turn null.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(a.isNull());

  QPointer<CtlReviewWindow> b = CtlReviewWindow::open(&host, gen, dialogs);
  QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(5, 5));  // on the veil
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(b.isNull());

  QPointer<CtlReviewWindow> c = CtlReviewWindow::open(&host, gen, dialogs);
  QTest::mouseClick(c, Qt::LeftButton, {}, c->panel()->geometry().center());  // inside: stays
  QTest::keyClick(c, Qt::Key_Escape);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(c.isNull());
}

}  // namespace
}  // namespace tival
