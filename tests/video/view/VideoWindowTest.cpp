// The fountain view recorded with the song, and the show rendered as a
// video, from the window's Other menu.
#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "app/view/MainWindow.h"
#include "app/view/MessageBoxView.h"
#include "host/HostContext.h"
#include "page/PageContext.h"
#include "ports/Executor.h"
#include "ports/ManualScheduler.h"
#include "ports/SettingsStore.h"
#include "support/VideoProbe.h"
#include "support/WavWriter.h"
#include "video/VideoCapture.h"
#include "video/view/ShowVideoExport.h"
#include "video/view/SimulatorRecorder.h"

namespace tival {
namespace {

// Fixture that builds the real main window over in-memory settings, an inline pool and a
// hand-moved clock, so each test drives the actual menu, buttons and message box. Recording and
// rendering still run in real time: the tests pump the Qt event loop with qWait and qWaitFor, and
// check the finished files with a probe.
class VideoWindowTest : public ::testing::Test {
 protected:
  VideoWindowTest()
      : host(pool, "/tmp", [](std::string*) { return std::optional<std::filesystem::path>("/tmp"); }),
        page(clock, settings) {
    // Set before the window is built, so that code reading it during construction or start already
    // sees it.
    qputenv("TIVAL_SILENT_AUDIO", "1");
    MainWindow::Options options;
    options.askForLicence = false;
    window = std::make_unique<MainWindow>(page, host, options);
    window->show();
    window->start();
    // The manual clock moves only when told to, so startup work scheduled within this span gets
    // its turn before the test body begins.
    clock.advanceBy(3000);
  }
  // Writes a two-second stereo tone to the temporary folder and opens it. The file name matters:
  // the tests expect "Night Show-recording.webm" beside it. An ASSERT that fails here ends only
  // this helper, not the calling test.
  void openSong() {
    song = dir.filePath("Night Show.wav");
    const auto wav = testing::toneWav(44100, 2, 2.0);
    QFile f(song);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char*>(wav.data()), static_cast<qint64>(wav.size()));
    f.close();
    window->openSongPath(song);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->messageBox().isVisible(); }, 5000));
    answerAll();
  }
  // Loops because accepting one message can bring up another; it returns only once the box stays
  // hidden.
  void answerAll() {
    while (window->messageBox().isVisible()) window->messageBox().controller().acceptDefault();
  }
  QAction* entry(const char* id) { return window->menuBar()->findChild<QAction*>(QString(id) + "Action"); }
  // Returns as soon as a message shows, with ms as the upper limit, and accepts it so that the
  // next wait starts with a closed box. A timeout gives a readable marker, which then appears in
  // the failed comparison.
  std::string waitForMessage(int ms) {
    if (!QTest::qWaitFor([&] { return window->messageBox().isVisible(); }, ms)) return "(no message)";
    // Copied before acceptDefault, which ends the request the text belongs to.
    const std::string text = window->messageBox().controller().currentRequest()->message;
    window->messageBox().controller().acceptDefault();
    return text;
  }

  // Declaration order matters: pool comes before host, and clock and settings before page, because
  // each is passed to the later constructor. The window is destroyed before the contexts it uses.
  InlineExecutor pool;
  HostContext host;
  ManualScheduler clock;
  MemorySettingsStore settings;
  PageContext page;
  std::unique_ptr<MainWindow> window;
  QTemporaryDir dir{"/tmp/tival-video-XXXXXX"};
  QString song;
};

TEST(VideoCaptureTest, PlacesTheViewAndNamesTheFileByTheSong) {
  const struct {
    // The numbers fit a 1920 by 1080 frame, with the view scaled to fit and centred. For 800 by
    // 900 the scale is min(2.4, 1.2) = 1.2, the width becomes 960, and x is (1920 - 960) / 2 =
    // 480.
    double w, h, scale, x, y;
  } placements[] = {{1600, 450, 1.2, 0, 270}, {1600, 900, 1.2, 0, 0}, {800, 900, 1.2, 480, 0}, {3200, 900, 0.6, 0, 270}};
  for (const auto& p : placements) {
    const RecordingPlacement got = recordingPlacement(p.w, p.h);
    EXPECT_DOUBLE_EQ(got.scale, p.scale);
    EXPECT_DOUBLE_EQ(got.x, p.x);
    EXPECT_DOUBLE_EQ(got.y, p.y);
  }
  EXPECT_EQ(recordingPathFor("/Users/a/Shows/Song.mp3", "Song.mp3"), "/Users/a/Shows/Song-recording.webm");
  // Only the last extension is dropped, so a dot inside the song name survives.
  EXPECT_EQ(recordingPathFor("Song.v2.mp3", "Song.v2.mp3"), "Song.v2-recording.webm");
  // With neither path nor name, the base name falls back to "recording", hence the doubled word.
  EXPECT_EQ(recordingPathFor(std::nullopt, ""), "recording-recording.webm");
}

