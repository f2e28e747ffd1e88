// The menu bar, the help and diagnostics dialogs and the error boundary,
// driven through the window.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QRegularExpression>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <mutex>
#include <stdexcept>

#include "app/view/ControlPanel.h"
#include "app/view/MainWindow.h"
#include "app/view/MessageBoxView.h"
#include "audio/AudioMod.h"
#include "audio/view/TimelineBands.h"
#include "document/RowCatalogue.h"
#include "editor/Editor.h"
#include "editor/KeyDispatcher.h"
#include "editor/view/IndicatorPanels.h"
#include "host/HostContext.h"
#include "menus/SystemInfo.h"
#include "menus/ViewOptions.h"
#include "menus/view/HelpDialogs.h"
#include "menus/view/TrainingWindow.h"
#include "page/PageContext.h"
#include "ports/Executor.h"
#include "ports/ManualScheduler.h"
#include "platform/ThreadPoolExecutor.h"
#include "support/FakePicker.h"
#include "support/WindowHarness.h"
#include "util/ErrorBoundary.h"
#include "util/Log.h"

namespace tival {
namespace {

// Drives the real window supplied by the harness. Menus and actions are looked up by object name,
// and an entry's action is named by its model id plus "Action", so "waveform" is found as
// "waveformAction". The search goes through nested children, which is how the Debug submenu is
// reached from the bar. A name that does not exist gives null.
class MenusWindowTest : public ::testing::Test, protected WindowHarness {
 protected:
  QMenu* menu(const char* name) { return window->menuBar()->findChild<QMenu*>(name); }
  QAction* entry(const char* id) { return window->menuBar()->findChild<QAction*>(QString(id) + "Action"); }
  // A menu's entries as shown, "---" for a separator.
  QStringList texts(QMenu* m) {
    QStringList out;
    for (QAction* a : m->actions()) out << (a->isSeparator() ? "---" : a->text());
    return out;
  }
};

TEST_F(MenusWindowTest, TheBarShowsTheModelsEntriesInOrder) {
  QStringList bar;
  for (QAction* a : window->menuBar()->actions()) bar << a->text();
  // The first three entries own dropdowns, while Training and About are plain actions on the bar
  // with no menu attached.
  EXPECT_EQ(bar.mid(0, 3), (QStringList{"File", "View", "Other"}));
  EXPECT_EQ(bar.mid(3), (QStringList{"Training", "About"}));
  for (QAction* direct : window->menuBar()->actions().mid(3)) EXPECT_EQ(direct->menu(), nullptr) << "acts at once";

  // After the model's File entries the window adds a separator and three entries of its own. In
  // the Save text, Qt shows what follows the tab as the shortcut.
  EXPECT_EQ(texts(menu("fileMenu")),
            (QStringList{"🚀 Submit Song", "---", "🎶 My Music", "---", "💧 Export Fountain File",
                         "🤝 Share With Others", "---", "🔄 Load Recovery File", "---",
                         "📤 Export CTL", "👁️ Review CTL", "---", "Open Song…", "Save\tCtrl+S", "Quit"}));
  EXPECT_EQ(texts(menu("viewMenu")), (QStringList{"Audio Range", "✓ Waveform", "✓ Beat Markers", "✓ Beat Detection", "✓ Lyrics"}));
  EXPECT_EQ(texts(menu("otherMenu")),
            (QStringList{"💡 Light Helper", "🎆 Fireworks Zone Editor", "---", "⏺ Record Video", "🎬 Render Video…",
                         "---", "⏺ Start Screen Recording", "⏹ Stop Screen Recording", "---", "🐛 Debug"}));
  EXPECT_EQ(texts(menu("debugMenu")), (QStringList{"Show Debug", "💻 System Info", "🚀 GPU Test"}));
}

// Every entry reaches its operation; texts follow the state when a menu opens.
TEST_F(MenusWindowTest, EntriesActOnTheWindow) {
  // Done before any entry is triggered, because the last two cases expect answers that come from
  // the recorder's commands.
  registerScreenRecorderCommands(host.commands, host.recorder);
  // Waits up to two seconds, as this message need not be open when trigger() returns. The request
  // is read only once the box is open. Escape then closes the box, which declines a question and
  // leaves the window ready for the next case.
  auto messageShown = [&](const std::string& text) {
    auto& box = window->messageBox().controller();
    const bool shown = QTest::qWaitFor([&] { return box.isOpen(); }, 2000) && box.currentRequest()->message == text;
    box.escape();
    return shown;
  };
  // Each done both checks the effect and tidies up after it. The cases share one window and run in
  // order, so a change made by one, such as the Low range, is still in force for those after it,
  // and a message box left open would disturb the next case.
  const struct {
    const char* id;
    std::function<bool()> done;
  } cases[] = {
      {"exportFountainFile",
       [&] {
         // Read without waiting, so the box has to be open as soon as the action returns. It is
         // dismissed before the result is returned, whether or not the text matched.
         const bool shown = window->messageBox().controller().isOpen() &&
                            window->messageBox().controller().currentRequest()->message ==
                                "Export Fountain File functionality - Coming soon!";
         window->messageBox().controller().acceptDefault();
         return shown;
       }},
      {"shareWithOthers",
       [&] {
         const bool shown = window->messageBox().controller().isOpen() &&
                            window->messageBox().controller().currentRequest()->message ==
                                "No song is currently loaded. Please load a song first.";
         window->messageBox().controller().acceptDefault();
         return shown;
       }},
      {"showDebug", [&] { return !window->debugPanel().isHidden() && entry("showDebug")->text() == "✓ Show Debug"; }},
      {"lightHelper",
       [&] { return page.state.lightHelperActive && entry("lightHelper")->text() == "💡 Light Helper"; }},
      {"spectrum.low",
       [&] {
         // Both texts are checked, because choosing a range must also take the check away from the
         // previous one.
         return window->audio().viewStateSettings().spectrum == "low" && entry("spectrum.low")->text() ==
                "✓ Low (20-200 Hz)" && entry("spectrum.full")->text() == "Full Spectrum";
       }},
      {"bandScope", [&] { return window->audio().viewStateSettings().visualizationMode == "bandscope"; }},
      {"waveform", [&] { return !window->waveformBand().waveformVisible() && entry("waveform")->text() == "Waveform"; }},
      {"lyrics", [&] { return !window->markerBand().noteMarksVisible(); }},
      {"beatDetection", [&] { return !window->viewOptions().currentViewState().beatDetection; }},
      {"about",
       [&] {
         auto* about = window->findChild<AboutDialog*>();
         return about && about->isVisible() && about->findChild<QLabel*>("aboutVersion")->text() == "v3.3.5";
       }},
      {"systemInfo", [&] { return window->findChild<SystemInfoDialog*>() != nullptr; }},
      // Declined: no save dialog follows.
      {"startScreenRecording",
       [&] {
         return messageShown("The whole screen (every window, not just Tival) and the default microphone will be "
                             "recorded. Continue?") &&
                !window->messageBox().controller().isOpen();
       }},
      {"stopScreenRecording", [&] { return messageShown("No recording in progress"); }},
  };
  for (const auto& c : cases) {
    QAction* action = entry(c.id);
    // Stops the whole test when an action is missing, since the next line would call through a
    // null pointer.
    ASSERT_TRUE(action) << c.id;
    action->trigger();
    EXPECT_TRUE(c.done()) << c.id;
  }
}

// Opening one dropdown closes the other; a direct item opens no dropdown.
TEST_F(MenusWindowTest, OneDropdownAtATime) {
  QMenuBar* bar = window->menuBar();
  // Clicks the bar at the middle of the entry's own rectangle, so the dropdown opens the way it
  // does for a user rather than through a direct call.
  auto click = [&](QAction* a) { QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(a).center()); };
  QAction* file = menu("fileMenu")->menuAction();
  QAction* view = menu("viewMenu")->menuAction();
  click(file);
  // The File menu must be seen open first; otherwise the later check that it is closed would pass
  // even if it had never opened.
  ASSERT_TRUE(QTest::qWaitFor([&] { return menu("fileMenu")->isVisible(); }, 2000));
  click(view);
  ASSERT_TRUE(QTest::qWaitFor([&] { return menu("viewMenu")->isVisible(); }, 2000));
  EXPECT_FALSE(menu("fileMenu")->isVisible());
  // Leaves no popup open when the test ends and the window is torn down.
  menu("viewMenu")->hide();
}

TEST_F(MenusWindowTest, TheKeysButtonListsTheKeyTable) {
  QToolButton* keys = window->controlPanel().button("keys");
  ASSERT_TRUE(keys->isEnabled());
  keys->click();
  auto* dialog = window->findChild<ShortcutsDialog*>();
  ASSERT_TRUE(dialog && dialog->isVisible());
  QStringList expected;
  // The expected list is built from the dispatcher's own shortcuts, so the dialog cannot drift
  // from the key table. Three entries are then checked by their literal text, which also catches a
  // table that is empty or wrongly worded.
  for (const ShortcutText& s : window->keyDispatcher().shortcuts())
    expected << QString::fromStdString(s.keys + " = " + s.description);
  EXPECT_EQ(dialog->items(), expected);
  EXPECT_TRUE(expected.contains("Space = Play/Pause (when not typing)"));
  EXPECT_TRUE(expected.contains("M = drop a marker at the current time"));
  EXPECT_TRUE(expected.contains("Shift + B = Toggle visibility of orange beat markers"));
  dialog->findChild<QPushButton*>("shortcutsOk")->click();
  // A null result means that no shortcuts dialog is open over the window any more.
  EXPECT_EQ(WindowOverlay::openOver<ShortcutsDialog>(window.get()), nullptr);
}

// A handler that throws half-way through an edit: the boundary catches it,
// logs it, shows it once, and the grid is as it was.
TEST_F(MenusWindowTest, AThrowingHandlerLeavesTheShowUntouched) {
  std::vector<std::string> errors;
  // The sink refers to the local errors list, so the old sink has to be put back before this test
  // returns. That happens ahead of the first ASSERT, which could leave the function early.
  const Log::Sink old = Log::setSink([&](Log::Level level, std::string_view text) {
    if (level == Log::Level::Error) errors.emplace_back(text);
  });
  const int row = rows::FIRST_WATER;
  const std::uint64_t revision = page.state.revision;
  // The same failure is injected twice to separate logging from showing: both are logged, giving
  // two errors, but only one message box appears and none waits behind it.
  for (int i = 0; i < 2; ++i) {
    // Throwing from a timer callback puts the exception inside Qt's event handling, where the
    // boundary has to catch it, instead of in the test body.
    QTimer::singleShot(0, window.get(), [&] {
      EditTransaction tx = window->editor().begin(EditKind::Water, "Water");
      // The cell is announced to the transaction before it is written. The throw then destroys tx
      // before the edit is finished, and the checks below expect water code 0 and an unchanged
      // revision.
      tx.touch(row, 12);
      page.state.gridEls.at(row, 12).setWater(4);
      throw std::runtime_error("injected failure");
    });
    // Turns the event loop long enough for the timer to fire; without it the callback would not
    // run before the checks.
    QTest::qWait(20);
  }
  Log::setSink(old);
  EXPECT_EQ(page.state.gridEls.at(row, 12).waterCode, 0);
  EXPECT_EQ(page.state.revision, revision);
  ASSERT_EQ(errors.size(), 2u);
  // rfind with position 0 tests only the beginning, so the log text may go on with further detail
  // after the message.
  EXPECT_EQ(errors[0].rfind("🚨 GLOBAL ERROR CAUGHT: injected failure", 0), 0u) << errors[0];
  MessageBoxController& box = window->messageBox().controller();
  ASSERT_TRUE(box.isOpen());
  EXPECT_NE(box.currentRequest()->message.find("injected failure"), std::string::npos);
  EXPECT_EQ(box.waitingCount(), 0u) << "shown once";
  box.acceptDefault();
  // What has been shown is remembered outside this test, so it is cleared to let later tests see
  // their errors shown.
  ErrorBoundary::resetShown();
}

// A background job that throws is reported instead of ending the program.
TEST(ErrorBoundaryPoolTest, AThrowingPoolJobIsReported) {
  std::vector<std::string> errors;
  // The sink is called from a pool thread while this thread owns the list, so additions are made
  // under a lock. After waitForDone no job is running, and the list is read without it.
  std::mutex m;
  const Log::Sink old = Log::setSink([&](Log::Level level, std::string_view text) {
    std::lock_guard lock(m);
    if (level == Log::Level::Error) errors.emplace_back(text);
  });
  // A pool of its own, so that waitForDone waits for the jobs of this test and no others.
  QThreadPool pool;
  ThreadPoolExecutor executor(&pool);
  bool ranAfter = false;
  executor.run([] { throw std::runtime_error("decoder gave up"); });
  pool.waitForDone();
  // A second job shows that the pool still takes work after the first one threw.
  executor.run([&] { ranAfter = true; });
  pool.waitForDone();
  Log::setSink(old);
  ErrorBoundary::resetShown();
  EXPECT_TRUE(ranAfter);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind("🚨 UNHANDLED PROMISE REJECTION: decoder gave up", 0), 0u) << errors[0];
}

