#pragma once
#include <QMainWindow>
#include <functional>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/IdleWatch.h"
#include "app/LicenceAgreement.h"
#include "app/SplashController.h"
#include "app/WindowSizeStore.h"
#include "document/State.h"
#include "document/WaveConfig.h"
#include "menus/MenuModel.h"

class QLabel;
class QMenu;

class QProgressDialog;

namespace tival {

class AudioMod;
class Editor;
class GridOps;
class History;
class ColumnPreview;
class LevelMenuView;
class RangeBanner;
class QtFilePicker;
class HttpFetch;
class SweepMenuView;
class Sequences;
class SequencePastePopup;
class PaletteWindow;
class KeyDispatcher;
class EditorToolbar;
class ShortcutFilter;
class Highlighters;
class AudioSyncPalette;
class DebugPanel;
class ActiveWaterPalette;
class MemoryMonitor;
class ViewOptions;
class FountainFiles;
class HostFS;
class CTLGenerator;
class PlaybackEngine;
class WaveAnimationAPI;
class Transport;
class QtSongDecoding;
class SongPlayer;

struct PageContext;
struct HostContext;
class ControlPanel;
class GpuTestDialog;
class SystemInfoDialog;
class GridView;
class MarkerBand;
class MarkerViews;
class LyricsHelperWindow;
class FireworksZoneWindow;
class MessageBoxView;
class SimulatorSection;
class SplashOverlay;
class StatusBarView;
class TimelineScroll;
class WaveformBand;

// The one application window, `main`: menu bar, simulator section, control
// panel, waveform and marker bands, the grid frame and the status bar, with
// the splash and the message box over them.
class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  struct Options {
    bool askForLicence = true;
    // Ends the application with a status (the licence was declined).
    std::function<void(int)> exitApplication;
    // When set, the song plays on a silent output driven by this clock (in
    // nanoseconds) and pumped by hand: tests play songs on a virtual clock.
    std::function<std::int64_t()> audioClockNs;
    // Told when a song opened from the dialog or the command line has
    // settled: true once its show is in the grid (read from its fountain
    // file, or fresh when it has none), false when the song could not load.
    std::function<void(bool isOpened)> songSettled;
  };

  MainWindow(PageContext& page, HostContext& host, Options options, QWidget* parent = nullptr);
  ~MainWindow() override;

  // Runs the page start-up in order; the splash comes down once it is done.
  void start();

  SplashController& splash() { return *splash_; }
  MessageBoxView& messageBox() { return *messageBox_; }
  GridView& gridView() { return *gridView_; }
  ControlPanel& controlPanel() { return *controlPanel_; }
  StatusBarView& statusBarView() { return *statusBarView_; }
  QWidget* splashOverlay() const;
  // The regions from top to bottom (menu bar first).
  QList<QWidget*> regions() const;

  // The grid frame's height while its handle is dragged: 220 to 1000 px.
  static int clampGridHeight(int px) { return px < 220 ? 220 : px > 1000 ? 1000 : px; }
  EditorToolbar& toolbar() { return *toolbar_; }

  // Shows the licence agreement (also used by About → View EULA).
  void showLicenceAgreement();

