/*
 * Checks the rules for writing cell values: water levels with the mutual exclusion of Spout and
 * Helix, then function rows, sweeps, notes and light colours. The water tests go through the
 * editor of a harness, so one write can be followed into the grid, the undo history, the command
 * cache, the previews and the alerts. The later tests need no editor and call the cell functions
 * on a State they build themselves, setting the duration first because build() sizes the grid from
 * it. Throughout, a value holds along its row until a later column carries another one, and most
 * expected results follow from that.
 */
#include <gtest/gtest.h>

#include "document/CellOps.h"
#include "document/GridModel.h"
#include "document/WaterRules.h"
#include "editor/Water.h"
#include "support/EditorHarness.h"
#include "support/FakeDialogs.h"

namespace tival {
namespace {

// Runs each test on a fresh editor with a 10 s song, which gives columns 0 to 99. The references
// below point into the harness, so h has to stay declared before them: members are initialised in
// order of declaration.
class WaterRulesTest : public ::testing::Test {
 protected:
  void select(int r0, int c0, int r1, int c1) { state.selection = Selection{true, {r0, c0}, {r1, c1}}; }
  // The undo entries' descriptions, oldest first.
  std::vector<std::string> undo() const {
    std::vector<std::string> out;
    for (const HistoryEntry& e : h.editor.history().entries()) out.push_back(e.description);
    return out;
  }

