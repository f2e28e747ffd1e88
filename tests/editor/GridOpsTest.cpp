#include <gtest/gtest.h>

#include "document/CellOps.h"
#include "document/GridModel.h"
#include "document/WaterRules.h"
#include "editor/ColourOps.h"
#include "editor/GridOps.h"
#include "editor/History.h"
#include "editor/Water.h"
#include "support/EditorHarness.h"
#include "ports/ManualScheduler.h"
#include "support/FakeDialogs.h"
#include "support/SampleShows.h"

namespace tival {
namespace {

struct Fixture : EditorHarness {
  GridOps& ops = editor.pointer();
  History& history = editor.history();
  Water& water = editor.water();
  ColourOps& colours = editor.colours();
  std::vector<std::string>& events = host.events;  // what the page was asked to do
  std::vector<int>& rendered = host.rendered;
  std::vector<double>& seeks = host.seeks;
  int& scrollX = host.scrollX;
  int& scrollY = host.scrollY;
  std::optional<std::string>& colour = host.colour;
  bool& paletteShown = host.paletteShown;

  explicit Fixture(double seconds = 60.0) : EditorHarness(seconds) {}
  void level(int row, int col, int value) {
    state.gridEls.at(row, col).setWater(value);
    state.gridEls.at(row, col).mark = Mark::WaterLevel;
  }
  void clickAt(CellPos p, PointerMods mods = {}) {
    ops.press(p, PointerButton::Left, mods);
    ops.release(p, mods);
  }
  void dragFromTo(CellPos a, CellPos b, PointerMods mods = {}) {
    ops.press(a, PointerButton::Left, mods);
    ops.move(b, 300, 300);
    ops.release(b, mods);
  }
  void rightClick(CellPos p, PointerMods mods = {}) {
    ops.press(p, PointerButton::Right, mods);
    ops.contextMenu(p, mods);
    ops.release(p, mods);
  }
  const Cell& at(int r, int c) const { return state.gridEls.at(r, c); }
};

constexpr int RING = rows::FIRST_WATER;  // "Ring 1 -> A"

TEST(GridOps, WaterCellsClickDragAndMenu) {
  Fixture f;
  // An empty water cell: the level menu, a seek and a preview.
  f.clickAt({RING, 30});
  EXPECT_EQ(f.events, std::vector<std::string>{"menu 2,30"});
  EXPECT_EQ(f.seeks, std::vector<double>{3.0});
  EXPECT_EQ(f.rendered.back(), 30);

  // A cell with a level starts a water drag; released on itself it is a
  // click: no change, no menu, but the seek and preview.
  f.events.clear();
  f.level(RING, 40, 3);
  f.ops.press(CellPos{RING, 40}, PointerButton::Left, {});
  ASSERT_TRUE(f.ops.moveDrag().has_value());
  f.ops.release(CellPos{RING, 40}, {});
  EXPECT_TRUE(f.events.empty());
  EXPECT_EQ(f.at(RING, 40).water(), 3);
  EXPECT_EQ(f.seeks.back(), 4.0);
  EXPECT_TRUE(f.history.entries().empty());

  // Shift+click on it opens the menu instead.
  f.clickAt({RING, 40}, {.shift = true});
  EXPECT_EQ(f.events, std::vector<std::string>{"menu 2,40"});

  // Dragged along its row: three entries, the last a move of both cells.
  f.dragFromTo({RING, 40}, {RING, 45});
  EXPECT_FALSE(f.at(RING, 40).hasWater());
  EXPECT_EQ(f.at(RING, 45).water(), 3);
  ASSERT_EQ(f.history.entries().size(), 3u);
  EXPECT_EQ(f.history.entries().back().description, "Move water \xE2\x80\xA2 Ring 1 -> A");
  EXPECT_TRUE(f.state.selection.active);
  EXPECT_EQ(f.state.selection.start, (CellPos{RING, 45}));
  // Onto another row it is refused.
  f.dragFromTo({RING, 45}, {RING + 1, 50});
  EXPECT_EQ(f.at(RING, 45).water(), 3);
}

TEST(GridOps, PlaybackMakesCellsInert) {
  Fixture f;
  f.state.isPlaying = true;
  f.level(RING, 10, 2);
  f.clickAt({RING, 10});
  f.rightClick({RING, 10});
  EXPECT_EQ(f.at(RING, 10).water(), 2);
  EXPECT_TRUE(f.seeks.empty());
  EXPECT_TRUE(f.rendered.empty());
  EXPECT_FALSE(f.state.selection.active);
}

TEST(GridOps, RightClickRules) {
  Fixture f;
  // Shift+right-click selects the cell on press, then clears it.
  f.level(RING, 10, 2);
  f.rightClick({RING, 10}, {.shift = true});
  EXPECT_FALSE(f.at(RING, 10).hasWater());
  EXPECT_FALSE(f.state.selection.active);
  EXPECT_FALSE(f.at(RING, 10).has(cellflags::SELECTED));

  // With a selection, a right-click anywhere clears the selection only.
  f.level(RING, 20, 1);
  f.level(RING, 30, 4);
  f.dragFromTo({RING, 19}, {RING, 21});
  f.rightClick({RING, 30});
  EXPECT_FALSE(f.at(RING, 20).hasWater());
  EXPECT_EQ(f.at(RING, 30).water(), 4);
  EXPECT_EQ(f.history.entries().back().description, "Clear 3 cell(s)");

  // Column 0 needs Ctrl/Cmd, and its reset mark is never cleared.
  f.state.hasColumn0Data = true;
  paintCell(f.state, nullptr, rows::BACK_ROW, 5, 0x00FF00);
  f.state.gridEls.at(rows::BACK_ROW, 0).color = packColor(0x123456);
  f.rightClick({rows::BACK_ROW, 0});
  EXPECT_TRUE(hasColor(f.at(rows::BACK_ROW, 0).color));
  f.rightClick({rows::BACK_ROW, 0}, {.cmdOrCtrl = true});
  EXPECT_FALSE(hasColor(f.at(rows::BACK_ROW, 0).color));
  setResetMark(f.state.gridEls, 0, true);
  f.rightClick({rows::RESET_FOUNTAIN, 0}, {.cmdOrCtrl = true});
  f.clickAt({rows::RESET_FOUNTAIN, 0});
  EXPECT_TRUE(f.at(rows::RESET_FOUNTAIN, 0).has(cellflags::RESET_MARK));
  // Elsewhere a click toggles it.
  f.clickAt({rows::RESET_FOUNTAIN, 7});
  EXPECT_TRUE(f.at(rows::RESET_FOUNTAIN, 7).has(cellflags::RESET_MARK));
  f.clickAt({rows::RESET_FOUNTAIN, 7});
  EXPECT_FALSE(f.at(rows::RESET_FOUNTAIN, 7).has(cellflags::RESET_MARK));
  // Every right-click previews its column.
  EXPECT_EQ(f.rendered.back(), 7);
}

TEST(GridOps, SpoutHelixParentClearTakesItsChildrenAndUndoBringsThemBack) {
  Fixture f;
  const int parent = rows::SPOUT_HELIX_LIGHTS;
  paintCell(f.state, nullptr, parent + 1, 12, 0xFF0000);
  paintCell(f.state, nullptr, parent + 2, 12, 0x0000FF);
  ASSERT_EQ(f.at(parent, 12).mark, Mark::ChildrenActive);
  f.rightClick({parent, 12});
  for (int r : {parent, parent + 1, parent + 2}) {
    EXPECT_FALSE(hasColor(f.at(r, 12).color)) << r;
    EXPECT_FALSE(hasColor(f.at(r, 12).shown)) << r;
  }
  EXPECT_NE(f.at(parent, 12).mark, Mark::ChildrenActive);
  ASSERT_EQ(f.history.entries().back().description, "Clear \xE2\x80\xA2 Spout/Helix");
  f.editor.undo(1);
  EXPECT_EQ(f.at(parent, 12).mark, Mark::ChildrenActive);
  EXPECT_EQ(colorRgb(f.at(parent + 1, 12).color), 0xFF0000u);
  EXPECT_EQ(colorRgb(f.at(parent + 2, 12).color), 0x0000FFu);
}

TEST(GridOps, SelectionLimitsAndSweepRows) {
  Fixture f;
  // From a FUNCTIONS row the selection reaches the Back Row only.
  f.dragFromTo({rows::FIREWORKS_SYNC, 10}, {rows::RESET_FOUNTAIN, 14});
  auto b = sel::bounds(f.state);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->r0, rows::BACK_ROW);
  EXPECT_EQ(b->r1, rows::BACK_ROW);
  EXPECT_EQ(b->c1, 14);
  EXPECT_FALSE(f.at(rows::RESET_FOUNTAIN, 12).has(cellflags::SELECTED));

