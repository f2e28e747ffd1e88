/*
 * Drives the latency calibration of the sync palette the way a user would, with a fake player and
 * a playback position the test sets itself. Taps are measured against the known click times and
 * become a pending offset, which reaches the save callback when Save is clicked. Reopening the
 * palette starts again from the value the getter returns.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include "audio/LatencyCalibration.h"
#include "audio/view/AudioSyncPalette.h"

namespace tival {
namespace {

TEST(AudioSyncPalette, CalibrationTapsBecomeThePendingOffset) {
  QWidget window;
  window.resize(800, 600);
  // 99 is no offset the test can produce, so it shows whether the save callback has run.
  double saved = 99;
  AudioSyncPalette palette([] { return 0.0; }, [&](double s) { saved = s; }, &window);
  EXPECT_FALSE(palette.button("Tap")->isVisibleTo(&window)) << "no calibration without a click player";
  int played = 0;
  double heard = 0;  // the listener's place in the clicks, as the output reports it
  palette.setCalibration([&] { ++played; }, [&] { return heard; });
  palette.open();
  palette.tap();  // not calibrating: ignored
  palette.button(QString::fromUtf8("\xF0\x9F\x8E\xAF Calibrate"))->click();
  EXPECT_EQ(played, 1);
  const auto clicks = LatencyCalibration::clickTimes();
  // Six taps, alternating between the T key and tap(), so both ways must feed the same
  // measurement.
  for (int k = 2; k < 8; ++k) {
    heard = clicks[static_cast<std::size_t>(k)] + 0.15;  // tapped 150 ms after each click
    if (k % 2) palette.tap();
    else QTest::keyClick(&palette, Qt::Key_T);
  }
  EXPECT_EQ(palette.calibrationLabel()->text(), "Tap along with the clicks: 6 tap(s)");
  palette.finishCalibration();
  // The sign is reversed: taps 0.15 s late give an offset of -0.15.
  EXPECT_DOUBLE_EQ(palette.pendingOffset(), -0.15);
  EXPECT_EQ(palette.valueLabel()->text(), "-0.1s");  // one decimal, as the slider shows it
  EXPECT_EQ(saved, 99) << "only Save applies it";
  palette.button("Save")->click();
  EXPECT_DOUBLE_EQ(saved, -0.15);

  palette.open();
  palette.button(QString::fromUtf8("\xF0\x9F\x8E\xAF Calibrate"))->click();
  palette.finishCalibration();  // no taps
  EXPECT_EQ(palette.calibrationLabel()->text(), "Not enough taps near the clicks to measure. Try again.");
  EXPECT_DOUBLE_EQ(palette.pendingOffset(), 0.0) << "a failed measurement leaves the pending value";
}

}  // namespace
}  // namespace tival