  EditorHarness h{10.0};
  State& state = h.state;
  CommandCache& cache = h.cache;
  FakeDialogs& dialogs = h.dialogs;
  SpoutHelixExclusion& exclusion = h.editor.exclusion();
  Water& water = h.editor.water();
  std::vector<int>& previews = h.host.rendered;
};

TEST_F(WaterRulesTest, HelixRunBlocksSpoutUntilHelixEnds) {
  // Level 3 starts at column 10 and level 0 ends it at column 20, so the Spout is blocked in
  // columns 10 to 19 and free again in column 20 itself.
  ASSERT_TRUE(water.set(rows::HELIX, 10, 3));
  ASSERT_TRUE(water.set(rows::HELIX, 20, 0));
  for (int c = 10; c < 20; ++c) {
    EXPECT_TRUE(exclusion.isCellBlocked(rows::SPOUT, c)) << c;
    EXPECT_TRUE(state.gridEls.at(rows::SPOUT, c).has(cellflags::BLOCKED)) << c;
    EXPECT_EQ(state.gridEls.tooltip(rows::SPOUT, c), SPOUT_BLOCKED_MESSAGE);
  }
  EXPECT_EQ(state.gridEls.markText(rows::SPOUT, 12), "\xF0\x9F\x9A\xAB");
  EXPECT_FALSE(water.set(rows::SPOUT, 15, 1));
  EXPECT_FALSE(state.gridEls.at(rows::SPOUT, 15).hasWater());
  EXPECT_TRUE(water.set(rows::SPOUT, 15, 0)) << "level 0 is always allowed";
  EXPECT_TRUE(water.set(rows::SPOUT, 15, std::nullopt)) << "clearing is always allowed";
  EXPECT_FALSE(exclusion.isCellBlocked(rows::SPOUT, 9));
  // The last of these writes puts level 5 in column 25. Nothing follows it, so the Spout is still
  // running in column 30, which is why the Helix is blocked there.
  for (int level = 1; level <= 5; ++level) EXPECT_TRUE(water.set(rows::SPOUT, 20 + level, level)) << level;
  EXPECT_FALSE(state.gridEls.at(rows::SPOUT, 20).has(cellflags::BLOCKED));
  EXPECT_EQ(state.gridEls.tooltip(rows::SPOUT, 20), "");
  // Now the Spout runs: the Helix is blocked from column 21 on.
  EXPECT_TRUE(exclusion.isCellBlocked(rows::HELIX, 30));
  EXPECT_EQ(state.gridEls.tooltip(rows::HELIX, 30), HELIX_BLOCKED_MESSAGE);
  // The state in a column is the carried one: the Helix counts as off because of its 0 in column
  // 20, although its own cell here is empty.
  const auto at25 = exclusion.getCurrentStateAtColumn(25);
  EXPECT_TRUE(at25.spout);
  EXPECT_FALSE(at25.helix);
}

TEST_F(WaterRulesTest, HelixWithoutLaterValueBlocksToTheEnd) {
  water.set(rows::HELIX, 10, 3);
  // Blocking reaches the last column but never runs backwards to columns before the start.
  EXPECT_TRUE(exclusion.isCellBlocked(rows::SPOUT, state.gridEls.cols() - 1));
  EXPECT_FALSE(exclusion.isCellBlocked(rows::SPOUT, 9));
}

TEST_F(WaterRulesTest, ColumnZeroAndValueDomain) {
  EXPECT_FALSE(water.set(rows::FIRST_WATER, 0, 3));
  EXPECT_EQ(dialogs.lastAlert(), COLUMN_0_RESERVED_MESSAGE);
  EXPECT_FALSE(state.gridEls.at(rows::FIRST_WATER, 0).hasWater());
  // The flag lifts the protection of column 0; without it the write is refused with an alert and
  // the cell stays empty.
  state.hasColumn0Data = true;
  EXPECT_TRUE(water.set(rows::FIRST_WATER, 0, 3));
  // Levels run from 0 to 5, so 6 and -1 lie just outside the range.
  EXPECT_FALSE(water.set(rows::FIRST_WATER, 5, 6));
  EXPECT_FALSE(water.set(rows::FIRST_WATER, 5, -1));
  EXPECT_FALSE(water.set(rows::SPEED, 5, 2)) << "only water rows take levels";
  EXPECT_FALSE(water.set(rows::BACK_ROW, 5, 2));
  EXPECT_FALSE(water.set(rows::FIRST_WATER, 100, 2)) << "outside the grid";
}

TEST_F(WaterRulesTest, SetRecordsUndoInvalidatesAndPreviews) {
  // Both columns are cached first, so the test can tell that a write in column 5 drops that entry
  // and leaves the column before it alone.
  h.seedCache({4, 5});
  ASSERT_TRUE(water.set(rows::FIRST_WATER + 2, 5, 4));
  EXPECT_EQ(undo().back(), "Water \xE2\x80\xA2 Ring 3 -> A @ Level 4");
  EXPECT_FALSE(h.dropped(4));
  EXPECT_TRUE(h.dropped(5));
  EXPECT_EQ(previews.back(), 5);
  EXPECT_EQ(state.gridEls.markText(rows::FIRST_WATER + 2, 5), "4");
  EXPECT_TRUE(state.hasUnsavedChanges());
  ASSERT_TRUE(water.clear(rows::FIRST_WATER + 2, 5));
  EXPECT_EQ(undo().back(), "Water clear \xE2\x80\xA2 Ring 3 -> A");
  EXPECT_EQ(state.gridEls.markText(rows::FIRST_WATER + 2, 5), "");
}

TEST_F(WaterRulesTest, ImportModeAppliesDirectly) {
  // With this flag a write goes straight into the grid: no rule is checked and no undo entry,
  // preview or alert results.
  state.isImportingFountain = true;
  water.set(rows::HELIX, 10, 3);
  EXPECT_TRUE(water.set(rows::SPOUT, 12, 2)) << "no exclusion check while loading";
  EXPECT_TRUE(water.set(rows::FIRST_WATER, 0, 1)) << "no column-0 protection while loading";
  EXPECT_TRUE(undo().empty());
  EXPECT_TRUE(previews.empty());
  EXPECT_TRUE(dialogs.alerts.empty());
}

TEST_F(WaterRulesTest, SelectionSkipsAndNamesBlockedCells) {
  water.set(rows::HELIX, 10, 3);
  select(rows::SPOUT, 11, rows::SPOUT, 13);
  // The whole selection is blocked, so nothing is written, yet the selection is still cleared
  // afterwards.
  water.applyToSelection(2);
  for (int c = 11; c <= 13; ++c) EXPECT_FALSE(state.gridEls.at(rows::SPOUT, c).hasWater()) << c;
  EXPECT_EQ(dialogs.lastAlert(),
            "Cannot set water level on 3 cell(s) due to Spout/Helix conflict:\n"
            "Spout at column 11\nSpout at column 12\nSpout at column 13");
  EXPECT_FALSE(state.selection.active);

  // The Helix from column 10 has no end, so the Spout is blocked in all 8 columns from 30 to 37.
  // The other water rows still take the level: blocked cells are left out one by one and do not
  // stop the rest.
  select(rows::PEACOCK, 30, rows::BACK_ROW, 37);  // Peacock..Curtain are water rows; lights are left alone
  water.applyToSelection(1);
  EXPECT_EQ(state.gridEls.at(rows::PEACOCK, 30).water(), 1);
  EXPECT_EQ(state.gridEls.at(rows::HELIX, 33).water(), 1);
  EXPECT_FALSE(state.gridEls.at(rows::SPOUT, 33).hasWater());
  EXPECT_FALSE(state.gridEls.at(rows::BACK_ROW, 33).hasWater());
  EXPECT_NE(dialogs.lastAlert().find("Cannot set water level on 8 cell(s)"), std::string::npos);
  const std::string& alert = dialogs.lastAlert();
  // The alert counts all 8 cells but names only the first five, columns 30 to 34.
  EXPECT_NE(alert.find("Spout at column 34\n...", 0), std::string::npos) << "five listed, then ...";
  EXPECT_EQ(alert.find("Spout at column 35"), std::string::npos);
}

TEST_F(WaterRulesTest, LevelMenuButtonsPasteAndBlockedPress) {
  auto menu = water.ensureMenu(rows::FIRST_WATER, 5, 100);
  ASSERT_TRUE(menu.isVisible);
  std::vector<std::string> labels;
  for (const auto& b : menu.buttons) labels.push_back(b.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"5", "4", "3", "2", "1", "0"}));
  // The menu opens 6 pixels to the right of the end of column 5, hence 5 + 1 column widths, and 6
  // pixels above the given y: 100 - 6 = 94.
  EXPECT_EQ(menu.x, WF_OFFSET + 6 * COL_W + 6);
  EXPECT_EQ(menu.y, 94);
  // With something on the clipboard, a paste button is added after the levels. The level buttons
  // keep their places, so index 0 is still level 5 and index 5 is level 0.
  state.clip = Json::object({{"kind", "cells"}});
  EXPECT_EQ(water.ensureMenu(rows::FIRST_WATER, 5, 100).buttons.back().tooltip, "Paste from clipboard");
  EXPECT_FALSE(water.ensureMenu(rows::BACK_ROW, 5, 100).isVisible);

