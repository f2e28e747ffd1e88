/*
 * Builds a short edit history and clicks rows of the undo and redo lists, then compares the number
 * of entries left with the water in the grid. A click acts on the chosen row and on those above
 * it, so the row index decides how many steps are taken. The second test covers the slot that the
 * list dialogs share, which lets one of them be open at a time.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QCoreApplication>

#include "document/GridModel.h"
#include "editor/History.h"
#include "editor/view/UndoHistoryDialog.h"
#include "support/EditorHarness.h"

namespace tival {
namespace {

TEST(UndoHistoryDialog, ListsNewestFirstAndUndoesOrRedoesUpToTheChosenItem) {
  EditorHarness h;
  State& state = h.state;
  History& history = h.editor.history();
  std::int64_t& now = h.now;
  now = 0;
  {
    UndoHistoryDialog empty(h.editor, nullptr);
    int found = 0;
    for (QLabel* l : empty.findChildren<QLabel*>())
      found += l->text() == "No actions to undo" || l->text() == "Nothing to redo";
    EXPECT_EQ(found, 2);
  }
  for (int i = 0; i < 5; ++i) {
    now = i * 1000;
    EditTransaction tx = h.editor.begin(EditKind::Water, "Water " + std::to_string(i));
    // Each entry has its own column, 10 to 14, so the grid shows which entries are in force.
    tx.touch(rows::FIRST_WATER, 10 + i);
    state.gridEls.at(rows::FIRST_WATER, 10 + i).setWater(2);
    tx.commit();
  }
  UndoHistoryDialog dialog(h.editor, nullptr);
  ASSERT_EQ(dialog.list()->count(), 5);
  EXPECT_TRUE(dialog.list()->item(0)->text().startsWith("Water 4\n"));
  EXPECT_TRUE(dialog.list()->item(0)->text().endsWith(QString::fromUtf8(" \xE2\x80\xA2 water")));
  emit dialog.list()->itemClicked(dialog.list()->item(2));  // the third item: three entries
  // Row 2 undoes Water 4, 3 and 2. Water 0 and 1 remain, so column 11 still has water and column
  // 12 has none.
  EXPECT_EQ(history.entries().size(), 2u);
  EXPECT_TRUE(state.gridEls.at(rows::FIRST_WATER, 11).hasWater());
  EXPECT_FALSE(state.gridEls.at(rows::FIRST_WATER, 12).hasWater());

  // The undone entries stand under them, the most recently undone first;
  // the second item redoes two.
  UndoHistoryDialog again(h.editor, nullptr);
  ASSERT_EQ(again.redoList()->count(), 3);
  EXPECT_TRUE(again.redoList()->item(0)->text().startsWith("Water 2\n"));
  EXPECT_TRUE(again.redoList()->item(2)->text().startsWith("Water 4\n"));
  emit again.redoList()->itemClicked(again.redoList()->item(1));
  // Row 1 redoes Water 2 and then Water 3, giving 2 + 2 = 4 entries; Water 4 in column 14 stays
  // undone.
  EXPECT_EQ(history.entries().size(), 4u);
  EXPECT_TRUE(state.gridEls.at(rows::FIRST_WATER, 13).hasWater());
  EXPECT_FALSE(state.gridEls.at(rows::FIRST_WATER, 14).hasWater());
  // The time is built as local time, so the expected text holds in any time zone.
  EXPECT_EQ(UndoHistoryDialog::timeText(QDateTime(QDate(2026, 12, 15), QTime(15, 7, 45)).toMSecsSinceEpoch()),
            "3:07:45 PM");
}

TEST(UndoHistoryDialog, OnlyOneListDialogAtATime) {
  EditorHarness h;
  Editor& history = h.editor;
  QPointer<UndoHistoryDialog> first = UndoHistoryDialog::open(history, nullptr);
  ASSERT_TRUE(first);
  EXPECT_EQ(UndoHistoryDialog::open(history, nullptr), nullptr);
  {
    ListDialogSlot sequencesList;  // the other list dialog
    first->close();
    // The closed dialog is deleted by a deferred event, which has to be delivered here before the
    // QPointer turns null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first);
    // The slot object still counts as an open dialog after the first one has gone; it gives the
    // place back at the end of this block.
    EXPECT_EQ(UndoHistoryDialog::open(history, nullptr), nullptr);
  }
  QPointer<UndoHistoryDialog> again = UndoHistoryDialog::open(history, nullptr);
  ASSERT_TRUE(again);
  delete again;
}

}  // namespace
}  // namespace tival
