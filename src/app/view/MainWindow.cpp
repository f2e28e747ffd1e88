/*
 * Builds the application's main window and joins the audio, editing, playback, file and simulator
 * modules through callbacks held by the window. Construction has two phases: the constructor makes
 * the main widgets, player, editor, transport and menu bar, and start() adds file handling, editor
 * pop-ups, input bindings, the default grid, timers and diagnostics. Members filled by start() are
 * null until then, so several callbacks test them first. The modules share page_.state for the
 * document and timeline_ for scrolling and playheads. A chosen song goes from openSongDialog
 * through openSongPath to openSong, whose completion handler then loads the show that goes with
 * it.
 */
#include "app/view/MainWindow.h"
#include "sharing/view/SongSharing.h"
#include "video/VideoCapture.h"
#include "video/view/ShowVideoExport.h"
#include "video/view/SimulatorRecorder.h"

#include <QPointer>
#include <QProgressDialog>

#include <QApplication>
#include <QDateTime>
#include <chrono>
#include <cmath>
#include <limits>
#include <QFileDialog>
#include <QScreen>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QShortcut>
#include <QCursor>
#include <QDesktopServices>
#include <QUrl>
#include <QStandardPaths>
#include <QToolButton>
#include <QCloseEvent>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "document/TimeFormat.h"
#include "page/PageContext.h"
#include "app/view/ControlPanel.h"
#include "app/view/EulaDialog.h"
#include "app/view/MessageBoxView.h"
#include "app/view/SplashOverlay.h"
#include "app/view/StatusBarView.h"
#include "widgets/TimelineScroll.h"
#include "audio/AudioMod.h"
#include "audio/SongRules.h"
#include "audio/PlaybackEngine.h"
#include "audio/Transport.h"
#include "audio/WaveAnimationAPI.h"
#include "ctl/CTLGenerator.h"
#include "ctl/CtlExport.h"
#include "ctl/view/CtlReviewWindow.h"
#include "verify/CtlReplayCheck.h"
#include "document/FountainFiles.h"
#include "editor/ColumnPreview.h"
#include "editor/History.h"
#include "editor/view/UndoHistoryDialog.h"
#include "gpu/GpuTestRun.h"
#include "gpu/view/GpuTestDialog.h"
#include "editor/view/WaveBuilderDialog.h"
#include "editor/view/SequenceViews.h"
#include "editor/Sequences.h"
#include "editor/view/WaveSequenceBuilderWindow.h"
#include "editor/WavePreview.h"
#include "editor/WaveSelection.h"
#include "document/HostFS.h"
#include "document/WaterRules.h"
#include "editor/Editor.h"
#include "editor/EditorHost.h"
#include "editor/Water.h"
#include "editor/view/LevelMenuView.h"
#include "audio/view/AudioSyncPalette.h"
#include "editor/view/IndicatorPanels.h"
#include "editor/GridOps.h"
#include "editor/RangeTransfer.h"
#include "editor/view/RangeBanner.h"
#include "platform/QtFilePicker.h"
#include "platform/HttpFetch.h"
#include "host/ScreenRecordingFlow.h"
#include "colour/ThemePalettes.h"
#include "editor/SweepControls.h"
#include "editor/CellTools.h"
#include "editor/view/SweepMenuView.h"
#include "editor/view/DmxValueDialog.h"
#include "editor/view/NoteDialog.h"
#include "editor/view/NoteMarks.h"
#include "app/view/MarkerViews.h"
#include "editor/view/LyricsHelperWindow.h"
#include "editor/view/FireworksZoneWindow.h"
#include "editor/FireworksZone.h"
#include "editor/Markers.h"
#include "editor/ColourOps.h"
#include "colour/ColorLib.h"
#include "colour/view/PaletteWindow.h"
#include "editor/KeyDispatcher.h"
#include "app/view/ShortcutFilter.h"
#include "app/view/EditorToolbar.h"
#include "editor/Highlighters.h"
#include "audio/view/WaveformSurface.h"
#include "platform/AudioOutput.h"
#include "platform/QtSongDecoding.h"
#include "platform/SongPlayer.h"
#include "audio/view/TimelineBands.h"
#include "document/GridModel.h"
#include "document/view/GridView.h"
#include "host/HostContext.h"
#include "simulator/view/SimulatorSection.h"
#include "menus/MenuModel.h"
#include "menus/ViewOptions.h"
#include "menus/view/HelpDialogs.h"
#include "menus/view/MenuBarView.h"
#include "menus/view/TrainingWindow.h"
#include "page/MemoryMonitor.h"
#include "util/CrashLogger.h"
#include "util/ErrorBoundary.h"
#include "util/Log.h"

namespace tival {
namespace {

// The bar under the grid: dragging it changes the grid frame's height.
class GridDragBar : public QWidget {
 public:
  GridDragBar(QWidget* frame, QWidget* parent) : QWidget(parent), frame_(frame) {
    setObjectName("gridDragBar");
    setFixedHeight(8);
    setCursor(Qt::SizeVerCursor);
    setStyleSheet("background:#1e293b;");
    // Asks Qt to paint the style sheet's background, since this class has no paintEvent of its own
    // to do it.
    setAttribute(Qt::WA_StyledBackground);
  }

 protected:
  // Remembers where the drag began, in global coordinates. The bar itself moves down as the frame
  // above it grows, so positions relative to the bar would shift under the pointer during the
  // drag.
  void mousePressEvent(QMouseEvent* e) override {
    startY_ = e->globalPosition().y();
    startH_ = frame_->height();
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (!(e->buttons() & Qt::LeftButton)) return;
    // The height comes from the start values and not from the previous move, so rounding does not
    // add up. A drag that starts at y 700 on a frame 400 high and reaches y 750 asks for 450,
    // before the clamp.
    const int h = MainWindow::clampGridHeight(static_cast<int>(startH_ + e->globalPosition().y() - startY_));
    // Minimum and maximum get the same value, which fixes the height. The frame has the layout's
    // stretch, so with only one of them set the layout could still choose another height.
    frame_->setMinimumHeight(h);
    frame_->setMaximumHeight(h);
  }

