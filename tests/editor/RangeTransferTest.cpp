/*
 * Checks copying a span of timeline columns and pasting, exporting or importing it. Two timeline
 * clicks, or copyRange directly, turn the columns into a JSON range kept in
 * state.rangeSelection.copiedData; paste mode writes that range at the clicked column, and a file
 * import goes straight on to paste mode. A range lists occupied cells only, so a paste leaves its
 * targets alone where the range has nothing. Copy, paste and export modes end through timers,
 * which the tests drive by hand with ManualScheduler, while FakeDialogs and the picker's preset
 * answer play the user.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "document/CellOps.h"
#include "document/HostFS.h"
#include "editor/History.h"
#include "editor/RangeTransfer.h"
#include "ports/FilePicker.h"
#include "ports/ManualScheduler.h"
#include "support/EditorHarness.h"
#include "support/FakeDialogs.h"
#include "support/SampleShows.h"

namespace tival {
namespace {

namespace fs = std::filesystem;
constexpr int RING = rows::FIRST_WATER;
// A module takes three rows: its head, then the left light at +1 and the right light at +2.
constexpr int MODULE_2 = rows::MODULE_1 + 3;

struct Fixture : EditorHarness {
  ManualScheduler& scheduler = clock;
  History& history = editor.history();
  RangeTransfer& range = editor.ranges();
  int rendered = -1;
  fs::path dir;

  Fixture() {
    // Process id and test name keep parallel runs apart. Two fixtures in one test get the same
    // folder; the first one destroyed removes it, and remove_all on a missing folder does nothing.
    dir = fs::temp_directory_path() / ("tival-range-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
  }
  ~Fixture() { fs::remove_all(dir); }
  Grid& grid() { return state.gridEls; }
  // Writes the cell directly, past the editor, so the set-up adds no undo entry and a test can
  // expect exactly one after a paste.
  void level(int row, int col, int v) {
    grid().at(row, col).setWater(v);
    grid().at(row, col).mark = Mark::WaterLevel;
  }
  std::string banner() const { return range.bannerText().value_or("(hidden)"); }
  std::string color(int row, int col) { return grid().color(row, col).value_or("none"); }
  // Looks at the Back Row cell alone and takes it for the whole column.
  bool highlighted(int col) { return grid().at(rows::BACK_ROW, col).has(cellflags::RANGE_HIGHLIGHT); }
  std::string write(const std::string& name, const std::string& text) {
    const fs::path p = dir / name;
    // The unnamed stream is closed at the end of this statement, so the text is written out before
    // the path is handed back.
    std::ofstream(p) << text;
    return p.string();
  }
};

TEST(RangeTransfer, CopyModeTakesTwoPicksInEitherOrder) {
  Fixture f;
  f.level(RING, 22, 3);
  paintCell(f.state, nullptr, rows::BACK_ROW, 25, 0xFF0000);
  f.range.startRangeCopyMode();
  EXPECT_EQ(f.banner(), "Range Copy Mode: Click timeline to select start column");
  ASSERT_TRUE(f.range.handleTimelineClick(30));
  EXPECT_EQ(f.banner(), "Start: Column 30. Click timeline to select end column.");
  EXPECT_TRUE(f.highlighted(30));
  // The second pick lies left of the first. The range is put in order, 20 to 30, and both ends
  // count: 30 - 20 + 1 = 11 columns.
  ASSERT_TRUE(f.range.handleTimelineClick(20));
  EXPECT_EQ(f.banner(), "Copied 11 column(s). Use Paste Range to paste.");
  for (int c = 20; c <= 30; ++c) EXPECT_TRUE(f.highlighted(c)) << c;
  const Json picked = f.state.rangeSelection.copiedData;
  EXPECT_EQ(picked["startCol"], 20);
  EXPECT_EQ(picked["endCol"], 30);
  f.range.copyRange(20, 30);
  EXPECT_EQ(f.state.rangeSelection.copiedData, picked);

  EXPECT_FALSE(f.range.handleTimelineClick(40));  // both picked: later picks do nothing
  // The finished copy stays on show until the clock has moved by 2000: still active at 1999, gone
  // one step later.
  f.scheduler.advanceBy(1999);
  EXPECT_TRUE(f.state.rangeSelection.active);
  f.scheduler.advanceBy(1);
  EXPECT_FALSE(f.state.rangeSelection.active);
  EXPECT_EQ(f.state.rangeSelection.mode, RangeMode::None);
  EXPECT_EQ(f.banner(), "(hidden)");
  for (int c = 20; c <= 30; ++c) EXPECT_FALSE(f.highlighted(c)) << c;
  EXPECT_TRUE(f.range.highlightedColumns().empty());
}

TEST(RangeTransfer, ALaterModeOutlivesAnEarlierModesTimer) {
  Fixture f;
  f.level(RING, 5, 1);
  f.range.startRangeCopyMode();
  f.range.handleTimelineClick(5);
  f.range.handleTimelineClick(6);
  // The finished copy has left a timer that would end the mode after 2000. Paste mode starts
  // before it is due and must still be on long after that time.
  f.range.startRangePasteMode();
  f.scheduler.advanceBy(5000);
  EXPECT_EQ(f.state.rangeSelection.mode, RangeMode::Paste);
  EXPECT_EQ(f.banner(), "Range Paste Mode: Click timeline to paste 2 column(s). Press Escape to cancel.");
}

TEST(RangeTransfer, RangeCopyListsEntriesInRowThenColumnOrder) {
  Fixture f;
  const WaveConfig wave = sample::waveConfig(10, 0.3, "wave", "ltr");
  setWaveSpan(f.grid(), 10, 12, wave);
  f.level(RING, 11, 0);
  paintCell(f.state, nullptr, MODULE_2 + 1, 10, 0x00FF00);
  paintCell(f.state, nullptr, rows::PEACOCK_LIGHTS + 1, 11, 0x0000FF);
  paintCell(f.state, nullptr, rows::BACK_ROW, 12, 0xCB4154);
  // The ends are given in reverse. The wave gives one entry, at its start column, and none for
  // columns 11 and 12. A painted child gives two entries, one for its head row and one for itself.
  // Water level 0 is listed because a set 0 is not an empty cell. A module head names its
  // uncoloured side as null, while a peacock head lists only the coloured lights.
  f.range.copyRange(12, 10);
  const Json expected = {
      {"startCol", 10},
      {"endCol", 12},
      {"cells",
       {{{"row", rows::WAVE}, {"col", 10}, {"type", "wave"}, {"waveConfig", wave.toJson()}, {"waveStart", 10},
         {"waveEnd", 12}},
        {{"row", RING}, {"col", 11}, {"type", "water"}, {"value", 0}},
        {{"row", MODULE_2}, {"col", 10}, {"type", "module-parent-with-children"}, {"moduleNum", "2"},
         {"leftColor", "#00FF00"}, {"rightColor", nullptr}},
        {{"row", MODULE_2 + 1}, {"col", 10}, {"type", "light"}, {"color", "#00FF00"}},
        {{"row", rows::PEACOCK_LIGHTS}, {"col", 11}, {"type", "peacock-parent-with-children"},
         {"colors", {{"light1", "#0000FF"}}}},
        {{"row", rows::PEACOCK_LIGHTS + 1}, {"col", 11}, {"type", "light"}, {"color", "#0000FF"}},
        {{"row", rows::BACK_ROW}, {"col", 12}, {"type", "light"}, {"color", "#CB4154"}}}}};
  EXPECT_EQ(f.state.rangeSelection.copiedData, expected);
}

TEST(RangeTransfer, PasteAsksThenWritesOneUndoEntryAndNeverClears) {
  Fixture f;
  f.level(RING, 10, 4);
  paintCell(f.state, nullptr, MODULE_2 + 2, 11, 0xFF8000);
  setWaveSpan(f.grid(), 10, 12, sample::waveConfig(10, 0.3, "wave", "ltr"));
  f.range.copyRange(10, 12);
  // Targets: the water cell gets overwritten, the Back Row colour sits
  // where the range is empty and stays.
  f.level(RING, 100, 1);
  paintCell(f.state, nullptr, rows::BACK_ROW, 101, 0x123456);

  f.range.startRangePasteMode();
  // Columns 10 to 12 go to 100 to 102. Only the water cell counts as overwritten, as the range has
  // no entry for the coloured Back Row cell at 101. After a no, nothing is written and paste mode
  // stays on for another click.
  f.dialogs.confirmAnswer = false;
  f.range.handleTimelineClick(100);
  EXPECT_EQ(f.dialogs.confirms.back(), "This will overwrite 1 existing cell(s). Continue?");
  EXPECT_FALSE(f.highlighted(100));
  EXPECT_EQ(f.state.rangeSelection.mode, RangeMode::Paste);
  EXPECT_EQ(f.grid().at(RING, 100).water(), 1);

  f.dialogs.confirmAnswer = true;
  f.range.handleTimelineClick(100);
  EXPECT_TRUE(f.highlighted(102));
  EXPECT_EQ(f.grid().at(RING, 100).water(), 4);
  EXPECT_EQ(f.color(MODULE_2 + 2, 101), "#FF8000");
  EXPECT_EQ(f.grid().markText(MODULE_2, 101), "A");
  EXPECT_EQ(f.grid().wave(101).waveStart, 100);
  EXPECT_EQ(f.color(rows::BACK_ROW, 101), "#123456");
  ASSERT_EQ(f.history.entries().size(), 1u);
  EXPECT_EQ(f.history.entries()[0].type, "paste-range");
  // The number comes from the entry itself, which ties the description to the recorded changes and
  // not to a fixed count.
  const auto steps = f.history.entries()[0].changes.size();
  EXPECT_EQ(f.history.entries()[0].description, "Paste Range " + std::to_string(steps) + " cell(s)");
  EXPECT_EQ(f.host.rendered.back(), 102);
  EXPECT_EQ(f.banner(), "Range pasted successfully!");
  f.scheduler.advanceBy(1500);
  EXPECT_FALSE(f.state.rangeSelection.active);
  EXPECT_FALSE(f.highlighted(102));

  f.editor.undo();
  EXPECT_EQ(f.grid().at(RING, 100).water(), 1);
  EXPECT_EQ(f.color(MODULE_2 + 2, 101), "none");
  EXPECT_FALSE(f.grid().at(rows::WAVE, 101).has(cellflags::WAVE_MARKED));
}

TEST(RangeTransfer, PasteOnePastTheEndIsRefusedWithTheLastColumn) {
  Fixture f;
  paintCell(f.state, nullptr, rows::BACK_ROW, 10, 0xFF0000);
  f.range.copyRange(10, 14);
  // The range is five columns wide, though only column 10 holds a cell. From last - 3 it would end
  // at last + 1 and is refused before a question is asked; from last - 4 it ends exactly on the
  // last column.
  const int last = f.grid().cols() - 1;
  f.range.startRangePasteMode();
  f.range.handleTimelineClick(last - 3);
  EXPECT_EQ(f.dialogs.lastAlert(), "Cannot paste range: would extend beyond column " + std::to_string(last));
  EXPECT_TRUE(f.dialogs.confirms.empty());
  EXPECT_EQ(f.state.rangeSelection.mode, RangeMode::Paste);
  f.range.handleTimelineClick(last - 4);
  EXPECT_EQ(f.dialogs.confirms.back(), "Paste 1 cell(s) across 5 column(s)?");
  EXPECT_EQ(f.color(rows::BACK_ROW, last - 4), "#FF0000");
}

TEST(RangeTransfer, PasteModeNeedsRangeData) {
  Fixture f;
  f.range.startRangePasteMode();
  EXPECT_EQ(f.dialogs.lastAlert(), NO_RANGE_TO_PASTE_MESSAGE);
  EXPECT_FALSE(f.state.rangeSelection.active);
  // Without a range the export stops before the save dialog opens.
  f.range.exportRange();
  EXPECT_EQ(f.dialogs.lastAlert(), NO_RANGE_TO_EXPORT_MESSAGE);
  EXPECT_TRUE(f.picker.savesAsked.empty());
}

TEST(RangeTransfer, ImportRefusesBadFilesAndAcceptsExtraFields) {
  struct Case {
    const char* text;
    const char* message;  // nullptr: accepted
  };
  const std::vector<Case> cases = {
      {"{not json", INVALID_RANGE_FILE_MESSAGE},
      {R"({"startCol": 1, "endCol": 2})", RANGE_FILE_WITHOUT_CELLS_MESSAGE},
      {R"({"startCol": 1, "endCol": 2, "cells": {"row": 1}})", RANGE_FILE_WITHOUT_CELLS_MESSAGE},
      {R"([1, 2])", RANGE_FILE_WITHOUT_CELLS_MESSAGE},
      {R"({"startCol": "1", "endCol": 2, "cells": []})", INVALID_RANGE_FILE_MESSAGE},
      {R"({"startCol": 5, "endCol": 2, "cells": []})", INVALID_RANGE_FILE_MESSAGE},
      {R"({"startCol": 1, "endCol": 2, "cells": []})", NO_RANGE_TO_PASTE_MESSAGE},
      {R"({"app": "x", "startCol": 1, "endCol": 2, "cells": [{"row": 59, "col": 1, "type": "light", "color": "#FF0000", "note": 1}]})",
       nullptr},
  };
  // A new fixture for each case, so a range accepted earlier cannot let a later bad file into
  // paste mode. A file with an empty cell list has the right form, but there is nothing to paste
  // and the message says so.
  for (const Case& c : cases) {
    Fixture f;
    f.picker.answer = f.write("range.json", c.text);
    f.range.startRangeImportMode();
    if (c.message) {
      EXPECT_EQ(f.dialogs.lastAlert(), c.message) << c.text;
      EXPECT_NE(f.state.rangeSelection.mode, RangeMode::Paste) << c.text;
    } else {
      EXPECT_TRUE(f.dialogs.alerts.empty()) << c.text;
      EXPECT_EQ(f.state.rangeSelection.mode, RangeMode::Paste) << c.text;
    }
  }
}

TEST(RangeTransfer, ImportedEntriesThatDoNotFitAreSkipped) {
  Fixture f;
  const std::string text = R"({"startCol": 0, "endCol": 3, "cells": [
      {"row": 999, "col": 1, "type": "light", "color": "#FF0000"},
      {"row": -1, "col": 1, "type": "light", "color": "#FF0000"},
      {"row": 59, "col": 99999999999, "type": "light", "color": "#FF0000"},
      {"row": "59", "col": 1, "type": "light", "color": "#FF0000"},
      {"row": 59, "col": 1, "type": 7},
      {"row": 59, "col": 1, "type": "light", "color": 12},
      {"row": 2, "col": 1, "type": "water", "value": 9},
      {"row": 2, "col": 1, "type": "wave", "waveConfig": {"timer": 1}},
      {"row": 1, "col": 1, "type": "wave", "waveConfig": "text"},
      [1, 2], null, "x",
      {"row": 59, "col": 2, "type": "light", "color": "#00FF00"}]})";
  // The import succeeds as a whole although only its last entry is usable. With startCol 0 and a
  // click on column 50, that entry's column 2 lands on 52.
  ASSERT_TRUE(f.range.importRangeText(text));
  f.range.handleTimelineClick(50);
  ASSERT_EQ(f.history.entries().size(), 1u);
  EXPECT_EQ(f.history.entries()[0].changes.size(), 1u);
  EXPECT_EQ(f.color(rows::BACK_ROW, 52), "#00FF00");
}

TEST(RangeTransfer, UnreadableImportIsReported) {
  Fixture f;
  f.picker.answer = (f.dir / "missing.json").string();
  f.range.startRangeImportMode();
  // rfind with position 0 tests the start of the text only; the reason that follows is left open.
  EXPECT_EQ(f.dialogs.lastAlert().rfind("Import error: ", 0), 0u) << f.dialogs.lastAlert();
  // A file far larger than any range is refused before it is read.
  const fs::path huge = f.dir / "huge.json";
  // resize_file needs an existing file, hence the one character written first.
  std::ofstream(huge) << "{";
  fs::resize_file(huge, MAX_RANGE_FILE_BYTES + 1);  // sparse: costs no disk
  f.picker.answer = huge.string();
  f.range.startRangeImportMode();
  EXPECT_EQ(f.dialogs.lastAlert(),
            "Import error: Failed to read file: huge.json is too large (67108865 bytes; the limit is 67108864 bytes)");
  // Paths outside the file scope are not read at all.
  f.picker.answer = "/dev/zero";
  // This device never ends: reading it to the end would hang the test.
  f.range.startRangeImportMode();
  EXPECT_EQ(f.dialogs.lastAlert(),
            "Import error: Failed to read file: path not allowed on the configured scope: /dev/zero");
  f.picker.answer.reset();
  f.dialogs.alerts.clear();
  f.range.startRangeImportMode();  // cancelled
  EXPECT_TRUE(f.dialogs.alerts.empty());
}

TEST(RangeTransfer, ExportModeWritesTheRangeFile) {
  Fixture f;
  f.files.currentAudioPath = "/music/My.Song.mp3";
  f.level(RING, 6, 2);
  f.picker.answer = (f.dir / "out.json").string();
  f.range.startRangeExportMode();
  EXPECT_EQ(f.banner(), "Range Export: Click timeline to select start column.");
  f.range.handleTimelineClick(7);
  EXPECT_EQ(f.banner(), "Export Start: Column 7. Click timeline to select end column.");
  f.range.handleTimelineClick(5);
  EXPECT_EQ(f.banner(), "Exporting 3 column(s)...");
  EXPECT_TRUE(f.picker.savesAsked.empty());
  // The save dialog waits for a timer of 300, and the mode is off once it has run.
  f.scheduler.advanceBy(300);
  EXPECT_FALSE(f.state.rangeSelection.active);
  // Only the last extension is taken off the audio name, so "My.Song.mp3" gives "My.Song".
  ASSERT_EQ(f.picker.savesAsked, std::vector<std::string>{"My.Song-RangeExport.json"});
  EXPECT_EQ(f.dialogs.lastAlert(), "Range exported to:\n" + *f.picker.answer);
  std::string written;
  std::ifstream in(*f.picker.answer);
  written.assign(std::istreambuf_iterator<char>(in), {});
  EXPECT_EQ(written,
            "{\n"
            "  \"startCol\": 5,\n"
            "  \"endCol\": 7,\n"
            "  \"cells\": [\n"
            "    {\n"
            "      \"row\": 2,\n"
            "      \"col\": 6,\n"
            "      \"type\": \"water\",\n"
            "      \"value\": 2\n"
            "    }\n"
            "  ]\n"
            "}\n");
  // The file pastes back as it was copied.
  Fixture g;
  ASSERT_TRUE(g.range.importRangeText(written));
  // A click on the range's own start column gives an offset of 0, so the level returns to column
  // 6.
  g.range.handleTimelineClick(5);
  EXPECT_EQ(g.grid().at(RING, 6).water(), 2);
}

TEST(RangeTransfer, ExportNamesAndFailures) {
  Fixture f;
  // Without an audio file the base name falls back to "RangeExport", which the fixed ending then
  // repeats.
  EXPECT_EQ(f.range.defaultExportName(), "RangeExport-RangeExport.json");
  f.level(RING, 6, 2);
  f.range.copyRange(6, 6);
  // The folder does not exist, so the file cannot be opened for writing.
  f.picker.answer = (f.dir / "no-such-folder" / "out.json").string();
  f.range.exportRange();
  EXPECT_EQ(f.dialogs.lastAlert().rfind("Export error: ", 0), 0u) << f.dialogs.lastAlert();
  f.picker.answer.reset();
  f.dialogs.alerts.clear();
  f.range.exportRange();  // cancelled
  EXPECT_TRUE(f.dialogs.alerts.empty());
}

}  // namespace
}  // namespace tival
