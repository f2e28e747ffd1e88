/*
 * Builds the menu bar as a tree of plain items, without widget code, and finds an item in that
 * tree by id. The entries of a submenu are first listed in full, each with the operation the
 * caller supplied, and submenu() then drops the actions whose operation is empty and tidies the
 * separators around the gaps. The two direct items of the bar bypass that filter and are checked
 * one by one. Items of the View menu hold the ViewOptions by reference, to change it and to read
 * their on state, so it must outlive the returned items.
 */
#include "menus/MenuModel.h"

#include <utility>

#include "gpu/GpuTestRun.h"
#include "menus/ViewOptions.h"

namespace tival {
namespace {

MenuItem action(std::string id, std::string label, std::function<void()> run, std::function<bool()> isOn = {}) {
  MenuItem item;
  item.id = std::move(id);
  item.label = std::move(label);
  item.run = std::move(run);
  item.isOn = std::move(isOn);
  return item;
}

MenuItem separator() {
  MenuItem item;
  item.kind = MenuItem::Kind::Separator;
  return item;
}

// A submenu of the entries whose operation exists, with the separators
// that still stand between two entries.
MenuItem submenu(std::string id, std::string label, std::vector<MenuItem> entries) {
  MenuItem menu;
  menu.kind = MenuItem::Kind::Submenu;
  menu.id = std::move(id);
  menu.label = std::move(label);
  for (MenuItem& e : entries) {
    const bool isSeparator = e.kind == MenuItem::Kind::Separator;
    // The kind is tested as well as run, because a nested submenu has no run of its own and would
    // otherwise be dropped.
    if (!isSeparator && e.kind == MenuItem::Kind::Action && !e.run) continue;
    // Looking at what was kept, not at the input, closes the gaps left by dropped actions: with
    // just submitSong and exportCtl set, the File list shrinks to Submit Song, one separator and
    // Export CTL.
    if (isSeparator && (menu.items.empty() || menu.items.back().kind == MenuItem::Kind::Separator)) continue;
    menu.items.push_back(std::move(e));
  }
  // One removal is enough, as two separators in a row were never pushed.
  if (!menu.items.empty() && menu.items.back().kind == MenuItem::Kind::Separator) menu.items.pop_back();
  return menu;
}

}  // namespace

std::vector<MenuItem> buildMenuBar(const MenuOperations& ops, ViewOptions& view) {
  std::vector<MenuItem> bar;
  bar.push_back(submenu("file", "File",
                        {action("submitSong", "🚀 Submit Song", ops.submitSong), separator(),
                         action("myMusic", "🎶 My Music", ops.myMusic), separator(),
                         action("exportFountainFile", "💧 Export Fountain File", ops.exportFountainFile),
                         action("shareWithOthers", "🤝 Share With Others", ops.shareWithOthers), separator(),
                         action("loadRecoveryFile", "🔄 Load Recovery File", ops.loadRecoveryFile), separator(),
                         action("exportCtl", "📤 Export CTL", ops.exportCtl),
                         action("reviewCtl", "👁️ Review CTL", ops.reviewCtl)}));

  std::vector<MenuItem> range;
  const std::pair<const char*, const char*> spectra[] = {
      {"full", "Full Spectrum"},         {"low", "Low (20-200 Hz)"},  {"mid", "Mid (200 Hz - 2 kHz)"},
      {"vocal", "Vocal (300 Hz - 3 kHz)"}, {"high", "High (2-20 kHz)"}, {"rms", "RMS Volume"}};
  for (const auto& [value, label] : spectra) {
    // Both lambdas capture this string by value, so each entry keeps its own key after the loop
    // has moved on.
    const std::string spectrum = value;
    range.push_back(action("spectrum." + spectrum, label, [&view, spectrum] { view.setSpectrum(spectrum); },
                           [&view, spectrum] { return view.currentViewState().spectrum == spectrum; }));
  }
  range.push_back(separator());
  range.push_back(action("bandScope", "Band Scope", [&view] { view.toggleBandScope(); },
                         [&view] { return view.currentViewState().visualizationMode == "bandscope"; }));
  // Pointers to members let one helper serve the four switches: flip changes the state and field
  // is what the check mark reads. When exists is false, run is null and submenu() leaves the entry
  // out.
  auto toggle = [&view](const char* id, const char* label, bool exists, void (ViewOptions::*flip)(),
                        bool ViewState::*field) {
    return action(id, label, exists ? std::function<void()>([&view, flip] { (view.*flip)(); }) : nullptr,
                  [&view, field] { return view.currentViewState().*field; });
  };
  bar.push_back(submenu("view", "View",
                        {submenu("audioRange", "Audio Range", std::move(range)),
                         toggle("waveform", "Waveform", true, &ViewOptions::toggleWaveform, &ViewState::waveform),
                         toggle("beatMarkers", "Beat Markers", ops.hasBeatMarkers, &ViewOptions::toggleBeatMarkers,
                                &ViewState::beatMarkers),
                         toggle("beatDetection", "Beat Detection", ops.hasBeatDetection,
                                &ViewOptions::toggleBeatDetection, &ViewState::beatDetection),
                         toggle("lyrics", "Lyrics", ops.hasLyrics, &ViewOptions::toggleLyrics, &ViewState::lyrics)}));

  MenuItem debug = submenu("debug", "🐛 Debug",
                           {action("showDebug", "Show Debug", ops.toggleDebugPanel, ops.isDebugPanelShown),
                            action("systemInfo", "💻 System Info", ops.systemInfo),
                            action("gpuTest", gpu_test::MENU_ENTRY, ops.gpuTest)});
  bar.push_back(
      submenu("other", "Other",
              {action("lightHelper", "💡 Light Helper", ops.toggleLightHelper),
               action("fireworksZoneEditor", "🎆 Fireworks Zone Editor", ops.fireworksZoneEditor), separator(),
               action("recordVideo", "⏺ Record Video", ops.recordVideo),
               action("renderVideo", "🎬 Render Video…", ops.renderVideo), separator(),
               action("startScreenRecording", "⏺ Start Screen Recording", ops.startScreenRecording),
               action("stopScreenRecording", "⏹ Stop Screen Recording", ops.stopScreenRecording), separator(),
               std::move(debug)}));
  if (ops.training) bar.push_back(action("training", "Training", ops.training));
  if (ops.about) bar.push_back(action("about", "About", ops.about));
  return bar;
}

// Searches depth first: an item is compared before its own entries, and those before the next
// sibling, so the first match in menu order wins. The pointer refers into items and is valid only
// while that vector and the nested ones stay unchanged.
const MenuItem* findMenuItem(const std::vector<MenuItem>& items, const std::string& id) {
  for (const MenuItem& item : items) {
    if (item.id == id) return &item;
    if (const MenuItem* inner = findMenuItem(item.items, id)) return inner;
  }
  return nullptr;
}

}  // namespace tival
