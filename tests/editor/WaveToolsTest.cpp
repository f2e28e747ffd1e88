/*
 * Checks waves from the dialog's choices to the marked cells, the exported commands and the
 * preview. The dialog model turns a number of selected columns and the chosen actions into a
 * record; the wave selection writes that record over a stretch of the Wave row as one undo entry,
 * and the generator turns the stretch into a line of the CTL file. Imported steps take another
 * path: a CSV is read first, and then each press on a free cell places the next step. Columns are
 * tenths of a second throughout, so 25 columns are 2.5 s.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "document/CellOps.h"
#include "editor/History.h"
#include "editor/WaveDialogModel.h"
#include "editor/WavePreview.h"
#include "editor/WaveSelection.h"
#include "support/EditorHarness.h"

namespace tival {
namespace {

using Strings = std::vector<std::string>;

// --- The dialog's rules --------------------------------------------------------------

TEST(WaveDialog, WaveActionAddsOneSecondAndTheAdjustmentSetsTheStretch) {
  WaveDialogModel m(25, std::nullopt);
  EXPECT_EQ(m.totalText(), "0:02.5");
  m.toggleAction(1, "wave");
  EXPECT_EQ(m.totalText(), "0:03.5");
  // Adjustments are in tenths of a second: 2.5 s for 25 cells, plus 1.0 for Wave, less 0.2, gives
  // 3.3 s and so 33 columns.
  m.setAdjustment(-2);
  EXPECT_EQ(m.adjustmentText(), "-0.2s");
  const WaveConfig c = m.build(40);
  EXPECT_DOUBLE_EQ(c.timer, 3.3);
  EXPECT_EQ(c.spanColumns(), 33);
  EXPECT_EQ(c.startCol, 40);
  // The bonus counts once, and goes with the last plain Wave.
  m.toggleAction(2, "wave");
  EXPECT_EQ(m.totalText(), "0:03.3");
  m.toggleAction(1, "wave");
  m.toggleAction(2, "wave");
  // With no plain Wave left the bonus is gone, but the adjustment stays: 2.5 - 0.2 = 2.3.
  EXPECT_EQ(m.totalText(), "0:02.3");
}

TEST(WaveDialog, TimesNeverGoBelowTheirFloors) {
  WaveDialogModel m(1, std::nullopt);
  // One cell is 0.1 s, and a full second less would be -0.9. The text stops at zero, but the timer
  // stops at 0.1 s, so a wave still covers at least one column.
  m.setAdjustment(-10);
  EXPECT_EQ(m.totalText(), "0:00.0");
  EXPECT_DOUBLE_EQ(m.timerSec(), 0.1);
  m.setAdjustment(25);  // clamped
  EXPECT_EQ(m.adjustmentText(), "+1.0s");
  m.setAdjustment(0);
  EXPECT_EQ(m.adjustmentText(), "+0.0s");
  m.setExtendPreview(3);
  EXPECT_EQ(m.extendText(), "+3s");
  EXPECT_DOUBLE_EQ(m.previewAudioSec(), 8.0);
}

TEST(WaveDialog, DefaultsAndAStoredRecord) {
  WaveDialogModel fresh(10, std::nullopt);
  EXPECT_EQ(fresh.action(1).group, "all");
  EXPECT_EQ(fresh.action(1).direction, "none");
  EXPECT_EQ(fresh.action(1).action, "all-on");
  EXPECT_FALSE(fresh.action(2).takesPart());
  EXPECT_EQ(fresh.action(2).direction, "none");

  WaveConfig stored;
  stored.action1.individual = {"5", "2"};
  stored.action1.direction = "rtl";
  stored.action1.action = "wave-hold";
  stored.action1.pulsate = 0.2;
  stored.action2.pulsate = 0.4;
  WaveDialogModel edit(10, stored);
  EXPECT_EQ(edit.action(1).individual, (Strings{"5", "2"}));
  // The slider counts tenths and the record holds seconds, so 0.4 comes back as 4. One slider
  // serves both actions, although the stored pulses may differ.
  EXPECT_EQ(edit.fireworks(), 4);  // the larger pulse
  EXPECT_EQ(edit.fireworksText(), "0.4s");
  EXPECT_FALSE(edit.groupEnabled("all"));
}

TEST(WaveDialog, FireworksPulseBothActionsAndRuleOutOff) {
  WaveDialogModel m(10, std::nullopt);
  m.toggleAction(1, "all-off");
  ASSERT_EQ(m.action(1).action, "all-off");
  // Off cannot pulsate, so a chosen Off becomes Wave. The pulse is also stored in Action 2, which
  // has no action yet.
  m.setFireworks(3);
  EXPECT_EQ(m.action(1).action, "wave");
  EXPECT_DOUBLE_EQ(m.action(1).pulsate, 0.3);
  EXPECT_DOUBLE_EQ(m.action(2).pulsate, 0.3);
  EXPECT_FALSE(m.actionEnabled("all-off"));
  m.toggleAction(2, "all-off");
  EXPECT_FALSE(m.action(2).action.has_value());
  m.setFireworks(0);
  EXPECT_TRUE(m.actionEnabled("all-off"));
}

TEST(WaveDialog, ModulesAndGroupsExcludeEachOtherAcrossBothActions) {
  WaveDialogModel m(10, std::nullopt);
  EXPECT_FALSE(m.moduleEnabled());  // Action 1 starts on All
  // Toggling the chosen group clears it, and that is what opens up the modules. Groups and modules
  // can be chosen in turn only after the other kind is empty in both actions.
  m.toggleGroup(1, "all");          // cleared
  EXPECT_TRUE(m.moduleEnabled());
  m.toggleModule(1, "3");
  for (std::string_view g : WaveDialogModel::GROUPS) EXPECT_FALSE(m.groupEnabled(g)) << g;
  m.toggleGroup(2, "odd");  // disabled: nothing happens
  EXPECT_FALSE(m.action(2).group.has_value());
  m.toggleModule(2, "7");
  m.toggleModule(2, "1");
  // Modules keep the order in which they were chosen; they are not sorted.
  EXPECT_EQ(m.action(2).individual, (Strings{"7", "1"}));
  // The three modules have to go first, or the group toggle below would be ignored like the one
  // for "odd" above.
  m.toggleModule(1, "3");
  m.toggleModule(2, "7");
  m.toggleModule(2, "1");
  m.toggleGroup(2, "left");
  EXPECT_FALSE(m.moduleEnabled());
}

TEST(WaveDialog, AChosenGroupDisablesTheGroupsItExcludes) {
  struct Case {
    const char* chosen;
    Strings disabled;
  };
  // The table is not symmetric: "all" rules out "all-a" and "all-b", but choosing either of those
  // leaves "all" enabled.
  const Case cases[] = {
      {"all", {"all-a", "all-b", "odd", "even", "left", "right"}},
      {"all-a", {"odd", "even", "left", "right"}},
      {"all-b", {"odd", "even", "left", "right"}},
      {"odd", {"all", "all-a", "all-b", "left", "right"}},
      {"even", {"all", "all-a", "all-b", "left", "right"}},
      {"left", {"all", "all-a", "all-b", "odd", "even"}},
      {"right", {"all", "all-a", "all-b", "odd", "even"}},
  };
  for (const Case& c : cases) {
    WaveDialogModel m(10, std::nullopt);
    // If All stayed on in Action 1, it would disable the other groups and the toggle in Action 2
    // would do nothing.
    m.toggleGroup(1, "all");  // clear the default
    m.toggleGroup(2, c.chosen);
    for (std::string_view g : WaveDialogModel::GROUPS) {
      const bool off = std::find(c.disabled.begin(), c.disabled.end(), g) != c.disabled.end();
      EXPECT_EQ(m.groupEnabled(g), !off) << c.chosen << " / " << g;
    }
  }
}

TEST(WaveDialog, DirectionNoneChoosesOnAndOnOrOffChooseNone) {
  WaveDialogModel m(10, std::nullopt);
  m.toggleDirection(2, "ltr");
  m.toggleAction(2, "wave");
  // Without a direction a wave has no way to run, so the action is replaced by On. The rule works
  // the other way too: choosing Off below resets "both" to "none".
  m.toggleDirection(2, "none");
  EXPECT_EQ(m.action(2).action, "all-on");
  m.toggleDirection(2, "both");
  m.toggleAction(2, "all-off");
  EXPECT_EQ(m.action(2).direction, "none");
  m.toggleAction(2, "all-off");  // the chosen one clears
  EXPECT_FALSE(m.action(2).action.has_value());
  EXPECT_EQ(m.action(2).direction, "none");
}

// --- Dialog choices through the exporter -----------------------------------------------

// The CTL line of a column's time, without the time.
std::string exportedAt(CTLGenerator& generator, int col) {
  // Exports the whole show and returns the first line that begins with the column's time, or an
  // empty text if there is none. The space after the time keeps it from matching a longer text
  // that begins the same way.
  std::istringstream in(generator.generateCTLFile());
  const std::string time = CTLGenerator::ctlTimeText(col) + " ";
  for (std::string line; std::getline(in, line);)
    if (line.rfind(time, 0) == 0) return line.substr(time.size());
  return "";
}

TEST(WaveDialog, ChoicesExportAsTheControllerCommands) {
  using Model = WaveDialogModel;
  struct Case {
    const char* what;
    std::function<void(Model&)> choose;
    int cells;
    const char* line;
  };
  // The number after "090-" follows the timer in hundredths of a second: 20 cells are 2.0 s and
  // give 200, 7 cells give 070. The two cases with a plain Wave carry one second more than the
  // timer, so 15 cells, a timer of 2.5 s, give 350.
  const Case cases[] = {
      {"modules 1 and 3, wave left to right",
       [](Model& m) {
         m.toggleGroup(1, "all");
         m.toggleModule(1, "1");
         m.toggleModule(1, "3");
         m.toggleDirection(1, "ltr");
         m.toggleAction(1, "wave");
       },
       15, "090-350 217-016 219-016"},
      {"module 7 both directions, pulsating",
       [](Model& m) {
         m.toggleGroup(1, "all");
         m.toggleModule(1, "7");
         m.toggleDirection(1, "both");
         m.toggleAction(1, "wave");
         m.setFireworks(2);
       },
       10, "090-300 089-020 089-020 232-050"},
      {"all (B) singular right to left, and all (A) wave on",
       [](Model& m) {
         m.toggleGroup(1, "all");
         m.toggleGroup(1, "all-b");
         m.toggleDirection(1, "rtl");
         m.toggleAction(1, "singular");
         m.toggleGroup(2, "all-a");
         m.toggleDirection(2, "ltr");
         m.toggleAction(2, "wave-hold");
       },
       20, "090-200 250-288 249-080"},
      {"odd wave off both, even on",
       [](Model& m) {
         m.toggleGroup(1, "all");
         m.toggleGroup(1, "odd");
         m.toggleDirection(1, "both");
         m.toggleAction(1, "wave-remove");
         m.toggleGroup(2, "even");
         m.toggleAction(2, "all-on");
       },
       7, "090-070 253-177 254-001"},
      {"the default: all on",
       [](Model&) {}, 5, "090-050 255-001"},
      {"left off, timer adjusted down to its floor",
       [](Model& m) {
         m.toggleGroup(1, "all");
         m.toggleGroup(1, "left");
         m.toggleAction(1, "all-off");
         m.setAdjustment(-10);
       },
       3, "090-010 251-000"},
      {"right, no direction: no valve command",
       [](Model& m) {
         m.toggleGroup(1, "all");
         m.toggleGroup(1, "right");
         m.toggleAction(1, "wave-hold");
       },
       4, "090-040"},
  };
  for (const Case& c : cases) {
    // A new editor for each case keeps the stretch of one case out of the export of the next.
    EditorHarness h;
    Model m(c.cells, std::nullopt);
    c.choose(m);
    h.editor.waveSelection().addWave(m.build(100));
    EXPECT_EQ(exportedAt(h.generator, 100), c.line) << c.what;
  }
}

// --- Writing and removing stretches ----------------------------------------------------

struct Waves : EditorHarness {
  WaveSelection& ws = editor.waveSelection();
  History& history = editor.history();
  // Gives a record that turns everything on, so a test just picks the length in seconds and the
  // first column.
  WaveConfig config(double timer, int start) {
    WaveConfig c;
    c.action1.group = "all";
    c.action1.direction = "none";
    c.action1.action = "all-on";
    c.timer = timer;
    c.startCol = start;
    return c;
  }
  bool marked(int col) const { return state.gridEls.at(rows::WAVE, col).has(cellflags::WAVE_MARKED); }
};

TEST(WaveTools, AddWaveMarksTheStretchAsOneUndoEntry) {
  Waves f;
  f.ws.press(40, {});
  f.ws.dragTo(64);
  // Both ends count, so 40 to 64 is 25 columns.
  EXPECT_EQ(f.ws.selected().size(), 25u);
  EXPECT_DOUBLE_EQ(f.ws.calculateSelectedTime(), 2.5);
  f.ws.addWave(f.config(3.3, 40));
  EXPECT_TRUE(f.ws.selected().empty());
  // The record's timer sets the length, not the selection: 3.3 s cover 33 columns, 40 to 72,
  // though 25 were selected.
  for (int c = 40; c <= 72; ++c) EXPECT_TRUE(f.marked(c)) << c;
  EXPECT_FALSE(f.marked(73));
  EXPECT_EQ(f.state.gridEls.markText(rows::WAVE, 40), "W");
  EXPECT_EQ(f.state.gridEls.wave(72).waveEnd, 72);
  ASSERT_EQ(f.history.entries().size(), 1u);
  EXPECT_EQ(f.history.entries().back().type, "wave");
  EXPECT_EQ(f.history.entries().back().changes.size(), 33u);
  EXPECT_FALSE(f.host.rendered.empty());
  f.editor.undo();
  for (int c = 40; c <= 72; ++c) EXPECT_FALSE(f.marked(c));
  f.editor.redo();
  EXPECT_TRUE(f.marked(72));
}

TEST(WaveTools, AStretchEndsAtTheLastColumnAndKeepsItsTimer) {
  Waves f;
  const int last = f.state.gridEls.cols() - 1;
  // Two seconds need 20 columns, but six are left. The marks and the stored end stop at the last
  // column, while the record keeps 2.0 s.
  f.ws.addWave(f.config(2.0, last - 5));
  EXPECT_TRUE(f.marked(last));
  EXPECT_EQ(f.state.gridEls.wave(last).waveEnd, last);
  EXPECT_DOUBLE_EQ(WaveConfig::parse(*f.state.gridEls.extras(rows::WAVE, last)->waveConfig)->timer, 2.0);
}

TEST(WaveTools, EditingAWaveShorterUnmarksItsCellsBeyondTheNewEnd) {
  Waves f;
  f.ws.addWave(f.config(3.0, 100));  // 100..129
  ASSERT_TRUE(f.marked(129));
  // A click on the "W" selects the stretch and opens the dialog with its record.
  f.ws.press(100, {});
  EXPECT_EQ(f.ws.selected().size(), 30u);
  ASSERT_EQ(f.host.waveDialogs.size(), 1u);
  EXPECT_EQ(f.host.waveDialogs[0]->timer, 3.0);
  EXPECT_EQ(f.host.events, (Strings{"recovery", "wave dialog"}));
  // The shorter wave covers 100 to 109. Without the clean-up, 110 to 129 would stay marked with no
  // wave that reaches them.
  f.ws.addWave(f.config(1.0, 100));
  EXPECT_TRUE(f.marked(109));
  for (int c = 110; c <= 129; ++c) EXPECT_FALSE(f.marked(c)) << c;
}

TEST(WaveTools, SelectionSkipsMarkedCellsAndTheDialogNeedsOne) {
  Waves f;
  f.ws.showWaveActionDialog();
  EXPECT_EQ(f.dialogs.alerts, (Strings{NO_WAVE_CELLS_MESSAGE}));
  f.ws.addWave(f.config(0.5, 20));  // 20..24
  f.ws.press(15, {});
  f.ws.dragTo(30);
  // The drag passes 16 columns and leaves out the five already marked.
  EXPECT_EQ(f.ws.selected().size(), 11u);  // 15..30 without 20..24
  // A binary search needs sorted input, so this also relies on the selected columns being in
  // ascending order.
  EXPECT_FALSE(std::binary_search(f.ws.selected().begin(), f.ws.selected().end(), 22));
  // Presses on later stretch cells do nothing; Shift keeps the selection
  // until the pointer moves.
  f.ws.release();
  f.ws.press(22, {});
  EXPECT_EQ(f.ws.selected().size(), 11u);
  f.ws.press(40, {.shift = true});
  EXPECT_EQ(f.ws.selected().size(), 11u);
  // The first move replaces the old selection with the range from the Shift press at 40, which was
  // only remembered until now.
  f.ws.dragTo(42);
  EXPECT_EQ(f.ws.selected(), (std::vector<int>{40, 41, 42}));
  f.ws.clearWaveSelection();
  EXPECT_TRUE(f.ws.selected().empty());
}

TEST(WaveTools, RightClickRemovesTheWholeWaveAndOptionClickOneCell) {
  Waves f;
  f.ws.addWave(f.config(1.0, 50));  // 50..59
  // A selection elsewhere in the row, made so that the right-click further down can be seen to
  // clear it.
  f.ws.press(70, {});
  f.ws.unmarkCell(55);
  EXPECT_FALSE(f.marked(55));
  EXPECT_TRUE(f.marked(56));
  EXPECT_EQ(f.state.gridEls.wave(56).waveEnd, 59);  // the rest keeps its range
  // The press is past the gap at 55, yet the cells on both sides of it go, because each cell still
  // holds the range of the whole wave.
  f.editor.pointer().contextMenu(CellPos{rows::WAVE, 57}, {});
  for (int c = 50; c <= 59; ++c) EXPECT_FALSE(f.marked(c)) << c;
  EXPECT_EQ(f.state.gridEls.markText(rows::WAVE, 50), "");
  EXPECT_TRUE(f.ws.selected().empty());
  EXPECT_NE(std::find(f.host.events.begin(), f.host.events.end(), "close review"), f.host.events.end());
  EXPECT_EQ(f.history.entries().back().type, "wave");
  f.editor.undo();
  EXPECT_TRUE(f.marked(50));
  EXPECT_EQ(f.state.gridEls.markText(rows::WAVE, 50), "W");
}

// --- Imported sequences ----------------------------------------------------------------

TEST(WaveTools, ImportedStepsGoOnePerClickWithTheBadge) {
  Waves f;
  std::vector<Json> sent;
  // Collects the commands sent live as a step is placed, apart from what is written to the grid.
  f.bus.addListener([&](const Json& m) {
    if (m.value("type", "") == "apply_ctl_command") sent.push_back(m["data"]);
  });
  const std::string csv =
      "0,1,2\n700,701,702\n1,0,\n,,\n0,x,1\n1,1,1\n0,0,0\n";  // the blank row is no step
  ASSERT_TRUE(f.ws.importSequenceText(csv));
  EXPECT_EQ(f.dialogs.alerts.back(), WAVE_IMPORTED_MESSAGE);
  EXPECT_EQ(f.host.badge, "1 of 4 Steps");
  GridOps& ops = f.editor.pointer();
  ops.press(CellPos{rows::WAVE, 30}, PointerButton::Left, {});
  EXPECT_EQ(f.state.gridEls.markText(rows::WAVE, 30), "I");
  EXPECT_EQ(f.state.gridEls.extras(rows::WAVE, 30)->waveCtl, "700-001 701-000");
  EXPECT_EQ(f.state.gridEls.wave(30).importStep, 1);
  // Step 1 has two usable entries, so placing it sends two commands at once.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], (Json{{"address", 700}, {"value", 1}}));
  EXPECT_EQ(f.host.badge, "2 of 4 Steps");
  ops.press(CellPos{rows::WAVE, 30}, PointerButton::Left, {});  // an "I" cell: nothing
  EXPECT_EQ(f.host.badge, "2 of 4 Steps");
  // These presses place steps 2 to 4. After the last one the badge disappears and the import is
  // over.
  for (int col : {31, 32, 33}) ops.press(CellPos{rows::WAVE, col}, PointerButton::Left, {});
  EXPECT_EQ(f.state.gridEls.extras(rows::WAVE, 31)->waveCtl, "700-000 702-001");
  EXPECT_FALSE(f.host.badge.has_value());
  EXPECT_FALSE(f.ws.importInProgress());
  // Each placed step is its own undo entry, and the press on the "I" cell added none.
  EXPECT_EQ(f.history.entries().size(), 4u);
  // The fifth press starts a normal selection.
  ops.press(CellPos{rows::WAVE, 40}, PointerButton::Left, {});
  EXPECT_EQ(f.ws.selected(), (std::vector<int>{40}));
  // The steps export as written.
  EXPECT_EQ(exportedAt(f.generator, 33), "700-000 701-000 702-000");
}

TEST(WaveTools, ARefusedImportShowsWhyAndKeepsNothing) {
  Waves f;
  EXPECT_FALSE(f.ws.importSequenceText("0,1\n700,800\n1,1\n"));
  ASSERT_EQ(f.dialogs.alerts.size(), 1u);
  EXPECT_EQ(f.dialogs.alerts[0].rfind(WAVE_IMPORT_ERROR_PREFIX, 0), 0u);
  EXPECT_FALSE(f.ws.importInProgress());
  // Through the file dialog: a cancel does nothing, a missing file cannot be read.
  bool imported = true;
  f.picker.answer.reset();
  // The flag starts as true, so a false afterwards proves that the callback also runs when the
  // dialog is cancelled.
  f.ws.importSequence([&](bool ok) { imported = ok; });
  EXPECT_FALSE(imported);
  EXPECT_EQ(f.picker.kindsAsked.back().filterName, "CSV Files");
  f.picker.answer = (std::filesystem::temp_directory_path() / "no-such-sequence.csv").string();
  f.ws.importSequence([&](bool ok) { imported = ok; });
  EXPECT_EQ(f.dialogs.alerts.back(), std::string(WAVE_IMPORT_ERROR_PREFIX) + WAVE_FILE_UNREADABLE);
}

// --- Preview -------------------------------------------------------------------------

TEST(WaveTools, PreviewPlaysTheSongAndSendsEachColumnItReaches) {
  EditorHarness h(60.0, true);
  std::vector<Json> batches;
  int stops = 0, starts = 0;
  h.bus.addListener([&](const Json& m) {
    const std::string type = m.value("type", "");
    if (type == "ctl_commands") batches.push_back(m["data"]);
    if (type == "wave_stop") ++stops;
    if (type == "wave_animation") ++starts;
  });
  // Water at 0:10.2 and a light at 0:10.3 (a colour code is kept; codes
  // from 217 up are not).
  h.state.gridEls.at(rows::FIRST_WATER, 102).setWater(3);
  // A second stretch inside the previewed time, whose column has nothing but wave commands to
  // send.
  WaveConfig other;
  other.action1.group = "all";
  other.action1.action = "all-on";
  other.timer = 0.2;
  other.startCol = 104;
  setWaveSpan(h.state.gridEls, 104, 105, other);
  WavePreview::Request r;
  r.action1.group = "all";
  r.action1.direction = "ltr";
  r.action1.action = "wave";
  // The wave lasts one second and the audio two, so the preview must go on after the animation's
  // own time is over.
  r.waveSec = 1.0;
  r.audioSec = 2.0;
  r.plainWave = true;
  r.firstCol = 100;
  bool ended = false;
  h.editor.wavePreview().start(r, [&] { ended = true; });
  EXPECT_EQ(starts, 1);
  EXPECT_TRUE(h.song.isPlaying());
  // Playback starts at the first column of the wave: column 100 is 10.0 s.
  EXPECT_DOUBLE_EQ(h.song.getTime(), 10.0);
  // One second in, the song has reached about column 110, past both the water at 102 and the
  // stretch at 104.
  h.clock.advanceBy(1000);
  std::vector<int> cols;
  for (const Json& b : batches) {
    EXPECT_TRUE(b["duringWavePreview"].get<bool>());
    // The first three characters of a command are its address.
    for (const auto& c : b["commands"]) EXPECT_LT(std::stoi(c.get<std::string>().substr(0, 3)), 217);
    cols.push_back(b["column"].get<int>());
  }
  EXPECT_NE(std::find(cols.begin(), cols.end(), 102), cols.end());
  EXPECT_EQ(std::find(cols.begin(), cols.end(), 104), cols.end());  // only wave commands there
  EXPECT_FALSE(ended);
  h.clock.advanceBy(1000);
  EXPECT_TRUE(ended);
  EXPECT_FALSE(h.song.isPlaying());
  // The test asks for at least one stop message, so a repeated one does not fail it.
  EXPECT_GE(stops, 1);
  EXPECT_FALSE(h.editor.wavePreview().running());
}

TEST(WaveTools, PreviewWithoutASongRunsOnlyTheAnimation) {
  EditorHarness h(60.0, true);
  h.song.loaded = false;
  int stops = 0;
  h.bus.addListener([&](const Json& m) { stops += m.value("type", "") == "wave_stop"; });
  WavePreview::Request r;
  r.action1.group = "all";
  r.action1.action = "all-on";
  r.waveSec = 0.5;
  r.firstCol = 10;
  bool ended = false;
  h.editor.wavePreview().start(r, [&] { ended = true; });
  // With no audio to wait for, the callback has already run when start returns, before the clock
  // moves.
  EXPECT_TRUE(ended);  // Add Wave is available at once
  EXPECT_EQ(h.song.plays, 0);
  // The animation still takes its 0.5 s, and the stop message follows when that time is up.
  h.clock.advanceBy(500);
  EXPECT_EQ(stops, 1);
}

}  // namespace
}  // namespace tival