 private:
  QWidget* frame_;
  double startY_ = 0;
  int startH_ = 0;
};

}  // namespace

// The order of the build calls matters. buildEditor hands the player from buildAudio to the
// editor, buildTransport needs the editor, the CTL generator and the wave animation from
// buildEditor, and buildMenuBar dereferences the simulator, the player and the file picker
// straight away. fountainFiles_ does not exist until start(), so code here may use it only inside
// callbacks that run later.
MainWindow::MainWindow(PageContext& page, HostContext& host, Options options, QWidget* parent)
    : QMainWindow(parent), page_(page), host_(host), options_(std::move(options)), licence_(page.settings) {
  // The configuration must list at least one window, because front() on an empty list is
  // undefined.
  const WindowConfig& cfg = host_.config.windows.front();
  setObjectName(QString::fromStdString(cfg.label));
  setWindowTitle(QString::fromStdString(cfg.title));
  setWindowIcon(QIcon(":/images/tival.png"));
  resize(cfg.widthPx, cfg.heightPx);
  setStyleSheet("QMainWindow{background:#0a0f1a;}");
  buildRegions();
  buildAudio();
  buildEditor();
  buildTransport();
  // Its entries reach the page's modules when chosen, once they are built.
  buildMenuBar();
}

MainWindow::~MainWindow() {
  // The hooks are static and capture this window, so they are cleared before any member goes away.
  ErrorBoundary::setHooks({});
  // The child widgets outlive the members their handlers use.
  delete shortcutFilter_;
  // A running recording is saved while the simulator and the player it
  // copies from are still there.
  delete findChild<SimulatorRecorder*>();
  if (gridView_) gridView_->setPointerHandlers({});
  // The scheduler belongs to the page and is held here by reference, so the poll would go on
  // calling into a destroyed window. An id of 0 means start() never ran and there is nothing to
  // cancel.
  if (statusPollTimer_) page_.scheduler.cancel(statusPollTimer_);
  if (idleWatch_) idleWatch_->stop();
  qApp->removeEventFilter(this);
}

// The menu bar from the menu model, then the desktop's own File entries
// (open, save, quit) after the model's.
void MainWindow::buildMenuBar() {
  ViewOptions::Hooks view;
  view.setWaveformVisible = [this](bool shown) { waveformBand_->setWaveformVisible(shown); };
  // The flag goes straight to the visibility of the note marks in the marker band; nothing else on
  // the timeline depends on it here.
  view.redrawTimeline = [this](bool lyrics) { markerBand_->setNoteMarksVisible(lyrics); };
  view.setMarkersVisible = [this](bool shown) { markerViews_->markers().setAllShown(shown); };
  view.redrawWaveform = [this](const std::string& spectrum) { audio_->redrawWaveform(spectrum); };
  viewOptions_ = std::make_unique<ViewOptions>(audio_->viewStateSettings(), std::move(view));

  MenuOperations ops;
  ops.myMusic = [this] {
    // The organisation's page opens in the system browser.
    const std::string address = page_.settings.get(MY_MUSIC_ADDRESS_KEY).value_or(DEFAULT_MY_MUSIC_ADDRESS);
    QDesktopServices::openUrl(QUrl(QString::fromStdString(address)));
  };
  ops.exportFountainFile = [this] {
    messageBox_->controller().customAlert("Export Fountain File functionality - Coming soon!");
  };
  auto* sharing = new SongSharing(
      {host_.files, page_.settings, messageBox_->controller(), [this] { return hostFs_->currentAudioPath; },
       [this]() -> std::optional<std::string> {
         // An empty text from the generator stands for "no CTL" and becomes nullopt, so the
         // sharing code can tell it from real content.
         std::string text = ctlGenerator_->generateCTLFile();
         return text.empty() ? std::nullopt : std::optional<std::string>(std::move(text));
       },
       [this] { return player_->hasSong() ? player_->getDuration() : 0.0; },
       [this](std::function<void()> work, std::function<void()> then) {
         decoding_->background(std::move(work), std::move(then));
       },
       this},
      this);
  ops.shareWithOthers = [sharing] { sharing->shareWithOthers(); };
  ops.submitSong = [sharing] { sharing->submitSongToDatabase(); };
  ops.loadRecoveryFile = [this] {
    fountainFiles_->loadRecoveryFile();
    gridView_->modelReset();
  };
  ops.exportCtl = [this] {
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    downloadCTLFile(*ctlGenerator_, *hostFs_, fountainFiles_->songName(), downloads.toStdString(),
                    messageBox_->controller());
  };
  ops.reviewCtl = [this] {
    CtlReviewWindow::open(centralWidget(), *ctlGenerator_, messageBox_->controller(), [this](const std::string& text) {
      // The show is read each time the callback runs, so the reviewed text is compared with the
      // grid as it stands at that moment and not with a copy from when the window opened.
      const CtlCheckResult result = checkCtlTextAgainstShow(page_.state, text);
      return CtlReviewWindow::Verdict{result.isIdentical(), result.summary()};
    });
  };
  ops.hasBeatMarkers = true;
  ops.hasBeatDetection = true;
  ops.hasLyrics = true;
  ops.toggleLightHelper = [this] {
    // The new setting is the negation of the current state, so one menu entry serves for both on
    // and off. The callback lets the engine redraw a column through the editor's preview.
    engine_->setLightHelper(!page_.state.lightHelperActive,
                            [this](int col) { editor_->preview().renderToColumn(col); });
  };
  ops.fireworksZoneEditor = [this] { openFireworksZoneEditor(); };
  // The simulator's video recording and the frame-exact show video.
  auto* recorder = new SimulatorRecorder(
      {*simulator_, *player_, messageBox_->controller(), host_.files, [this] { return player_->hasSong(); },
       [this] { return hostFs_->currentAudioPath; },
       [this] { return audio_->getCurrentFileName().value_or(""); },
       [this] {
         // The recorder's start request rewinds first and then plays. togglePlay() is called only
         // when nothing is playing, since it would otherwise stop the playback that the recording
         // needs.
         transport_->seekTo(0);
         if (!transport_->isPlaying()) transport_->togglePlay();
       }},
      this);
  // The in-page request shows or hides the record button.
  const auto recordListener = page_.bus.addListener([recorder](const Json& message) {
    // The menu entry does not call the recorder. ops.recordVideo posts a message on the page's bus
    // and this listener answers it, so another sender of the same message has the same effect. A
    // message without a "type" reads as an empty string here.
    if (message.value("type", "") == MENU_RECORD_VIDEO) recorder->toggleButtonShown();
  });
  connect(this, &QObject::destroyed, recorder, [bus = &page_.bus, recordListener] { bus->removeListener(recordListener); });
  ops.recordVideo = [this] { page_.bus.post({{"type", MENU_RECORD_VIDEO}}); };
  auto* videoExport = new ShowVideoExport(
      {this, [this] { return fountainFiles_->fountainText(); }, messageBox_->controller(), *filePicker_,
       [this] { return audio_->decodedShared(); },
       [this] { return audio_->getCurrentFileName().value_or(""); }},
      this);
  ops.renderVideo = [videoExport] { videoExport->run(); };
  ops.toggleDebugPanel = [this] { debugPanel_->setShown(debugPanel_->isHidden()); };
  ops.isDebugPanelShown = [this] { return !debugPanel_->isHidden(); };
  // The flow is held by a shared_ptr because the start and stop entries below both need the same
  // object, and the std::function copies that hold them keep it alive.
  auto recording = std::make_shared<ScreenRecordingFlow>(ScreenRecordingFlow::Deps{
      host_.commands, messageBox_->controller(), *filePicker_,
      [this] {
        const QScreen* shown = screen();
        // Qt gives the screen size in device-independent pixels, so it is multiplied by the pixel
        // ratio to get real ones: 1440 x 900 at a ratio of 2 becomes 2880 x 1800.
        const QSize size = shown->size() * shown->devicePixelRatio();
        return std::pair<std::uint32_t, std::uint32_t>(size.width(), size.height());
      },
      [this](std::function<void()> show) { QMetaObject::invokeMethod(this, std::move(show), Qt::QueuedConnection); }});
  ops.startScreenRecording = [recording] { recording->startScreenRecording(); };
  ops.stopScreenRecording = [recording] { recording->stopScreenRecording(); };
  ops.gpuTest = [this] { openGpuTest(); };
  ops.systemInfo = [this] { openSystemInfo(); };
  ops.training = [this] { TrainingWindow::open(this, page_.settings); };
  ops.about = [this] { AboutDialog::open(this, [this] { showLicenceAgreement(); }); };
  // The namespace is spelled out because the member function of the same name would otherwise hide
  // the free function that builds the model.
  menuItems_ = tival::buildMenuBar(ops, *viewOptions_);
  MenuBarView::populate(menuBar(), menuItems_);
  // The action is looked up by object name after populate() has created it. The name must stay in
  // step with the menu model, as findChild returns null for a name it does not find and the result
  // is used at once.
  menuBar()->findChild<QAction*>("exportCtlAction")->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));

  QToolButton* keys = controlPanel_->button("keys");
  keys->setEnabled(true);
  // keys_ is made by buildKeyboard during start(), after this connection, so it is read only when
  // the button is clicked.
  connect(keys, &QToolButton::clicked, this,
          [this] { ShortcutsDialog::showShortcutsDialog(this, keys_->shortcuts()); });

  QMenu* file = menuBar()->findChild<QMenu*>("fileMenu");
  file->addSeparator();
  // The Save entry below clicks this button instead of saving by itself. click() does nothing on a
  // disabled button, so the entry has no effect while saving is not available.
  QToolButton* save = controlPanel_->button("save");
  file->addAction(tr("Open Song…"), QKeySequence::Open, this, [this] { openSongDialog(); });
  // A shortcut after a tab shows in the menu's shortcut column; the keys
  // themselves go through the window's KeyDispatcher.
  file->addAction(tr("Save") + "\t" + QKeySequence(QKeySequence::Save).toString(QKeySequence::NativeText), save,
                  &QToolButton::click);
  // Closing asks about unsaved changes first (closeEvent).
  QAction* quit = file->addAction(tr("Quit"), QKeySequence::Quit, this, &QWidget::close);
  quit->setObjectName("quitAction");
  // On macOS this role moves the entry to the application menu, where the system expects Quit.
  quit->setMenuRole(QAction::QuitRole);
}

// Makes the widgets that fill the window and stacks them from top to bottom in the order of the
// addWidget calls. timeline_ comes before the bands and the grid view because all of them take a
// reference to it, which is how they share one scroll position.
void MainWindow::buildRegions() {
  auto* central = new QWidget(this);
  central->setObjectName("page");
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  timeline_ = new TimelineScroll(this);
  simulator_ = new SimulatorSection(page_, central);
  controlPanel_ = new ControlPanel(central);
  waveformBand_ = new WaveformBand(*timeline_, central);
  markerBand_ = new MarkerBand(*timeline_, central);

  gridFrame_ = new QWidget(central);
  gridFrame_->setObjectName("gridFrame");
  auto* gridLayout = new QVBoxLayout(gridFrame_);
  gridLayout->setContentsMargins(0, 0, 0, 0);
  gridView_ = new GridView(page_.state, *timeline_, gridFrame_);
  gridLayout->addWidget(gridView_);

  statusBarView_ = new StatusBarView(page_.statusBar, QString::fromStdString(buildLabel()), central);
  // The status bar's model belongs to the page and knows no widget; this callback is how its
  // changes reach the view.
  page_.statusBar.changed = [this] { statusBarView_->refresh(); };

  layout->addWidget(simulator_);
  layout->addWidget(controlPanel_);
  layout->addWidget(waveformBand_);
  layout->addWidget(markerBand_);
  // Only the grid frame has a stretch factor, so it takes the spare height when the window grows.
  layout->addWidget(gridFrame_, 1);
  layout->addWidget(new GridDragBar(gridFrame_, central));
  layout->addWidget(statusBarView_);
  setCentralWidget(central);
}