TEST_F(VideoWindowTest, TheRecordButtonRecordsTheViewWithTheSong) {
  auto* recorder = window->findChild<SimulatorRecorder*>();
  ASSERT_TRUE(recorder);
  QPushButton* button = recorder->button();
  EXPECT_TRUE(button->isHidden());
  entry("recordVideo")->trigger();
  EXPECT_TRUE(button->isVisible());
  EXPECT_EQ(button->text(), "⏺ Record");
  EXPECT_EQ(button->toolTip(), "Record animation");

  // Without a song, the click must end in a message and leave the recorder idle.
  button->click();
  EXPECT_EQ(waitForMessage(500), "Please load an audio file first");
  EXPECT_FALSE(recorder->isRecording());

  openSong();
  button->click();
  ASSERT_TRUE(recorder->isRecording());
  EXPECT_FALSE(button->styleSheet().isEmpty()) << "tinted while recording";
  // Playback starts from 0 half a second in; frames and sound are taken meanwhile.
  ASSERT_TRUE(QTest::qWaitFor([&] { return page.state.isPlaying; }, 3000));
  // Real time must pass here, since the packet count checked below depends on frames gathered
  // while playing.
  QTest::qWait(700);
  button->click();
  // Saving outlasts the click, so the file may be probed only after the success message.
  EXPECT_TRUE(recorder->isSaving());
  const std::string saved = waitForMessage(20000);
  const std::string path = dir.filePath("Night Show-recording.webm").toStdString();
  EXPECT_EQ(saved, "Recording saved successfully!\n\nFile: " + path);
  EXPECT_FALSE(recorder->isRecording());
  EXPECT_TRUE(button->styleSheet().isEmpty());
  const test::VideoStreams streams = test::probeVideo(path);
  EXPECT_EQ(streams.videoCodec, "vp9");
  EXPECT_EQ(streams.audioCodec, "opus");
  EXPECT_GT(streams.videoPackets, 5);
  // Every frame the recorder counts as encoded must have reached the file.
  EXPECT_EQ(streams.videoPackets, recorder->encodedFrames());

  // The menu entry is a toggle: the second trigger hides the button that the first one showed.
  entry("recordVideo")->trigger();
  EXPECT_TRUE(button->isHidden());
}

TEST_F(VideoWindowTest, ClosingTheWindowWhileRecordingSavesTheVideo) {
  openSong();
  auto* recorder = window->findChild<SimulatorRecorder*>();
  recorder->start();
  ASSERT_TRUE(recorder->isRecording());
  QTest::qWait(400);
  // Destroying the window has to finish the file before returning, because the probe follows with
  // no event loop in between. The recorder pointer, found as a child of the window, must not be
  // used after this.
  window.reset();
  const test::VideoStreams streams = test::probeVideo(dir.filePath("Night Show-recording.webm").toStdString());
  EXPECT_EQ(streams.videoCodec, "vp9");
  EXPECT_GT(streams.videoPackets, 0);
}

TEST_F(VideoWindowTest, RenderVideoWritesTheShowAndCanBeCancelled) {
  openSong();
  auto* exporter = window->findChild<ShowVideoExport*>();
  ASSERT_TRUE(exporter);
  const std::string path = dir.filePath("Night Show-video.webm").toStdString();
  exporter->renderTo(path);
  EXPECT_TRUE(exporter->isRunning());
  const std::string message = waitForMessage(60000);
  // Only the start is compared, so the message may carry further text after the path.
  EXPECT_TRUE(message.starts_with("Video saved successfully!\n\nFile: " + path)) << message;
  const test::VideoStreams streams = test::probeVideo(path);
  EXPECT_EQ(streams.videoPackets, 60);  // 2 s at 30 frames per second
  EXPECT_EQ(streams.audioCodec, "opus");

  // Cancelled: no message, no file, the previous video stays.
  exporter->renderTo(path + ".second.webm");
  ASSERT_TRUE(exporter->progress());
  // Emitting the signal directly stands in for the user pressing cancel. The export stops
  // asynchronously, so the test waits for isRunning to clear.
  emit exporter->progress()->canceled();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !exporter->isRunning(); }, 20000));
  // Gives a late message time to appear, so that the check for no message means something.
  QTest::qWait(50);
  EXPECT_FALSE(window->messageBox().isVisible());
  EXPECT_FALSE(QFile::exists(QString::fromStdString(path + ".second.webm")));
  EXPECT_TRUE(QFile::exists(QString::fromStdString(path)));
}

}  // namespace
}  // namespace tival
