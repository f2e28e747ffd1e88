/*
 * Checks the menu bar as plain data, with no widgets involved. The fixture gives buildMenuBar
 * operations that mostly append their name to calls, and gives the ViewOptions hooks that append
 * to the same list. A test then builds a bar, runs entries by id and compares what was recorded.
 * The bar is built once per test, yet its texts follow the state, because checks are worked out
 * whenever text() is asked. Since calls grows across steps, tests clear it before a step whose
 * exact record matters.
 */
#include <gtest/gtest.h>

#include "menus/MenuModel.h"
#include "menus/ViewOptions.h"

namespace tival {
namespace {

// The bar as lines: "Menu > Entry", "Menu > ---" for a separator.
std::vector<std::string> outline(const std::vector<MenuItem>& items, const std::string& path = {}) {
  // Works depth first: each entry is followed by its own inner entries, with the entry's shown
  // text as their path. A check mark therefore appears in the line, as in "View > ✓ Waveform".
  std::vector<std::string> lines;
  for (const MenuItem& item : items) {
    const std::string here = path.empty() ? item.text() : path + " > " + item.text();
    if (item.kind == MenuItem::Kind::Separator) lines.push_back(path + " > ---");
    else lines.push_back(here);
    for (const std::string& inner : outline(item.items, here)) lines.push_back(inner);
  }
  return lines;
}

class MenuModelTest : public ::testing::Test {
 protected:
  MenuModelTest() : view(applied, hooks()) {}

  ViewOptions::Hooks hooks() {
    ViewOptions::Hooks h;
    // Each hook writes a distinct line, so a test can tell which part of the view was updated and
    // with what value.
    h.setWaveformVisible = [this](bool on) { calls.push_back(std::string("waveformVisible=") + (on ? "1" : "0")); };
    h.setMarkersVisible = [this](bool on) { calls.push_back(std::string("markersVisible=") + (on ? "1" : "0")); };
    h.redrawTimeline = [this](bool lyrics) { calls.push_back(std::string("timeline lyrics=") + (lyrics ? "1" : "0")); };
    // The mode is read from applied when the hook runs, not passed in. The line thus proves that
    // the new mode was already applied before the redraw: switching the band scope on must give
    // "waveform low bandscope".
    h.redrawWaveform = [this](const std::string& s) {
      calls.push_back("waveform " + s + " " + applied.visualizationMode);
    };
    return h;
  }

  // Every operation records its name when run.
  MenuOperations allOperations() {
    MenuOperations ops;
    // Builds a callback that keeps the name pointer itself, which is fine for the string literals
    // passed here because they live for the whole program.
    auto op = [this](const char* name) { return [this, name] { calls.push_back(name); }; };
    ops.submitSong = op("submitSong");
    ops.myMusic = op("myMusic");
    ops.exportFountainFile = op("exportFountainFile");
    ops.shareWithOthers = op("shareWithOthers");
    ops.loadRecoveryFile = op("loadRecoveryFile");
    ops.exportCtl = op("exportCtl");
    ops.reviewCtl = op("reviewCtl");
    // These are flags rather than callbacks. Clearing hasBeatMarkers, for example, is what removes
    // the beatMarkers entry in a later test.
    ops.hasBeatMarkers = ops.hasBeatDetection = ops.hasLyrics = true;
    ops.toggleLightHelper = op("lightHelper");
    ops.fireworksZoneEditor = op("fireworksZoneEditor");
    ops.recordVideo = op("recordVideo");
    ops.renderVideo = op("renderVideo");
    ops.startScreenRecording = op("startScreenRecording");
    ops.stopScreenRecording = op("stopScreenRecording");
    // This operation records nothing in calls; it flips debugShown, which isDebugPanelShown
    // reports back for the check on Show Debug.
    ops.toggleDebugPanel = [this] { debugShown = !debugShown; };
    ops.isDebugPanelShown = [this] { return debugShown; };
    ops.systemInfo = op("systemInfo");
    ops.gpuTest = op("gpuTest");
    ops.training = op("training");
    ops.about = op("about");
    return ops;
  }