// Creates the player, the decoder and the audio module and gives the module its drawing and event
// hooks. The hooks mention transport_ and fountainFiles_, which are made later; the lambdas read
// those members when they run, and the ones that may run early test for null.
void MainWindow::buildAudio() {
  // A clock supplied in the options selects a silent output that runs on that clock, so playback
  // time can advance without a sound device. Without one the player picks its default output.
  player_ = options_.audioClockNs
                ? std::make_unique<SongPlayer>(std::make_unique<SilentOutput>(nullptr, options_.audioClockNs))
                : std::make_unique<SongPlayer>();
  decoding_ = std::make_unique<QtSongDecoding>(this);
  audio_ = std::make_unique<AudioMod>(page_.state, *player_, *decoding_, page_.scheduler);
  AudioMod::Hooks hooks;
  hooks.gridRebuilt = [this] { songGridRebuilt(); };
  hooks.firstFullWaveformDrawn = [this] {
    // Recovery copies start with the first complete waveform. The callback lets the autosave ask
    // whether the window is visible and not minimized. fountainFiles_ is tested because start()
    // creates it.
    if (fountainFiles_) fountainFiles_->startRecoveryAutosave([this] { return isVisible() && !isMinimized(); });
  };
  hooks.onEnded = [this] { transport_->onEnded(); };
  hooks.cancelPendingReturn = [this] {
    if (transport_) transport_->cancelPendingReturn();
  };
  hooks.decodeProgress = [this](double f) { waveformBand_->setProgress(f); };
  // Breadcrumbs reach the crash logger only when there is one.
  if (CrashLogger* logger = CrashLogger::current())
    hooks.breadcrumb = [logger](const std::string& category, const std::string& event, const Json& data) {
      logger->log(category, event, data);
    };
  // Each drawing hook below asks for a fresh image sized for the current duration, paints it and
  // gives it to the band, so a new view replaces the old picture completely and nothing of a
  // former song or mode shows through.
  auto surface = [this] { return waveform::makeSurface(page_.state.durationSec); };
  hooks.drawPlaceholder = [this, surface] {
    QImage image = surface();
    waveform::drawPlaceholder(image);
    waveformBand_->setSurface(image);
  };
  hooks.drawWaveform = [this, surface](const std::vector<MinMax>& columns) {
    QImage image = surface();
    waveform::drawColumns(image, columns);
    waveformBand_->setSurface(image);
  };
  hooks.drawRmsVolume = [this, surface](const std::vector<float>& samples) {
    QImage image = surface();
    const SampleBuffer* song = audio_->getDecodedBuffer();
    // The samples passed in carry no rate, so it comes from the decoded song. With no decoded song
    // the rate is given as 0.
    waveform::drawRmsVolume(image, samples, song ? song->sampleRate : 0, page_.state.durationSec);
    waveformBand_->setSurface(image);
  };
  hooks.drawBandScope = [this, surface](const std::vector<float>& samples) {
    QImage image = surface();
    waveform::drawBandScope(image, samples);
    waveformBand_->setSurface(image);
  };
  audio_->setHooks(hooks);

  QToolButton* open = controlPanel_->button("open");
  open->setEnabled(true);
  connect(open, &QToolButton::clicked, this, [this] {
    // Shift turns the Open button into a reset of the whole page. The modifier is read at the
    // click, as the clicked signal does not carry it.
    if (QApplication::keyboardModifiers() & Qt::ShiftModifier) reloadPage();
    else openSongDialog();
  });
}

// Joins the playback engine, the transport and the controls. Engine and transport need each other:
// the engine can force the transport to halt, and the transport starts and stops the engine. Both
// are therefore created first and connected through hooks afterwards. The editor's preview must
// already exist, since the panels made here take a reference to it.
void MainWindow::buildTransport() {
  engine_ = std::make_unique<PlaybackEngine>(page_.state, *ctlGenerator_, *player_, page_.scheduler, page_.bus,
                                             *waves_);
  ColumnPreview& preview = editor_->preview();
  debugPanel_ = new DebugPanel(preview, [this](int col) { editor_->preview().renderToColumn(col); }, this);
  waterPalette_ = new ActiveWaterPalette(preview, page_.settings, page_.scheduler,
                                         [this] { return columnAtTime(player_->getTime()); },
                                         this);
  gridView_->setRowActive([this](int row) {
    const ColumnPreview& p = editor_->preview();
    // These two light rows have their own flags in the preview; the other rows are answered by the
    // general water row test.
    if (row == rows::SPOUT_HELIX_LIGHTS) return p.spoutHelixActive();
    if (row == rows::DOVE_LIGHTS) return p.doveActive();
    return p.isWaterRowActive(row);
  });
  transport_ = std::make_unique<Transport>(page_.state, *player_, page_.scheduler, page_.settings);
  PlaybackEngine::Hooks engineHooks;
  engineHooks.updateWaterRowIndicators = [this](const std::vector<std::string>& commands) {
    editor_->preview().updateWaterRowIndicators(commands, engine_->lastPlaybackColumn());
  };
  engineHooks.updateDebugDisplay = [this](int col, const std::vector<std::string>& commands) {
    editor_->preview().updateDebugDisplay(col, commands);
  };
  // Sends the commands of a column to the host with a wall-clock time in milliseconds since the
  // epoch. A failed call is only logged and does not stop playback. The reply handler captures
  // nothing, so a late answer does not touch the window.
  engineHooks.sendToHost = [this](int column, const std::vector<std::string>& commands) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const Json args = {{"column", column},
                       {"commands", commands},
                       {"timestamp", std::chrono::duration_cast<std::chrono::milliseconds>(now).count()}};
    host_.commands.invoke("send_ctl_commands", args, [](const CommandResult& r) {
      if (!r.ok) Log::error("send_ctl_commands failed: " + r.error);
    });
  };
  engineHooks.forceStop = [this] { transport_->haltPlayback(); };
  engine_->setHooks(engineHooks);
  Transport::Hooks h;
  h.setPlayheadsX = [this](double x) { timeline_->setPlayheadsX(x); };
  h.showTime = [this](double t) {
    // Floating-point products can fall just short of a whole number, and floor would then give the
    // column before. The small addition prevents that: a product of 28.999999999999996 still
    // counts as column 29.
    playheadCol_ = static_cast<int>(std::floor(t * COLS_PER_SEC + 1e-9));
    updateShownTime();
    controlPanel_->setCurrentTime(t);
    page_.tivalState.audioGrid.currentTime = t;
  };
  h.setTimeEditable = [this](bool editable, const std::string& tip) {
    controlPanel_->setTimeEditable(editable, QString::fromStdString(tip));
  };
  h.setPlayingLook = [this](bool playing) {
    // Must be set before updateShownTime(), which reads it to decide whether the simulator shows a
    // separate preview time.
    isPlayingLook_ = playing;
    updateShownTime();
    controlPanel_->setPlaying(playing);
    waveformBand_->setPlaying(playing);
    markerBand_->setPlaying(playing);
    page_.tivalState.audioGrid.isPlaying = playing;
    page_.bus.post({{"type", "audio_state"}, {"playing", playing}});
  };
  h.bandScrollX = [this] { return timeline_->scrollX(); };
  h.bandWidth = [this] { return waveformBand_->width(); };
  h.setBandScrollX = [this](int x) { timeline_->setScrollX(x, false); };
  // The transport calls this with a flag; only true brings the grid into line with the timeline at
  // this point, and false does nothing.
  h.syncGridScroll = [this](bool now) {
    if (now) timeline_->syncGrid();
  };
  h.redrawMarkerBand = [this] { markerBand_->update(); };
  h.categoriesChanged = [this] { gridView_->modelReset(); };
  h.postStopPlayback = [this] { page_.bus.post({{"type", "stop_playback"}, {"source", "audio"}, {"target", "water"}}); };
  h.primeEngine = [this](int col) { engine_->start(col); };
  h.renderToColumn = [this](int col) { editor_->preview().renderToColumn(col); };
  h.stopEngine = [this] { engine_->stop(); };
  h.stopWaveAnimation = [this] { waves_->stopWaveAnimation(); };
  h.openSongDialog = [this] { openSongDialog(); };
  h.markerTimes = [this] { return markerViews_->markers().times(); };
  if (CrashLogger* logger = CrashLogger::current())
    h.breadcrumb = [logger](const std::string& event, const std::string& detail) {
      // An event without detail is logged with an empty object, not with an empty "detail" field.
      logger->log("PLAYBACK", event, detail.empty() ? Json::object() : Json{{"detail", detail}});
    };
  transport_->setHooks(h);
  transport_->initControls();

  ControlPanel& panel = *controlPanel_;
  // Enables a named button and connects it. The action is copied into the connection, because the
  // lambda's own parameters are gone by the time the button is clicked.
  auto wire = [&](const char* name, std::function<void()> action) {
    QToolButton* b = panel.button(name);
    b->setEnabled(true);
    connect(b, &QToolButton::clicked, this, [action] { action(); });
  };
  wire("play", [this] { transport_->togglePlay(); });
  wire("start", [this] { transport_->toStart(); });
  wire("end", [this] { transport_->toEnd(); });
  wire("back", [this] {
    // Shift opens the choice of jump lengths instead of jumping; the forward button below works
    // the same way.
    if (QApplication::keyboardModifiers() & Qt::ShiftModifier) showJumpMenu(false);
    else transport_->jumpBack();
  });
  wire("forward", [this] {
    if (QApplication::keyboardModifiers() & Qt::ShiftModifier) showJumpMenu(true);
    else transport_->jumpForward();
  });
  // The labels follow the lengths the transport holds, so a back length of 15 shows as "-15s".
  // showJumpMenu rewrites the label when another length is chosen.
  panel.button("back")->setText(QString("-%1s").arg(transport_->jumpBackSec()));
  panel.button("forward")->setText(QString("+%1s").arg(transport_->jumpForwardSec()));
  connect(&panel, &ControlPanel::timeEntered, this, [this](const QString& text) {
    transport_->enterTypedTime(text.toStdString());
  });
  connect(&panel, &ControlPanel::timeClicked, this, [this] { transport_->togglePlay(); });

  // Both bands send clicks and playhead drags to the same transport, so either one can move the
  // song position. The casts give the list a single element type. Loop selection is connected for
  // the waveform band alone, further down.
  for (TimelineBand* band : {static_cast<TimelineBand*>(waveformBand_), static_cast<TimelineBand*>(markerBand_)}) {
    connect(band, &TimelineBand::clicked, this, [this](double x) { transport_->clickBand(x); });
    connect(band, &TimelineBand::playheadDragStarted, this, [this] { transport_->beginPlayheadDrag(); });
    connect(band, &TimelineBand::playheadDragged, this, [this](double x) { transport_->dragPlayheadTo(x); });
    connect(band, &TimelineBand::playheadDragEnded, this, [this] { transport_->endPlayheadDrag(); });
  }
  // Redraws the loop strip from the transport's own values after each step of a selection, not
  // from the pointer position. Whatever the transport made of the pointer's movement is thus what
  // shows, and having no selection removes the strip.
  auto showStrip = [this] {
    if (transport_->hasLoopSelection())
      waveformBand_->setLoopStrip(std::make_pair(transport_->loopStart(), transport_->loopEnd()));
    else
      waveformBand_->setLoopStrip(std::nullopt);
  };
  connect(waveformBand_, &TimelineBand::loopSelectStarted, this, [this, showStrip](double x) {
    transport_->beginLoopSelection(x);
    showStrip();
  });
  connect(waveformBand_, &TimelineBand::loopSelectMoved, this, [this, showStrip](double x) {
    transport_->moveLoopSelection(x);
    showStrip();
  });
  connect(waveformBand_, &TimelineBand::loopSelectEnded, this, [this, showStrip] {
    transport_->endLoopSelection();
    showStrip();
  });


  // The transport's markerTimes hook reads this member without a test, so the transport must not
  // ask for marker times before this point.
  markerViews_ = new MarkerViews(
      {*editor_, page_.settings, *filePicker_, *player_, player_->clicks(), *waveformBand_, *markerBand_, this});
  wire("markerBack", [this] { transport_->previousMarker(); });
  wire("markerForward", [this] { transport_->nextMarker(); });

  audioSync_ = new AudioSyncPalette([this] { return transport_->audioSyncOffset(); },
                                    [this](double seconds) {
                                      // The transport keeps the offset in seconds and the status
                                      // bar takes whole milliseconds, rounded to the nearest:
                                      // -0.035 becomes -35.
                                      transport_->setAudioSyncOffset(seconds);
                                      page_.statusBar.updateStatusBar(
                                          std::nullopt, std::nullopt, static_cast<int>(std::lround(seconds * 1000)));
                                    },
                                    centralWidget());
  audioSync_->setCalibration(
      [this] {
        // The click samples are built at the first calibration and then reused, as the local is
        // static.
        static const SampleBuffer clicks = LatencyCalibration::clickBuffer(StreamDecoder::OUTPUT_RATE);
        player_->playSamples(clicks, 0, LatencyCalibration::lengthSec());
      },
      [this] { return player_->samplesHeardSec(); });
}

