#include <gtest/gtest.h>

#include "document/CellOps.h"
#include "document/GridModel.h"
#include "document/WaterRules.h"
#include "support/FakeDialogs.h"
#include "editor/History.h"
#include "support/SampleShows.h"

namespace tival {
namespace {

struct Fixture {
  State state;
  std::int64_t now = 1765800000000;
  History history{state, [this] { return now; }, [] { return 7u; }};
  std::vector<int> invalidated;
  int rendered = -1;
  Fixture() {
    sample::makeShow(state, 60.0);
    History::Hooks h;
    h.invalidateColumn = [this](int c) { invalidated.push_back(c); };
    h.renderToColumn = [this](int c) { rendered = c; };
    history.setHooks(h);
  }
  bool setLevel(int row, int col, int level) {
    return history.recordAroundCell(row, col, "water", "Water • " + getRowLabel(row), [&] {
      Cell& c = state.gridEls.at(row, col);
      c.setWater(level);
      c.mark = Mark::WaterLevel;
      return true;
    });
  }
};

TEST(History, UndoRestoresCellsExactlyAndRefreshesTheRightmostColumn) {
  Fixture f;
  const int ring = rows::FIRST_WATER;
  ASSERT_TRUE(f.setLevel(ring, 10, 3));
  ASSERT_TRUE(f.history.recordAroundCell(rows::BACK_ROW, 12, "paint", "Paint • Back Row", [&] {
    return paintCell(f.state, nullptr, rows::BACK_ROW, 12, 0xFF0000);
  }));
  ASSERT_EQ(f.history.entries().size(), 2u);
  EXPECT_EQ(f.history.entries()[0].id, "1765800000000-77777");

  EXPECT_EQ(f.history.undo(), 1);
  EXPECT_FALSE(hasColor(f.state.gridEls.at(rows::BACK_ROW, 12).color));
  EXPECT_FALSE(hasColor(f.state.gridEls.at(rows::BACK_ROW, 12).shown));
  EXPECT_EQ(f.rendered, 12);
  EXPECT_EQ(f.history.undo(5), 1);
  // An emptied water cell still takes levels.
  const Cell& c = f.state.gridEls.at(ring, 10);
  EXPECT_FALSE(c.hasWater());
  EXPECT_TRUE(isWaterRow(ring));
  EXPECT_TRUE(f.setLevel(ring, 10, 5));
  EXPECT_EQ(f.history.undo(0), 1);  // at least one
  EXPECT_EQ(f.history.undo(), 0);   // empty history
}

TEST(History, KeepsFiftyEntriesAndUndoesTheChosenCount) {
  Fixture f;
  for (int i = 0; i < 51; ++i) f.setLevel(rows::FIRST_WATER, 100 + i, 1 + i % 5);
  EXPECT_EQ(f.history.entries().size(), 50u);
  EXPECT_EQ(f.history.entries().front().changes[0].col, 101);  // the oldest was dropped
  EXPECT_EQ(f.history.undo(3), 3);
  EXPECT_EQ(f.history.entries().size(), 47u);
  EXPECT_TRUE(f.state.gridEls.at(rows::FIRST_WATER, 147).hasWater());
  EXPECT_FALSE(f.state.gridEls.at(rows::FIRST_WATER, 148).hasWater());
}

TEST(History, FailuresAndFileLoadsRecordNothing) {
  Fixture f;
  EXPECT_FALSE(f.history.recordAroundCell(2, 5, "water", "x", [] { return false; }));
  int ran = 0;
  const bool ok = f.history.recordMulti("clear", "Clear 3 cell(s)",
                                        {{2, 5, [&] { return ++ran, true; }},
                                         {2, 6, [&] { return ++ran, false; }},
                                         {2, 7, [&] { return ++ran, true; }}});
  EXPECT_FALSE(ok);
  EXPECT_EQ(ran, 2);  // stops at the failing step
  EXPECT_TRUE(f.history.entries().empty());
  f.state.isImportingFountain = true;
  EXPECT_TRUE(f.setLevel(2, 9, 2));
  EXPECT_TRUE(f.history.entries().empty());
  f.state.isImportingFountain = false;
  f.history.record("paint", "nothing", {});
  EXPECT_TRUE(f.history.entries().empty());
}

TEST(History, MultiStepEntryRestoresWaveSpansAndSweepValues) {
  Fixture f;
  Grid& g = f.state.gridEls;
  setWaveSpan(g, 20, 24, sample::waveConfig(20, 0.5, "wave", "ltr"));
  setSweepValue(g, rows::SPEED, 30, '4');
  std::vector<History::Step> steps;
  for (int col = 20; col <= 24; ++col)
    steps.push_back({rows::WAVE, col, [&g, col] {
                       g.at(rows::WAVE, col) = Cell{};
                       g.extrasFor(rows::WAVE, col) = CellExtras{};
                       g.dropExtrasIfEmpty(rows::WAVE, col);
                       g.wave(col) = WaveCellData{};
                       return true;
                     }});
  steps.push_back({rows::SPEED, 30, [&g] {
                     clearSweepValue(g, rows::SPEED, 30);
                     return true;
                   }});
  ASSERT_TRUE(f.history.recordMulti("move", "Move wave • Row 1", steps));
  EXPECT_FALSE(g.at(rows::WAVE, 20).has(cellflags::WAVE_START));
  f.history.undo();
  EXPECT_TRUE(g.at(rows::WAVE, 20).has(cellflags::WAVE_START));
  EXPECT_EQ(g.wave(22).waveStart, 20);
  EXPECT_EQ(g.wave(22).waveEnd, 24);
  ASSERT_NE(g.extras(rows::WAVE, 23), nullptr);
  EXPECT_TRUE(g.extras(rows::WAVE, 23)->waveConfig);
  EXPECT_EQ(g.at(rows::SPEED, 30).sweep, '4');
  EXPECT_EQ(f.invalidated, (std::vector<int>{20, 21, 22, 23, 24, 30}));
}

TEST(History, EditedColumns) {
  Fixture f;
  for (int col : {40, 10, 25, 10}) f.setLevel(rows::FIRST_WATER, col, 2);
  EXPECT_EQ(f.history.getEditedColumnsSorted(), (std::vector<int>{10, 25, 40}));
  EXPECT_EQ(f.history.nearestPrevNextEditedColumn(25, -1), 10);
  EXPECT_EQ(f.history.nearestPrevNextEditedColumn(25, +1), 40);
  EXPECT_EQ(f.history.nearestPrevNextEditedColumn(40, +1), std::nullopt);
  EXPECT_EQ(f.history.nearestPrevNextEditedColumn(std::nan(""), -1), std::nullopt);
}

}  // namespace
}  // namespace tival