  void run(const std::vector<MenuItem>& bar, const std::string& id) {
    // The assertion keeps a missing entry or an empty callback from being called. It returns only
    // from this helper, so the calling test carries on after the failure.
    const MenuItem* item = findMenuItem(bar, id);
    ASSERT_TRUE(item && item->run) << id;
    item->run();
  }

  ViewStateSettings applied;
  std::vector<std::string> calls;
  bool debugShown = false;
  // Declared last, so that applied exists when it is handed over and the members used by the hooks
  // outlive the object that calls them.
  ViewOptions view;
};

TEST_F(MenuModelTest, EveryEntryInOrderWithItsOperation) {
  // The expected outline also fixes the starting state: Full Spectrum and the four view toggles
  // are checked, while Band Scope and Show Debug are not.
  const auto bar = buildMenuBar(allOperations(), view);
  EXPECT_EQ(outline(bar),
            (std::vector<std::string>{
                "File", "File > 🚀 Submit Song", "File > ---", "File > 🎶 My Music", "File > ---",
                "File > 💧 Export Fountain File", "File > 🤝 Share With Others", "File > ---",
                "File > 🔄 Load Recovery File", "File > ---", "File > 📤 Export CTL", "File > 👁️ Review CTL",
                "View", "View > Audio Range", "View > Audio Range > ✓ Full Spectrum",
                "View > Audio Range > Low (20-200 Hz)", "View > Audio Range > Mid (200 Hz - 2 kHz)",
                "View > Audio Range > Vocal (300 Hz - 3 kHz)", "View > Audio Range > High (2-20 kHz)",
                "View > Audio Range > RMS Volume", "View > Audio Range > ---", "View > Audio Range > Band Scope",
                "View > ✓ Waveform", "View > ✓ Beat Markers", "View > ✓ Beat Detection", "View > ✓ Lyrics", "Other",
                "Other > 💡 Light Helper", "Other > 🎆 Fireworks Zone Editor", "Other > ---",
                "Other > ⏺ Record Video", "Other > 🎬 Render Video…", "Other > ---",
                "Other > ⏺ Start Screen Recording", "Other > ⏹ Stop Screen Recording", "Other > ---",
                "Other > 🐛 Debug", "Other > 🐛 Debug > Show Debug",
                "Other > 🐛 Debug > 💻 System Info", "Other > 🐛 Debug > 🚀 GPU Test", "Training", "About"}));

  const std::pair<const char*, const char*> entries[] = {
      {"submitSong", "submitSong"}, {"myMusic", "myMusic"},       {"exportFountainFile", "exportFountainFile"},
      {"shareWithOthers", "shareWithOthers"}, {"loadRecoveryFile", "loadRecoveryFile"}, {"exportCtl", "exportCtl"},
      {"reviewCtl", "reviewCtl"},   {"lightHelper", "lightHelper"}, {"recordVideo", "recordVideo"},
      {"renderVideo", "renderVideo"}, {"systemInfo", "systemInfo"}, {"fireworksZoneEditor", "fireworksZoneEditor"},
      {"startScreenRecording", "startScreenRecording"}, {"stopScreenRecording", "stopScreenRecording"},
      {"gpuTest", "gpuTest"},       {"training", "training"},     {"about", "about"}};
  for (const auto& [id, op] : entries) {
    // Clearing before each run makes the comparison prove that exactly one operation ran, and the
    // right one.
    calls.clear();
    run(bar, id);
    EXPECT_EQ(calls, (std::vector<std::string>{op})) << id;
  }
  // The Light Helper keeps its text; Show Debug carries the check while shown.
  run(bar, "lightHelper");
  EXPECT_EQ(findMenuItem(bar, "lightHelper")->text(), "💡 Light Helper");
  // Show Debug is not in the table above because it records no name; its effect shows in the text,
  // which goes on and off again with two runs.
  run(bar, "showDebug");
  EXPECT_EQ(findMenuItem(bar, "showDebug")->text(), "✓ Show Debug");
  run(bar, "showDebug");
  EXPECT_EQ(findMenuItem(bar, "showDebug")->text(), "Show Debug");
}

// Operations that are not built leave their entries out, and no separator
// is left hanging.
TEST_F(MenuModelTest, EntriesWithoutTheirOperationAreLeftOut) {
  // Submit Song and My Music were each alone in their group, so removing them must also remove the
  // separators after them, or the menu would begin with one. Share With Others leaves its group
  // with one entry, so that group keeps its separator.
  MenuOperations ops = allOperations();
  ops.submitSong = nullptr;
  ops.shareWithOthers = nullptr;
  ops.myMusic = nullptr;
  ops.hasBeatMarkers = false;
  ops.training = nullptr;
  ops.startScreenRecording = nullptr;
  ops.stopScreenRecording = nullptr;
  const auto bar = buildMenuBar(ops, view);
  std::vector<std::string> file;
  for (const MenuItem& item : bar.front().items) file.push_back(item.kind == MenuItem::Kind::Separator ? "---" : item.text());
  EXPECT_EQ(file, (std::vector<std::string>{"💧 Export Fountain File", "---", "🔄 Load Recovery File", "---",
                                            "📤 Export CTL", "👁️ Review CTL"}));
  EXPECT_FALSE(findMenuItem(bar, "beatMarkers"));
  EXPECT_FALSE(findMenuItem(bar, "training"));
  EXPECT_FALSE(findMenuItem(bar, "startScreenRecording"));
  EXPECT_FALSE(findMenuItem(bar, "stopScreenRecording"));
  EXPECT_TRUE(findMenuItem(bar, "about"));
}

TEST_F(MenuModelTest, AudioRangeMovesItsSingleCheckAndRedrawsOnlyOnChange) {
  const auto bar = buildMenuBar(allOperations(), view);
  auto checked = [&] {
    std::vector<std::string> on;
    // Entries without a check have no isOn, so it is tested before it is called. The label is
    // collected rather than the text, which would carry the check mark.
    for (const MenuItem& item : findMenuItem(bar, "audioRange")->items)
      if (item.isOn && item.isOn()) on.push_back(item.label);
    return on;
  };
  run(bar, "spectrum.low");
  EXPECT_EQ(checked(), (std::vector<std::string>{"Low (20-200 Hz)"}));
  // The recorded line holds the fixed word "waveform", then the chosen range, then the
  // visualization mode, which is also called "waveform" by default.
  EXPECT_EQ(calls, (std::vector<std::string>{"waveform low waveform"}));
  run(bar, "spectrum.low");
  EXPECT_EQ(calls.size(), 1u) << "choosing it again does not redraw";

  calls.clear();
  // Band Scope is a toggle beside the range choice: it gets its own check while Low keeps its
  // check, and the second run restores the waveform mode without touching the spectrum.
  run(bar, "bandScope");
  EXPECT_EQ(checked(), (std::vector<std::string>{"Low (20-200 Hz)", "Band Scope"}));
  run(bar, "bandScope");
  EXPECT_EQ(calls, (std::vector<std::string>{"waveform low bandscope", "waveform low waveform"}));
  EXPECT_EQ(view.viewStateSettings().spectrum, "low");
}

// Each toggle changes one field and updates only its own view.
TEST_F(MenuModelTest, TogglesApplyOnlyWhatChanged) {
  const auto bar = buildMenuBar(allOperations(), view);
  // Beat Detection expects an empty list, since its toggle changes the state without calling a
  // hook. The final comparison with off is what proves that it was switched.
  const struct {
    const char* id;
    std::vector<std::string> calls;
  } cases[] = {
      {"waveform", {"waveformVisible=0"}},
      {"beatMarkers", {"markersVisible=0"}},
      {"beatDetection", {}},
      {"lyrics", {"timeline lyrics=0"}},
  };
  for (const auto& c : cases) {
    calls.clear();
    run(bar, c.id);
    EXPECT_EQ(calls, c.calls) << c.id;
    EXPECT_EQ(findMenuItem(bar, c.id)->text(), findMenuItem(bar, c.id)->label) << "no check while off";
  }
  ViewState off;
  off.waveform = off.beatMarkers = off.beatDetection = off.lyrics = false;
  EXPECT_EQ(view.currentViewState(), off);
}

}  // namespace
}  // namespace tival