// Offers five jump lengths under the back or forward button. Choosing one stores the length and
// updates the label but does not jump. exec() waits until the menu closes, so the menu can live on
// the stack.
void MainWindow::showJumpMenu(bool forward) {
  QToolButton* b = controlPanel_->button(forward ? "forward" : "back");
  QMenu menu(this);
  for (int n : {10, 15, 20, 25, 30}) {
    const QString label = forward ? QString("+%1s").arg(n) : QString("-%1s").arg(n);
    menu.addAction(label, this, [this, b, n, forward, label] {
      if (forward) transport_->setJumpForwardSec(n);
      else transport_->setJumpBackSec(n);
      b->setText(label);
    });
  }
  menu.exec(b->mapToGlobal(QPoint(0, b->height() + 4)));
}

// The dialog gets its services as callbacks. Writing goes through hostFs_, whose error text stays
// in the local variable, so the dialog receives only the result of the call. The GPU name is read
// when asked for, so it can appear after the dialog has opened.
SystemInfoDialog& MainWindow::openSystemInfo() {
  SystemInfoDialog::Services services{page_.scheduler, *filePicker_,
                                      [this](const std::string& path, const std::string& text) {
                                        std::string error;
                                        return hostFs_->writeText(path, text, &error);
                                      },
                                      [this] {
                                        // The device the GPU particle integrator found, once it has run.
                                        return page_.statusBar.gpu.empty() ? std::string("Not available")
                                                                           : page_.statusBar.gpu;
                                      }};
  return *SystemInfoDialog::showSystemInfoDialog(this, std::move(services));
}

GpuTestDialog& MainWindow::openGpuTest() {
  // The dialog is created at the first request and kept for later ones. The device it reports goes
  // into the page's status bar, which is also where openSystemInfo reads the name from.
  if (!gpuTest_) {
    gpuTest_ = new GpuTestDialog(this, host_.commands, host_.gpu);
    // The status bar names the device once the GPU has run a step.
    gpuTest_->onDeviceUsed = [this](const std::string& device) { page_.statusBar.setGpu(device); };
  }
  gpuTest_->open();
  return *gpuTest_;
}

// Called by start(), after the editor exists, because the steps that follow a load are taken from
// the editor. From here on fountainFiles_ is set and the Save button works.
void MainWindow::buildFountainFiles() {
  fountainFiles_ = std::make_unique<FountainFiles>(page_.state, page_.commandCache, *hostFs_,
                                                   messageBox_->controller(), page_.settings, page_.scheduler);
  fountainFiles_->setStatusBar(&page_.statusBar);
  // What follows a load is the editor's load stages.
  FountainFilesHooks fileHooks = editor_->loadStages();
  if (CrashLogger* logger = CrashLogger::current())
    fileHooks.breadcrumb = [logger](const char* category, const char* name) { logger->log(category, name); };
  fountainFiles_->setHooks(fileHooks);
  // The show beside a song is read off the UI thread; a large one shows its
  // progress in a window-modal dialog, which also keeps edits off the grid
  // that is about to be replaced.
  fountainFiles_->setBackground([this](std::function<void()> work, std::function<void()> then) {
    decoding_->background(std::move(work), std::move(then));
  });
  fountainFiles_->setLoadProgress([this](double fraction) {
    // A negative fraction is the signal that loading has ended, whether or not a dialog was ever
    // shown.
    if (fraction < 0) {
      // deleteLater is used because this can run while the dialog is still inside setValue(),
      // which processes events for a modal dialog. Clearing the pointer at once lets the next load
      // make a dialog of its own.
      if (showLoadProgress_) showLoadProgress_->deleteLater();
      showLoadProgress_ = nullptr;
      return;
    }
    if (!showLoadProgress_) {
      showLoadProgress_ = new QProgressDialog(tr("Loading the show\u2026"), QString(), 0, 1000, this);
      showLoadProgress_->setObjectName("showLoadProgress");
      showLoadProgress_->setWindowTitle(windowTitle());
      showLoadProgress_->setWindowModality(Qt::WindowModal);
      // Loading offers no cancel button. With automatic closing and reset turned off as well, the
      // dialog stays up when it reaches its maximum and goes away only at the negative fraction.
      showLoadProgress_->setCancelButton(nullptr);
      showLoadProgress_->setAutoClose(false);
      showLoadProgress_->setAutoReset(false);
      // By default a progress dialog waits some seconds before it appears; 0 shows it at once, so
      // that it blocks edits from the beginning of the load.
      showLoadProgress_->setMinimumDuration(0);
    }
    // The bar runs from 0 to 1000, so a fraction of 0.256 shows as 256. For a modal dialog this
    // call also processes pending events, so other callbacks can run before it returns.
    showLoadProgress_->setValue(static_cast<int>(fraction * 1000));
  });

  QToolButton* save = controlPanel_->button("save");
  save->setEnabled(true);
  connect(save, &QToolButton::clicked, this, [this] {
    fountainFiles_->saveFountainFile();
    gridView_->cellsChanged();
  });

}

// The page as the editor sees it: the pop-ups beside cells, the grid
// area, repaints, the palette's colour and the song position.
class MainWindow::EditorPage final : public EditorHost {
 public:
  // The editor gets this host in buildEditor, but most pop-ups are made later by start(). The
  // methods therefore test the pointers they use, and a request that comes too early does nothing.
  explicit EditorPage(MainWindow& window) : w_(window) {}

