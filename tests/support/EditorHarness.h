#pragma once
// An editor on in-memory services with a host that records what the editor
// asked of the page, for tests and benchmarks: `EditorHarness h;` is the
// whole set-up.
#include <optional>
#include <string>
#include <vector>

#include "app/MessageBus.h"
#include "ctl/CTLGenerator.h"
#include "document/CommandCache.h"
#include "document/WaveConfig.h"
#include "editor/Editor.h"
#include "editor/SweepControls.h"
#include "ports/ManualScheduler.h"
#include "support/FakeDialogs.h"
#include "support/SampleShows.h"

namespace tival {

struct RecordingHost : EditorHost {
  std::vector<std::string> events;  // menus and dialogs asked for
  std::vector<int> rendered;        // columns previewed
  std::vector<double> seeks;
  std::optional<SweepMenu> sweepMenu;
  std::optional<std::string> banner;
  std::optional<std::string> colour;  // what the palette would paint with
  bool paletteShown = false;
  int scrollX = 0, scrollY = 0;
  std::pair<int, int> area{1000, 600};
  int redraws = 0, looks = 0, noteMarks = 0;

  void openLevelMenu(int r, int c) override { events.push_back("menu " + std::to_string(r) + "," + std::to_string(c)); }
  void hideLevelMenu() override { events.push_back("hide menu"); }
  void showSweepMenu(const SweepMenu& m) override {
    sweepMenu = m;
    events.push_back("sweep " + std::to_string(m.row) + "," + std::to_string(m.col));
  }
  void hideSweepMenu() override { sweepMenu.reset(); }
  void showDmxDialog(int col, const std::string& text) override {
    events.push_back("dmx " + std::to_string(col) + " " + text);
  }
  void showNoteDialog(int col) override { events.push_back("note " + std::to_string(col)); }
  bool scrollBy(int dx, int dy) override {
    scrollX = std::max(0, scrollX + dx);
    scrollY = std::max(0, scrollY + dy);
    return dx != 0 || dy != 0;
  }
  // 20 px cells from the area's left edge, rows in index order.
  std::optional<CellPos> cellAt(int x, int y) override {
    return CellPos{std::min(ROW_COUNT - 1, (y + scrollY) / ROW_H), (x + scrollX) / COL_W};
  }
  std::pair<int, int> areaSize() override { return area; }
  void cellsChanged(const TouchedArea&) override { ++redraws; }
  void looksChanged() override { ++looks; }
  void noteMarksChanged() override { ++noteMarks; }
  void rangeBannerChanged(const std::optional<std::string>& text) override { banner = text; }
  void previewShown(int col) override { rendered.push_back(col); }
  bool paletteOpen() override { return paletteShown; }
  std::optional<std::string> currentColour() override { return colour; }
  void setCurrentColour(const std::string& hex) override { colour = hex; }
  void seekTo(double seconds) override { seeks.push_back(seconds); }
};

struct EditorHarness {
  explicit EditorHarness(double seconds = 60.0) {
    sample::makeShow(state, seconds);
    editor.exclusion().initialize();
    editor.setHost(&host);
  }
  EditorHarness(const EditorHarness&) = delete;

  ManualScheduler clock;
  State state;
  CommandCache cache;
  WaveConfigCache waveConfigs;
  MessageBus bus{&clock};
  FakeDialogs dialogs;
  CTLGenerator generator{state, cache, waveConfigs};
  std::int64_t now = 1765800000000;
  RecordingHost host;
  Editor editor{Editor::Services{state, cache, generator, bus, clock, dialogs, nullptr, nullptr, nullptr,
                                 [this] { return now; }, [] { return 7u; }}};
};

}  // namespace tival