  // Level 2 carries on to column 12, so the Helix levels there are dimmed, except 0, which is
  // allowed even when blocked.
  water.set(rows::SPOUT, 10, 2);
  menu = water.ensureMenu(rows::HELIX, 12, 0);
  EXPECT_TRUE(menu.buttons[0].isDimmed);
  EXPECT_EQ(menu.buttons[0].tooltip, LEVEL_BUTTON_BLOCKED_TOOLTIP);
  EXPECT_FALSE(menu.buttons[5].isDimmed);
  // A dimmed button can still be pressed: it explains the conflict in an alert and closes the
  // menu. The local variable is a copy, so the closing is read from water.menu(), and the menu has
  // to be opened again for the next press.
  water.pressMenuButton(menu.buttons[1]);
  EXPECT_EQ(dialogs.lastAlert(), HELIX_BLOCKED_MESSAGE);
  EXPECT_FALSE(water.menu().isVisible);
  menu = water.ensureMenu(rows::HELIX, 12, 0);
  water.pressMenuButton(menu.buttons[5]);
  EXPECT_EQ(state.gridEls.at(rows::HELIX, 12).water(), 0);
}

TEST(FunctionRows, FireworksAndResetValues) {
  State state;
  setDuration(state, 5.0);
  build(state);
  CommandCache cache;
  // Only whole decimal numbers from 0 to 255 are accepted, with spaces around them ignored.
  for (const char* ok : {"0", "255", " 17 "}) EXPECT_TRUE(parseFireworksValue(ok)) << ok;
  for (const char* bad : {"256", "-1", "1.5", "abc", "", "0x10", "1000"}) EXPECT_FALSE(parseFireworksValue(bad)) << bad;
  EXPECT_TRUE(setFireworksValue(state.gridEls, 3, 200));
  EXPECT_EQ(state.gridEls.markText(rows::FIREWORKS_SYNC, 3), "200");
  EXPECT_FALSE(setFireworksValue(state.gridEls, 3, 300));
  // The mark in column 0 is fixed: the toggle is refused and the mark stays.
  EXPECT_FALSE(toggleResetMark(state.gridEls, 0));
  EXPECT_TRUE(state.gridEls.at(rows::RESET_FOUNTAIN, 0).has(cellflags::RESET_MARK));
  EXPECT_TRUE(toggleResetMark(state.gridEls, 4));
  EXPECT_EQ(state.gridEls.markText(rows::RESET_FOUNTAIN, 4), "X");
  EXPECT_TRUE(toggleResetMark(state.gridEls, 4));
  EXPECT_EQ(state.gridEls.markText(rows::RESET_FOUNTAIN, 4), "");
}

TEST(CellValues, SweepAndNoteDomains) {
  State state;
  setDuration(state, 5.0);
  build(state);
  Grid& g = state.gridEls;
  struct Case {
    int row;
    char value;
    bool ok;
  };
  // Each sweep row has its own set of letters or digits, and a row outside the sweeps accepts
  // none.
  const Case cases[] = {{rows::SPEED, '0', true},     {rows::SPEED, '7', true},      {rows::SPEED, '8', false},
                        {rows::DIRECTION, 'T', true}, {rows::DIRECTION, 'S', false}, {rows::DISTANCE, 'L', true},
                        {rows::DISTANCE, 'O', false}, {rows::BACK_ROW, '1', false}};
  for (const auto& c : cases) EXPECT_EQ(setSweepValue(g, c.row, 5, c.value), c.ok) << c.row << c.value;
  // The refused '8' came after the '7' and left it in place, so this is the name for '7'.
  EXPECT_EQ(g.tooltip(rows::SPEED, 5), "Presto");
  // A note is cut to 50 characters and broken after 30, which leaves 30 and 20. The break must not
  // count as a character, or setting the stored text again would cut it further.
  setNote(g, 7, std::string(60, 'a'));
  EXPECT_EQ(noteText(g, 7), std::string(30, 'a') + "\n" + std::string(20, 'a'));
  setNote(g, 7, noteText(g, 7));
  EXPECT_EQ(noteText(g, 7), std::string(30, 'a') + "\n" + std::string(20, 'a')) << "stable when set again";
  // Cut between characters, never inside one.
  std::string snowmen;
  // Each character takes three bytes, so the limit has to count characters: 50 * 3 bytes plus one
  // for the line break makes 151.
  for (int i = 0; i < 55; ++i) snowmen += "\xE2\x98\x83";
  setNote(g, 8, snowmen);
  EXPECT_EQ(noteText(g, 8).size(), 50u * 3 + 1);
  EXPECT_NO_THROW(Json(noteText(g, 8)).dump());
}