  void previewShown(int col) override {
    w_.shownCol_ = col;
    w_.updateShownTime();
  }
  void openLevelMenu(int row, int col) override {
    GridView& grid = *w_.gridView_;
    const int top = grid.rowTop(row);
    // A negative top means the row has no place to open a menu at, so nothing opens; the same
    // holds before the menu has been made.
    if (top < 0 || !w_.levelMenu_) return;
    // This is where the top left corner of the grid's content lies as seen from the viewport.
    // Scrolled 300 px right and 40 px down, it is (-300, -40).
    const QPoint origin(-grid.horizontalScrollBar()->value(), -grid.verticalScrollBar()->value());
    w_.levelMenu_->showFor(row, col, top, origin);
    w_.levelMenu_->raise();
  }
  void hideLevelMenu() override {
    if (w_.levelMenu_) w_.levelMenu_->closeMenu();
  }
  void showSweepMenu(const SweepMenu& menu) override {
    if (w_.sweepMenu_) w_.sweepMenu_->present(menu);
  }
  void hideSweepMenu() override {
    if (w_.sweepMenu_) w_.sweepMenu_->dismiss();
  }
  void showDmxDialog(int col, const std::string& text) override {
    // The column is captured by value, so the entered text goes to the column the dialog was
    // opened for, even if something else is selected by then. The note dialog below does the same.
    DmxValueDialog::open(&w_, QString::fromStdString(text),
                         [this, col](const std::string& t) { w_.editor_->cellTools().submitDmxValue(col, t); });
  }
  void showNoteDialog(int col) override {
    NoteDialog::open(&w_, [this, col](const std::string& t) { w_.editor_->cellTools().submitNote(col, t); });
  }
  bool scrollBy(int dx, int dy) override { return w_.gridView_->scrollByPixels(dx, dy); }
  std::optional<CellPos> cellAt(int x, int y) override { return w_.gridView_->cellAt(QPoint(x, y)); }
  std::pair<int, int> areaSize() override {
    const QWidget* area = w_.gridView_->viewport();
    return {area->width(), area->height()};
  }
  void cellsChanged(const TouchedArea& area) override {
    // An empty area does not mean "nothing changed": it repaints the whole grid. Otherwise only
    // the touched columns are repainted, and an area that reaches the end uses the largest int as
    // an open last column.
    if (area.empty()) w_.gridView_->cellsChanged();
    else w_.gridView_->cellsChanged(area.colMin, area.reachesEnd ? std::numeric_limits<int>::max() : area.colMax);
  }
  void looksChanged() override { w_.updateGridLooks(); }
  // A click on a note cell with words chosen in the lyrics helper places them.
  std::optional<std::string> placeSelectedLyrics() override {
    return w_.lyricsWindow_ ? w_.lyricsWindow_->placeSelectedLyrics() : std::nullopt;
  }
  // The timeline: the ruler's note marks, and the markers (a load replaces them).
  void noteMarksChanged() override {
    refreshNoteMarks(*w_.markerBand_, w_.page_.state.gridEls);
    if (w_.markerViews_) w_.markerViews_->markersChanged();
  }
  void rangeBannerChanged(const std::optional<std::string>& text) override {
    if (!w_.rangeBanner_) return;
    w_.rangeBanner_->showText(text);
    w_.rangeBanner_->raise();
  }
  void indicatorsChanged() override {
    // The row indicators are drawn by the grid from the setRowActive callback, so a change of
    // indicators needs a repaint although no cell has a new value.
    w_.gridView_->cellsChanged();
    if (w_.debugPanel_) w_.debugPanel_->refresh();
    if (w_.waterPalette_) w_.waterPalette_->refresh();
  }
  bool paletteOpen() override { return w_.palette_ && !w_.palette_->isHidden(); }
  // The colour a click paints with: the current colour, else the palette's
  // hex field, else its chip, else the stored last colour.
  std::optional<std::string> currentColour() override {
    // The sources are tried in order and the first with a value wins. Where norm gives no value
    // for the hex field, the chip is tried next, then the setting. Before the palette exists the
    // stored colour is the only fallback.
    if (w_.page_.state.activeColor) return w_.page_.state.activeColor;
    if (w_.palette_) {
      if (auto field = ColorLib::norm(w_.palette_->model().hexField())) return field;
      if (auto chip = ColorLib::norm(w_.palette_->model().chipColor())) return chip;
    }
    return w_.page_.settings.get("palette.lastColor");
  }
  void setCurrentColour(const std::string& hex) override {
    if (!w_.palette_) return;
    w_.palette_->model().chooseColor(hex);
    w_.palette_->syncFromModel();
  }
  void eyedropperEnded() override {
    if (w_.palette_) w_.palette_->syncFromModel();
  }
  void seekTo(double seconds) override { w_.transport_->seekTo(seconds, false); }
  void openWaveDialog(const std::optional<WaveConfig>& existing) override { w_.openWaveBuilder(existing); }
  void openSequencePastePopup(int row, int col) override {
    // The cell is remembered before the pop-up appears, because the pop-up's callback reports only
    // which button was chosen and looks here for the place to paste.
    w_.sequencePopupCell_ = CellPos{row, col};
    w_.sequencePopup_->present(w_.cellRectInWindow(row, col));
  }
  void saveRecoveryCopy() override {
    // A recovery copy is written only while a song is loaded; edits on a grid without a song are
    // not copied.
    if (w_.fountainFiles_ && w_.player_ && w_.player_->hasSong()) w_.fountainFiles_->saveRecoveryFile();
  }
  void closeCtlReview() override {
    // The search covers the central widget, the same one the menu's review entry opens the window
    // over. If the parent changes in one place it must change in both, or the window is not found.
    if (auto* review = WindowOverlay::openOver<CtlReviewWindow>(w_.centralWidget())) review->dismiss();
  }
  void waveStepBadgeChanged(const std::optional<std::string>& text) override { w_.showWaveStepBadge(text); }

 private:
  MainWindow& w_;
};

QRect MainWindow::cellRectInWindow(int row, int col) const {
  // Cell rectangles are relative to the grid's viewport, while the pop-ups that use this are
  // placed in the window. With the viewport at (0, 380) in the window, a cell at (40, 60) becomes
  // (40, 440).
  return gridView_->cellRect(row, col).translated(gridView_->viewport()->mapTo(this, QPoint()));
}

void MainWindow::openWaveBuilder(const std::optional<WaveConfig>& existing) {
  const std::vector<int>& cols = page_.state.waveSelection;
  // The dialog needs at least one chosen column, since it is given the first one and front() on an
  // empty selection is undefined.
  if (cols.empty()) return;
  WaveBuilderDialog::Hooks hooks;
  hooks.addWave = [this](const WaveConfig& config) { editor_->waveSelection().addWave(config); };
  hooks.preview = [this](const WavePreview::Request& r, std::function<void()> ended) {
    editor_->wavePreview().start(r, std::move(ended));
  };
  hooks.stopPreview = [this] { editor_->wavePreview().stop(); };
  hooks.importSequence = [this](std::function<void(bool)> done) {
    editor_->waveSelection().importSequence(std::move(done));
  };
  WaveBuilderDialog::open(this, static_cast<int>(cols.size()), cols.front(), existing, std::move(hooks));
}

