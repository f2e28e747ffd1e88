/*
 * Checks copying a rectangle of grid cells to the clip and pasting it elsewhere. sel::set marks
 * the rectangle, sel::copy stores it in state.clip as JSON with width, height and rows of entries,
 * and sel::paste writes it from the selected cell on, while pasteClip takes a clip and a target
 * directly. An entry has a type that fits certain rows only; null stands for an empty cell and,
 * unlike a gap in a range paste, clears its target. A paste that changes something makes one undo
 * entry and reports its steps.
 */
#include <gtest/gtest.h>

#include <functional>

#include "document/CellOps.h"
#include "document/WaterRules.h"
#include "editor/History.h"
#include "editor/Sel.h"
#include "editor/Water.h"
#include "support/EditorHarness.h"
#include "support/FakeDialogs.h"
#include "support/SampleShows.h"

namespace tival {
namespace {

constexpr int RING = rows::FIRST_WATER;
constexpr int MODULE_2 = rows::MODULE_1 + 3;

struct Fixture : EditorHarness {
  History& history = editor.history();
  SpoutHelixExclusion& exclusion = editor.exclusion();
  // The last value the host recorded, or -1 before the first.
  int rendered() const { return host.rendered.empty() ? -1 : host.rendered.back(); }
  Grid& grid() { return state.gridEls; }
  // Bypasses the editor, so it leaves no undo entry, and row states that depend on levels need an
  // explicit update afterwards.
  void level(int row, int col, int v) {
    grid().at(row, col).setWater(v);
    grid().at(row, col).mark = Mark::WaterLevel;
  }
  // Copying one empty cell succeeds as well: the clip then holds a null entry, which is what the
  // table expects for such cells.
  Json copyOne(int row, int col) {
    sel::set(state, {row, col}, {row, col});
    EXPECT_TRUE(sel::copy(state));
    return (*state.clip)["data"][0][0];
  }
  // Wraps the entry in a clip of one row and one column, so row and col are its exact target; a
  // wave or gradient still spreads to the right from there.
  sel::PasteResult pasteOne(const Json& entry, int row, int col) {
    const Json clip = {{"w", 1}, {"h", 1}, {"data", Json::array({Json::array({entry})})}};
    return sel::pasteClip(editor, clip, row, col);
  }
  std::string color(int row, int col) { return grid().color(row, col).value_or("none"); }
};

TEST(Sel, CopyPicksOneEntryKindPerCell) {
  struct Case {
    const char* name;
    std::function<void(Fixture&)> setup;
    int row, col;
    Json expected;
  };
  // Declared ahead of the table because the lambdas hold the wave by reference and run later, in
  // the loop.
  const WaveConfig wave = sample::waveConfig(40, 0.5, "wave", "ltr");
  const std::vector<Case> cases = {
      {"water level", [](Fixture& f) { f.level(RING, 10, 3); }, RING, 10, {{"type", "water"}, {"value", 3}}},
      {"empty water cell", [](Fixture&) {}, RING, 10, nullptr},
      {"light", [](Fixture& f) { paintCell(f.state, nullptr, rows::BACK_ROW, 10, 0xcb4154); }, rows::BACK_ROW, 10,
       {{"type", "light"}, {"color", "#CB4154"}}},
      {"empty light cell", [](Fixture&) {}, rows::BACK_ROW, 10, nullptr},
      {"column-0 initialisation look", [](Fixture&) {}, rows::BACK_ROW, 0, nullptr},
      {"wave start", [&](Fixture& f) { setWaveSpan(f.grid(), 40, 44, wave); }, rows::WAVE, 40,
       {{"type", "wave"}, {"waveConfig", wave.toJson()}, {"waveStart", 40}, {"waveEnd", 44}}},
      {"wave stretch cell", [&](Fixture& f) { setWaveSpan(f.grid(), 40, 44, wave); }, rows::WAVE, 41, nullptr},
      {"import", [](Fixture& f) { setImportMarker(f.grid(), 12, 2, "700-001 701-000"); }, rows::WAVE, 12,
       {{"type", "import"}, {"waveCtl", "700-001 701-000"}}},
      {"module parent", [](Fixture& f) { paintCell(f.state, nullptr, MODULE_2 + 1, 10, 0x00ff00); }, MODULE_2, 10,
       {{"type", "module-parent-with-children"}, {"moduleNum", "2"}, {"leftColor", "#00FF00"}, {"rightColor", nullptr}}},
      {"peacock parent", [](Fixture& f) { paintCell(f.state, nullptr, rows::PEACOCK_LIGHTS + 2, 10, 0x0000ff); },
       rows::PEACOCK_LIGHTS, 10, {{"type", "peacock-parent-with-children"}, {"colors", {{"light2", "#0000FF"}}}}},
      {"dove parent", [](Fixture& f) { paintCell(f.state, nullptr, rows::DOVE_LIGHTS + 2, 10, 0xff0000); },
       rows::DOVE_LIGHTS, 10,
       {{"type", "lighting-parent-with-children"}, {"parentLabel", "Dove"}, {"leftColor", nullptr},
        {"rightColor", "#FF0000"}}},
  };
  // Each case starts from a fresh grid. A head row is copied as a summary of its children:
  // painting the second Dove light alone yields rightColor, with leftColor null. Of a wave only
  // the start cell gives an entry, so a stretch cell copies as null.
  for (const Case& c : cases) {
    Fixture f;
    c.setup(f);
    EXPECT_EQ(f.copyOne(c.row, c.col), c.expected) << c.name;
  }
}

TEST(Sel, CopyFillsTheRectangleAndNeedsASelection) {
  Fixture f;
  EXPECT_FALSE(sel::copy(f.state));
  EXPECT_FALSE(f.state.clip.has_value());
  f.level(RING, 11, 2);
  // The corners are given bottom right first. The clip is still 3 wide and 2 high from the top
  // left, so data[0][1] is column 11 of the first row.
  sel::set(f.state, {RING + 1, 12}, {RING, 10});
  ASSERT_TRUE(sel::copy(f.state));
  const Json clip = *f.state.clip;
  EXPECT_EQ(clip["w"], 3);
  EXPECT_EQ(clip["h"], 2);
  EXPECT_EQ(clip["data"][0][1]["value"], 2);
  // A copy without a selection keeps what was copied before.
  sel::clear(f.state);
  EXPECT_FALSE(sel::copy(f.state));
  EXPECT_EQ(*f.state.clip, clip);
}

TEST(Sel, PasteWritesEveryEntryKindOntoItsRowsOnly) {
  struct Case {
    const char* name;
    Json entry;
    int row, col;
    int steps;
    std::function<void(Fixture&)> check;
  };
  // A column stands for 0.1 s, so 1.2 s fills columns 10 to 21. The pasted entry carries no
  // waveStart or waveEnd; the span comes from the config's length and the column pasted to.
  const WaveConfig wave = sample::waveConfig(3, 1.2, "wave", "ltr");
  const std::vector<Case> cases = {
      {"water", {{"type", "water"}, {"value", 4}}, RING, 10, 1,
       [](Fixture& f) { EXPECT_EQ(f.grid().at(RING, 10).water(), 4); }},
      {"water on a light row", {{"type", "water"}, {"value", 4}}, rows::BACK_ROW, 10, 0, {}},
      {"water of a wrong type", {{"type", "water"}, {"value", "4"}}, RING, 10, 0, {}},
      {"light", {{"type", "light"}, {"color", "#00ff00"}}, rows::BACK_ROW, 10, 1,
       [](Fixture& f) {
         EXPECT_EQ(f.color(rows::BACK_ROW, 10), "#00FF00");
         EXPECT_EQ(f.grid().tooltip(rows::BACK_ROW, 10), colorTooltip(0x00FF00));
       }},
      {"light on a water row", {{"type", "light"}, {"color", "#00FF00"}}, RING, 10, 0, {}},
      {"light on a sweep row", {{"type", "light"}, {"color", "#00FF00"}}, rows::SPEED, 10, 0, {}},
      {"wave of 1.2 s spans twelve columns", {{"type", "wave"}, {"waveConfig", wave.toJson()}}, rows::WAVE, 10, 12,
       [&](Fixture& f) {
         EXPECT_TRUE(f.grid().at(rows::WAVE, 10).has(cellflags::WAVE_START));
         for (int c = 10; c <= 21; ++c) {
           EXPECT_TRUE(f.grid().at(rows::WAVE, c).has(cellflags::WAVE_MARKED)) << c;
           EXPECT_EQ(f.grid().wave(c).waveStart, 10);
           EXPECT_EQ(f.grid().wave(c).waveEnd, 21);
         }
         EXPECT_FALSE(f.grid().at(rows::WAVE, 22).has(cellflags::WAVE_MARKED));
         // A cell in the middle of the span carries the config unchanged; only the span follows
         // the target.
         EXPECT_EQ(*WaveConfig::parse(*f.grid().extras(rows::WAVE, 15)->waveConfig), wave);
       }},
      {"import", {{"type", "import"}, {"waveCtl", "700-001"}}, rows::WAVE, 10, 1,
       [](Fixture& f) {
         EXPECT_EQ(f.grid().markText(rows::WAVE, 10), "I");
         EXPECT_EQ(f.grid().extras(rows::WAVE, 10)->waveCtl, "700-001");
       }},
      {"module parent", {{"type", "module-parent-with-children"}, {"moduleNum", "2"}, {"leftColor", "#000000"},
                         {"rightColor", "#FF8000"}},
       MODULE_2, 10, 2,
       [](Fixture& f) {
         EXPECT_EQ(f.grid().markText(MODULE_2, 10), "A");
         EXPECT_EQ(f.color(MODULE_2 + 1, 10), "none");  // black leaves the child alone
         EXPECT_EQ(f.color(MODULE_2 + 2, 10), "#FF8000");
       }},
      {"module parent onto another module",
       {{"type", "module-parent-with-children"}, {"moduleNum", "1"}, {"leftColor", "#FF0000"}, {"rightColor", nullptr}},
       MODULE_2, 10, 0, {}},
      {"module parent with only black children",
       {{"type", "module-parent-with-children"}, {"moduleNum", "2"}, {"leftColor", "#000000"}, {"rightColor", nullptr}},
       MODULE_2, 10, 0, {}},
      {"dove parent", {{"type", "lighting-parent-with-children"}, {"parentLabel", "Dove"}, {"leftColor", "#0000FF"}},
       rows::DOVE_LIGHTS, 10, 2,
       [](Fixture& f) {
         EXPECT_EQ(f.grid().markText(rows::DOVE_LIGHTS, 10), "A");
         EXPECT_EQ(f.color(rows::DOVE_LIGHTS + 1, 10), "#0000FF");
       }},
      {"dove parent onto Spout/Helix", {{"type", "lighting-parent-with-children"}, {"parentLabel", "Dove"},
                                        {"leftColor", "#0000FF"}},
       rows::SPOUT_HELIX_LIGHTS, 10, 0, {}},
      {"peacock parent", {{"type", "peacock-parent-with-children"}, {"colors", {{"light6", "#123456"}}}},
       rows::PEACOCK_LIGHTS, 10, 2,
       [](Fixture& f) { EXPECT_EQ(f.color(rows::PEACOCK_LIGHTS + 6, 10), "#123456"); }},
      {"gradient", {{"type", "gradient"}, {"count", 3}, {"startColor", "#000000"}, {"endColor", "#FF0000"}},
       rows::BACK_ROW, 10, 3,
       [](Fixture& f) {
         // Black counts as a colour in a gradient, though a head entry passes over a black child.
         EXPECT_EQ(f.color(rows::BACK_ROW, 10), "#000000");
         // Halfway from 0 to 255 is 127.5, rounded up to 128, which is 80 in hex.
         EXPECT_EQ(f.color(rows::BACK_ROW, 11), "#800000");
         EXPECT_EQ(f.color(rows::BACK_ROW, 12), "#FF0000");
         EXPECT_TRUE(f.grid().at(rows::BACK_ROW, 12).has(cellflags::GRADIENT_EDGE));
       }},
      {"gradient with a huge count stops at the grid's end",
       {{"type", "gradient"}, {"count", 2000000000}, {"startColor", "#000000"}, {"endColor", "#FF0000"}},
       rows::BACK_ROW, 590, 10, {}},
      {"unknown kind", {{"type", "sparkle"}}, rows::BACK_ROW, 10, 0, {}},
      {"column 0 is reserved", {{"type", "light"}, {"color", "#00FF00"}}, rows::BACK_ROW, 0, 0, {}},
  };
  // Steps of 0 mean the entry does not fit its target or has nothing to write, and then no undo
  // entry may appear. From column 590 the oversized gradient makes ten steps, 590 to 599, as it is
  // cut at the last column. Cases without a check function test the counts alone.
  for (const Case& c : cases) {
    Fixture f;
    const auto result = f.pasteOne(c.entry, c.row, c.col);
    EXPECT_EQ(result.steps, c.steps) << c.name;
    EXPECT_EQ(f.history.entries().size(), c.steps ? 1u : 0u) << c.name;
    if (c.check) c.check(f);
  }
}

TEST(Sel, EmptyPositionsClearTheirTargets) {
  Fixture f;
  f.level(RING, 21, 3);
  paintCell(f.state, nullptr, rows::BACK_ROW, 21, 0xFF0000);
  paintCell(f.state, nullptr, MODULE_2 + 1, 22, 0xFF0000);  // the head shows "A"
  const Json clip = {{"w", 2}, {"h", 1}, {"data", Json::array({Json::array({nullptr, nullptr})})}};
  // The clip is two columns wide, so each paste covers 21 and 22; the module light at 22 is
  // reached by the second null.
  for (int row : {RING, rows::BACK_ROW, MODULE_2 + 1}) sel::pasteClip(f.editor, clip, row, 21);
  EXPECT_FALSE(f.grid().at(RING, 21).hasWater());
  EXPECT_EQ(f.grid().markText(RING, 21), "");
  EXPECT_EQ(f.color(rows::BACK_ROW, 21), "none");
  // The colour the cell shows must go as well as the stored one.
  EXPECT_FALSE(hasColor(f.grid().at(rows::BACK_ROW, 21).shown));
  EXPECT_EQ(f.color(MODULE_2 + 1, 22), "none");
  // The group parent follows its children.
  EXPECT_EQ(f.grid().markText(MODULE_2, 22), "");
}

TEST(Sel, WaveOutsideTheWaveRowRefusesTheWholePaste) {
  Fixture f;
  // The water entry suits its row, but the wave falls on the row below, which is no wave row. The
  // water must not be written either, so a refusal leaves no half-done paste.
  const Json clip = {{"w", 1},
                     {"h", 2},
                     {"data", Json::array({Json::array({{{"type", "water"}, {"value", 2}}}),
                                           Json::array({{{"type", "wave"},
                                                         {"waveConfig", sample::waveConfig(0, 1, "wave", "ltr").toJson()}}})})}};
  const auto result = sel::pasteClip(f.editor, clip, RING, 10);
  EXPECT_TRUE(result.refused);
  EXPECT_EQ(f.dialogs.lastAlert(), WAVE_ROW_ONLY_MESSAGE);
  EXPECT_FALSE(f.grid().at(RING, 10).hasWater());
  EXPECT_TRUE(f.history.entries().empty());
}

TEST(Sel, BlockedSpoutCellsAreReportedAndLeftAlone) {
  Fixture f;
  f.level(rows::HELIX, 10, 3);
  // The level was written straight to the grid, so the exclusion has to work out its row states
  // anew before the paste.
  f.exclusion.updateRowStates();
  Json line = Json::array();
  for (int k = 0; k < 8; ++k) line.push_back({{"type", "water"}, {"value", 2}});
  line.push_back({{"type", "water"}, {"value", 0}});  // 0 is always allowed
  const Json clip = {{"w", 9}, {"h", 1}, {"data", Json::array({line})}};
  // The Helix level at column 10 blocks Spout levels above 0 in the columns pasted after it. The
  // eight 2s for 11 to 18 are left out, while the 0 for column 19 is written, hence one step.
  const auto result = sel::pasteClip(f.editor, clip, rows::SPOUT, 11);
  EXPECT_EQ(result.steps, 1);
  EXPECT_EQ(f.grid().at(rows::SPOUT, 19).water(), 0);
  for (int c = 11; c <= 18; ++c) EXPECT_FALSE(f.grid().at(rows::SPOUT, c).hasWater()) << c;
  // The count gives the full eight, but the list stops after six cells.
  EXPECT_EQ(f.dialogs.lastAlert(),
            "Cannot paste water level on 8 cell(s) due to Spout/Helix conflict:\n"
            "Spout @ col 11\nSpout @ col 12\nSpout @ col 13\nSpout @ col 14\nSpout @ col 15\nSpout @ col 16\n...");
}

TEST(Sel, PasteOfACopyIsOneUndoEntryAndUndoRestoresEverything) {
  Fixture f;
  f.level(RING, 10, 3);
  paintCell(f.state, nullptr, MODULE_2 + 2, 11, 0x00FF00);
  paintCell(f.state, nullptr, rows::BACK_ROW, 11, 0x0000FF);
  paintCell(f.state, nullptr, rows::BACK_ROW, 101, 0xFF0000);  // overwritten by the paste
  f.level(RING, 100, 5);                                         // cleared by the paste
  // The rectangle spans the rows from RING to the Back Row and columns 10 to 12, so it lands on
  // columns 100 to 102, an offset of 90.
  sel::set(f.state, {RING, 10}, {rows::BACK_ROW, 12});
  ASSERT_TRUE(sel::copy(f.state));
  // The second selection only names the target; the pasted area keeps the size of the clip.
  sel::set(f.state, {RING, 100}, {RING, 100});
  // Commands are cached for the column before the paste and for two inside it, so the test sees
  // both sides of the boundary.
  f.seedCache({99, 100, 101});
  const auto result = sel::paste(f.editor);
  ASSERT_GT(result.steps, 0);
  ASSERT_EQ(f.history.entries().size(), 1u);
  EXPECT_EQ(f.history.entries()[0].type, "paste");
  EXPECT_EQ(f.history.entries()[0].description, "Paste " + std::to_string(result.steps) + " cell(s)");
  EXPECT_EQ(f.grid().at(RING, 100).water(), 3);
  EXPECT_EQ(f.color(MODULE_2 + 2, 101), "#00FF00");
  EXPECT_EQ(f.grid().markText(MODULE_2, 101), "A");
  EXPECT_EQ(f.color(rows::BACK_ROW, 101), "#0000FF");
  EXPECT_EQ(f.rendered(), 101);  // the copied column 12 was empty: nothing changed there
  // Commands from the first pasted column on are dropped.
  EXPECT_FALSE(f.dropped(99));
  EXPECT_TRUE(f.dropped(100));
  EXPECT_TRUE(f.dropped(101));
  EXPECT_TRUE(f.state.hasUnsavedChanges());

  // One undo brings back the level and the colour that the paste replaced, and takes away the
  // light it added.
  f.editor.undo();
  EXPECT_EQ(f.grid().at(RING, 100).water(), 5);
  EXPECT_EQ(f.color(MODULE_2 + 2, 101), "none");
  EXPECT_EQ(f.color(rows::BACK_ROW, 101), "#FF0000");
}

TEST(Sel, WaterLevelMenuLeavesNoSelectedFlags) {
  Fixture f;
  Water& water = f.editor.water();
  sel::set(f.state, {RING, 10}, {RING + 2, 14});
  // Applying a level also ends the selection: the flag must go from all 15 cells, and the
  // selection itself must be off. Checking only the latter would miss cells that still look
  // selected.
  water.applyToSelection(2);
  for (int r = RING; r <= RING + 2; ++r)
    for (int c = 10; c <= 14; ++c) EXPECT_FALSE(f.grid().at(r, c).has(cellflags::SELECTED));
  EXPECT_FALSE(f.state.selection.active);
}

}  // namespace
}  // namespace tival
