/*
 * Checks how fades, gradients, fills and single clicks write colours into the grid. A cell has its
 * own value in `color` and what it displays in `shown`, and the operations differ in which they
 * set: fades and gradients give each column a value, while a fill gives one to its first column
 * and lets the others only show it. They also differ in what follows: fades, gradients and clicks
 * add one history entry that undo takes back, a fill adds none; a fade keeps the selection, a
 * gradient or fill clears it.
 */
#include <gtest/gtest.h>

#include "document/CellOps.h"
#include "editor/ColourOps.h"
#include "editor/History.h"
#include "editor/Sel.h"
#include "ports/ManualScheduler.h"
#include "support/EditorHarness.h"
#include "support/FakeDialogs.h"
#include "support/SampleShows.h"

namespace tival {
namespace {

// A module's parent row; the two rows below it, + 1 and + 2, are its children in these tests.
constexpr int MODULE_2 = rows::MODULE_1 + 3;

struct Fixture : EditorHarness {
  History& history = editor.history();
  ColourOps& ops = editor.colours();
  ManualScheduler& scheduler = clock;
  std::vector<int>& rendered = host.rendered;
  const int& indicatorUpdates = host.looks;

  Fixture() { seedCache({9, 10, 30}); }
  // The first of the seeded columns whose cached commands an edit dropped.
  std::vector<int> invalidated() {
    // Stops at the first hit in ascending order. A result of 10 therefore means that column 9 kept
    // its commands and 10 lost them; it says nothing about 30.
    for (int c : {9, 10, 30})
      if (dropped(c)) return {c};
    return {};
  }
  Grid& g() { return state.gridEls; }
  void select(int r0, int c0, int r1, int c1) { sel::set(state, {r0, c0}, {r1, c1}); }
  std::uint32_t color(int r, int c) { return colorRgb(g().at(r, c).color); }
  bool emits(int r, int c) { return hasColor(g().at(r, c).color); }
  GradientRole role(int r, int c) {
    const CellExtras* e = g().extras(r, c);
    return e ? e->gradientRole : GradientRole::None;
  }
};

TEST(ColourOps, FadeUpRunsFromBlackAcrossTheColumnsAndKeepsTheSelection) {
  Fixture f;
  f.state.activeColor = "#FF8000";
  f.select(rows::BACK_ROW, 10, rows::BACK_ROW, 14);
  f.ops.applyFadeUp("");
  // Five columns make four steps, so column i has i/4 of each channel, rounded: 0xFF / 4 = 63.75
  // gives 0x40, and 0xFF * 3 / 4 = 191.25 gives 0xBF.
  const std::uint32_t expected[] = {0x000000, 0x402000, 0x804000, 0xBF6000, 0xFF8000};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(f.color(rows::BACK_ROW, 10 + i), expected[i]) << i;
    EXPECT_EQ(colorRgb(f.g().at(rows::BACK_ROW, 10 + i).shown), expected[i]);
    EXPECT_TRUE(f.g().at(rows::BACK_ROW, 10 + i).has(cellflags::GRADIENT_EDGE));
  }
  EXPECT_EQ(f.g().tooltip(rows::BACK_ROW, 14), "#FF8000");
  EXPECT_TRUE(f.state.selection.active);
  EXPECT_TRUE(f.state.hasUnsavedChanges());
  // The last column is the one reported as rendered; the cached commands of the first, 10, are
  // dropped.
  EXPECT_EQ(f.rendered, std::vector<int>{14});
  EXPECT_EQ(f.invalidated(), std::vector<int>{10});
  ASSERT_EQ(f.history.entries().size(), 1u);
  EXPECT_EQ(f.history.entries()[0].description, "Fade Up");
}

TEST(ColourOps, SingleColumnFadesAndGradientsGiveTheStartColour) {
  Fixture f;
  // With one column there is no span to blend over, so the result is the starting colour: the
  // chosen one for a fade down, black for a fade up.
  f.select(rows::BACK_ROW, 10, rows::BACK_ROW, 10);
  f.ops.applyFadeDown("00ff00");  // the field wins over the current colour
  EXPECT_EQ(f.color(rows::BACK_ROW, 10), 0x00FF00u);
  f.ops.applyFadeUp("00ff00");
  EXPECT_EQ(f.color(rows::BACK_ROW, 10), 0x000000u);
  f.ops.applyGradient("#123456", "#FFFFFF");
  EXPECT_EQ(f.color(rows::BACK_ROW, 10), 0x123456u);
  EXPECT_EQ(f.role(rows::BACK_ROW, 10), GradientRole::Start);
}

TEST(ColourOps, FadeUndoRestoresEveryCellInOneStep) {
  Fixture f;
  paintCell(f.state, nullptr, rows::BACK_ROW, 12, 0x0000FF);
  // Covers columns 11 to 13 of the parent, inside the area faded next, so the fade has to remove
  // its roles and undo has to bring them back.
  setGradientSpan(f.g(), MODULE_2, 11, GradientData{11, 3, "#000000", "#FFFFFF"});
  f.select(MODULE_2, 10, rows::BACK_ROW, 13);
  f.ops.applyFadeDown("FF0000");
  EXPECT_EQ(f.role(MODULE_2, 11), GradientRole::None);  // old gradient flags dropped
  // Four columns make three steps; column 12 is two steps in, which leaves a third of 0xFF = 0x55.
  EXPECT_EQ(f.color(rows::BACK_ROW, 12), 0x550000u);
  EXPECT_EQ(f.editor.undo(), 1);
  EXPECT_EQ(f.color(rows::BACK_ROW, 12), 0x0000FFu);
  EXPECT_FALSE(f.emits(rows::BACK_ROW, 10));
  EXPECT_FALSE(f.emits(rows::BACK_ROW, 13));
  EXPECT_EQ(f.role(MODULE_2, 11), GradientRole::Start);
  EXPECT_TRUE(f.history.entries().empty());
}

TEST(ColourOps, RefusedFadesAndGradientsSayWhyAndChangeNothing) {
  struct Case {
    const char* name;
    const char* activeColor;  // nullptr: none
    bool select;
    int r0, c0;
    bool gradient;
    const char* message;  // nullptr: silent
  };
  const Case cases[] = {
      {"no colour", nullptr, true, rows::BACK_ROW, 5, false,
       "Please select a color first.\n\nClick a color swatch in the palette or enter a hex color."},
      {"no selection", "#FF0000", false, 0, 0, false,
       "Please select cells first.\n\nClick and drag to select cells in the grid."},
      {"column 0", "#FF0000", true, rows::BACK_ROW, 0, false,
       "Column 0 (00:00.0) is the initialization column and cannot be modified."},
      {"water rows", "#FF0000", true, rows::CURTAIN, 5, false,
       "Fade can only be applied to lights.\n\nPlease select only light rows (not water)."},
      {"gradient column 0", "#FF0000", true, rows::BACK_ROW, 0, true,
       "Column 0 (00:00.0) is the initialization column and cannot be modified with gradients."},
      {"gradient without a selection", "#FF0000", false, 0, 0, true, nullptr},
  };
  for (const Case& c : cases) {
    // Each case starts from a new fixture, so alerts and history hold only what it caused.
    Fixture f;
    if (c.activeColor) f.state.activeColor = c.activeColor;
    // The selection ends at column 8 of the back row, so the column 6 checked below is inside it
    // whenever there is one. The water case thus starts on a water row, ends on a light row, and
    // is still refused as a whole.
    if (c.select) f.select(c.r0, c.c0, rows::BACK_ROW, 8);
    if (c.gradient) f.ops.applyGradient("#000000", "#FFFFFF");
    else f.ops.applyFadeUp("");
    if (c.message) EXPECT_EQ(f.dialogs.alerts, std::vector<std::string>{c.message}) << c.name;
    else EXPECT_TRUE(f.dialogs.alerts.empty()) << c.name;
    EXPECT_TRUE(f.history.entries().empty()) << c.name;
    EXPECT_FALSE(f.emits(rows::BACK_ROW, 6)) << c.name;
  }
  Fixture f;  // a gradient end never set: nothing, silently
  f.select(rows::BACK_ROW, 5, rows::BACK_ROW, 8);
  f.ops.applyGradient("#000000", std::nullopt);
  EXPECT_TRUE(f.dialogs.alerts.empty());
  EXPECT_FALSE(f.emits(rows::BACK_ROW, 6));
}

TEST(ColourOps, FillStartsTheColourOnceAndTheRightNeighbourKeepsItsOwn) {
  Fixture f;
  // Column 10 shows blue carried on from an earlier cell, without a value.
  f.g().at(rows::BACK_ROW, 10).shown = packColor(0x0000FF);
  f.state.activeColor = "#FF0000";
  f.select(rows::BACK_ROW, 5, rows::BACK_ROW, 9);
  f.ops.fill();
  EXPECT_EQ(f.color(rows::BACK_ROW, 5), 0xFF0000u);
  for (int c = 6; c <= 9; ++c) {
    EXPECT_FALSE(f.emits(rows::BACK_ROW, c)) << c;
    EXPECT_EQ(colorRgb(f.g().at(rows::BACK_ROW, c).shown), 0xFF0000u);
  }
  // Column 10 had only shown the blue of an earlier cell. Now that red starts at 5, blue has to
  // become its own value, or red would run on into it.
  EXPECT_EQ(f.color(rows::BACK_ROW, 10), 0x0000FFu);
  EXPECT_FALSE(f.state.selection.active);
  EXPECT_TRUE(f.history.entries().empty());
  EXPECT_TRUE(f.rendered.empty());
  f.scheduler.advanceBy(ColourOps::PEACOCK_INDICATOR_DELAY_MS);
  EXPECT_EQ(f.indicatorUpdates, 1);
}

// Column 0 refuses colours; a fill starting there must still send its
// colour from column 1 instead of only showing it.
TEST(ColourOps, FillFromColumn0StartsTheColourInColumn1) {
  Fixture f;
  f.state.activeColor = "#00FF00";
  f.select(rows::BACK_ROW, 0, rows::BACK_ROW, 3);
  f.ops.fill();
  EXPECT_NE(f.color(rows::BACK_ROW, 0), 0x00FF00u);
  EXPECT_EQ(f.color(rows::BACK_ROW, 1), 0x00FF00u);
  EXPECT_FALSE(f.emits(rows::BACK_ROW, 2));
}

TEST(ColourOps, FillOverAModuleParentLeavesItsChildren) {
  Fixture f;
  paintCell(f.state, nullptr, MODULE_2 + 1, 7, 0x00FF00);
  f.state.activeColor = "#FFFFFF";
  f.select(MODULE_2, 5, MODULE_2 + 2, 9);
  f.ops.fill();
  // The children are in the selection too, yet neither a new value nor a shown colour reaches
  // them, and the green set before stays.
  EXPECT_EQ(f.color(MODULE_2, 5), 0xFFFFFFu);
  EXPECT_EQ(f.color(MODULE_2 + 1, 7), 0x00FF00u);
  EXPECT_FALSE(hasColor(f.g().at(MODULE_2 + 1, 5).shown));
  EXPECT_FALSE(hasColor(f.g().at(MODULE_2 + 2, 9).shown));
}

TEST(ColourOps, GradientOnAModuleAndItsChildrenPaintsOnlyTheParent) {
  Fixture f;
  f.select(MODULE_2, 10, MODULE_2 + 2, 14);
  f.ops.applyGradient("#000000", "#ff0000");
  const std::uint32_t expected[] = {0x000000, 0x400000, 0x800000, 0xBF0000, 0xFF0000};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(f.color(MODULE_2, 10 + i), expected[i]) << i;
    EXPECT_FALSE(hasColor(f.g().at(MODULE_2 + 1, 10 + i).shown));
    EXPECT_FALSE(hasColor(f.g().at(MODULE_2 + 2, 10 + i).shown));
  }
  EXPECT_EQ(f.role(MODULE_2, 10), GradientRole::Start);
  EXPECT_EQ(f.role(MODULE_2, 12), GradientRole::Middle);
  EXPECT_EQ(f.role(MODULE_2, 14), GradientRole::End);
  // The first cell of the span carries its description: start column, length and both colours,
  // with the lower-case input turned into upper case.
  const auto& data = f.g().extras(MODULE_2, 10)->gradient;
  ASSERT_TRUE(data);
  EXPECT_EQ(data->startCol, 10);
  EXPECT_EQ(data->count, 5);
  EXPECT_EQ(data->startColor, "#000000");
  EXPECT_EQ(data->endColor, "#FF0000");
  ASSERT_EQ(f.history.entries().size(), 1u);
  EXPECT_EQ(f.history.entries()[0].type, "gradient");
  // Counts the selected cells, 3 rows by 5 columns, although only the parent's 5 are painted.
  EXPECT_EQ(f.history.entries()[0].description, "Gradient on 15 cell(s)");
  EXPECT_FALSE(f.state.selection.active);
  EXPECT_EQ(f.rendered, std::vector<int>{14});
}

