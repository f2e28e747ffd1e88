#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "document/CellOps.h"
#include "document/GridModel.h"
#include "document/WaterRules.h"
#include "editor/Sel.h"
#include "support/FakeDialogs.h"
#include "editor/History.h"
#include "editor/PasteSteps.h"
#include "editor/Water.h"
#include "support/EditorHarness.h"
#include "support/SampleShows.h"

namespace tival {
namespace {

struct Fixture : EditorHarness {
  History& history = editor.history();
  bool setLevel(int row, int col, int level) {
    EditTransaction tx = editor.begin(EditKind::Water, "Water • " + getRowLabel(row));
    tx.touch(row, col);
    Cell& c = state.gridEls.at(row, col);
    c.setWater(level);
    c.mark = Mark::WaterLevel;
    tx.commit();
    return true;
  }
  int rendered() const { return host.rendered.empty() ? -1 : host.rendered.back(); }
};

TEST(History, UndoRestoresCellsExactlyAndRefreshesTheRightmostColumn) {
  Fixture f;
  const int ring = rows::FIRST_WATER;
  ASSERT_TRUE(f.setLevel(ring, 10, 3));
  {
    EditTransaction tx = f.editor.begin(EditKind::Paint, "Paint • Back Row");
    tx.touch(rows::BACK_ROW, 12);
    ASSERT_TRUE(paintCell(f.state, nullptr, rows::BACK_ROW, 12, 0xFF0000));
    tx.commit();
  }
  ASSERT_EQ(f.history.entries().size(), 2u);
  EXPECT_EQ(f.history.entries()[0].id, "1765800000000-77777");

  EXPECT_EQ(f.editor.undo(), 1);
  EXPECT_FALSE(hasColor(f.state.gridEls.at(rows::BACK_ROW, 12).color));
  EXPECT_FALSE(hasColor(f.state.gridEls.at(rows::BACK_ROW, 12).shown));
  EXPECT_EQ(f.rendered(), 12);
  EXPECT_EQ(f.editor.undo(5), 1);
  // An emptied water cell still takes levels.
  const Cell& c = f.state.gridEls.at(ring, 10);
  EXPECT_FALSE(c.hasWater());
  EXPECT_TRUE(isWaterRow(ring));
  EXPECT_TRUE(f.setLevel(ring, 10, 5));
  EXPECT_EQ(f.editor.undo(0), 1);  // at least one
  EXPECT_EQ(f.editor.undo(), 0);   // empty history
}

TEST(History, KeepsFiftyEntriesAndUndoesTheChosenCount) {
  Fixture f;
  for (int i = 0; i < 51; ++i) f.setLevel(rows::FIRST_WATER, 100 + i, 1 + i % 5);
  EXPECT_EQ(f.history.entries().size(), 50u);
  EXPECT_EQ(f.history.entries().front().changes[0].col, 101);  // the oldest was dropped
  EXPECT_EQ(f.editor.undo(3), 3);
  EXPECT_EQ(f.history.entries().size(), 47u);
  EXPECT_TRUE(f.state.gridEls.at(rows::FIRST_WATER, 147).hasWater());
  EXPECT_FALSE(f.state.gridEls.at(rows::FIRST_WATER, 148).hasWater());
}

TEST(History, FailuresAndFileLoadsRecordNothing) {
  Fixture f;
  {
    // A transaction that ends without a commit records nothing.
    EditTransaction tx = f.editor.begin(EditKind::Water, "x");
    tx.touch(2, 5);
  }
  int ran = 0;
  paste::Queue q;
  q.add(2, 5, [&](Grid&, int, int) { return ++ran, true; });
  q.add(2, 6, [&](Grid&, int, int) { return ++ran, false; });
  q.add(2, 7, [&](Grid&, int, int) { return ++ran, true; });
  EXPECT_EQ(paste::commit(f.editor, q, EditKind::Paste, "Paste"), 0);
  EXPECT_EQ(ran, 2);  // stops at the failing step
  EXPECT_TRUE(f.history.entries().empty());
  f.state.isImportingFountain = true;
  EXPECT_TRUE(f.editor.water().set(2, 9, 2));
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
  {
    EditTransaction tx = f.editor.begin(EditKind::MoveWave, "Move wave • Row 1");
    for (int col = 20; col <= 24; ++col) {
      tx.touch(rows::WAVE, col);
      g.at(rows::WAVE, col) = Cell{};
      g.extrasFor(rows::WAVE, col) = CellExtras{};
      g.dropExtrasIfEmpty(rows::WAVE, col);
      g.wave(col) = WaveCellData{};
    }
    tx.touch(rows::SPEED, 30);
    clearSweepValue(g, rows::SPEED, 30);
    ASSERT_EQ(tx.commit(), 6);
  }
  f.seedCache({19, 20, 30});
  EXPECT_FALSE(g.at(rows::WAVE, 20).has(cellflags::WAVE_START));
  f.editor.undo();
  EXPECT_TRUE(g.at(rows::WAVE, 20).has(cellflags::WAVE_START));
  EXPECT_EQ(g.wave(22).waveStart, 20);
  EXPECT_EQ(g.wave(22).waveEnd, 24);
  ASSERT_NE(g.extras(rows::WAVE, 23), nullptr);
  EXPECT_TRUE(g.extras(rows::WAVE, 23)->waveConfig);
  EXPECT_EQ(g.at(rows::SPEED, 30).sweep, '4');
  // Cached commands from the first restored column on are gone.
  EXPECT_FALSE(f.dropped(19));
  EXPECT_TRUE(f.dropped(20));
  EXPECT_TRUE(f.dropped(30));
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
  Water& water = editor.water();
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
  f.editor.undo(1);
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

namespace tival {
namespace {

// What the one edit transaction keeps true for every edit.
TEST(History, TouchingACellTwiceKeepsItsFirstBefore) {
  Fixture f;
  const int ring = rows::FIRST_WATER;
  f.setLevel(ring, 10, 1);
  {
    EditTransaction tx = f.editor.begin(EditKind::Water, "twice");
    tx.touch(ring, 10);
    f.state.gridEls.at(ring, 10).setWater(3);
    tx.touch(ring, 10);  // the second "before" (level 3) must not replace the first (level 1)
    f.state.gridEls.at(ring, 10).setWater(5);
    tx.commit();
  }
  ASSERT_EQ(f.history.entries().back().changes.size(), 1u);
  f.editor.undo(1);
  EXPECT_EQ(f.state.gridEls.at(ring, 10).water(), 1);

  // A paste lists every write, the same cell twice included; undoing it
  // still ends on the first "before".
  paste::Queue q;
  for (int level : {3, 5})
    q.add(ring, 10, [level](Grid& grid, int row, int col) {
      grid.at(row, col).setWater(level);
      return true;
    });
  ASSERT_EQ(paste::commit(f.editor, q, EditKind::Paste, "Paste"), 2);
  ASSERT_EQ(f.history.entries().back().changes.size(), 2u);
  f.editor.undo(1);
  EXPECT_EQ(f.state.gridEls.at(ring, 10).water(), 1);
}

TEST(History, AnEditThatChangesNothingAddsNoEntryAndLeavesTheShowSaved) {
  Fixture f;
  const int ring = rows::FIRST_WATER;
  f.setLevel(ring, 10, 2);
  f.state.markSaved();
  const std::size_t entries = f.history.entries().size();
  EXPECT_TRUE(f.editor.water().set(ring, 10, 2));  // the level it already has
  f.state.selection = Selection{true, {ring, 30}, {ring, 33}};
  f.editor.pointer().clearSelection();  // empty cells; the selection look alone changes
  EXPECT_EQ(f.history.entries().size(), entries);
  EXPECT_FALSE(f.state.hasUnsavedChanges());
}

TEST(History, AnEditThatFailsPartWayLeavesTheGridAsItWas) {
  Fixture f;
  Grid& g = f.state.gridEls;
  paste::Queue q;
  q.add(rows::BACK_ROW, 5, [&](Grid&, int, int) { return paintCell(f.state, nullptr, rows::BACK_ROW, 5, 0x00FF00); });
  q.add(rows::FIRST_WATER, 6, [&](Grid&, int, int) {
    g.at(rows::FIRST_WATER, 6).setWater(4);
    return true;
  });
  q.add(rows::BACK_ROW, 7, [](Grid&, int, int) { return false; });
  EXPECT_EQ(paste::commit(f.editor, q, EditKind::Paste, "Paste"), 0);
  EXPECT_FALSE(hasColor(g.at(rows::BACK_ROW, 5).color));
  EXPECT_FALSE(hasColor(g.at(rows::BACK_ROW, 5).shown));
  EXPECT_FALSE(g.at(rows::FIRST_WATER, 6).hasWater());
  EXPECT_TRUE(f.history.entries().empty());
  EXPECT_FALSE(f.state.hasUnsavedChanges());
}

// Undo runs the same after-stages as the edit: the Spout/Helix look follows
// the restored levels, and a restored module side updates its parent.
TEST(History, UndoRecomputesTheSpoutHelixLookAndModuleParents) {
  Fixture f;
  Grid& g = f.state.gridEls;
  ASSERT_TRUE(f.editor.water().set(rows::HELIX, 10, 3));
  EXPECT_TRUE(g.at(rows::SPOUT, 12).has(cellflags::BLOCKED));
  f.editor.undo(1);
  EXPECT_FALSE(g.at(rows::SPOUT, 12).has(cellflags::BLOCKED));
  EXPECT_FALSE(f.editor.exclusion().isCellBlocked(rows::SPOUT, 12));

  const int head = rows::MODULE_1 + 6, side = head + 1;  // Module 3 and its left side
  // An entry that holds the side alone: undoing it must settle the head
  // from the restored side.
  paintCell(f.state, nullptr, side, 20, 0x00FF00);
  const CellSnapshot painted = *History::snapshotCell(f.state, side, 20);
  clearCellColor(g, side, 20);
  updateGroupParents(f.state, 20);
  ASSERT_NE(g.at(head, 20).mark, Mark::ChildrenActive);
  f.history.record("clear", "Clear • side", {{side, 20, painted, *History::snapshotCell(f.state, side, 20)}});
  f.editor.undo(1);
  EXPECT_TRUE(hasColor(g.at(side, 20).color));
  EXPECT_EQ(g.at(head, 20).mark, Mark::ChildrenActive);
}

// The grid view repaints only the columns an edit's redraw names: every
// cell whose stored state changed, after-stages included, must lie in them.
TEST(History, TheRedrawAreaHoldsEveryCellTheEditAndItsAfterStagesChanged) {
  Fixture f;
  Grid& g = f.state.gridEls;
  sample::fillRichShow(f.state);
  const int side = rows::MODULE_1 + 7;  // Module 3's left side
  // A head whose colour is only shown where the side's run will end: the
  // transition stage stores it there, one column past the edit.
  g.at(side - 1, 75) = Cell{};
  g.at(side - 1, 75).shown = packColor(0x123456);
  struct Case {
    const char* name;
    std::function<void()> edit;
  };
  const Case cases[] = {
      {"helix water (Spout/Helix exclusion)", [&] { f.editor.water().set(rows::HELIX, 40, 3); }},
      {"a Speed value (sweeping marks)", [&] { f.editor.sweeps().setValue(rows::SPEED, 50, '7'); }},
      {"a peacock light (peacock marks)",
       [&] {
         EditTransaction tx = f.editor.begin(EditKind::Paint, "Paint • Peacock");
         tx.touch(rows::PEACOCK_LIGHTS + 2, 60);
         paintCell(f.state, nullptr, rows::PEACOCK_LIGHTS + 2, 60, 0x00FF00);
         tx.commit();
       }},
      {"a module side over a span (group parents, transitions)",
       [&] {
         EditTransaction tx = f.editor.begin(EditKind::Fill, "Fill");
         for (int c = 70; c <= 74; ++c) {
           tx.touch(side, c);
           paintCell(f.state, nullptr, side, c, 0xFF0000);
         }
         tx.setSpan(70, 74);
         tx.commit();
       }},
      {"undo", [&] { f.editor.undo(1); }},
      {"undo of two", [&] { f.editor.undo(2); }},
      {"redo of three", [&] { f.editor.redo(3); }},
  };
  auto everyCell = [&] {
    std::vector<CellSnapshot> out;
    for (int r = 0; r < ROW_COUNT; ++r)
      for (int c = 0; c < g.cols(); ++c) out.push_back(*History::snapshotCell(f.state, r, c));
    return out;
  };
  for (const Case& k : cases) {
    const std::vector<CellSnapshot> before = everyCell();
    f.host.areas.clear();
    k.edit();
    const std::vector<CellSnapshot> after = everyCell();
    ASSERT_EQ(f.host.areas.size(), 1u) << k.name;
    const TouchedArea& a = f.host.areas.back();
    int changed = 0;
    for (std::size_t i = 0; i < before.size(); ++i) {
      if (History::sameCell(before[i], after[i])) continue;
      ++changed;
      const int col = before[i].col;
      EXPECT_TRUE(col >= a.colMin && (a.reachesEnd || col <= a.colMax))
          << k.name << ": row " << before[i].row << " column " << col << " changed outside [" << a.colMin << ", "
          << a.colMax << (a.reachesEnd ? ", end]" : "]");
    }
    EXPECT_GT(changed, 0) << k.name;
  }
}

}  // namespace
}  // namespace tival

namespace tival {
namespace {

// Redo: undone entries wait on a second stack and are put back through the
// same transaction as every edit.
struct RedoFixture : Fixture {
  using Cells = std::map<std::pair<int, int>, CellSnapshot>;
  // Every cell of the show that is not empty, as the history sees it.
  Cells cells() const {
    Cells out;
    for (int r = 0; r < ROW_COUNT; ++r)
      for (int c = 0; c < state.gridEls.cols(); ++c) {
        CellSnapshot s = *History::snapshotCell(state, r, c);
        CellSnapshot empty{r, c, Cell{}, nullptr, s.wave ? std::optional(WaveCellData{}) : std::nullopt};
        if (!History::sameCell(s, empty)) out.emplace(std::pair(r, c), std::move(s));
      }
    return out;
  }
  // The first cell where the show differs from `expected`, "" when none.
  std::string differsFrom(const Cells& expected) const {
    const Cells now = cells();
    for (const Cells* side : {&now, &expected})
      for (const auto& [at, s] : *side) {
        const Cells& other = side == &now ? expected : now;
        const auto it = other.find(at);
        if (it == other.end() || !History::sameCell(s, it->second))
          return std::to_string(at.first) + "," + std::to_string(at.second);
      }
    return "";
  }
  int level(int col) const { return state.gridEls.at(rows::FIRST_WATER, col).water(); }
};

TEST(Redo, RedoOfPastesPutsBackExactlyTheShowAfterThem) {
  RedoFixture f;
  sample::fillRichShow(f.state);
  f.editor.exclusion().updateRowStates();
  const auto original = f.cells();
  // Levels, sweeps and colours pasted over the gradient and a module side,
  // then columns 36 to 55 pasted over the colours and the first paste.
  sel::set(f.state, {0, 8}, {rows::BACK_ROW, 17});
  ASSERT_TRUE(sel::copy(f.state));
  sel::set(f.state, {0, 40}, {0, 40});
  f.editor.pasteSelection();
  sel::set(f.state, {0, 36}, {rows::BACK_ROW, 55});
  ASSERT_TRUE(sel::copy(f.state));
  sel::set(f.state, {0, 25}, {0, 25});
  f.editor.pasteSelection();
  ASSERT_EQ(f.history.entries().size(), 2u);
  const auto pasted = f.cells();
  ASSERT_NE(f.differsFrom(original), "");
  const std::string ctlPasted = f.generator.generateCTLFile();

  ASSERT_EQ(f.editor.undo(2), 2);
  EXPECT_EQ(f.differsFrom(original), "");
  EXPECT_EQ(f.history.undone().size(), 2u);
  ASSERT_EQ(f.editor.redo(2), 2);
  EXPECT_EQ(f.differsFrom(pasted), "");
  EXPECT_EQ(f.generator.generateCTLFile(), ctlPasted);
  EXPECT_EQ(f.history.entries().size(), 2u);
  EXPECT_TRUE(f.history.undone().empty());
  EXPECT_EQ(f.editor.redo(), 0);
}

TEST(Redo, UndoAndRedoOfSeveralEntriesGoInOppositeOrders) {
  RedoFixture f;
  // Five levels on one cell: only the right order ends on the right level.
  for (int level = 1; level <= 5; ++level) f.setLevel(rows::FIRST_WATER, 10, level);
  f.setLevel(rows::FIRST_WATER, 20, 4);
  ASSERT_EQ(f.editor.undo(4), 4);
  EXPECT_EQ(f.level(10), 2);
  EXPECT_EQ(f.editor.redo(1), 1);  // the oldest undone edit first
  EXPECT_EQ(f.level(10), 3);
  EXPECT_FALSE(f.state.gridEls.at(rows::FIRST_WATER, 20).hasWater());
  EXPECT_EQ(f.editor.redo(0), 1);  // at least one
  EXPECT_EQ(f.level(10), 4);
  EXPECT_EQ(f.editor.redo(9), 2);
  EXPECT_EQ(f.level(10), 5);
  EXPECT_EQ(f.level(20), 4);
  EXPECT_EQ(f.rendered(), 20);
  ASSERT_EQ(f.history.entries().size(), 6u);
  EXPECT_EQ(f.history.entries().back().changes[0].col, 20);
  // Undone again, they come back once more.
  EXPECT_EQ(f.editor.undo(3), 3);
  EXPECT_EQ(f.level(10), 3);
  EXPECT_EQ(f.editor.redo(3), 3);
  EXPECT_EQ(f.level(10), 5);
}

TEST(Redo, ANewEditEndsWhatCouldBeRedone) {
  RedoFixture f;
  for (int i = 0; i < 50; ++i) f.setLevel(rows::FIRST_WATER, 100 + i, 1 + i % 5);
  EXPECT_EQ(f.editor.undo(50), 50);
  EXPECT_EQ(f.editor.redo(50), 50);  // all fifty come back
  EXPECT_EQ(f.history.entries().size(), 50u);
  f.editor.undo(2);
  f.setLevel(rows::FIRST_WATER, 30, 1);
  EXPECT_TRUE(f.history.undone().empty());
  EXPECT_EQ(f.editor.redo(), 0);
  EXPECT_FALSE(f.state.gridEls.at(rows::FIRST_WATER, 149).hasWater());
  // An edit that changes nothing is not recorded and leaves them.
  f.editor.undo(1);
  EXPECT_TRUE(f.editor.water().set(rows::FIRST_WATER, 100, 1));  // the level it has
  EXPECT_EQ(f.history.undone().size(), 1u);
}

// A redo runs the stages of an edit: the Spout/Helix look follows the
// restored level, cached commands go, the show is unsaved again, and a
// restored module side settles its head.
TEST(Redo, RedoRunsTheAfterStages) {
  RedoFixture f;
  Grid& g = f.state.gridEls;
  ASSERT_TRUE(f.editor.water().set(rows::HELIX, 10, 3));
  f.editor.undo(1);
  ASSERT_FALSE(g.at(rows::SPOUT, 12).has(cellflags::BLOCKED));
  f.state.markSaved();
  f.seedCache({9, 10, 30});
  f.editor.redo(1);
  EXPECT_TRUE(g.at(rows::SPOUT, 12).has(cellflags::BLOCKED));
  EXPECT_TRUE(f.editor.exclusion().isCellBlocked(rows::SPOUT, 12));
  EXPECT_FALSE(f.dropped(9));
  EXPECT_TRUE(f.dropped(10));
  EXPECT_TRUE(f.dropped(30));
  EXPECT_TRUE(f.state.hasUnsavedChanges());
  EXPECT_EQ(f.rendered(), 10);

  const int head = rows::MODULE_1 + 6, side = head + 1;  // Module 3 and its left side
  // An entry that holds the side alone: the head follows it only through
  // the after-stages.
  const CellSnapshot empty = *History::snapshotCell(f.state, side, 20);
  paintCell(f.state, nullptr, side, 20, 0x00FF00);
  f.history.record("paint", "Paint side", {{side, 20, empty, *History::snapshotCell(f.state, side, 20)}});
  f.editor.undo(1);
  ASSERT_NE(g.at(head, 20).mark, Mark::ChildrenActive);
  f.editor.redo(1);
  EXPECT_TRUE(hasColor(g.at(side, 20).color));
  EXPECT_EQ(g.at(head, 20).mark, Mark::ChildrenActive);
}

}  // namespace
}  // namespace tival
