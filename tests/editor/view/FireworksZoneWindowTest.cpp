#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <string>

#include "colour/ColorLib.h"
#include "editor/FireworksZone.h"
#include "editor/view/FireworksZoneWindow.h"
#include "host/FileService.h"
#include "platform/SongPlayer.h"
#include "ports/SettingsStore.h"
#include "support/FakePicker.h"
#include "support/WavWriter.h"

namespace tival {
namespace {

std::string text(const QLabel* label) { return label->text().toStdString(); }
std::string text(const QPushButton* button) { return button->text().toStdString(); }

// A fireworks track: a 0.5 tone on the left (the music), full-scale
// timecode-like pulses on the right, 4 s at 22.05 kHz.
void writeTrack(const std::string& path) {
  const auto bytes = testing::makeWav(22050, 2, 22050 * 4, [](int channel, std::size_t i) {
    return channel == 0 ? 0.5 * std::sin(2 * M_PI * 440 * double(i) / 22050) : ((i / 40) % 2 ? 1.0 : -1.0);
  });
  QFile f(QString::fromStdString(path));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
}

struct ZoneWindowFixture {
  QTemporaryDir dir{"/tmp/tival-fwzone-XXXXXX"};
  std::string folder = dir.path().toStdString();
  std::string track = folder + "/FW-Tone.wav";
  FileService files{{folder}};
  MemorySettingsStore settings;
  FakePicker picker;
  QWidget editor;

