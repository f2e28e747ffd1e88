/*
 * Builds whole main windows over a hand-driven clock and settings kept in memory, then checks the
 * layout, start-up, messages, songs and tool windows through the widgets a user would meet. Timers
 * on that clock fire when a test advances it, so delays can be checked to the millisecond. Work on
 * song files finishes in real time instead, and tests wait for its visible result with qWaitFor.
 * The song fixture extends the plain one: it writes a short WAV file, opens it and answers the
 * first message before the test body runs.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include "page/PageContext.h"
#include "app/view/ControlPanel.h"
#include "app/view/EulaDialog.h"
#include "app/view/MainWindow.h"
#include "platform/AudioOutput.h"
#include "app/view/MessageBoxView.h"
#include "app/view/StatusBarView.h"
#include "document/view/GridView.h"
#include "host/HostContext.h"
#include "ports/Executor.h"
#include "ports/ManualScheduler.h"

namespace tival {
namespace {

// Holds what a window needs and records what it reports back. The window's callbacks refer to this
// fixture, so a window must not outlive it.
class MainWindowTest : public ::testing::Test {
 protected:
  MainWindowTest()
      : host(pool, "/tmp", [](std::string*) { return std::optional<std::filesystem::path>("/tmp"); }),
        page(clock, settings) {}

  // Stored settings that matter at start-up must be set before this call, because the window is
  // shown and started before it is returned.
  std::unique_ptr<MainWindow> makeWindow(bool askForLicence = false) {
    MainWindow::Options options;
    options.askForLicence = askForLicence;
    // Records the status instead of ending the process, which would take the test run with it.
    options.exitApplication = [this](int status) { exitStatus = status; };
    // Songs play on the test's clock, not the wall clock.
    options.audioClockNs = [this] { return static_cast<std::int64_t>(clock.nowMs() * 1'000'000); };
    options.songSettled = [this](bool isOpened) { settled.push_back(isOpened); };
    auto w = std::make_unique<MainWindow>(page, host, options);
    w->show();
    w->start();
    return w;
  }

  // Members are built in the order declared here, whatever the initialiser list says: pool has to
  // come before host, and clock and settings before page, as they are passed to those
  // constructors.
  InlineExecutor pool;
  HostContext host;
  ManualScheduler clock;
  MemorySettingsStore settings;
  PageContext page;
  // Stays empty until the window asks to exit, so an exit with status 0 can be told from no exit
  // at all.
  std::optional<int> exitStatus;
  std::vector<bool> settled;  // each song opened, in order: whether it opened with its show
};

TEST_F(MainWindowTest, OpensTheMainWindowWithItsRegionsInOrder) {
  auto w = makeWindow();
  EXPECT_EQ(w->windowTitle(), "Tival-Desktop");
  EXPECT_EQ(w->objectName(), "main");
  EXPECT_EQ(w->size(), QSize(1600, 1080));

  QStringList menus;
  for (QAction* a : w->menuBar()->actions()) menus << a->text();
  EXPECT_EQ(menus, (QStringList{"File", "View", "Other", "Training", "About"}));

  const QList<QWidget*> regions = w->regions();
  QStringList names;
  int lastY = -1;
  for (QWidget* r : regions) {
    names << r->objectName();
    // Measured in the window's coordinates, since the regions may have different parents. Each
    // must start strictly lower than the one before, so two regions side by side would fail.
    const int y = r->mapTo(w.get(), QPoint(0, 0)).y();
    EXPECT_GT(y, lastY) << r->objectName().toStdString();
    lastY = y;
  }
  // The first region's name is left out of the comparison; its position was still checked in the
  // loop.
  EXPECT_EQ(names.mid(1), (QStringList{"simulatorSection", "controlPanel", "waveformBand", "markerBand",
                                       "gridFrame", "statusBar"}));
  EXPECT_EQ(regions[1]->height(), 460);  // 450 px fountain area and its 10 px drag bar

  ControlPanel& panel = w->controlPanel();
  EXPECT_EQ(panel.buttonOrder(),
            (QStringList{"open", "save", "wave", "audio", "keys", "editing", "start", "markerBack", "back",
                         "play", "forward", "markerForward", "end", "palette", "active", "sequences",
                         "lyrics", "mode", "playback"}));
  EXPECT_EQ(panel.totalTimeLabel()->text(), "Total Time: 0:00.0");

  StatusBarView& bar = w->statusBarView();
  EXPECT_EQ(bar.height(), 32);
  EXPECT_EQ(bar.valueLabel("status")->text(), "Editing");
  EXPECT_EQ(bar.valueLabel("song")->text(), "No audio loaded");
  // The label's parent is checked because the value and the widget around it are hidden as one.
  EXPECT_FALSE(bar.valueLabel("offset")->parentWidget()->isVisible());
  EXPECT_FALSE(bar.valueLabel("memory")->parentWidget()->isVisible());
  // Without a song the grid covers 60 s, at ten columns a second.
  EXPECT_EQ(page.state.gridEls.cols(), 600);
}

TEST_F(MainWindowTest, SplashComesDownAfter1500msAndNeverReturns) {
  auto w = makeWindow();
  ASSERT_NE(w->splashOverlay(), nullptr);
  EXPECT_TRUE(w->splashOverlay()->isVisible());
  clock.advanceBy(1499);
  EXPECT_TRUE(w->splashOverlay()->isVisible());
  clock.advanceBy(1);
  EXPECT_FALSE(w->splashOverlay()->isVisible());
  // Asking for the splash again is refused: show returns false once it has come down.
  EXPECT_FALSE(w->splash().show());
}

// The three windows share one settings store, so they act like three starts in a row: declining
// stores nothing and the question returns, accepting stores "true", and the third start does not
// ask.
TEST_F(MainWindowTest, LicenceIsAskedUntilAcceptedAndDecliningExits) {
  {
    auto w = makeWindow(true);
    // The dialog is looked for once the splash's 1500 ms have passed.
    clock.advanceBy(1500);
    auto* dialog = w->findChild<EulaDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "End User License Agreement");
    EXPECT_EQ(dialog->cancelButton()->text(), "Cancel");
    EXPECT_EQ(dialog->acceptButton()->text(), "I Accept");
    const QString text = dialog->agreementText();
    // A number must follow a line break and be followed by a full stop, so "\n1. " is not
    // satisfied by section 11 or by a number inside a sentence.
    for (int section = 1; section <= 14; ++section)
      EXPECT_TRUE(text.contains(QString("\n%1. ").arg(section))) << section;
    dialog->cancelButton()->click();
    EXPECT_EQ(exitStatus, 0);
    EXPECT_FALSE(settings.get("norvane_eula_accepted_v2").has_value());
  }
  {
    // Clears the status left by the declined start; otherwise the check that accepting does not
    // exit would see the old 0.
    exitStatus.reset();
    auto w = makeWindow(true);
    clock.advanceBy(1500);
    auto* dialog = w->findChild<EulaDialog*>();
    ASSERT_NE(dialog, nullptr);
    dialog->acceptButton()->click();
    EXPECT_EQ(settings.get("norvane_eula_accepted_v2"), "true");
    EXPECT_FALSE(exitStatus.has_value());
  }
  {
    auto w = makeWindow(true);
    // Twice the splash time, so a dialog that was still going to appear would be there by now.
    clock.advanceBy(3000);
    EXPECT_EQ(w->findChild<EulaDialog*>(), nullptr);
  }
}

TEST_F(MainWindowTest, MessageBoxShowsRequestsOneAtATime) {
  auto w = makeWindow();
  MessageBoxView& box = w->messageBox();
  std::optional<bool> confirmed;
  // The outer optional tells whether the callback has run; the inner one is the answer it was
  // given, which can itself be empty. Both are checked before the double dereference below.
  std::optional<std::optional<std::string>> prompted;
  box.controller().customConfirm("Really?", [&](bool ok) { confirmed = ok; });
  // Asked while the first request is still on screen, so it has to wait; the title stays "Confirm"
  // until that one is answered.
  box.controller().customPrompt("Rename", "New name:", "Show 1", [&](auto v) { prompted = v; });
  ASSERT_TRUE(box.isVisible());
  EXPECT_EQ(box.titleLabel()->text(), "Confirm");
  ASSERT_EQ(box.buttons().size(), 2);
  EXPECT_EQ(box.buttons()[0]->text(), "OK");
  // The second button answers false and the waiting prompt takes over the same box at once,
  // without the clock being moved.
  box.buttons()[1]->click();
  EXPECT_EQ(confirmed, false);
  EXPECT_EQ(box.titleLabel()->text(), "Rename");
  EXPECT_TRUE(box.field()->isVisible());
  EXPECT_EQ(box.field()->text(), "Show 1");
  box.field()->setText("Finale");
  QTest::keyClick(box.field(), Qt::Key_Return);
  ASSERT_TRUE(prompted && *prompted);
  EXPECT_EQ(**prompted, "Finale");
  EXPECT_FALSE(box.isVisible());
  EXPECT_GE(box.findChild<QWidget*>("messageBoxPanel")->width(), 300);
  EXPECT_LE(box.findChild<QWidget*>("messageBoxPanel")->width(), 500);
}

TEST_F(MainWindowTest, WindowSizeIsRestoredAndStoredAfterResizing) {
  // Stored before the window is made, as the size is read when it starts.
  settings.set("windowSize", R"({"width":1400,"height":900})");
  auto w = makeWindow();
  EXPECT_EQ(w->size(), QSize(1400, 900));
  w->resize(1500, 1000);
  // Lets Qt deliver pending resize events first; the new size is then stored after a delay on the
  // test's clock. The comparison is with the exact text, so key order and spacing count.
  QApplication::processEvents();
  clock.advanceBy(500);
  EXPECT_EQ(settings.get("windowSize"), R"({"width":1500,"height":1000})");
}

TEST_F(MainWindowTest, GridHeaderClicksCollapseAndOpenCategories) {
  auto w = makeWindow();
  GridView& grid = w->gridView();
  const auto before = grid.visibleRows().size();
  EXPECT_EQ(before, 63u - 3 - 24);  // sweep children and light children start hidden
  // Click the LIGHTS header's name: its rows collapse.
  int y = -1;
  // The position is the header's index among the visible rows times the row height, because hidden
  // rows take no space; the 5 px put the point inside the row.
  for (std::size_t i = 0; i < grid.visibleRows().size(); ++i)
    if (grid.visibleRows()[i] == rows::LIGHTS_HEADER) y = static_cast<int>(i) * ROW_H + 5;
  ASSERT_GE(y, 0);
  // Scrolls the header to about 40 px from the top. The bar may stop earlier at the end of its
  // range, so the click subtracts the value it really took and not the one asked for.
  grid.verticalScrollBar()->setValue(std::max(0, y - 40));
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, QPoint(30, y - grid.verticalScrollBar()->value()));
  EXPECT_FALSE(page.state.gridEls.categoryOpen(rows::LIGHTS_HEADER));
  // From 36 visible rows to 25. The header itself stays, or the category could not be opened again
  // by a click.
  EXPECT_EQ(grid.visibleRows().size(), before - 11);  // 10 group heads and Back Row
}

}  // namespace
}  // namespace tival

namespace tival {
namespace {

TEST_F(MainWindowTest, StoredLowPerformanceModeIsAnnouncedAfter500ms) {
  settings.set("waterPerformanceMode", "low");
  std::vector<Json> messages;
  // Listening starts before the window exists, so a message sent too early, during start-up, would
  // be caught by the check at 499 ms.
  page.bus.addListener([&](const Json& m) { messages.push_back(m); });
  auto w = makeWindow();
  clock.advanceBy(499);
  EXPECT_TRUE(messages.empty());
  clock.advanceBy(1);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0]["type"], "setPerformanceMode");
  EXPECT_EQ(messages[0]["data"]["mode"], "low");  // where the simulator reads it
  EXPECT_EQ(w->statusBarView().valueLabel("status")->text(), "Low");
}

}  // namespace
}  // namespace tival

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "audio/view/TimelineBands.h"
#include "document/CellOps.h"
#include "editor/FireworksZone.h"
#include "editor/view/FireworksZoneWindow.h"
#include "platform/SongPlayer.h"
#include "audio/AudioMod.h"
#include "support/WavWriter.h"

namespace tival {
namespace {

// A failed ASSERT leaves just this helper, not the calling test. The file is closed when f goes
// out of scope, so its bytes are written out before a caller opens the path.
void writeFile(const QString& path, const std::vector<std::uint8_t>& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
}

// A window with "Song A.wav" (2.35 s) opened and its message answered.
class SongWindowTest : public MainWindowTest {
 protected:
  void SetUp() override {
    // Has to be set before the window is made; the playing test counts on it when it casts the
    // output to SilentOutput.
    qputenv("TIVAL_SILENT_AUDIO", "1");
    song = dir.filePath("Song A.wav");
    writeFile(song, testing::toneWav(22050, 2, 2.35));
    w = makeWindow();
    w->openSongPath(song);
    // If the message never comes, this fatal failure in SetUp keeps the test body from running on
    // a window without its song.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->messageBox().isVisible(); }, 5000));
    // Kept now because accepting the box takes the text away; the opening test checks it later.
    firstMessage = w->messageBox().messageLabel()->text();
    w->messageBox().controller().acceptDefault();
  }
  // Loops because answering one request can bring up the next one that was waiting.
  void answerAll() {
    while (w->messageBox().isVisible()) w->messageBox().controller().acceptDefault();
  }

  // Lies under /tmp, the folder that the host was given, so the files written here may be opened.
  // Qt replaces the X's to make the name unique.
  QTemporaryDir dir{"/tmp/tival-open-XXXXXX"};
  QString song;
  QString firstMessage;
  // Declared last so that it is destroyed first: the window goes before dir deletes the song, and
  // before the base fixture's page and host.
  std::unique_ptr<MainWindow> w;
};

TEST_F(SongWindowTest, OpeningASongSizesTheGridAndShowsItsNameAndLength) {
  EXPECT_EQ(firstMessage, "Audio file loaded: Song A.wav\nNo sequence data found - starting fresh");
  EXPECT_EQ(settled, std::vector<bool>{true});
  EXPECT_EQ(page.state.totalCols, 26);
  // 2.35 s is 23.5 columns and the part column counts in full, which gives 24; totalCols is two
  // more, 26.
  EXPECT_EQ(page.state.gridEls.cols(), 24);
  EXPECT_EQ(w->controlPanel().totalTimeLabel()->text(), "Total Time: 0:02.4");
  EXPECT_EQ(w->statusBarView().valueLabel("song")->text(), "Song A [" + song + "]");
  // The waveform's columns are found in the background and drawn when ready.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !w->waveformBand().surface().isNull(); }, 5000));
  // The waveform is drawn at 200 px a second: 2.35 × 200 = 470.
  EXPECT_EQ(w->waveformBand().surface().width(), 470);
}

TEST_F(SongWindowTest, ASavedShowComesBackWhenTheSongIsOpenedAgain) {
  paintCell(page.state, &page.commandCache, rows::BACK_ROW, 5, 0xFF0000);
  w->controlPanel().button("save")->click();
  EXPECT_TRUE(QFile::exists(dir.filePath("Song A.fountain")));
  answerAll();
  // Removes the colour from memory, so that it can come back from the saved file alone.
  clearCellColor(page.state.gridEls, rows::BACK_ROW, 5);
  w->openSongPath(song);
  // Waits for the cell itself and not for a message box, as the colour is what shows that the show
  // has been read.
  ASSERT_TRUE(QTest::qWaitFor([&] { return hasColor(page.state.gridEls.at(rows::BACK_ROW, 5).color); }, 5000));
  EXPECT_EQ(page.state.gridEls.color(rows::BACK_ROW, 5), "#FF0000");
  // Settled once its show is back in the grid.
  EXPECT_EQ(settled, (std::vector<bool>{true, true}));
  answerAll();
}

TEST_F(SongWindowTest, FilesThatCannotBeOpenedLeaveTheSongAsItWas) {
  const QString bad = dir.filePath("bad.mp3");
  // Plain text under an .mp3 name: the path is acceptable and the failure comes when the content
  // is decoded.
  writeFile(bad, std::vector<std::uint8_t>{'n', 'o', 't', ' ', 'a', 'u', 'd', 'i', 'o'});
  w->openSongPath(bad);
  ASSERT_TRUE(QTest::qWaitFor([&] { return w->messageBox().isVisible(); }, 5000));
  EXPECT_TRUE(w->messageBox().messageLabel()->text().startsWith("Error loading files: "));
  w->messageBox().controller().acceptDefault();
  EXPECT_EQ(page.state.totalCols, 26);

  // Outside the file scope nothing is read.
  w->openSongPath("/etc/passwd.mp3");
  // No waiting here: a path outside the folder is refused during the call itself, with a different
  // message from that of a file that cannot be decoded.
  ASSERT_TRUE(w->messageBox().isVisible());
  EXPECT_TRUE(w->messageBox().messageLabel()->text().startsWith("Error opening file: "));
  w->messageBox().controller().acceptDefault();
  EXPECT_EQ(page.state.totalCols, 26);
  // Failed openings settle too, with false, so whoever waits for a song to settle is not left
  // waiting. The first true is from SetUp.
  EXPECT_EQ(settled, (std::vector<bool>{true, false, false}));
}

// Playing moves the song clock and the playhead; stopping returns to the
// last edited column (Edit Mode) after 150 ms.
TEST_F(SongWindowTest, PlayingMovesTheSongClockAndStoppingReturns) {
  w->controlPanel().button("play")->click();
  EXPECT_TRUE(page.state.isPlaying);
  clock.advanceBy(300);
  // The cast holds because SetUp asked for silent audio. Advancing the clock does not feed this
  // output, so it is pumped before the frame that reads the time.
  static_cast<SilentOutput&>(w->player().output()).pump();  // the output's own timer, by hand
  clock.advanceBy(20);  // a frame of the transport loop
  EXPECT_GT(w->player().getTime(), 0.1);
  w->controlPanel().button("play")->click();
  EXPECT_FALSE(page.state.isPlaying);
  // The return waits 150 ms on the test's clock. No column has been edited here, so the song goes
  // back to 0.
  clock.advanceBy(150);
  EXPECT_DOUBLE_EQ(w->player().getTime(), 0.0);
}

// Reloading the page forgets the song and starts from an empty 60 s grid.
TEST_F(SongWindowTest, ReloadingThePageForgetsTheSong) {
  // With the show counted as saved, unsaved changes play no part in the reload.
  page.state.markSaved();
  w->reloadPage();
  EXPECT_EQ(page.state.gridEls.cols(), 600);
  EXPECT_FALSE(w->audio().getCurrentFileName().has_value());
  EXPECT_FALSE(w->player().hasSong());
  EXPECT_EQ(w->statusBarView().valueLabel("song")->text(), "No audio loaded");
}

// Other → 🎆 Fireworks Zone Editor: an ordinary song is not handed over;
// a fireworks track is, through fw_pending_path, which the window reads
// and removes. One window at a time.
TEST_F(SongWindowTest, TheFireworksZoneEditorStartsWithTheEditorsFireworksTrack) {
  QAction* entry = w->menuBar()->findChild<QAction*>("fireworksZoneEditorAction");
  ASSERT_TRUE(entry);
  entry->trigger();
  FireworksZoneWindow* zone = FireworksZoneWindow::current(w.get());
  ASSERT_TRUE(zone);
  EXPECT_TRUE(zone->isWindow() && zone->isVisible());
  EXPECT_TRUE(zone->audioPath().empty());
  EXPECT_FALSE(settings.get(FW_PENDING_PATH_KEY).has_value());
  zone->backButton()->click();
  // A widget released with deleteLater lives until its deferred delete event is handled. Sending
  // those events now makes sure that the old window is gone before the next check and the second
  // opening.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_FALSE(FireworksZoneWindow::current(w.get()));

  const QString track = dir.filePath("FW-Show.wav");
  // Made by the same tone writer as Song A, so apart from the length it is the file name that sets
  // this track apart.
  writeFile(track, testing::toneWav(22050, 2, 1.5));
  w->openSongPath(track);
  ASSERT_TRUE(QTest::qWaitFor([&] { return w->messageBox().isVisible(); }, 5000));
  answerAll();
  entry->trigger();
  zone = FireworksZoneWindow::current(w.get());
  ASSERT_TRUE(zone);
  EXPECT_EQ(zone->audioPath(), track.toStdString());
  // The path has arrived, yet the key is gone: it is used once, and a later opening cannot pick up
  // an old track.
  EXPECT_FALSE(settings.get(FW_PENDING_PATH_KEY).has_value());
  // Asking again while the window is open returns the same object instead of a second window.
  EXPECT_EQ(&w->openFireworksZoneEditor(), zone);
  // The path is known at once but the track is loaded later, so the duration can be read only
  // after hasTrack is true.
  ASSERT_TRUE(QTest::qWaitFor([&] { return zone->hasTrack(); }, 5000));
  EXPECT_DOUBLE_EQ(zone->durationSec(), 1.5);
}

}  // namespace
}  // namespace tival

#include "audio/Transport.h"
#include "audio/view/AudioSyncPalette.h"

namespace tival {
namespace {

TEST_F(MainWindowTest, AudioSyncPaletteSavesOnlyOnSave) {
  auto w = makeWindow();
  AudioSyncPalette& sync = w->audioSyncPalette();
  sync.toggle();
  ASSERT_TRUE(sync.isVisible());
  EXPECT_EQ(sync.valueLabel()->text(), "0.0s");
  sync.button("+1.0s")->click();
  sync.button("+1.0s")->click();
  // Two steps up and one down leave 1.0 s pending, so that the Cancel below has a change to throw
  // away.
  sync.button("-1.0s")->click();
  EXPECT_EQ(sync.valueLabel()->text(), "1.0s");
  sync.button("Cancel")->click();
  EXPECT_DOUBLE_EQ(w->transport().audioSyncOffset(), 0);
  sync.toggle();
  // Seven steps would make 7.0, but the pending offset stops at 5.0.
  for (int i = 0; i < 7; ++i) sync.button("+1.0s")->click();
  EXPECT_DOUBLE_EQ(sync.pendingOffset(), 5.0);
  sync.button("Save")->click();
  EXPECT_FALSE(sync.isVisible());
  EXPECT_DOUBLE_EQ(w->transport().audioSyncOffset(), 5.0);
  // The offset is held in seconds and shown in milliseconds: 5.0 becomes 5000ms. Its place in the
  // status bar was hidden while no offset was set.
  EXPECT_EQ(w->statusBarView().valueLabel("offset")->text(), "5000ms");
  EXPECT_TRUE(w->statusBarView().valueLabel("offset")->parentWidget()->isVisible());
}

}  // namespace
}  // namespace tival

#include <QComboBox>

#include "editor/CellTools.h"
#include "editor/Editor.h"
#include "editor/LyricsHelper.h"
#include "editor/view/BeatDetectionDialog.h"
#include "editor/view/LyricsHelperWindow.h"
#include "widgets/WindowOverlay.h"

namespace tival {
namespace {

TEST_F(SongWindowTest, MarkersArePlacedDraggedRecolouredAndDeletedOnTheWaveformBand) {
  WaveformBand& band = w->waveformBand();
  // A reference to the live list, so the checks below see each change, including the lists
  // assigned to it further down.
  const auto& markers = page.state.markers;
  // At 200 px a second, x = 340 for 1 s means that time 0 lies at x = 140.
  QTest::mouseDClick(&band, Qt::LeftButton, {}, QPoint(340, 40));  // 1 s
  ASSERT_EQ(markers.size(), 1u);
  EXPECT_DOUBLE_EQ(markers[0].time, 1.0);
  EXPECT_EQ(markers[0].type, "green");

  // Dragged 100 px right: half a second later; the release is not a seek.
  QTest::mousePress(&band, Qt::LeftButton, {}, QPoint(341, 40));
  QTest::mouseMove(&band, QPoint(441, 40));
  QTest::mouseRelease(&band, Qt::LeftButton, {}, QPoint(441, 40));
  EXPECT_DOUBLE_EQ(markers[0].time, 1.5);
  // Shift+click changes the default colour only.
  QTest::mouseClick(&band, Qt::LeftButton, Qt::ShiftModifier, QPoint(440, 40));
  EXPECT_EQ(page.settings.get("markerDefaultColor"), "yellow");
  EXPECT_EQ(markers[0].type, "green");
  // The marker goes on the press; no release is sent.
  QTest::mousePress(&band, Qt::RightButton, {}, QPoint(440, 40));
  EXPECT_TRUE(markers.empty());

  // M at the playhead, then B opens the dialog; a lyrics run without a file keeps it open.
  QTest::keyClick(w.get(), Qt::Key_M);
  ASSERT_EQ(markers.size(), 1u);
  EXPECT_EQ(markers[0].type, "yellow");
  // The toolbar's Marker buttons jump to the markers.
  const std::vector<Marker> kept = page.state.markers;
  page.state.markers = {Marker{0.8, "green"}, Marker{1.6, "red"}};
  // Puts the playhead between the two markers, so forward must find the one at 1.6.
  w->player().setTime(1.0);
  w->controlPanel().button("markerForward")->click();
  EXPECT_NEAR(w->player().getTime(), 1.6, 1e-9);
  w->controlPanel().button("markerBack")->click();
  // Two presses from 1.6 end on 0.8, the first marker, and do not go past it to the start of the
  // song.
  w->controlPanel().button("markerBack")->click();
  EXPECT_NEAR(w->player().getTime(), 0.8, 1e-9);
  page.state.markers = kept;
  QTest::keyClick(w.get(), Qt::Key_B);
  auto* dialog = WindowOverlay::openOver<BeatDetectionDialog>(w.get());
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->titleLabel()->text(), "Beat Detection");
  dialog->findChild<QComboBox*>("beatMethod")->setCurrentIndex(2);
  dialog->detect();
  EXPECT_EQ(w->messageBox().messageLabel()->text(), "Please select a lyrics file.");
  EXPECT_FALSE(dialog->isDismissed());
  answerAll();
  // An energy run, in the background: its markers and its message.
  dialog->findChild<QComboBox*>("beatMethod")->setCurrentIndex(0);
  dialog->detect();
  ASSERT_TRUE(QTest::qWaitFor([&] { return w->messageBox().isVisible(); }, 5000));
  // Beat markers are orange, which tells them from the yellow one placed with M. The message must
  // quote this same count.
  const auto beats = std::count_if(markers.begin(), markers.end(), [](const Marker& m) { return m.type == "orange"; });
  EXPECT_GT(beats, 0);
  EXPECT_TRUE(w->messageBox().messageLabel()->text().startsWith(QString("Placed %1 beat markers (estimated ").arg(beats)));
  // The run adds to the list and leaves the user's own marker in place, still at the front.
  EXPECT_EQ(markers.front().type, "yellow");
  answerAll();
}

TEST_F(SongWindowTest, TheLyricsButtonOpensTheHelperAndChosenWordsBecomeANote) {
  QToolButton* button = w->controlPanel().button("lyrics");
  ASSERT_TRUE(button->isEnabled());
  EXPECT_EQ(button->toolTip(), "Lyrics Helper");
  button->click();
  LyricsHelperWindow& helper = w->lyricsHelper();
  ASSERT_TRUE(helper.isVisible());
  helper.model().setText("Hello world");
  // The text was given to the model directly, so the window is synced by hand before the words are
  // used.
  helper.syncFromModel();
  // The second word is chosen before the first, and the note reads "world Hello": the order of the
  // clicks counts, not the order in the text.
  helper.model().clickChip(1);
  helper.model().clickChip(0);
  w->editor().cellTools().noteClicked(5);
  EXPECT_EQ(noteText(page.state.gridEls, 5), "\xF0\x9F\x8E\xA4 world Hello");
  // Placing the note uses up the chosen words, so another click on a note cell would not write
  // them again.
  EXPECT_FALSE(helper.hasSelectedLyrics());
  button->click();
  EXPECT_FALSE(helper.isVisible());
}

}  // namespace
}  // namespace tival
