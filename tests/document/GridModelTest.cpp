/*
 * Checks the row catalogue, the time and column arithmetic, grid building with its opening and
 * closing rows, the command cache, stored preferences and the wave record. The tests share no
 * fixture; those that need a State, a cache or a settings store make their own. The grid tests
 * call build() before they write a cell or toggle a row, because it sizes the grid from the song
 * length in State and fills in column 0. The expected numbers rest on one scale, ten columns to a
 * second.
 */
#include <gtest/gtest.h>

#include "document/CommandCache.h"
#include "document/GridModel.h"
#include "document/RowCatalogue.h"
#include "document/TimeFormat.h"
#include "document/WaveConfig.h"
#include "ports/SettingsStore.h"

namespace tival {
namespace {

TEST(RowCatalogue, HasSixtyThreeRowsWithTheirIndicesAndKinds) {
  const auto& cat = rowCatalogue();
  ASSERT_EQ(cat.size(), 63u);
  struct Case {
    int index;
    const char* label;
    RowKind kind;
  };
  const Case cases[] = {
      {0, "WATER | Notes", RowKind::CategoryHeader}, {1, "Wave", RowKind::Wave},
      {2, "Ring 1 -> A", RowKind::Water},            {13, "Sweeps -> B", RowKind::Water},
      {14, "Sweep Controls", RowKind::SweepGroup},   {15, "Speed", RowKind::SweepChild},
      {17, "Distance", RowKind::SweepChild},         {19, "Helix", RowKind::Water},
      {23, "Curtain", RowKind::Water},               {24, "LIGHTS", RowKind::CategoryHeader},
      {25, "Module 1", RowKind::LightGroup},         {27, "Module 1 - Right Side", RowKind::LightChild},
      {28, "Module 2", RowKind::LightGroup},         {45, "Module 7 - Right Side", RowKind::LightChild},
      {46, "Peacock Lights", RowKind::LightGroup},   {52, "Light 6", RowKind::LightChild},
      {53, "Spout/Helix", RowKind::LightGroup},      {55, "Spout/Helix Right", RowKind::LightChild},
      {56, "Dove", RowKind::LightGroup},             {58, "Dove Right", RowKind::LightChild},
      {59, "Back Row", RowKind::GreenLight},         {60, "FUNCTIONS", RowKind::CategoryHeader},
      {61, "Reset Fountain", RowKind::Function},     {62, "Fireworks Sync", RowKind::Function},
  };
  // The sample takes rows on both sides of the group borders, so a row inserted anywhere before an
  // entry shifts its index and fails it here.
  for (const auto& c : cases) {
    EXPECT_EQ(getRowLabel(c.index), c.label) << c.index;
    EXPECT_EQ(rowSpec(c.index).kind, c.kind) << c.index;
    EXPECT_EQ(getRowIndexByLabel(c.label), c.index) << c.label;
  }
  // An index outside 0 to 62 gets a label made from its number, while an unknown label gives an
  // empty optional.
  EXPECT_EQ(getRowLabel(63), "Row 63");
  EXPECT_EQ(getRowLabel(-1), "Row -1");
  EXPECT_FALSE(getRowIndexByLabel("Module 8").has_value());

  // The table above is only a sample; these totals cover the whole catalogue. The 10 heads are
  // seven modules plus Peacock, Spout/Helix and Dove, and the 24 children are 7 * 2 + 6 + 2 + 2.
  int water = 0, lightHeads = 0, lightChildren = 0;
  for (int r = 0; r < ROW_COUNT; ++r) {
    water += isWaterRow(r);
    lightHeads += rowSpec(r).kind == RowKind::LightGroup;
    lightChildren += rowSpec(r).kind == RowKind::LightChild;
  }
  EXPECT_EQ(water, 18);
  EXPECT_EQ(lightHeads, 10);
  EXPECT_EQ(lightChildren, 24);
}

TEST(ColumnTime, ColumnCountAndTimeText) {
  // 12.34 s is 123.4 tenths, so a started tenth gets a column of its own: 124 cell columns. The
  // total is two more, 126.
  EXPECT_EQ(totalColsForDuration(12.34), 126);
  EXPECT_EQ(cellColsForDuration(12.34), 124);
  EXPECT_EQ(cellColsForDuration(60), 600);
  struct Case {
    double t;
    const char* text;
  };
  // The time is rounded to tenths before it is split into minutes and seconds. 59.96 therefore
  // becomes 1:00.0 and not 0:60.0.
  for (const Case& c : {Case{9.96, "0:10.0"}, Case{1.97, "0:02.0"}, Case{0, "0:00.0"},
                        Case{59.96, "1:00.0"}, Case{125.04, "2:05.0"}, Case{12.5, "0:12.5"}})
    EXPECT_EQ(fmt(c.t), c.text) << c.t;
  // The two functions are not inverses: timeToX adds the 140 pixel offset, while xToTime expects
  // an x without it. Both use 200 pixels a second, and both clamp at time 0.
  EXPECT_DOUBLE_EQ(timeToX(1.5), 140 + 300);
  EXPECT_DOUBLE_EQ(timeToX(-3), 140);
  EXPECT_DOUBLE_EQ(xToTime(300), 1.5);
  EXPECT_DOUBLE_EQ(xToTime(-20), 0);
}

TEST(GridBuild, DefaultGridHasColumnZeroInitialised) {
  State s;
  build(s);
  // No duration was set, so this is the default length of 60 s.
  EXPECT_EQ(s.gridEls.cols(), 600);
  EXPECT_EQ(s.waterHeaderRowIndex, 0);
  EXPECT_EQ(s.maxRowIndex, 59);
  EXPECT_EQ(s.sweepRowIdx.group, 14);
  EXPECT_EQ(s.sweepRowIdx.distance, 17);
  EXPECT_EQ(s.peacockLightsRowIdx.parent, 46);
  EXPECT_EQ(s.peacockLightsRowIdx.children, (std::vector<int>{47, 48, 49, 50, 51, 52}));
  EXPECT_EQ(s.restFountainRowIndex, 61);
  EXPECT_EQ(s.fireworksSyncRowIndex, 62);
  // The set spans rows 1 to 23 without a gap, sweep rows included, so it is larger than the 18
  // rows for which isWaterRow holds.
  ASSERT_EQ(s.waterRowSet.size(), 23u);
  EXPECT_EQ(s.waterRowSet.front(), 1);
  EXPECT_EQ(s.waterRowSet.back(), 23);

  const Grid& g = s.gridEls;
  EXPECT_EQ(g.color(*getRowIndexByLabel("Module 3"), 0), "#000000");
  EXPECT_EQ(g.hex(*getRowIndexByLabel("Module 3"), 0), "000000");
  EXPECT_EQ(g.color(rows::SPEED, 0), "#000000");
  // The gray of a water row in column 0 is only a colour: the cell still holds no level.
  EXPECT_EQ(g.color(2, 0), "#7A7A7A");
  EXPECT_FALSE(g.at(2, 0).hasWater());
  EXPECT_EQ(g.color(rows::FIREWORKS_SYNC, 0), "#7A7A7A");
  EXPECT_EQ(g.tooltip(2, 0), "Gray (#7A7A7A) - Initialization");
  EXPECT_EQ(g.tooltip(rows::BACK_ROW, 0), "Black (#000000) - Initialization");
  EXPECT_TRUE(g.at(rows::BACK_ROW, 0).has(cellflags::HATCH));
  EXPECT_EQ(g.markText(rows::RESET_FOUNTAIN, 0), "X");
  EXPECT_TRUE(g.at(rows::RESET_FOUNTAIN, 0).has(cellflags::NOT_ALLOWED));
  // The reset row starts with its mark instead of a colour, and below, column 1 shows that the
  // initial colours stop at column 0.
  EXPECT_FALSE(g.color(rows::RESET_FOUNTAIN, 0).has_value());
  EXPECT_FALSE(g.color(rows::LIGHTS_HEADER, 0).has_value());
  EXPECT_FALSE(g.color(rows::BACK_ROW, 1).has_value());

  // Groups start closed, categories open.
  EXPECT_TRUE(g.rowVisible(rows::MODULE_1));
  EXPECT_FALSE(g.rowVisible(rows::MODULE_1 + 1));
  EXPECT_FALSE(g.rowVisible(rows::SPEED));
}

TEST(GridBuild, RebuildForSongDropsValues) {
  State s;
  build(s);
  s.gridEls.at(4, 125 % 600).setWater(4);
  setDuration(s, 12.34);
  build(s);
  EXPECT_EQ(s.totalCols, 126);
  EXPECT_EQ(s.gridEls.cols(), 124);
  EXPECT_FALSE(s.gridEls.at(4, 5).hasWater());
}

TEST(GridBuild, CategoryAndGroupToggles) {
  State s;
  build(s);
  toggleGroup(s, rows::MODULE_1);
  EXPECT_TRUE(s.gridEls.rowVisible(rows::MODULE_1 + 2));
  // Closing the category hides the open group as well but does not close it, so its child is
  // visible again once the category reopens.
  toggleCategory(s, rows::LIGHTS_HEADER);
  EXPECT_FALSE(s.gridEls.rowVisible(rows::MODULE_1));
  EXPECT_FALSE(s.gridEls.rowVisible(rows::MODULE_1 + 2));
  toggleCategory(s, rows::LIGHTS_HEADER, true);
  EXPECT_TRUE(s.gridEls.rowVisible(rows::MODULE_1 + 2));
  // Passing true forces the category open instead of flipping it, so a repeated call leaves it
  // open.
  toggleCategory(s, rows::LIGHTS_HEADER, true);
  EXPECT_TRUE(s.gridEls.categoryOpen(rows::LIGHTS_HEADER));
}

TEST(GridBuild, CollapsedWaterIndicatorPrefersWave) {
  State s;
  build(s);
  // Column 10 has both a wave and water, and the wave wins. Column 12 holds level 0, which is a
  // value but counts as no water.
  s.gridEls.at(rows::WAVE, 10).set(cellflags::WAVE_START);
  s.gridEls.at(rows::FIRST_WATER, 10).setWater(3);
  s.gridEls.at(rows::FIRST_WATER, 11).setWater(3);
  s.gridEls.at(rows::FIRST_WATER, 12).setWater(0);
  EXPECT_EQ(collapsedWaterIndicator(s, 10), CollapsedIndicator::Wave);
  EXPECT_EQ(collapsedWaterIndicator(s, 11), CollapsedIndicator::Water);
  EXPECT_EQ(collapsedWaterIndicator(s, 12), CollapsedIndicator::None);
  EXPECT_STREQ(collapsedIndicatorTooltip(CollapsedIndicator::Wave), "Wave active in this column");
}

TEST(CommandCache, VersionsAndInvalidation) {
  CommandCache cache;
  for (int c = 0; c < 100; ++c) cache.set(c, {"001-00" + std::to_string(c % 10)});
  // The start column itself is dropped: 50 to 99 go and 0 to 49 stay.
  cache.invalidateFrom(50);
  EXPECT_NE(cache.get(0), nullptr);
  EXPECT_NE(cache.get(49), nullptr);
  EXPECT_EQ(cache.get(50), nullptr);
  EXPECT_EQ(cache.get(99), nullptr);
  cache.invalidateColumn(10);
  EXPECT_EQ(cache.get(10), nullptr);
  // Read after the earlier invalidations, so the check covers just the single step that
  // invalidateAll adds.
  const auto before = cache.version();
  cache.invalidateAll();
  EXPECT_EQ(cache.version(), before + 1);
  EXPECT_EQ(cache.get(0), nullptr);
  cache.set(3, {"x"});
  ASSERT_NE(cache.get(3), nullptr);
  EXPECT_EQ(cache.get(3)->front(), "x");
}

TEST(StatePreferences, MarkerModeAndPerformanceMode) {
  MemorySettingsStore settings;
  State s;
  applyStoredPreferences(s, settings);
  EXPECT_FALSE(s.markerMode);
  EXPECT_EQ(s.waterPerformanceMode, WaterPerformance::Normal);
  settings.set("markerMode", "true");
  settings.set("waterPerformanceMode", "low");
  applyStoredPreferences(s, settings);
  EXPECT_TRUE(s.markerMode);
  EXPECT_EQ(s.waterPerformanceMode, WaterPerformance::Low);
  // An unknown value falls back to Normal; it does not keep the Low that was applied before.
  settings.set("waterPerformanceMode", "turbo");
  applyStoredPreferences(s, settings);
  EXPECT_EQ(s.waterPerformanceMode, WaterPerformance::Normal);
}

TEST(WaveConfigRecord, FieldOrderSpanAndParseCache) {
  WaveConfig c;
  c.action1.group = "all";
  c.action1.direction = "ltr";
  c.action1.action = "wave";
  c.timer = 0.34;
  c.startCol = 12;
  // 0.34 s is 3.4 columns and gives 3. 0.04 s would come to none, so the span is held at a minimum
  // of one column.
  EXPECT_EQ(c.spanColumns(), 3);
  c.timer = 0.04;
  EXPECT_EQ(c.spanColumns(), 1);
  // rfind with position 0 tests for a prefix, which fixes the field order of the text: action1
  // first, and individual before group.
  EXPECT_EQ(c.toText().rfind("{\"action1\":{\"individual\":[],\"group\":\"all\"", 0), 0u);
  EXPECT_FALSE(c.action2.takesPart());

  WaveConfigCache cache;
  auto a = cache.get(c.toText());
  auto b = cache.get(c.toText());
  ASSERT_TRUE(a);
  // Equal text must return the very same parsed object, hence the comparison of pointers. The next
  // check shows that parsing gives back the record that was written.
  EXPECT_EQ(a.get(), b.get());
  EXPECT_EQ(*a, c);
  // Text that is not JSON and JSON with a field of the wrong type both give null instead of
  // throwing.
  EXPECT_EQ(cache.get("nonsense"), nullptr);
  EXPECT_EQ(cache.get("{\"timer\":\"x\"}"), nullptr);
}

}  // namespace
}  // namespace tival