  ZoneWindowFixture() {
    writeTrack(track);
    editor.resize(800, 600);
    editor.show();
  }
};

// The whole path of the window: the pending track opens at start-up, a
// click seeks, F marks the start, F again at the same place is refused,
// the mark button sets the end, and the saved file is the zone file.
TEST(FireworksZoneWindow, OpensThePendingTrackMarksAZoneAndSavesIt) {
  ZoneWindowFixture f;
  f.settings.set(FW_PENDING_PATH_KEY, f.track);
  f.picker.answer = f.folder + "/Saved Zone.fountain";

  FireworksZoneWindow* w = FireworksZoneWindow::open(&f.editor, f.files, f.settings, &f.picker);
  ASSERT_TRUE(w);
  EXPECT_TRUE(w->isWindow());
  EXPECT_EQ(w->windowTitle(), "Tival Fireworks Zone Editor");
  EXPECT_EQ(f.settings.get(FW_PENDING_PATH_KEY), std::nullopt) << "the key is removed once read";
  // Decoding runs off the UI thread; until it is back nothing can be played or marked.
  EXPECT_EQ(text(w->statusLabel()), "Decoding audio for waveform — please wait…");
  for (QPushButton* b : {w->playButton(), w->markStartButton(), w->markEndButton(), w->resetButton(), w->saveButton()})
    EXPECT_FALSE(b->isEnabled()) << text(b);

  ASSERT_TRUE(QTest::qWaitFor([&] { return w->hasTrack(); }, 20000));
  EXPECT_EQ(text(w->statusLabel()), "✅ FW-Tone.wav (0:04.0) — click to seek, F to mark zone");
  EXPECT_DOUBLE_EQ(w->durationSec(), 4.0);
  EXPECT_TRUE(w->playButton()->isEnabled() && w->markStartButton()->isEnabled() && w->markEndButton()->isEnabled());
  EXPECT_FALSE(w->resetButton()->isEnabled() || w->saveButton()->isEnabled());

  // One peak per pixel, from the left channel only (the right one is full scale).
  const int width = w->waveformView()->width();
  EXPECT_EQ(w->timelineView()->width(), width);
  EXPECT_EQ(w->timelineView()->height(), FireworksZoneWindow::TIMELINE_H);
  ASSERT_EQ(w->peaks().size(), static_cast<std::size_t>(width));
  for (float peak : w->peaks()) ASSERT_NEAR(peak, 0.5f, 0.02f);

  const int startX = width / 4;
  const double start = fwSeekTime(startX, w->pxPerSec(), 4.0);
  QTest::mouseClick(w->waveformView(), Qt::LeftButton, {}, QPoint(startX, 40));
  EXPECT_DOUBLE_EQ(w->player().getTime(), start);
  EXPECT_EQ(text(w->timeLabel()), fwTime(start));

  QTest::keyClick(w, Qt::Key_F);
  EXPECT_EQ(text(w->statusLabel()), "START marked at " + fwTime(start) + ". Press F at the END of fireworks.");
  EXPECT_EQ(text(w->zoneLabel()), "START: " + fwTime(start) + " — now mark END");
  EXPECT_EQ(text(w->markStartButton()), "✓ START set");
  EXPECT_TRUE(w->resetButton()->isEnabled());

  QTest::keyClick(w, Qt::Key_F);
  EXPECT_EQ(text(w->statusLabel()), "⚠ End time must be after start. Seek forward and press F again.");
  EXPECT_FALSE(w->zone().fwEnd().has_value());
  EXPECT_FALSE(w->saveButton()->isEnabled());

  const int endX = width * 3 / 4;
  const double end = fwSeekTime(endX, w->pxPerSec(), 4.0);
  QTest::mouseClick(w->waveformView(), Qt::LeftButton, {}, QPoint(endX, 40));
  w->markEndButton()->click();
  EXPECT_EQ(text(w->zoneLabel()),
            "Zone: " + fwTime(start) + " → " + fwTime(end) + " (" + fwTime(end - start) + ")");
  EXPECT_EQ(text(w->markEndButton()), "✓ END set");
  ASSERT_TRUE(w->saveButton()->isEnabled());

  // The drawing: a bar of peak 0.5 is hsl(210°, 60 %, 50 %) across the
  // middle; above the bars the view's background, tinted inside the zone.
  const QImage drawn = w->waveformView()->grab().toImage();
  const int middle = drawn.height() / 2;
  const int lightness = fwBar(w->peaks()[static_cast<std::size_t>(width / 8)], drawn.height()).lightnessPercent;
  EXPECT_EQ(lightness, 50);
  EXPECT_EQ(QColor(drawn.pixel(width / 8, middle)), QColor(QString::fromStdString(ColorLib::hslToHex(210, 60, 50))));
  EXPECT_EQ(QColor(drawn.pixel(width / 8, 2)), QColor("#0b1223"));
  const QColor tinted(drawn.pixel(width / 2, 2));
  EXPECT_NEAR(tinted.red(), 0.13 * 232 + 0.87 * 0x0b, 2);
  EXPECT_NEAR(tinted.green(), 0.13 * 108 + 0.87 * 0x12, 2);
  EXPECT_NEAR(tinted.blue(), 0.13 * 42 + 0.87 * 0x23, 2);

  w->saveButton()->click();
  ASSERT_EQ(f.picker.savesAsked.size(), 1u);
  EXPECT_EQ(f.picker.savesAsked[0], f.folder + "/FW-Tone.fountain");
  EXPECT_EQ(f.picker.kindsAsked.back().title, "Save Fountain File");
  EXPECT_EQ(f.picker.kindsAsked.back().filterName, "Fountain File");
  EXPECT_EQ(f.picker.kindsAsked.back().extension, "fountain");
  EXPECT_EQ(text(w->statusLabel()), "✅ Saved: " + *f.picker.answer);
  const FileResult<std::string> saved = f.files.readText(*f.picker.answer);
  ASSERT_TRUE(saved.ok()) << saved.error;
  EXPECT_EQ(*saved.value, fwZoneFileText("FW-Tone.wav", 4.0, start, end));

  // Space plays and pauses.
  QTest::keyClick(w, Qt::Key_Space);
  EXPECT_TRUE(w->player().isPlaying());
  EXPECT_EQ(text(w->playButton()), "⏸ Pause");
  QTest::keyClick(w, Qt::Key_Space);
  EXPECT_FALSE(w->player().isPlaying());
  EXPECT_EQ(text(w->playButton()), "▶ Play");

  w->resetButton()->click();
  EXPECT_EQ(text(w->statusLabel()), "Zone reset. Press F to mark the START.");
  EXPECT_EQ(text(w->zoneLabel()), "No zone defined");
  EXPECT_EQ(text(w->markStartButton()), "[ Mark START");
  EXPECT_FALSE(w->resetButton()->isEnabled() || w->saveButton()->isEnabled());

  // Back to the editor: this window goes, the editor stays.
  QPointer<FireworksZoneWindow> gone(w);
  w->backButton()->click();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(gone.isNull());
  EXPECT_TRUE(f.editor.isVisible());
}

// A track longer than the waveform decodes (here 2 s of 4 s): the bars
// cover the decoded half and the status says so, while seeking and marking
// still reach the whole track.
TEST(FireworksZoneWindow, ALongTrackShowsBarsOnlyWhereItWasDecoded) {
  ZoneWindowFixture f;
  f.picker.answer = f.track;
  FireworksZoneWindow* w = FireworksZoneWindow::open(&f.editor, f.files, f.settings, &f.picker);
  w->setDecodeLimitSec(2.0);
  w->openButton()->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return w->hasTrack(); }, 20000));
  EXPECT_DOUBLE_EQ(w->durationSec(), 4.0);
  EXPECT_EQ(text(w->statusLabel()),
            "✅ FW-Tone.wav (0:04.0) (waveform shows first 0:02.0 — full audio plays correctly)"
            " — click to seek, F to mark zone");
  const std::size_t width = w->peaks().size();
  for (std::size_t x = 0; x + 1 < width / 2; ++x) ASSERT_GT(w->peaks()[x], 0.4f) << x;
  for (std::size_t x = width / 2 + 1; x < width; ++x) ASSERT_EQ(w->peaks()[x], 0.0f) << x;

  QTest::mouseClick(w->waveformView(), Qt::LeftButton, {}, QPoint(static_cast<int>(width) - 2, 40));
  EXPECT_GT(w->player().getTime(), 3.9);
  w->markStartButton()->click();
  EXPECT_GT(*w->zone().fwStart(), 3.9);
  w->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Without a pending track the window waits with its start texts; the open
