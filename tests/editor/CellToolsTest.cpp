/*
 * Drives the cell tools through an editor with a manual clock and recorded host events and
 * dialogs. The indicator tests paint light rows and then check which cells of the parent row are
 * flagged lit, including walks that begin partway along the row and requests delayed by a timer.
 * The value and note tests submit text and look at the mark, tooltip and font it leaves in the
 * grid, and at the events, whose order shows what the host was asked to do.
 */
#include <gtest/gtest.h>

#include <random>

#include "document/CellOps.h"
#include "document/GridModel.h"
#include "editor/CellTools.h"
#include "ports/ManualScheduler.h"
#include "support/EditorHarness.h"
#include "support/FakeDialogs.h"

namespace tival {
namespace {

constexpr int LIGHT_3 = rows::PEACOCK_LIGHTS + 3;

struct Fixture : EditorHarness {
  CellTools& tools = editor.cellTools();
  ManualScheduler& scheduler = clock;
  std::vector<std::string>& events = host.events;
  std::optional<std::string>& lyric = host.lyric;
  Grid& grid() { return state.gridEls; }
  bool lit(int col) { return grid().at(rows::PEACOCK_LIGHTS, col).has(cellflags::PEACOCK_LIT); }
};

TEST(PeacockLightsIndicator, RunsFromALitColourUntilBlack) {
  Fixture f;
  paintCell(f.state, nullptr, LIGHT_3, 10, 0xFF0000);
  paintCell(f.state, nullptr, LIGHT_3, 40, 0x000000);
  f.tools.updatePeacockLightsIndicators();
  for (int c : {0, 9, 40, 41, 100}) EXPECT_FALSE(f.lit(c)) << c;
  for (int c : {10, 25, 39}) EXPECT_TRUE(f.lit(c)) << c;

  // Another light still on keeps the run going past column 40.
  paintCell(f.state, nullptr, LIGHT_3 + 1, 30, 0x00FF00);
  // The second light is lit at 30 and never set to black, so at 40 one light is still on and the
  // run has no end.
  f.tools.updatePeacockLightsIndicators();
  EXPECT_TRUE(f.lit(40));
  EXPECT_TRUE(f.lit(200));
}

TEST(PeacockLightsIndicator, ParentShowingChildrenActiveNeitherStartsNorEndsItsRun) {
  Fixture f;
  Grid& g = f.grid();
  setCellColorWithTooltip(g, rows::PEACOCK_LIGHTS, 10, 0x0000FF);
  setCellColorWithTooltip(g, rows::PEACOCK_LIGHTS, 30, 0x000000);
  // An "A" cell inside the run and one after it.
  for (int c : {20, 50}) {
    g.at(rows::PEACOCK_LIGHTS, c).mark = Mark::ChildrenActive;
    // Black would end the run at 20 if this cell counted as a colour. The run has to last through
    // 29 and stop at the real black in column 30.
    g.at(rows::PEACOCK_LIGHTS, c).color = packColor(0x000000);
  }
  updatePeacockLightsIndicators(f.state);
  for (int c : {10, 20, 29}) EXPECT_TRUE(f.lit(c)) << c;
  for (int c : {9, 30, 50, 60}) EXPECT_FALSE(f.lit(c)) << c;
}

// A walk started at any column ends as the walk from column 0 does.
TEST(PeacockLightsIndicator, AWalkFromAnyColumnMatchesTheWholeWalk) {
  Fixture f;
  Grid& g = f.grid();
  std::mt19937 random(5);
  const int cols = std::min(g.cols(), 400);
  for (int n = 0; n < 120; ++n) {
    const int row = rows::PEACOCK_LIGHTS + static_cast<int>(random() % 7);
    const int col = static_cast<int>(random() % cols);
    // About a third of the paints are black, so that runs end as well as start.
    const std::uint32_t rgb = random() % 3 == 0 ? 0 : random() & 0xFFFFFF;
    setCellColorWithTooltip(g, row, col, rgb);
    if (row == rows::PEACOCK_LIGHTS && random() % 4 == 0) g.at(row, col).mark = Mark::ChildrenActive;
  }
  updatePeacockLightsIndicators(f.state);
  std::vector<bool> whole;
  for (int c = 0; c < g.cols(); ++c) whole.push_back(f.lit(c));
  for (int from : {0, 1, 57, 200, cols - 1, g.cols()}) {
    // Spoils the flags from `from` on and leaves the earlier ones right. The walk must work out
    // from the columns before `from` whether a run is already under way, and rewrite each flag
    // after it. Starting at g.cols() there is nothing to rewrite.
    for (int c = from; c < g.cols(); ++c) g.at(rows::PEACOCK_LIGHTS, c).set(cellflags::PEACOCK_LIT, c % 2 == 0);
    updatePeacockLightsIndicators(f.state, from);
    for (int c = 0; c < g.cols(); ++c) ASSERT_EQ(f.lit(c), whole[static_cast<std::size_t>(c)]) << from << " " << c;
  }
}

TEST(PeacockLightsIndicator, RequestsWithin100MsCollapseIntoTheLatest) {
  Fixture f;
  paintCell(f.state, nullptr, LIGHT_3, 10, 0xFF0000);
  f.tools.schedulePeacockLightsUpdate();
  f.scheduler.advanceBy(60);
  f.tools.schedulePeacockLightsUpdate();  // replaces the first
  f.scheduler.advanceBy(60);
  EXPECT_FALSE(f.lit(10));  // 120 ms after the first, 60 after the second
  EXPECT_EQ(f.scheduler.pendingCount(), 1u);
  // Reaches 160 ms, which is 100 after the second request; the first would have fired at 100.
  f.scheduler.advanceBy(40);
  EXPECT_TRUE(f.lit(10));
  EXPECT_EQ(f.scheduler.pendingCount(), 0u);
}

TEST(DmxValue, ReadsAWholeNumberFromTheStartWithin0To255) {
  struct Case { const char* text; std::optional<int> value; };
  // Reading stops at the first character that cannot continue a whole number, so "12.7" is 12 and
  // "7abc" is 7, but ".5" has no digit to start with. Out-of-range numbers give nothing rather
  // than the nearest limit, and so does one too long for an int.
  const Case cases[] = {
      {"12.7", 12}, {" 42 ", 42}, {"0", 0}, {"255", 255}, {"7abc", 7}, {"+5", 5},
      {"256", std::nullopt}, {"-1", std::nullopt}, {"", std::nullopt}, {"   ", std::nullopt},
      {"abc", std::nullopt}, {".5", std::nullopt}, {"99999999999999999999", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parseDmxValue(c.text), c.value) << c.text;
}

TEST(DmxValue, OkSetsTheCellOrRefusesWithTheMessageAndKeepsIt) {
  Fixture f;
  const int col = 25;
  f.tools.openDmxDialog(col);
  EXPECT_TRUE(f.tools.submitDmxValue(col, "12.7"));
  const Cell& c = f.grid().at(rows::FIREWORKS_SYNC, col);
  EXPECT_EQ(f.grid().markText(rows::FIREWORKS_SYNC, col), "12");
  EXPECT_EQ(colorRgb(c.shown), 0x7B1FA2u);
  EXPECT_EQ(fireworksFontPx(c.fireworks), 12);
  f.tools.openDmxDialog(col);
  // The dialog is handed the cell's current text: empty at first, "12" once the value is set.
  EXPECT_EQ(f.events, (std::vector<std::string>{"dmx 25 ''", "dmx 25 '12'"}));

  for (const char* bad : {"256", "-1", ""}) {
    EXPECT_FALSE(f.tools.submitDmxValue(col, bad)) << bad;
    EXPECT_EQ(f.dialogs.lastAlert(), "Please enter a valid number between 0 and 255.");
    EXPECT_EQ(f.grid().markText(rows::FIREWORKS_SYNC, col), "12");
  }
  EXPECT_EQ(f.dialogs.alerts.size(), 3u);

  EXPECT_TRUE(f.tools.submitDmxValue(col, "100"));
  EXPECT_EQ(fireworksFontPx(c.fireworks), 10);  // three digits: the smaller font
  EXPECT_FALSE(f.state.hasUnsavedChanges());        // neither saved nor exported
}

TEST(Notes, OkSetsOrRemovesTheNoteWithALineBreakAfter30Characters) {
  Fixture f;
  const std::string text45 = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHI";
  ASSERT_EQ(text45.size(), 45u);
  f.tools.noteClicked(30);
  f.tools.submitNote(30, "  " + text45 + " ");
  EXPECT_EQ(f.grid().markText(rows::WATER_HEADER, 30), "\xE2\x9C\x8F\xEF\xB8\x8F");
  // The outer spaces go first, then the break falls after 30 characters, leaving 15 on the second
  // line.
  EXPECT_EQ(f.grid().tooltip(rows::WATER_HEADER, 30), text45.substr(0, 30) + "\n" + text45.substr(30));
  ASSERT_EQ(columnNotes(f.grid()).size(), 1u);
  EXPECT_EQ(columnNotes(f.grid())[0].text, text45);  // the timeline shows it on one line

  f.tools.noteClicked(30);
  f.tools.submitNote(30, "");  // OK without typing: the field starts empty
  EXPECT_EQ(f.grid().at(rows::WATER_HEADER, 30).mark, Mark::None);
  EXPECT_EQ(f.grid().tooltip(rows::WATER_HEADER, 30), "");
  EXPECT_TRUE(columnNotes(f.grid()).empty());
  // Each click asks for the dialog and each submit reports changed marks, also when it removes the
  // note.
  EXPECT_EQ(f.events, (std::vector<std::string>{"note 30", "marks", "note 30", "marks"}));
}

TEST(Notes, ClickIsIgnoredInARangeModeAndPlacesSelectedLyrics) {
  Fixture f;
  f.state.rangeSelection.active = true;
  f.lyric = "words";
  // The range mode wins even though lyrics are selected: no note, no dialog, no event.
  f.tools.noteClicked(12);
  EXPECT_TRUE(f.events.empty());
  EXPECT_EQ(f.grid().at(rows::WATER_HEADER, 12).mark, Mark::None);

  f.state.rangeSelection.active = false;
  f.tools.noteClicked(12);  // the selected words become the note, no dialog
  EXPECT_EQ(noteText(f.grid(), 12), "words");
  EXPECT_EQ(f.events, std::vector<std::string>{"marks"});
}

}  // namespace
}  // namespace tival