TEST(SystemInfoDialogTest, RatesAfter100msAndExportsRtf) {
  // Time moves only through advanceBy, which lets the test stop at 99 ms, one step before the
  // rating is due.
  ManualScheduler clock;
  FakePicker picker;
  picker.answer = "/tmp/out/system-info.rtf";
  std::vector<std::pair<std::string, std::string>> written;
  QWidget host;
  host.resize(800, 600);
  host.show();
  // The dialog gets its clock, file picker, file writer and GPU name from outside, so no file is
  // written and the GPU text is known in advance.
  SystemInfoDialog::Services services{clock, picker,
                                      [&](const std::string& path, const std::string& text) {
                                        written.emplace_back(path, text);
                                        return true;
                                      },
                                      [] { return std::string("llvmpipe"); }};
  SystemInfoDialog* dialog = SystemInfoDialog::showSystemInfoDialog(&host, services);
  EXPECT_EQ(dialog->titleLabel()->text(), "💻 System Information");
  EXPECT_EQ(dialog->info().gpu, "llvmpipe");
  EXPECT_NE(dialog->info().screen.find(" pixels"), std::string::npos);
  EXPECT_EQ(dialog->info().rating, "Testing...");
  clock.advanceBy(99);
  EXPECT_EQ(dialog->info().rating, "Testing...");
  clock.advanceBy(1);
  const QString rating = QString::fromStdString(dialog->info().rating);
  // Only the form is checked, because the score comes from timing real work and differs between
  // machines.
  EXPECT_TRUE(QRegularExpression("^\\d+% \\((Excellent|Good|Fair|Poor)\\)$").match(rating).hasMatch())
      << rating.toStdString();

  dialog->exportButton()->click();
  // The picker is offered a plain file name, while the text goes to the full path that it answers
  // with.
  EXPECT_EQ(picker.savesAsked, (std::vector<std::string>{"system-info.rtf"}));
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0].first, "/tmp/out/system-info.rtf");
  EXPECT_EQ(written[0].second, system_info::rtf(dialog->info()));

  picker.answer.reset();  // cancelled: nothing written
  dialog->exportButton()->click();
  EXPECT_EQ(written.size(), 1u);
  dialog->closeButton()->click();
  EXPECT_EQ(WindowOverlay::openOver<SystemInfoDialog>(&host), nullptr);
}

