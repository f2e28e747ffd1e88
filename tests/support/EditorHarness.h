#pragma once
// An editor on in-memory services with a host that records what the editor
// asked of the page, for tests and benchmarks: `EditorHarness h;` is the
// whole set-up.
#include <initializer_list>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "page/MessageBus.h"
#include "audio/WaveAnimationAPI.h"
#include "ctl/CTLGenerator.h"
#include "document/CommandCache.h"
#include "document/WaveConfig.h"
#include "editor/Editor.h"
#include "editor/CellTools.h"
#include "editor/ColourOps.h"
#include "editor/GridOps.h"
#include "editor/RangeTransfer.h"
#include "editor/SweepControls.h"
#include "editor/Water.h"
#include "ports/ManualScheduler.h"
#include "document/HostFS.h"
#include "host/FileService.h"
#include "support/FakeDialogs.h"
#include "support/FakePicker.h"
#include "support/FakeSongClock.h"
#include "support/SampleShows.h"

namespace tival {

struct RecordingHost : EditorHost {
  Editor* editor = nullptr;
  std::vector<std::string> events;  // menus and dialogs asked for
  std::vector<int> rendered;        // columns previewed
  std::vector<double> seeks;
  std::optional<SweepMenu> sweepMenu;
  std::optional<std::string> banner;
  std::vector<std::optional<std::string>> banners;
  std::optional<std::string> colour;  // what the palette would paint with
  bool paletteShown = false;
  int scrollX = 0, scrollY = 0;
  std::pair<int, int> area{1000, 600};
  std::optional<std::string> lyric;  // the lyrics helper's selected words
  int redraws = 0, looks = 0;
  int sweepMenusShown = 0, sweepMenusHidden = 0;

  void openLevelMenu(int r, int c) override { events.push_back("menu " + std::to_string(r) + "," + std::to_string(c)); }
  // As the level menu's view does: the menu closes and the selection goes.
  void hideLevelMenu() override {
    if (editor) editor->water().hide();
  }
  void showSweepMenu(const SweepMenu& m) override {
    sweepMenu = m;
    ++sweepMenusShown;
    events.push_back("sweep " + std::to_string(m.row) + "," + std::to_string(m.col));
  }
  void hideSweepMenu() override {
    sweepMenu.reset();
    ++sweepMenusHidden;
  }
  void showDmxDialog(int col, const std::string& text) override {
    events.push_back("dmx " + std::to_string(col) + " '" + text + "'");
  }
  void showNoteDialog(int col) override { events.push_back("note " + std::to_string(col)); }
  void openSequencePastePopup(int row, int col) override {
    events.push_back("sequence popup " + std::to_string(row) + "," + std::to_string(col));
  }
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
  void cellsChanged(const TouchedArea& a) override {
    ++redraws;
    areas.push_back(a);
  }
  std::vector<TouchedArea> areas;  // what each redraw was told changed
  void looksChanged() override { ++looks; }
  void noteMarksChanged() override { events.push_back("marks"); }
  void rangeBannerChanged(const std::optional<std::string>& text) override {
    banner = text;
    banners.push_back(text);
  }
  void previewShown(int col) override { rendered.push_back(col); }
  bool paletteOpen() override { return paletteShown; }
  std::optional<std::string> currentColour() override { return colour; }
  void setCurrentColour(const std::string& hex) override { colour = hex; }
  void seekTo(double seconds) override { seeks.push_back(seconds); }
  std::optional<std::string> placeSelectedLyrics() override { return std::exchange(lyric, std::nullopt); }
  void openWaveDialog(const std::optional<WaveConfig>& existing) override {
    waveDialogs.push_back(existing);
    events.push_back("wave dialog");
  }
  void saveRecoveryCopy() override { events.push_back("recovery"); }
  void closeCtlReview() override { events.push_back("close review"); }
  void waveStepBadgeChanged(const std::optional<std::string>& text) override { badge = text; }

  std::vector<std::optional<WaveConfig>> waveDialogs;  // records the wave dialogs opened with
  std::optional<std::string> badge;                    // the import's step badge
};

struct EditorHarness {
  // With `withWaveAnimation` the preview also starts the simulator's wave
  // animation at wave starts, as in the window.
  explicit EditorHarness(double seconds = 60.0, bool withWaveAnimation = false)
      : editor{Editor::Services{state, cache, generator, bus, clock, dialogs, &picker, &files,
                                withWaveAnimation ? &waves : nullptr, &song, [this] { return now; },
                                [] { return 7u; }, {}}} {
    sample::makeShow(state, seconds);
    editor.exclusion().initialize();
    host.editor = &editor;
    editor.setHost(&host);
  }
  EditorHarness(const EditorHarness&) = delete;

  // Caches stand-in commands for `cols`, so a test can tell which columns an
  // edit invalidated (the preview caches its column again with real ones).
  void seedCache(std::initializer_list<int> cols) {
    for (int c : cols) cache.set(c, {"stale"});
  }
  bool dropped(int col) const {
    const CommandCache::Commands* e = cache.get(col);
    return !e || *e != CommandCache::Commands{"stale"};
  }

  ManualScheduler clock;
  State state;
  CommandCache cache;
  WaveConfigCache waveConfigs;
  MessageBus bus{&clock};
  FakeDialogs dialogs;
  FakePicker picker;
  // Range files in tests live in the temporary folder.
  FileService fileScope{{std::filesystem::temp_directory_path()}};
  HostFS files{fileScope};
  CTLGenerator generator{state, cache, waveConfigs, &state};
  std::int64_t now = 1765800000000;
  WaveAnimationAPI waves{bus};
  // The song under the wave preview: on the virtual clock, not playing.
  testing::FakeSongClock song{clock, 600};
  RecordingHost host;
  Editor editor;
};

}  // namespace tival
