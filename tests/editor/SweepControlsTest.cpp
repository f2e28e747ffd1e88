/*
 * Checks the lists of the Speed, Direction and Distance rows and the edits made through them. An
 * edit changes one cell, and with it the column's summary in the Sweep Controls row, the sweeping
 * marks, the history, the preview and the cached commands. The tests follow these together,
 * because the summary and the marks are derived from the cell values and must also be right after
 * a clear or an undo.
 */
#include <gtest/gtest.h>

#include "document/CellOps.h"
#include "document/GridModel.h"
#include "editor/History.h"
#include "editor/SweepControls.h"
#include "support/EditorHarness.h"

namespace tival {
namespace {

struct Fixture : EditorHarness {
  // These references point into the harness, which as the base class is built before them. They
  // show the live state, so a test needs no second lookup after an edit.
  History& history = editor.history();
  SweepControls& sweeps = editor.sweeps();
  std::vector<int>& rendered = host.rendered;
  const int& menusShown = host.sweepMenusShown;
  const int& menusHidden = host.sweepMenusHidden;
  std::vector<int> invalidatedCols;

  Fixture() { seedCache({11, 12}); }
  // Notes the first seeded column whose cached commands the last edit
  // dropped, and seeds them again.
  const std::vector<int>& invalidated() {
    // Column 11 is looked at first, so an edit that drops too much is noted as 11. Three entries
    // of 12 therefore also prove that the neighbouring column kept its cached commands each time.
    for (int c : {11, 12})
      if (dropped(c)) {
        invalidatedCols.push_back(c);
        break;
      }
    // Seeding again lets the next call see just the drops of the edit that follows it.
    seedCache({11, 12});
    return invalidatedCols;
  }
  const Grid& grid() const { return state.gridEls; }
  bool sweeping(int col) const { return grid().at(rows::SWEEP_CONTROLS, col).has(cellflags::SWEEPING); }
  std::string lastLabel() const { return history.entries().empty() ? "" : history.entries().back().description; }
};

TEST(SweepControls, ListsOfferEveryValueOfTheirRow) {
  const auto speed = SweepControls::menuItems(rows::SPEED);
  // Eight speeds, 0 to 7, and the tempo command at the end make nine.
  ASSERT_EQ(speed.size(), 9u);
  EXPECT_EQ(speed.front().label, "0 - Stop");
  EXPECT_EQ(speed[3].label, "3 - Andante");
  EXPECT_EQ(speed[7].label, "7 - Presto");
  EXPECT_EQ(speed.back().label, "BPM To Tempo");
  EXPECT_EQ(speed.back().action, SweepMenuItem::Action::BpmToTempo);
  EXPECT_EQ(SweepControls::menuItems(rows::DIRECTION)[0].label, "Together");
  EXPECT_EQ(SweepControls::menuItems(rows::DIRECTION)[1].label, "Opposed");
  EXPECT_EQ(SweepControls::menuItems(rows::DISTANCE)[0].label, "Long");
  EXPECT_EQ(SweepControls::menuItems(rows::DISTANCE)[1].label, "Short");
  EXPECT_TRUE(SweepControls::menuItems(rows::SWEEP_CONTROLS).empty());
}

TEST(SweepControls, ChoosingFromTheListSetsTheValueAsAnUndoStepAndPreviews) {
  Fixture f;
  f.sweeps.openFor(rows::BACK_ROW, 5);  // not a sweep cell
  EXPECT_FALSE(f.sweeps.openMenu());
  f.sweeps.openFor(rows::SPEED, 12);
  ASSERT_TRUE(f.sweeps.openMenu());
  EXPECT_EQ(f.menusShown, 1);
  EXPECT_TRUE(f.sweeps.choose(3));
  EXPECT_FALSE(f.sweeps.openMenu());
  EXPECT_EQ(f.menusHidden, 1);
  EXPECT_FALSE(f.sweeps.choose(0));  // closed after the choice

  struct Case { int row; int index; char value; const char* tooltip; const char* label; };
  const Case cases[] = {
      {rows::SPEED, 3, '3', "Andante", "Sweep Speed \xE2\x80\xA2 Andante"},
      {rows::DIRECTION, 0, 'T', "Together", "Sweep Direction \xE2\x80\xA2 Together"},
      {rows::DISTANCE, 0, 'L', "Long", "Sweep Distance \xE2\x80\xA2 Long"},
  };
  for (const Case& c : cases) {
    // Speed was already chosen above, so the loop checks it without a new edit. That leaves three
    // edits, three previews and three history entries in total.
    if (c.row != rows::SPEED) {
      f.sweeps.openFor(c.row, 12);
      ASSERT_TRUE(f.sweeps.choose(c.index));
    }
    EXPECT_EQ(f.grid().at(c.row, 12).sweep, c.value);
    EXPECT_EQ(f.grid().markText(c.row, 12), std::string(1, c.value));
    EXPECT_EQ(f.grid().tooltip(c.row, 12), c.tooltip);
    EXPECT_EQ(f.lastLabel(), c.label);
    EXPECT_EQ(f.history.entries().back().type, "sweep");
    f.invalidated();  // notes this edit's invalidation
  }
  EXPECT_EQ(f.rendered, (std::vector<int>{12, 12, 12}));
  EXPECT_EQ(f.invalidatedCols, (std::vector<int>{12, 12, 12}));
  EXPECT_TRUE(f.state.hasUnsavedChanges());
  EXPECT_EQ(f.grid().markText(rows::SWEEP_CONTROLS, 12), "S");
  EXPECT_EQ(f.grid().tooltip(rows::SWEEP_CONTROLS, 12),
            "Speed=3 (Andante), Direction=T (Together), Distance=L (Long)");

  // A value outside the row's list is refused.
  EXPECT_FALSE(f.sweeps.setValue(rows::DIRECTION, 13, 'L'));
  // Speeds end at 7, and 'L' belongs to Distance, not Direction. A refused value leaves no history
  // entry, so the count stays at 3.
  EXPECT_FALSE(f.sweeps.setValue(rows::SPEED, 13, '8'));
  EXPECT_EQ(f.history.entries().size(), 3u);
}

TEST(SweepControls, ClearingIsRecordedAndUndoRestoresValuesSummaryAndIndicator) {
  Fixture f;
  f.sweeps.setValue(rows::SPEED, 10, '5');
  f.sweeps.setValue(rows::DISTANCE, 10, 'S');
  EXPECT_TRUE(f.sweeping(10));
  // A speed above 0 carries its mark on to later columns until another Speed cell ends it. None
  // follows column 10 here, so column 100 is marked as well.
  EXPECT_TRUE(f.sweeping(100));

  f.sweeps.clearChildCell(rows::SPEED, 10);
  EXPECT_EQ(f.lastLabel(), "Clear Sweep Control");
  EXPECT_EQ(f.grid().at(rows::SPEED, 10).sweep, 0);
  EXPECT_EQ(f.grid().tooltip(rows::SPEED, 10), "");
  EXPECT_EQ(f.grid().tooltip(rows::SWEEP_CONTROLS, 10), "Distance=S (Short)");
  // The Distance value left in column 10 does not keep the sweep going; the marks depend on Speed.
  EXPECT_FALSE(f.sweeping(100));
  const std::size_t entries = f.history.entries().size();
  f.sweeps.clearChildCell(rows::SPEED, 10);  // already empty: no step
  EXPECT_EQ(f.history.entries().size(), entries);

  f.editor.undo();
  EXPECT_EQ(f.grid().at(rows::SPEED, 10).sweep, '5');
  EXPECT_EQ(f.grid().tooltip(rows::SPEED, 10), "Allegretto");
  EXPECT_EQ(f.grid().tooltip(rows::SWEEP_CONTROLS, 10), "Speed=5 (Allegretto), Distance=S (Short)");
  EXPECT_TRUE(f.sweeping(100));

  f.sweeps.clearAtCol(10);
  EXPECT_EQ(f.lastLabel(), "Clear Sweep Controls");
  EXPECT_EQ(f.grid().at(rows::SWEEP_CONTROLS, 10).mark, Mark::None);
  EXPECT_EQ(f.grid().at(rows::DISTANCE, 10).sweep, 0);
  f.editor.undo();
  EXPECT_EQ(f.grid().at(rows::SPEED, 10).sweep, '5');
  EXPECT_EQ(f.grid().at(rows::DISTANCE, 10).sweep, 'S');
  EXPECT_EQ(f.grid().markText(rows::SWEEP_CONTROLS, 10), "S");
  EXPECT_TRUE(f.sweeping(50));

  // Asks for more steps than the four edits recorded in this test, so undo has to stop by itself
  // when nothing is left.
  f.editor.undo(10);  // back to the empty grid
  EXPECT_EQ(f.grid().at(rows::SWEEP_CONTROLS, 10).mark, Mark::None);
  EXPECT_FALSE(f.sweeping(50));
  const std::size_t none = f.history.entries().size();
  f.sweeps.clearAtCol(10);  // nothing to clear: no step
  EXPECT_EQ(f.history.entries().size(), none);
}

TEST(SweepControls, ClearingAColumnEndsTheSweepingMarkUnlessAnEarlierSpeedRemains) {
  Fixture f;
  f.sweeps.setValue(rows::SPEED, 5, '2');
  f.sweeps.setValue(rows::SPEED, 20, '6');
  // Speed 0 is a stop: the mark runs from column 5 to 39 and is missing from 40 on, although the
  // cell at 40 holds a value.
  f.sweeps.setValue(rows::SPEED, 40, '0');
  for (int c : {4, 40, 80}) EXPECT_FALSE(f.sweeping(c)) << c;
  for (int c : {5, 19, 20, 39}) EXPECT_TRUE(f.sweeping(c)) << c;

  f.sweeps.clearAtCol(20);  // column 5 still sweeps on to 39
  for (int c : {20, 39}) EXPECT_TRUE(f.sweeping(c)) << c;
  // The remaining Speed cell is the 0 at column 40, so columns 5 to 39 have nothing left to sweep
  // from.
  f.sweeps.clearAtCol(5);  // no earlier Speed above 0 remains
  for (int c : {5, 20, 39}) EXPECT_FALSE(f.sweeping(c)) << c;
}

}  // namespace
}  // namespace tival