TEST(TrainingWindowTest, LessonsLoadPlayAndRememberTheirProgress) {
  // The same store serves both windows below, which is how the second one finds the progress left
  // by the first.
  MemorySettingsStore settings;
  std::vector<std::string> calls;
  TrainingWindow::Player player;
  // The flag tells whether the video starts at once: opening the window only loads the lesson,
  // while clicking a tile plays it.
  player.load = [&](const std::string& address, bool play) { calls.push_back(address + (play ? " play" : " load")); };
  player.pause = [&] { calls.push_back("pause"); };
  player.openPage = [&](const std::string& address) { calls.push_back("open " + address); };
  QWidget host;
  host.resize(1600, 1080);
  host.show();

  TrainingWindow* w = TrainingWindow::open(&host, settings, player);
  EXPECT_EQ(calls, (std::vector<std::string>{"https://training.norvane.com/video/Lesson_%201.mp4 load"}));
  EXPECT_EQ(w->lessonTitle()->text(), "Welcome To Tival");
  // Tiles are counted from 0 and the titles shown on them from 1, so tile 4 reads "Lesson 5".
  EXPECT_EQ(w->tile(4)->text(), "Lesson 5\nTimeline");
  EXPECT_FALSE(w->leftArrow()->isEnabled());
  EXPECT_TRUE(w->rightArrow()->isEnabled());
  w->rightArrow()->click();
  EXPECT_TRUE(w->leftArrow()->isEnabled());

  calls.clear();
  w->clickTile(4, true);  // Ctrl/Cmd+click: watched, not played
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(settings.get("watchedLessons"), "[4]");
  EXPECT_TRUE(w->tile(4)->property("watched").toBool());
  w->clickTile(1, false);
  EXPECT_EQ(calls, (std::vector<std::string>{"https://training.norvane.com/video/Lesson_2%20.mp4 play"}));
  EXPECT_EQ(settings.get("currentTrainingLesson"), "1");
  // The last lesson has no video and opens a page instead. It does not replace the current lesson
  // either: the reopened window below loads index 1, not 24.
  w->clickTile(24, false);
  EXPECT_EQ(calls.back(), "open https://www.norvane.com/downloads");
  w->videoFailed("Host not found");
  EXPECT_TRUE(w->notice()->isVisible());
  w->closeButton()->click();
  EXPECT_EQ(calls.back(), "pause");

  // Reopened (as after a restart): the lesson chosen last, addresses from the settings.
  settings.set("training.videoHost", "http://localhost:9/");
  calls.clear();
  TrainingWindow* again = TrainingWindow::open(&host, settings, player);
  // The host now comes from the settings instead of the built-in one, and the lesson is loaded but
  // not played.
  EXPECT_EQ(calls, (std::vector<std::string>{"http://localhost:9/video/Lesson_2%20.mp4 load"}));
  EXPECT_EQ(again->lessonTitle()->text(), "Installing the Software");
  EXPECT_TRUE(again->progress().isWatched(4));
}

}  // namespace
}  // namespace tival