  // The toolbar's Open: the file dialog, then the song-opening step.
  void openSongDialog();
  // Opens a song from a path as if it had been chosen in the dialog.
  void openSongPath(const QString& path);
  // Shift+Open: the page starts over as at application start (no song, an
  // empty 60 s grid); unsaved changes are confirmed first.
  void reloadPage();
  AudioMod& audio() { return *audio_; }
  Transport& transport() { return *transport_; }
  PlaybackEngine& engine() { return *engine_; }
  Editor& editor() { return *editor_; }
  LyricsHelperWindow& lyricsHelper() { return *lyricsWindow_; }
  ColumnPreview& preview();
  History& history();
  GridOps& gridOps();
  PaletteWindow& palette() { return *palette_; }
  SimulatorSection& simulatorSection() { return *simulator_; }
  FountainFiles& fountainFiles() { return *fountainFiles_; }
  AudioSyncPalette& audioSyncPalette() { return *audioSync_; }
  DebugPanel& debugPanel() { return *debugPanel_; }
  // Other → 🐛 Debug → "🚀 GPU Test" (made on first use).
  GpuTestDialog& openGpuTest();
  // Other → 🐛 Debug → "💻 System Info".
  SystemInfoDialog& openSystemInfo();
  // Other → "🎆 Fireworks Zone Editor": its own window in front of this one
  // (raised when already open). An FW- track open here is the one it opens.
  FireworksZoneWindow& openFireworksZoneEditor();
  const KeyDispatcher& keyDispatcher() const { return *keys_; }
  ActiveWaterPalette& waterPalette() { return *waterPalette_; }
  SongPlayer& player() { return *player_; }
  WaveformBand& waveformBand() { return *waveformBand_; }
  MemoryMonitor& memoryMonitor() { return *memoryMonitor_; }
  ViewOptions& viewOptions() { return *viewOptions_; }
  MarkerBand& markerBand() { return *markerBand_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void updateShownTime();
  // The imported wave sequence's step badge, under the time display.
  void showWaveStepBadge(const std::optional<std::string>& text);
  void openWaveBuilder(const std::optional<WaveConfig>& existing);
  // A cell's rectangle in the window's coordinates.
  QRect cellRectInWindow(int row, int col) const;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildMenuBar();
  void buildRegions();
  void buildAudio();
  void buildTransport();
  void showJumpMenu(bool forward);
  void openSong(const std::string& path, std::shared_ptr<const std::vector<std::uint8_t>> bytes);
  void songGridRebuilt();
  void buildFountainFiles();
  void buildEditor();
  void buildEditorViews();
  void buildPointer();
  void buildKeyboard();
  void buildToolbar();
  void updateGridLooks();
  void postResetAnimation();
  void startDiagnostics();

  PageContext& page_;
  HostContext& host_;
  Options options_;
  TimelineScroll* timeline_ = nullptr;
  SimulatorSection* simulator_ = nullptr;
  ControlPanel* controlPanel_ = nullptr;
  WaveformBand* waveformBand_ = nullptr;
  MarkerBand* markerBand_ = nullptr;
  MarkerViews* markerViews_ = nullptr;
  LyricsHelperWindow* lyricsWindow_ = nullptr;
  QWidget* gridFrame_ = nullptr;
  GridView* gridView_ = nullptr;
  StatusBarView* statusBarView_ = nullptr;
  SplashOverlay* splashOverlay_ = nullptr;
  MessageBoxView* messageBox_ = nullptr;
  std::unique_ptr<SplashController> splash_;
  std::unique_ptr<IdleWatch> idleWatch_;
  std::unique_ptr<WindowSizeStore> windowSize_;
  LicenceAgreement licence_;
  std::unique_ptr<SongPlayer> player_;
  std::unique_ptr<QtSongDecoding> decoding_;
  QProgressDialog* showLoadProgress_ = nullptr;  // while a large show beside a song loads
  std::unique_ptr<AudioMod> audio_;
  std::unique_ptr<Transport> transport_;
  std::unique_ptr<CTLGenerator> ctlGenerator_;
  std::unique_ptr<WaveAnimationAPI> waves_;
  std::unique_ptr<PlaybackEngine> engine_;
  class EditorPage;
  std::unique_ptr<QtFilePicker> filePicker_;
  std::unique_ptr<Editor> editor_;
  std::unique_ptr<EditorPage> editorPage_;
  PaletteWindow* palette_ = nullptr;
  SweepMenuView* sweepMenu_ = nullptr;
  std::unique_ptr<Sequences> sequences_;
  SequencePastePopup* sequencePopup_ = nullptr;
  std::optional<CellPos> sequencePopupCell_;  // the cell the paste pop-up stands beside
  RangeBanner* rangeBanner_ = nullptr;
  QLabel* waveStepBadge_ = nullptr;
  HttpFetch* httpFetch_ = nullptr;  // the palette website's pages
  std::unique_ptr<KeyDispatcher> keys_;
  std::unique_ptr<Highlighters> highlighters_;
  EditorToolbar* toolbar_ = nullptr;
  ShortcutFilter* shortcutFilter_ = nullptr;
  LevelMenuView* levelMenu_ = nullptr;
  DebugPanel* debugPanel_ = nullptr;
  GpuTestDialog* gpuTest_ = nullptr;  // made when first opened
  ActiveWaterPalette* waterPalette_ = nullptr;
  std::unique_ptr<HostFS> hostFs_;
  std::unique_ptr<FountainFiles> fountainFiles_;
  AudioSyncPalette* audioSync_ = nullptr;
  std::unique_ptr<MemoryMonitor> memoryMonitor_;
  std::unique_ptr<ViewOptions> viewOptions_;
  std::vector<MenuItem> menuItems_;  // the menu bar's model; its actions point into it
  unsigned long long statusPollTimer_ = 0;
  bool started_ = false;
  bool hasShownOnce_ = false;
  // The column the simulator shows (the last preview) against the
  // playhead's: "showing M:SS.T" while they differ and the song is still.
  int shownCol_ = -1;
  int playheadCol_ = 0;
  bool isPlayingLook_ = false;
};

}  // namespace tival