// dialog asks for audio, one window is open at a time, and a file the page
// may not read is reported.
TEST(FireworksZoneWindow, StartsEmptyAndReportsAFileItCannotRead) {
  ZoneWindowFixture f;
  FireworksZoneWindow* w = FireworksZoneWindow::open(&f.editor, f.files, f.settings, &f.picker);
  EXPECT_EQ(FireworksZoneWindow::open(&f.editor, f.files, f.settings, &f.picker), w);
  EXPECT_FALSE(w->hasTrack());
  EXPECT_EQ(text(w->statusLabel()), "Open an FW- audio file to begin.");
  EXPECT_EQ(text(w->zoneLabel()), "No zone defined");
  EXPECT_EQ(text(w->timeLabel()), "0:00.0");
  const std::pair<QPushButton*, const char*> buttons[] = {
      {w->openButton(), "📂 Open Audio"},       {w->playButton(), "▶ Play"},
      {w->markStartButton(), "[ Mark START"},   {w->markEndButton(), "Mark END ]"},
      {w->resetButton(), "✕ Reset Zone"},       {w->saveButton(), "💾 Save .fountain"},
      {w->backButton(), "← Back to Editor"}};
  for (const auto& [button, label] : buttons) EXPECT_EQ(text(button), label);

  // Keys and clicks do nothing without a track.
  QTest::keyClick(w, Qt::Key_F);
  QTest::mouseClick(w->waveformView(), Qt::LeftButton, {}, QPoint(100, 40));
  EXPECT_EQ(text(w->statusLabel()), "Open an FW- audio file to begin.");
  EXPECT_EQ(w->zone().step(), FireworksZone::Step::WaitingForStart);

  f.picker.answer = "/etc/FW-outside.wav";
  w->openButton()->click();
  ASSERT_EQ(f.picker.kindsAsked.size(), 1u);
  EXPECT_EQ(f.picker.kindsAsked[0].title, "Open Fireworks Audio File");
  EXPECT_EQ(f.picker.kindsAsked[0].filterName, "Audio");
  EXPECT_EQ(f.picker.kindsAsked[0].extension, "mp3 wav m4a flac aac ogg");
  EXPECT_TRUE(w->statusLabel()->text().startsWith("⚠ Could not read file: ")) << text(w->statusLabel());
  EXPECT_GT(w->statusLabel()->text().size(), QString("⚠ Could not read file: ").size());
  EXPECT_FALSE(w->playButton()->isEnabled());
  w->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
}  // namespace tival