TEST(CellValues, PaintNamesTheColourAndHandsTheOldColourOn) {
  State state;
  setDuration(state, 5.0);
  build(state);
  Grid& g = state.gridEls;
  EXPECT_FALSE(paintCell(state, nullptr, rows::BACK_ROW, 0, 0xFF0000)) << "column 0";
  EXPECT_FALSE(paintCell(state, nullptr, rows::FIRST_WATER, 3, 0xFF0000)) << "water row";
  EXPECT_FALSE(paintCell(state, nullptr, rows::SPEED, 3, 0xFF0000)) << "WATER category";
  ASSERT_TRUE(paintCell(state, nullptr, rows::BACK_ROW, 3, 0xCB4154));
  EXPECT_EQ(g.tooltip(rows::BACK_ROW, 3), "Brick Red (#CB4154)");
  g.at(rows::BACK_ROW, 4).shown = packColor(0x00FF00);  // shows green, no value of its own
  // Column 4 only showed green carried from earlier. Without a value of its own it would now turn
  // blue, so painting column 3 writes green into it first.
  ASSERT_TRUE(paintCell(state, nullptr, rows::BACK_ROW, 3, 0x0000FF));
  EXPECT_EQ(g.color(rows::BACK_ROW, 4), "#00FF00");
  // A lit side makes its module head show "A"; a dark one clears it.
  const int head = rows::MODULE_1 + 6;
  // The head gets just the mark and no colour value, so it sends nothing of its own here.
  paintCell(state, nullptr, head + 2, 2, 0x123456);
  EXPECT_EQ(g.markText(head, 2), "A");
  EXPECT_FALSE(g.color(head, 2));
  paintCell(state, nullptr, head + 2, 2, 0x000000);
  EXPECT_EQ(g.markText(head, 2), "");
}

TEST(CellValues, ParentTransitionSendsTheModuleColourAgainAfterItsChildren) {
  State state;
  setDuration(state, 5.0);
  build(state);
  Grid& g = state.gridEls;
  const int head = rows::MODULE_1 + 9;  // Module 4
  for (int c = 1; c <= 20; ++c) g.at(head, c).shown = packColor(0x00FF00);  // shown, no values
  paintCell(state, nullptr, head + 1, 5, 0xFF0000);
  paintCell(state, nullptr, head + 1, 6, 0xFF0000);
  // Runs after the children are painted and looks at the column behind the range, here 7. Column 8
  // needs no value because it carries on from 7.
  updateParentTransitions(state, 5, 6);
  EXPECT_EQ(g.color(head, 7), "#00FF00") << "the next head cell carries its colour as a value";
  EXPECT_FALSE(g.color(head, 8));
  // A head showing "A" in the next column is left alone.
  paintCell(state, nullptr, head + 2, 12, 0x0000FF);
  // The child is still lit in column 13, the column behind the range 11 to 12, so the head must
  // not send its colour over it.
  paintCell(state, nullptr, head + 2, 13, 0x0000FF);
  EXPECT_EQ(g.markText(head, 13), "A");
  updateParentTransitions(state, 11, 12);
  EXPECT_FALSE(g.color(head, 13));
  // The Spout/Helix and Dove heads show "A" even when they hold a colour.
  paintCell(state, nullptr, rows::DOVE_LIGHTS, 3, 0x111111);
  paintCell(state, nullptr, rows::DOVE_LIGHTS + 1, 3, 0x222222);
  EXPECT_EQ(g.markText(rows::DOVE_LIGHTS, 3), "A");
  // The mark follows the child even here: a black child clears it although the head keeps a
  // colour.
  paintCell(state, nullptr, rows::DOVE_LIGHTS + 1, 3, 0x000000);
  EXPECT_EQ(g.markText(rows::DOVE_LIGHTS, 3), "");
}

}  // namespace
}  // namespace tival