void MainWindow::showWaveStepBadge(const std::optional<std::string>& text) {
  if (!waveStepBadge_) {
    waveStepBadge_ = new QLabel(this);
    waveStepBadge_->setObjectName("waveStepBadge");
    waveStepBadge_->setStyleSheet(
        "background:rgba(16,185,129,0.95);color:white;font:bold 12px monospace;border-radius:4px;padding:3px 8px;");
    // The badge lies over the controls, so mouse events pass through it to whatever is underneath.
    waveStepBadge_->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  if (!text) {
    waveStepBadge_->hide();
    return;
  }
  waveStepBadge_->setText(QString::fromStdString(*text));
  // The size must follow the new text before the position is worked out, as the width goes into
  // it. With the time display centred at x 640, a badge 100 px wide is placed at x 590.
  waveStepBadge_->adjustSize();
  // 55 px below the window's top, centred on the time display.
  const QWidget* time = controlPanel_->currentTimeField();
  const int centre = time->mapTo(this, QPoint(time->width() / 2, 0)).x();
  waveStepBadge_->move(centre - waveStepBadge_->width() / 2, 55);
  waveStepBadge_->show();
  waveStepBadge_->raise();
}

ColumnPreview& MainWindow::preview() { return editor_->preview(); }
History& MainWindow::history() { return editor_->history(); }
GridOps& MainWindow::gridOps() { return editor_->pointer(); }

// The editing core and what it needs of the page: the shared message box,
// the song's files and the file dialogs.
void MainWindow::buildEditor() {
  // The message box comes first because HostFS and the editor both use its controller. The editor
  // receives raw pointers and references to these members, so they have to live as long as it
  // does.
  messageBox_ = new MessageBoxView(this);
  hostFs_ = std::make_unique<HostFS>(host_.files, &messageBox_->controller());
  filePicker_ = std::make_unique<QtFilePicker>(this, host_.files);
  ctlGenerator_ = std::make_unique<CTLGenerator>(page_.state, page_.commandCache, page_.waveConfigs, &page_.state);
  waves_ = std::make_unique<WaveAnimationAPI>(page_.bus);
  editor_ = std::make_unique<Editor>(Editor::Services{page_.state, page_.commandCache, *ctlGenerator_, page_.bus,
                                                      page_.scheduler, messageBox_->controller(), filePicker_.get(),
                                                      hostFs_.get(), waves_.get(), player_.get(), {}, {}, {}});
  AnalysisServices analysis;
  analysis.song = [this] { return audio_->decodedShared(); };
  analysis.songTime = [this] { return player_->getTime(); };
  analysis.background = [this](std::function<void()> work, std::function<void()> then) {
    decoding_->background(std::move(work), std::move(then));
  };
  // Called from the analysing thread: it holds only a guard of the window,
  // and the task runs only while the window is there.
  analysis.post = [guard = QPointer<QObject>(this)](std::function<void()> task) {
    if (!guard) return;
    QMetaObject::invokeMethod(guard.data(), [guard, task = std::move(task)] {
      if (guard) task();
    }, Qt::QueuedConnection);
  };
  editor_->setAnalysis(std::move(analysis));
  // The host can be attached only now that the editor exists. Its callbacks may arrive before
  // start() has made the pop-ups.
  editorPage_ = std::make_unique<EditorPage>(*this);
  editor_->setHost(editorPage_.get());
}

// The editor's pop-ups, the palette and the pointer and key bindings.
void MainWindow::buildEditorViews() {
  // The level menu is a child of the grid's viewport and is placed in viewport coordinates. The
  // sweep menu is a child of the window, which is why it is given cellRectInWindow.
  levelMenu_ = new LevelMenuView(editor_->water(), gridView_->viewport());
  levelMenu_->hide();
  levelMenu_->closed = [this] { gridView_->cellsChanged(); };
  sweepMenu_ = new SweepMenuView(
      editor_->sweeps(), [this](int row, int col) { return cellRectInWindow(row, col); }, this);
  sequences_ = std::make_unique<Sequences>(*editor_, page_.settings,
                                           [] { return QDateTime::currentMSecsSinceEpoch(); });
  sequencePopup_ = new SequencePastePopup(
      [this](bool set) {
        // True pastes at the remembered cell and false empties the sequence clipboard. Without a
        // remembered cell, true changes nothing and only the repaint follows.
        const std::optional<CellPos> at = sequencePopupCell_;
        if (set && at) sequences_->setSequenceAt(at->row, at->col);
        else if (!set) sequences_->clearClipboard();
        gridView_->cellsChanged();
      },
      this);
  palette_ = new PaletteWindow(page_.state, page_.settings, editor_->colours(), this);
  lyricsWindow_ = new LyricsHelperWindow(this, page_.settings, page_.scheduler);
  QToolButton* lyrics = controlPanel_->button("lyrics");
  lyrics->setEnabled(true);
  connect(lyrics, &QToolButton::clicked, lyricsWindow_, &LyricsHelperWindow::toggleLyricsPalette);
  httpFetch_ = new HttpFetch(this);
  palette_->setThemeFetch([this](const std::string& theme, std::function<void(std::optional<std::string>)> done) {
    // The site setting is read at each request, so a changed value applies to the next theme
    // without a restart.
    httpFetch_->get(themePageAddress(page_.settings.get(PALETTE_SITE_KEY), theme), {}, std::move(done));
  });
  connect(palette_, &PaletteWindow::extendedClosed, this, [this] {
    // The selection is dropped when the extended palette closes, and the repaint removes its marks
    // from the grid.
    sel::clear(page_.state);
    gridView_->cellsChanged();
  });
  connect(palette_, &PaletteWindow::eyedropperChanged, this,
          [this](bool on) { gridView_->viewport()->setCursor(on ? Qt::CrossCursor : Qt::ArrowCursor); });
  rangeBanner_ = new RangeBanner(this);
  buildPointer();
}

// Connects the grid's mouse events to the editor's pointer logic, then calls buildKeyboard, which
// calls buildToolbar. The handlers use highlighters_, which is made at the end of that chain, so
// no pointer event may be handled before the chain has finished.
void MainWindow::buildPointer() {
  GridOps& pointer = editor_->pointer();
  auto mods = [](Qt::KeyboardModifiers m) {
    PointerMods out;
    out.shift = m & Qt::ShiftModifier;
    // Qt reports macOS's Cmd as Control.
    out.cmdOrCtrl = m & Qt::ControlModifier;
    out.alt = m & Qt::AltModifier;
    return out;
  };
  GridView::PointerHandlers handlers;
  handlers.press = [&pointer, mods](std::optional<CellPos> cell, Qt::MouseButton b, Qt::KeyboardModifiers m) {
    // Any button other than left and right counts as the middle one, including the extra side
    // buttons of some mice.
    const PointerButton button = b == Qt::RightButton ? PointerButton::Right
                                 : b == Qt::LeftButton ? PointerButton::Left
                                                       : PointerButton::Middle;
    pointer.press(cell, button, mods(m));
  };
  handlers.move = [this, &pointer](std::optional<CellPos> cell, QPoint pos) {
    pointer.move(cell, pos.x(), pos.y());
    // The row is looked up apart from the cell because the pointer can be on a row without being
    // over a cell. That row is still highlighted, with column -1; outside the rows the highlight
    // is removed.
    const int row = gridView_->rowAt(pos.y());
    if (row >= 0) highlighters_->hover(row, cell ? cell->col : -1);
    else highlighters_->leave();
  };
  handlers.left = [this] { highlighters_->leave(); };
  handlers.release = [&pointer, mods](std::optional<CellPos> cell, Qt::KeyboardModifiers m) {
    pointer.release(cell, mods(m));
  };
  handlers.contextMenu = [&pointer, mods](std::optional<CellPos> cell, Qt::KeyboardModifiers m) {
    pointer.contextMenu(cell, mods(m));
  };
  gridView_->setPointerHandlers(handlers);
  buildKeyboard();
}

void MainWindow::buildKeyboard() {
  KeyDispatcher::Actions a;
  // This reference names the page's state, not a local object, so the lambdas below can capture it
  // and still use it after this method has returned.
  State& st = page_.state;
  // Escape ends several things at once: both menus, an active range mode, the wave selection and
  // the cell selection. The single repaint comes last, so it shows the result of them all.
  a.escape = [this] {
    levelMenu_->closeMenu();
    editor_->sweeps().close();
    if (page_.state.rangeSelection.active) editor_->ranges().cancelRangeMode();
    editor_->waveSelection().clearWaveSelection();
    sel::clear(page_.state);
    gridView_->cellsChanged();
  };
  a.toggleLoop = [this] { transport_->toggleLoop(); };
  a.copy = [this] { editor_->copySelection(); };
  a.cut = [this] { editor_->cutSelection(); };
  a.paste = [this] { editor_->pasteSelection(); };
  a.playCollapsed = [this] {
    for (int header : {rows::WATER_HEADER, rows::LIGHTS_HEADER, rows::FUNCTIONS_HEADER})
      toggleCategory(page_.state, header, false);
    gridView_->modelReset();
    transport_->markCollapsedByShiftSpace();
    if (!page_.state.isPlaying) transport_->togglePlay();
  };
  a.save = [this] { controlPanel_->button("save")->click(); };
  a.refreshAtPlayhead = [this] {
    editor_->preview().renderToColumn(columnAtTime(player_->getTime()));
  };
  a.undoHistory = [this] { UndoHistoryDialog::open(*editor_, this); };
  a.redo = [this] { editor_->redo(1); };
  a.simulatedRightClick = [this](bool shift, bool mod, bool alt) {
    // The cell under the pointer, else the first selected cell.
    std::optional<CellPos> cell = gridView_->cellAt(gridView_->viewport()->mapFromGlobal(QCursor::pos()));
    // With the pointer away from the grid and nothing selected, the cell stays empty and is passed
    // on that way.
    if (!cell)
      if (const auto b = sel::bounds(page_.state)) cell = CellPos{b->r0, b->c0};
    editor_->pointer().contextMenu(cell, PointerMods{shift, mod, alt});
  };
  a.offerLicenceReset = [this] {
    const auto answer = QMessageBox::question(this, tr("License Agreement"),
                                              tr("Reset the license agreement acceptance? The agreement will be "
                                                 "shown again at the next start."));
    if (answer == QMessageBox::Yes) licence_.reset();
  };
  a.hasSelection = [&st] { return sel::bounds(st).has_value(); };
  a.clearSelectionAndReset = [this] { editor_->pointer().clearSelectionAndReset(); };
  a.applyValueToSelection = [this](int level) { editor_->pointer().applyValueToSelection(level); };
  a.togglePlay = [this] { transport_->togglePlay(); };
  a.preview = [this] { audio_->preview2s(); };
  a.isPlaying = [&st] { return st.isPlaying; };
  auto modules = [this](bool open) {
    // The seven module groups start three rows apart, so the last one is at MODULE_1 + 18. The
    // grid is reset once, after all of them have been set.
    for (int n = 0; n < 7; ++n) page_.state.gridEls.setGroupOpen(rows::MODULE_1 + 3 * n, open);
    gridView_->modelReset();
  };
  a.collapseModules = [modules] { modules(false); };
  a.expandModules = [modules] { modules(true); };
  a.previousEditedColumn = [this] {
    // Rounding recovers the column after an earlier jump: the stored time may give a product
    // slightly below the whole number, and cutting it off would name the column before. The
    // argument -1 asks for the nearest edited column to the left.
    const double col = std::round(player_->getTime() * COLS_PER_SEC);
    if (auto prev = editor_->history().nearestPrevNextEditedColumn(col, -1)) {
      // The cast keeps the fraction. In whole numbers, 7 divided by 2 would give 3 and not 3.5,
      // and the jump would land too early.
      const double t = *prev / static_cast<double>(COLS_PER_SEC);
      transport_->seekTo(t, false);
      // In marker mode the start time moves along with the jump, so it matches the new position.
      if (page_.state.markerMode) page_.state.markerStartTime = t;
    }
  };
  a.nudgeRight = [this] { transport_->nudge(+1); };
  a.nudgeLeft = [this] { transport_->nudge(-1); };
  a.toggleActiveWater = [this] { waterPalette_->toggle(); };
  a.togglePalette = [this] { palette_->toggle(); };
  a.fill = [this] {
    palette_->fill();
    gridView_->cellsChanged();
  };
  a.fadeUp = [this] { palette_->applyFadeUp(); };
  a.fadeDown = [this] { palette_->applyFadeDown(); };
  a.gradient = [this] {
    palette_->applyGradient();
    gridView_->cellsChanged();
  };
  a.toggleEyedropper = [this] {
    // The flag in the state is changed first, and the palette then takes its look from it.
    page_.state.eyedropperActive = !page_.state.eyedropperActive;
    palette_->syncFromModel();
  };
  a.toggleAudioSync = [this] { audioSync_->toggle(); };
  a.addMarker = [this] { markerViews_->addMarkerAtPlayhead(); };
  a.beatDetection = [this] { markerViews_->openBeatDetection(); };
  a.toggleBeatMarkers = [this] { markerViews_->toggleDetectedMarkers(); };
  a.waveAction = [this] { editor_->waveSelection().showWaveActionDialog(); };
  a.saveSequence = [this] {
    // Without a selection there is nothing to save, so no name is asked for.
    if (!sel::bounds(page_.state)) return;
    SaveSequenceDialog::open(this, [this](const std::string& name) {
      sequences_->saveSelection(name);
      gridView_->cellsChanged();
    });
  };
  keys_ = std::make_unique<KeyDispatcher>();
  keys_->setActions(a);
  // The filter works on the dispatcher by reference, so the dispatcher must outlive it; the
  // destructor deletes the filter explicitly for this reason.
  shortcutFilter_ = new ShortcutFilter(this, *keys_);
  buildToolbar();
}

void MainWindow::buildToolbar() {
  EditorToolbar::Hooks t;
  t.copy = [this] { editor_->copySelection(); };
  t.cut = [this] { editor_->cutSelection(); };
  t.paste = [this] { editor_->pasteSelection(); };
  t.copyRange = [this] { editor_->ranges().startRangeCopyMode(); };
  t.pasteRange = [this] { editor_->ranges().startRangePasteMode(); };
  t.exportRange = [this] { editor_->ranges().startRangeExportMode(); };
  t.importRange = [this] { editor_->ranges().startRangeImportMode(); };
  // Undo opens the history dialog, while redo takes one step at once. The keyboard actions do the
  // same, and the two sets need to be kept alike.
  t.undo = [this] { UndoHistoryDialog::open(*editor_, this); };
  t.redo = [this] { editor_->redo(1); };
  t.setPlaybackRate = [this](double rate) { audio_->setPlaybackRate(rate); };
  t.audioSync = [this] { audioSync_->toggle(); };
  t.beatDetection = [this] { markerViews_->openBeatDetection(); };
  t.clickOnMarkers = [this] { return markerViews_->clickOnMarkers(); };
  t.setClickOnMarkers = [this](bool on) { markerViews_->setClickOnMarkers(on); };
  t.setPlaybackViewMode = [this](const std::string& mode) { transport_->setPlaybackViewMode(mode); };
  t.markerMode = [this] { return page_.state.markerMode; };
  t.setMarkerMode = [this](bool on) { transport_->setMarkerMode(on); };
  t.toggleActiveWater = [this] { waterPalette_->toggle(); };
  t.togglePalette = [this] { palette_->toggle(); };
  t.sequences = [this] { SequencesDialog::open(*sequences_, this, [this] { gridView_->cellsChanged(); }); };
  t.waveBuilder = [this] { editor_->waveSelection().showWaveActionDialog(); };
  t.customWave = [this] {
    WaveSequenceBuilderWindow::open(this, *filePicker_, *hostFs_, messageBox_->controller());
  };
  toolbar_ = new EditorToolbar(*controlPanel_, this, page_.scheduler, t);

  highlighters_ = std::make_unique<Highlighters>(page_.state, page_.scheduler, [this](const Highlighters::Look& l) {
    // A look without a tint is passed as row -1, meaning no row. The name row and the column
    // highlights are passed on independently of it.
    gridView_->setRowHighlight(l.tint ? l.tintRow : -1, l.tint, l.nameRow);
    gridView_->setColumnHighlight(l.bandCol, l.headerCol);
  });
}

// Shows the source and the possible target of the drag in progress. At most one kind is shown,
// tried in the order cell, wave, note. With no drag both lists stay empty, which removes the marks
// of the last one.
void MainWindow::updateGridLooks() {
  std::vector<GridView::CellRange> sources, targets;
  const GridOps& pointer = editor_->pointer();
  if (const auto& d = pointer.moveDrag()) {
    sources.push_back({d->source.row, d->source.col, d->source.col});
    if (d->target) targets.push_back({d->target->row, d->target->col, d->target->col});
  } else if (const auto& w = pointer.waveDrag()) {
    sources.push_back({rows::WAVE, w->waveStart, w->waveEnd});
    // The target keeps the length of the dragged wave: one that covers columns 10 to 14 and is
    // held over column 30 marks 30 to 34.
    if (w->target) targets.push_back({rows::WAVE, w->target->col, w->target->col + (w->waveEnd - w->waveStart)});
  } else if (const auto& n = pointer.noteDrag()) {
    sources.push_back({rows::WATER_HEADER, n->sourceCol, n->sourceCol});
    if (n->target) targets.push_back({rows::WATER_HEADER, n->target->col, n->target->col});
  }
  gridView_->setDragLook(std::move(sources), std::move(targets));
  gridView_->cellsChanged();
}

// Brings everything that depends on the grid's size or content into line after a rebuild. The
// audio module calls it through a hook and reloadPage calls it directly. The state must already
// hold the new duration and cells, since the bands and controls are set from them.
void MainWindow::songGridRebuilt() {
  // The undo and redo entries hold cells of the grid that is gone.
  editor_->history().clear();
  invalidateCaches(page_.commandCache);
  gridView_->modelReset();
  // A value of -1 ends the progress display that openSong started with 0.
  waveformBand_->setProgress(-1);
  waveformBand_->setDurationSec(page_.state.durationSec);
  markerBand_->setDurationSec(page_.state.durationSec);
  markerBand_->setColumnCount(page_.state.cellCols());
  timeline_->setPlayheadsX(0);
  timeline_->setScrollX(0);
  controlPanel_->setCurrentTime(0);
  controlPanel_->setTotalTime(page_.state.durationSec);
  page_.tivalState.audioGrid.duration = page_.state.durationSec;
  page_.tivalState.audioGrid.currentTime = 0;
  editor_->exclusion().updateRowStates();
  // The level menu belongs to a cell of the former grid, so it is closed. It is null if a rebuild
  // comes before start() has made it.
  if (levelMenu_) levelMenu_->closeMenu();
}

void MainWindow::postResetAnimation() {
  // Every water feature of the simulator goes to 0.
  page_.bus.post({{"type", "reset_animation"}, {"source", "audio"}, {"target", "water"}});
}

// Returns the window to its state without a song. The question comes before anything is changed,
// so answering No leaves the show, the song and the playback as they were.
void MainWindow::reloadPage() {
  if (page_.state.hasUnsavedChanges()) {
    const auto answer = QMessageBox::question(
        this, windowTitle(), tr("You have unsaved changes. Are you sure you want to leave?"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) return;
  }
  // A load still under way is cancelled first, so that its result cannot arrive in the grid that
  // is emptied below. Playback, engine and wave animation are then stopped before the player gives
  // up its song.
  fountainFiles_->cancelLoad();
  transport_->haltPlayback();
  transport_->cancelPendingReturn();
  engine_->stop();
  waves_->stopWaveAnimation();
  player_->unload();
  audio_->forgetSong();
  fountainFiles_->stopRecoveryAutosave();
  hostFs_->setSong(std::nullopt);
  State& s = page_.state;
  s.selection = {};
  s.clip.reset();
  s.rangeSelection = {};
  s.loop = {};
  s.markerStartTime.reset();
  // The discarded edits must not count as unsaved, or closing the window would ask about them
  // again.
  s.markSaved();
  s.hasColumn0Data = false;
  s.lightHelperActive = false;
  // The duration is set before build(), as in start(), because the new grid is made for that
  // length.
  setDuration(s, DEFAULT_DURATION_SEC);
  s.lastEditedColumn = 0;
  build(s);
  waveformBand_->setSurface({});
  waveformBand_->setLoopStrip(std::nullopt);
  songGridRebuilt();
  // songGridRebuilt has just shown the default duration as the total time. With no song loaded the
  // display should read 0, so this has to come after it.
  controlPanel_->setTotalTime(0);
  page_.statusBar.updateStatusBar("editing", "");
  postResetAnimation();
}

void MainWindow::openSongDialog() {
  QString start = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
  const QString path = QFileDialog::getOpenFileName(this, tr("Open"), start,
                                                    tr("Audio Files (*.mp3 *.wav *.ogg *.m4a *.aac *.flac)"));
  if (path.isEmpty()) return;  // cancelled
  // openSongPath reads through host_.files, so the path the user picked is made known there before
  // the read.
  host_.files.allowPicked(path.toStdString());
  openSongPath(path);
}

void MainWindow::openSongPath(const QString& path) {
  // The read is limited to MAX_SONG_FILE_BYTES. A failure is shown to the user and reported as
  // songSettled(false), so a caller waiting for the song learns of it.
  const auto read = host_.files.readBytes(path.toStdString(), MAX_SONG_FILE_BYTES);
  if (!read.ok()) {
    messageBox_->controller().customAlert("Error opening file: " + read.error);
    if (options_.songSettled) options_.songSettled(false);
    return;
  }
  openSong(path.toStdString(), std::make_shared<const std::vector<std::uint8_t>>(std::move(*read.value)));
}

// Checks the extension, decodes the bytes and then loads the show for the song. Each failure
// handled here shows a message and reports songSettled(false). The bytes are shared and constant,
// so they can be handed on without a copy of a large file.
void MainWindow::openSong(const std::string& path, std::shared_ptr<const std::vector<std::uint8_t>> bytes) {
  const std::string name = fileNameOfPath(path);
  if (!hasAudioExtension(name)) {
    messageBox_->controller().customAlert("Please select an audio file");
    if (options_.songSettled) options_.songSettled(false);
    return;
  }
  waveformBand_->setProgress(0);
  audio_->loadFile(name, std::move(bytes), [this, name, path](const std::string& error) {
    // An empty error text means success. On failure the progress display has to be ended here.
    if (!error.empty()) {
      waveformBand_->setProgress(-1);
      messageBox_->controller().customAlert("Error loading files: " + error);
      if (options_.songSettled) options_.songSettled(false);
      return;
    }
    // Later saves are named after this song.
    fountainFiles_->setCurrentAudioFile(name, path);
    // Every water feature goes to 0; no column is rendered yet.
    postResetAnimation();
    page_.statusBar.updateStatusBar(std::nullopt, StatusBarModel::songLabel(baseNameOf(name), path));
    gridView_->modelReset();
    // The grid is sized for the song now; its show follows once loaded.
    fountainFiles_->songOpened([this] {
      // This second reset shows the cells that the show has brought; the first one above only
      // showed the empty grid in its new size. songSettled(true) waits until now, so it means that
      // song and show are both finished.
      gridView_->modelReset();
      if (options_.songSettled) options_.songSettled(true);
    });
  });
}

FireworksZoneWindow& MainWindow::openFireworksZoneEditor() {
  // The song's path is left in the settings before the window opens, and only for a fireworks
  // song. A window that is already open is not given a new song this way.
  if (!FireworksZoneWindow::current(this)) {
    const std::optional<std::string>& song = hostFs_->currentAudioPath;
    if (song && isFireworksSong(fileNameOfPath(*song))) page_.settings.set(FW_PENDING_PATH_KEY, *song);
  }
  return *FireworksZoneWindow::open(this, host_.files, page_.settings);
}

QWidget* MainWindow::splashOverlay() const { return splashOverlay_; }

// Lists the main regions from top to bottom, beginning with the menu bar. The drag bar under the
// grid is not among them.
QList<QWidget*> MainWindow::regions() const {
  return {menuBar(), simulator_, controlPanel_, waveformBand_, markerBand_, gridFrame_, statusBarView_};
}

void MainWindow::start() {
  // A second call returns at once. Running the rest again would make a second set of pop-ups and
  // timers.
  if (started_) return;
  started_ = true;

  // 1. Splash; general diagnostic output off.
  splashOverlay_ = new SplashOverlay(QString::fromStdString(buildLabel()), this);
  splash_ = std::make_unique<SplashController>(page_.scheduler, [this] {
    // Runs when the splash ends. The agreement appears only if the options ask for it and it has
    // not been accepted before.
    if (splashOverlay_) splashOverlay_->hide();
    // The agreement is asked for once the splash is down, on its own.
    if (options_.askForLicence && !licence_.isAccepted()) showLicenceAgreement();
  });
  if (splash_->show()) splashOverlay_->show();
  Log::setGeneralEnabled(false);

  // 2-3. The page services and the shared message box (made with the
  // editor, brought over the splash here).
  messageBox_->raise();
  // From here the file handling exists, followed by the pop-ups and input bindings. Both need the
  // editor from the constructor, and both come before the grid is built, so that the grid meets a
  // complete set of views.
  buildFountainFiles();
  buildEditorViews();

  // 5. The editor: its state and the grid for the default duration.
  applyStoredPreferences(page_.state, page_.settings);
  setDuration(page_.state, DEFAULT_DURATION_SEC);
  build(page_.state);
  invalidateCaches(page_.commandCache);
  gridView_->modelReset();
  waveformBand_->setDurationSec(page_.state.durationSec);
  markerBand_->setDurationSec(page_.state.durationSec);
  markerBand_->setColumnCount(page_.state.cellCols());

  // 6. Status bar and its poll, the window size, the idle watch.
  statusPollTimer_ = page_.scheduler.repeating(StatusBarModel::POLL_INTERVAL_MS, [this] {
    const auto& name = audio_->getCurrentFileName();
    page_.statusBar.poll(player_->getTime(), page_.state.isPlaying, name ? baseNameOf(*name) : std::string());
  });
  // resizeEvent passes sizes on only once this store exists, so the default size from the
  // constructor is not handed to it before the stored size has been read.
  windowSize_ = std::make_unique<WindowSizeStore>(page_.settings, page_.scheduler);
  if (auto size = windowSize_->restore()) resize(size->width, size->height);
  idleWatch_ = std::make_unique<IdleWatch>(page_.scheduler, [this] { return page_.state.isPlaying; });
  idleWatch_->start();
  // Installed on the application, the filter sees input for all its windows and dialogs, so work
  // in a pop-up also counts as activity for the idle watch.
  qApp->installEventFilter(this);
  // A stored low particle budget is announced once the page has settled.
  if (page_.state.waterPerformanceMode == WaterPerformance::Low) {
    page_.scheduler.singleShot(500, [this] {
      page_.statusBar.updateStatusBar("low");
      page_.bus.post({{"type", "setPerformanceMode"}, {"data", {{"mode", "low"}}}});
    });
  }

  startDiagnostics();

  // 7. The page counts as loaded; the licence agreement follows the splash.
  splash_->pageLoaded();
}

// The page-wide error handling and the memory monitor.
void MainWindow::startDiagnostics() {
  ErrorBoundary::Hooks boundary;
  // Errors may come from the background pool: the message box is reached
  // on the UI thread.
  boundary.show = [this](const std::string& text) {
    QMetaObject::invokeMethod(this, [this, text] { messageBox_->controller().customAlert(text); },
                              Qt::QueuedConnection);
  };
  boundary.memoryError = [this] {
    // This may be called from a background thread too, so stopping the autosave is queued to the
    // window's thread like the message above.
    QMetaObject::invokeMethod(this, [this] { fountainFiles_->stopRecoveryAutosave(); }, Qt::QueuedConnection);
  };
  ErrorBoundary::setHooks(std::move(boundary));

  MemoryMonitor::Hooks memory;
  memory.isPlaying = [this] { return page_.state.isPlaying; };
  // The monitor's flag is not used; in either case the simulator's caches are dropped and its
  // result is returned.
  memory.dropCaches = [this](bool) { return simulator_->dropCaches(); };
  memoryMonitor_ = std::make_unique<MemoryMonitor>(page_.statusBar, page_.scheduler, std::move(memory));
  connect(statusBarView_, &StatusBarView::memoryClicked, this, [this] { memoryMonitor_->toggle(); });
  memoryMonitor_->startAfterLaunch(Log::DEBUG_SIMULATOR);
}

void MainWindow::showLicenceAgreement() {
  auto* dialog = new EulaDialog(this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // Serves both the first question after the splash and the review from the About dialog. Escape
  // or the close button also finishes the dialog with a result other than Accepted and so counts
  // as a refusal, which asks the application to exit unless the agreement was accepted earlier.
  connect(dialog, &QDialog::finished, this, [this](int result) {
    if (result == QDialog::Accepted) {
      licence_.accept();
      return;
    }
    if (licence_.isAccepted()) return;  // reviewing it again from About changes nothing
    if (options_.exitApplication) options_.exitApplication(0);
  });
  // open() returns at once and the answer arrives through the signal above. The dialog lives on
  // the heap for that reason and deletes itself when closed.
  dialog->open();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // The Quit entry comes through here as well, since it calls close(). The question is asked
  // before anything is stopped, so after No the idle watch and the recovery autosave are still
  // running.
  if (page_.state.hasUnsavedChanges()) {
    const auto answer = QMessageBox::question(
        this, windowTitle(), tr("You have unsaved changes. Are you sure you want to leave?"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) {
      event->ignore();
      return;
    }
  }
  if (idleWatch_) idleWatch_->stop();
  if (fountainFiles_) fountainFiles_->stopRecoveryAutosave();
  event->accept();
}

void MainWindow::updateShownTime() {
  if (!simulator_) return;
  // The simulator shows a separate time only when playback is stopped and the previewed column is
  // not the playhead's. With the playhead at column 40 and column 52 previewed, it gets the time
  // of column 52; once they agree or playback starts, the time is cleared.
  const bool differs = !isPlayingLook_ && shownCol_ >= 0 && shownCol_ != playheadCol_;
  simulator_->setShownTime(differs ? std::optional<double>(shownCol_ / double(COLS_PER_SEC)) : std::nullopt);
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Show events also arrive when a hidden window comes back. Focus is taken only the first time,
  // so later ones leave it where the user had it.
  if (hasShownOnce_) return;
  hasShownOnce_ = true;
  // Shortcuts work before the first click.
  activateWindow();
  gridView_->setFocus(Qt::ActiveWindowFocusReason);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  // Resize events can come before start() has made the store, and even during construction, so
  // both members are tested.
  if (windowSize_) windowSize_->resized({width(), height()});
  if (waterPalette_) waterPalette_->hostResized();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
      // Input is only noted here. The event then goes on to the base class and is not consumed, so
      // the widgets react as usual.
      if (idleWatch_) idleWatch_->activity();
      break;
    default: break;
  }
  return QMainWindow::eventFilter(watched, event);
}

}  // namespace tival
