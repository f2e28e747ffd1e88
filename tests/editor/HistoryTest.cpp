#include <gtest/gtest.h>

#include "document/CellOps.h"
#include "document/GridModel.h"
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