namespace tival {
namespace {

// The water setter's entries as the editor wires them: a level menu applied
// to a selection is one entry that puts every cell back; levels typed over a
// rectangle are one entry per cell.
struct WaterFixture : Fixture {
  FakeDialogs dialogs;
  CommandCache cache;
  SpoutHelixExclusion exclusion{state};
  Water water{state, cache, dialogs, exclusion};
  WaterFixture() {
    exclusion.initialize();
    Water::Hooks h;
    h.recordUndo = [this](const std::string& d, const std::vector<CellPos>& cells, const std::function<void()>& apply) {
      history.recordAroundCells("water", d, cells, apply);
    };
    water.setHooks(h);
  }
};

TEST(History, WaterSelectionIsOneEntryAndTypedLevelsOneEachWithBlockedCellsLeftOut) {
  WaterFixture f;
  ASSERT_TRUE(f.water.set(rows::HELIX, 10, 3));  // Spout blocked from column 10 on
  ASSERT_EQ(f.history.entries().size(), 1u);
  f.state.selection = Selection{true, {rows::SPOUT, 8}, {rows::DOVES, 12}};
  f.water.applyToSelection(2);
  ASSERT_EQ(f.history.entries().size(), 2u);
  const HistoryEntry& entry = f.history.entries().back();
  EXPECT_EQ(entry.description, "Water \xE2\x80\xA2 selection @ Level 2");
  // Spout cells 10..12 were refused and are not in the entry.
  EXPECT_EQ(entry.changes.size(), 7u);
  for (const HistoryChange& c : entry.changes)
    EXPECT_FALSE(c.row == rows::SPOUT && c.col >= 10) << c.col;
  EXPECT_EQ(f.state.gridEls.at(rows::SPOUT, 9).water(), 2);
  EXPECT_FALSE(f.state.gridEls.at(rows::SPOUT, 10).hasWater());
  ASSERT_EQ(f.dialogs.alerts.size(), 1u);
  EXPECT_EQ(f.state.gridEls.at(rows::DOVES, 12).water(), 2);
  f.history.undo(1);
  for (int r = rows::HELIX; r <= rows::DOVES; ++r)
    for (int c = 8; c <= 12; ++c)
      EXPECT_EQ(f.state.gridEls.at(r, c).hasWater(), r == rows::HELIX && c == 10) << r << "," << c;

  const std::size_t before = f.history.entries().size();
  EXPECT_EQ(f.water.setOnRect(rows::FIRST_WATER, 20, rows::FIRST_WATER + 1, 22, 4), 6);
  EXPECT_EQ(f.history.entries().size(), before + 6);
  EXPECT_EQ(f.history.entries().back().description, "Water \xE2\x80\xA2 Ring 1 -> B @ Level 4");
}

}  // namespace
}  // namespace tival