  // A plain drag on Direction selects nothing (the press opens its list);
  // Shift+drag across Speed cells offers the interpretation on the
  // rightmost one.
  sel::clear(f.state);
  f.events.clear();
  f.dragFromTo({rows::DIRECTION, 5}, {rows::DIRECTION, 9});
  EXPECT_FALSE(f.state.selection.active);
  f.dragFromTo({rows::DIRECTION, 5}, {rows::DIRECTION, 9}, {.shift = true});
  EXPECT_FALSE(f.state.selection.active);
  f.dragFromTo({rows::SPEED, 5}, {rows::SPEED, 9}, {.shift = true});
  EXPECT_EQ(f.events, (std::vector<std::string>{"sweep 16,5", "sweep 15,9"}));
  // A plain click on a sweep cell opens its list.
  f.events.clear();
  f.clickAt({rows::DISTANCE, 3});
  EXPECT_EQ(f.events, std::vector<std::string>{"sweep 17,3"});
}

TEST(GridOps, DigitsChangeOnlyWaterCellsOfTheSelection) {
  Fixture f;
  f.dragFromTo({RING, 10}, {rows::MODULE_1 + 1, 12});
  f.ops.applyValueToSelection(4);
  for (int c = 10; c <= 12; ++c) {
    EXPECT_EQ(f.at(RING, c).water(), 4);
    EXPECT_FALSE(f.at(rows::SPEED, c).hasWater());
    EXPECT_FALSE(hasColor(f.at(rows::MODULE_1 + 1, c).color));
  }
  ASSERT_FALSE(f.rendered.empty());
  EXPECT_EQ(f.rendered.back(), 12);
  sel::clear(f.state);
  f.ops.applyValueToSelection(2);  // no selection: nothing
  EXPECT_EQ(f.at(RING, 10).water(), 4);
}

TEST(GridOps, LightingAndImportDragsOnlyLandOnFreeCells) {
  Fixture f;
  const int row = rows::BACK_ROW;
  paintCell(f.state, nullptr, row, 10, 0xFF0000);
  paintCell(f.state, nullptr, row, 20, 0x00FF00);
  // Onto an occupied cell: refused.
  f.dragFromTo({row, 10}, {row, 20}, {.cmdOrCtrl = true});
  EXPECT_EQ(colorRgb(f.at(row, 10).color), 0xFF0000u);
  EXPECT_EQ(colorRgb(f.at(row, 20).color), 0x00FF00u);
  // Onto a free one: moved with its colour as the tooltip.
  f.dragFromTo({row, 10}, {row, 15}, {.cmdOrCtrl = true});
  EXPECT_FALSE(hasColor(f.at(row, 10).color));
  EXPECT_EQ(colorRgb(f.at(row, 15).color), 0xFF0000u);
  EXPECT_EQ(f.state.gridEls.tooltip(row, 15), "#FF0000");
  EXPECT_EQ(f.history.entries().back().description, "Move lighting \xE2\x80\xA2 Back Row");

  setImportMarker(f.state.gridEls, 30, 2, "701-001 702-001");
  f.state.gridEls.at(rows::WAVE, 33).set(cellflags::IMPORT_MARKER);
  f.dragFromTo({rows::WAVE, 30}, {rows::WAVE, 33}, {.cmdOrCtrl = true});
  EXPECT_TRUE(f.at(rows::WAVE, 30).has(cellflags::IMPORT_MARKER));
  f.dragFromTo({rows::WAVE, 30}, {rows::WAVE, 35}, {.cmdOrCtrl = true});
  EXPECT_FALSE(f.at(rows::WAVE, 30).has(cellflags::IMPORT_MARKER));
  EXPECT_EQ(f.state.gridEls.wave(35).importStep, 2);
  EXPECT_EQ(f.state.gridEls.extras(rows::WAVE, 35)->waveCtl, "701-001 702-001");
}

TEST(GridOps, WaveDraggedPastTheEndKeepsTheCellsThatExist) {
  Fixture f(10.0);  // 100 columns
  setWaveSpanText(f.state.gridEls, 50, 61, R"({"timer":1.2})");
  f.dragFromTo({rows::WAVE, 50}, {rows::WAVE, 95}, {.cmdOrCtrl = true});
  for (int c = 50; c <= 61; ++c) EXPECT_FALSE(f.at(rows::WAVE, c).has(cellflags::WAVE_MARKED)) << c;
  EXPECT_TRUE(f.at(rows::WAVE, 95).has(cellflags::WAVE_START));
  for (int c = 95; c < 100; ++c) EXPECT_TRUE(f.at(rows::WAVE, c).has(cellflags::WAVE_MARKED)) << c;
  EXPECT_EQ(f.history.entries().back().description, "Move wave \xE2\x80\xA2 Row 1");
  f.editor.undo(1);
  EXPECT_TRUE(f.at(rows::WAVE, 50).has(cellflags::WAVE_START));
  EXPECT_FALSE(f.at(rows::WAVE, 95).has(cellflags::WAVE_MARKED));
}

TEST(GridOps, AutoScrollFollowsThePointerNearTheEdges) {
  Fixture f;
  f.ops.press(CellPos{RING, 5}, PointerButton::Left, {});
  f.ops.move(CellPos{RING, 49}, 990, 45);  // near the right edge (1000 wide)
  ASSERT_TRUE(f.ops.autoScrolling());
  f.clock.advanceBy(200);  // four ticks of 20 px
  EXPECT_EQ(f.scrollX, 80);
  EXPECT_EQ(f.scrollY, 0);
  // The selection follows the cell now under the pointer.
  EXPECT_EQ(f.state.selection.end.col, (990 + 80) / COL_W);
  f.ops.move(CellPos{RING, 40}, 500, 300);  // away from the edges
  EXPECT_FALSE(f.ops.autoScrolling());
  f.ops.release(CellPos{RING, 40}, {});
  EXPECT_FALSE(f.ops.autoScrolling());
}

TEST(GridOps, ClicksPaintFromTheCurrentColour) {
  Fixture f;
  f.colour = "#FF8000";
  // Palette closed: the paint is not recorded for undo.
  f.clickAt({rows::BACK_ROW, 10});
  EXPECT_EQ(colorRgb(f.at(rows::BACK_ROW, 10).color), 0xFF8000u);
  EXPECT_TRUE(f.history.entries().empty());
  // Palette open: one undo entry.
  f.paletteShown = true;
  f.colour = "#0000FF";
  f.clickAt({rows::BACK_ROW, 11});
  ASSERT_EQ(f.history.entries().size(), 1u);
  EXPECT_EQ(f.history.entries().back().description, "Paint \xE2\x80\xA2 Back Row");
  // Water cells, column 0 and Cmd/Ctrl clicks never paint.
  const Cell column0 = f.at(rows::BACK_ROW, 0);
  f.clickAt({rows::BACK_ROW, 0});
  f.clickAt({rows::BACK_ROW, 12}, {.cmdOrCtrl = true});
  f.clickAt({RING, 12});
  EXPECT_EQ(f.at(rows::BACK_ROW, 0).color, column0.color);
  EXPECT_FALSE(hasColor(f.at(RING, 12).color));
  EXPECT_FALSE(hasColor(f.at(rows::BACK_ROW, 12).color));
  EXPECT_EQ(f.dialogs.lastAlert(), COLUMN_0_RESERVED_MESSAGE);
  // The eyedropper picks instead of painting, then ends.
  f.state.eyedropperActive = true;
  f.clickAt({rows::BACK_ROW, 10});
  EXPECT_FALSE(f.state.eyedropperActive);
  EXPECT_EQ(f.colour, "#FF8000");
  EXPECT_EQ(colorRgb(f.at(rows::BACK_ROW, 10).color), 0xFF8000u);  // not repainted

  // With the palette closed the Spout/Helix and Dove parents paint as well.
  f.paletteShown = false;
  for (int parent : {rows::SPOUT_HELIX_LIGHTS, rows::DOVE_LIGHTS}) {
    f.clickAt({parent, 20});
    EXPECT_EQ(colorRgb(f.at(parent, 20).shown), 0xFF8000u) << parent;
  }
}

}  // namespace
}  // namespace tival