TEST(ColourOps, GradientOnSpoutHelixCopiesToBothSidesAndUndoesThemToo) {
  Fixture f;
  f.select(rows::SPOUT_HELIX_LIGHTS, 20, rows::SPOUT_HELIX_LIGHTS, 22);
  f.ops.applyGradient("#0000FF", "#00FF00");
  // The selection holds the parent row alone, yet both side rows get its colours and roles, and
  // the single undo below must clear all three rows.
  for (int side : {rows::SPOUT_HELIX_LIGHTS + 1, rows::SPOUT_HELIX_LIGHTS + 2}) {
    EXPECT_EQ(f.color(side, 20), 0x0000FFu);
    EXPECT_EQ(f.color(side, 22), 0x00FF00u);
    EXPECT_EQ(f.role(side, 20), GradientRole::Start);
  }
  f.editor.undo();
  for (int r = rows::SPOUT_HELIX_LIGHTS; r <= rows::SPOUT_HELIX_LIGHTS + 2; ++r) {
    EXPECT_FALSE(hasColor(f.g().at(r, 21).shown)) << r;
    EXPECT_EQ(f.role(r, 20), GradientRole::None) << r;
  }
}

TEST(ColourOps, PaintByClickRecordsOneEntryAndRefusesWaterAndColumn0) {
  Fixture f;
  paintCell(f.state, nullptr, rows::BACK_ROW, 30, 0x0000FF);
  f.g().at(rows::BACK_ROW, 31).shown = packColor(0x0000FF);  // carried on, no value
  EXPECT_TRUE(f.ops.paintByClick(rows::BACK_ROW, 30, "#FF0000"));
  EXPECT_EQ(f.color(rows::BACK_ROW, 30), 0xFF0000u);
  // The click at 30 would have let red run on into 31, which had no value of its own, so its blue
  // is written there as a value.
  EXPECT_EQ(f.color(rows::BACK_ROW, 31), 0x0000FFu);
  ASSERT_EQ(f.history.entries().size(), 1u);
  EXPECT_EQ(f.history.entries()[0].type, "paint");
  EXPECT_EQ(f.history.entries()[0].description, "Paint \xE2\x80\xA2 Back Row");
  f.editor.undo();
  EXPECT_EQ(f.color(rows::BACK_ROW, 30), 0x0000FFu);
  EXPECT_FALSE(f.emits(rows::BACK_ROW, 31));  // the neighbour's value goes back too
  EXPECT_FALSE(f.ops.paintByClick(rows::CURTAIN, 30, "#FF0000"));
  EXPECT_FALSE(f.ops.paintByClick(rows::BACK_ROW, 0, "#FF0000"));
  EXPECT_FALSE(f.ops.paintByClick(rows::BACK_ROW, 5, "bogus"));
  // Empty because undo removed the one paint entry and none of the three refused clicks added
  // another.
  EXPECT_TRUE(f.history.entries().empty());
}

}  // namespace
}  // namespace tival
