/*
 * Checks Transport's seeking, playing, looping and scrolling without a window: the hooks write
 * into the fields of Fixture, and the settings live in memory. Time moves only when a test
 * advances the scheduler or sets the song, which makes delays such as the 150 ms return testable
 * to the millisecond. The band is drawn at 200 pixels a second, or 20 a column, with time zero 140
 * pixels from its left end, and the visible part is 1600 pixels wide.
 */
#include <gtest/gtest.h>

#include "audio/Transport.h"
#include "document/GridModel.h"
#include "ports/SettingsStore.h"
#include "support/FakeSongClock.h"

namespace tival {
namespace {

struct Fixture {
  ManualScheduler clock;
  testing::FakeSongClock song{clock, 60};
  MemorySettingsStore settings;
  State state;
  Transport transport{state, song, clock, settings};
  // Both scroll hooks use this field, so each smooth scrolling step starts from the value the step
  // before it wrote.
  int bandScroll = 0;
  double playheadX = -1;
  double shownTime = -1;
  std::vector<int> rendered;
  std::vector<int> primed;
  int stopPlaybackMessages = 0;
  std::vector<double> markers;

  Fixture() {
    setDuration(state, 60);
    build(state);
    Transport::Hooks h;
    h.setPlayheadsX = [this](double x) { playheadX = x; };
    h.showTime = [this](double t) { shownTime = t; };
    h.bandScrollX = [this] { return bandScroll; };
    h.bandWidth = [] { return 1600; };
    h.setBandScrollX = [this](int x) { bandScroll = x; };
    h.renderToColumn = [this](int col) { rendered.push_back(col); };
    h.primeEngine = [this](int col) { primed.push_back(col); };
    h.postStopPlayback = [this] { ++stopPlaybackMessages; };
    h.markerTimes = [this] { return markers; };
    transport.setHooks(h);
    transport.initControls();
  }
};

TEST(Transport, SeekCentresBeforeTwoSecondsAndLocksAfter) {
  Fixture f;
  f.transport.seekTo(1.9);
  EXPECT_EQ(f.bandScroll, 0);  // 140 + 380 − 800 < 0
  f.transport.seekTo(5.0);
  // From two seconds on, the playhead is held 200 pixels from the left edge of the view: 140 +
  // 1000 - 200 = 940.
  EXPECT_EQ(f.bandScroll, 140 + 1000 - 200);
  EXPECT_EQ(f.state.lastEditedColumn, 50);
  // Exactly 2.0 s already counts as locked. Centring would give 140 + 400 - 800, which is below
  // zero, and so a scroll of 0 instead of 340.
  f.transport.seekTo(2.0);
  EXPECT_EQ(f.bandScroll, 140 + 400 - 200);
  EXPECT_DOUBLE_EQ(f.playheadX, 400);
  EXPECT_DOUBLE_EQ(f.song.getTime(), 2.0);
  f.transport.seekTo(99);
  EXPECT_DOUBLE_EQ(f.song.getTime(), 60);
  // A NaN is ignored, not clamped, so the song stays at the 60 s that the seek to 99 was limited
  // to.
  f.transport.seekTo(std::nan(""));
  EXPECT_DOUBLE_EQ(f.song.getTime(), 60);
  // The same column is not previewed again unless forced.
  const auto before = f.rendered.size();
  // The song was at column 600. Both of these times lie in column 599, so only the first seek adds
  // a preview.
  f.transport.seekTo(59.95);
  f.transport.seekTo(59.99);
  EXPECT_EQ(f.rendered.size(), before + 1);
  f.transport.seekTo(59.99, true, true);
  EXPECT_EQ(f.rendered.size(), before + 2);
}

TEST(Transport, EditModeStopReturnsToTheLastEditedColumnAfter150ms) {
  Fixture f;
  f.transport.seekTo(12.0);
  EXPECT_EQ(f.state.lastEditedColumn, 120);
  f.transport.togglePlay();
  EXPECT_TRUE(f.state.isPlaying);
  EXPECT_EQ(f.primed.back(), 120);
  f.clock.advanceBy(18000);
  EXPECT_NEAR(f.song.getTime(), 30.0, 1e-6);
  // Clears the earlier previews, so that the check at the end sees only the one made by the
  // return.
  f.rendered.clear();
  f.transport.togglePlay();
  EXPECT_FALSE(f.state.isPlaying);
  EXPECT_EQ(f.stopPlaybackMessages, 1);
  // The song rests where it stopped until the full 150 ms are over, and only then goes back to
  // column 120, which is 12.0 s.
  f.clock.advanceBy(149);
  EXPECT_NEAR(f.song.getTime(), 30.0, 1e-6);
  f.clock.advanceBy(1);
  EXPECT_DOUBLE_EQ(f.song.getTime(), 12.0);
  EXPECT_EQ(f.rendered, (std::vector<int>{120}));
}

TEST(Transport, ASongLoadedWithin150msOfAStopKeepsItsPlayhead) {
  Fixture f;
  f.transport.seekTo(12.0);
  f.transport.togglePlay();
  f.clock.advanceBy(5000);
  f.transport.togglePlay();
  f.clock.advanceBy(100);
  // The return is still due in 50 ms. If it were not cancelled, it would move the newly loaded
  // song from 0 to 12.0 s.
  f.transport.cancelPendingReturn();  // what a song load does
  f.song.setTime(0);
  f.clock.advanceBy(500);
  EXPECT_DOUBLE_EQ(f.song.getTime(), 0);
}

TEST(Transport, MarkerModeRestartsWhereItStoppedOrWasClicked) {
  Fixture f;
  f.transport.setMarkerMode(true);
  EXPECT_EQ(f.settings.get("markerMode"), "true");
  f.transport.togglePlay();
  f.clock.advanceBy(30000);
  f.transport.togglePlay();
  f.clock.advanceBy(1000);
  EXPECT_NEAR(f.song.getTime(), 30.0, 1e-6);  // no return in Marker Mode
  f.transport.togglePlay();
  EXPECT_NEAR(f.song.getTime(), 30.0, 1e-6);
  f.transport.togglePlay();
  // The position is in pixels from time zero, without the 140 pixel margin: 2000 pixels are 10 s,
  // or column 100.
  f.transport.clickBand(10.0 * 200);
  EXPECT_EQ(f.state.lastEditedColumn, 100);
  f.transport.togglePlay();
  EXPECT_NEAR(f.song.getTime(), 10.0, 1e-6);
}

TEST(Transport, TheEndRendersTheFinalColumnAndRestartsAfter50ms) {
  Fixture f;
  f.transport.seekTo(58.0);
  f.transport.togglePlay();
  f.clock.advanceBy(2000);
  f.rendered.clear();
  // The test reports the end itself. The last column is previewed and the song goes back to 0 at
  // once, while playing resumes only 50 ms later.
  f.transport.onEnded();
  EXPECT_FALSE(f.state.isPlaying);
  EXPECT_EQ(f.rendered, (std::vector<int>{600}));
  EXPECT_DOUBLE_EQ(f.song.getTime(), 0);
  f.clock.advanceBy(49);
  EXPECT_FALSE(f.state.isPlaying);
  f.clock.advanceBy(1);
  EXPECT_TRUE(f.state.isPlaying);
  EXPECT_EQ(f.primed.back(), 0);
}

TEST(Transport, LoopSelectionLimitsAndTheJumpWithinOneFrame) {
  Fixture f;
  // Dragged either way, never longer than 30 s.
  f.transport.beginLoopSelection(40 * 200);
  f.transport.moveLoopSelection(90 * 200);
  // The anchor at 40 s stays fixed and the dragged end gives way: 90 s is cut to 70, and a drag
  // back to 1 s is cut to 10.
  EXPECT_DOUBLE_EQ(f.transport.loopEnd(), 70);
  f.transport.moveLoopSelection(1 * 200);
  EXPECT_DOUBLE_EQ(f.transport.loopStart(), 10);
  f.transport.endLoopSelection();
  EXPECT_TRUE(f.transport.hasLoopSelection());

  // A Shift-click without movement gives no selection and no seek.
  f.song.setTime(3.0);
  f.transport.beginLoopSelection(20 * 200);
  f.transport.endLoopSelection();
  EXPECT_FALSE(f.transport.hasLoopSelection());
  EXPECT_DOUBLE_EQ(f.song.getTime(), 3.0);
  f.transport.toggleLoop();  // nothing to loop
  EXPECT_FALSE(f.state.isPlaying);

  f.transport.beginLoopSelection(5 * 200);
  f.transport.moveLoopSelection(6 * 200);
  f.transport.endLoopSelection();
  f.transport.toggleLoop();
  EXPECT_TRUE(f.state.isPlaying);
  EXPECT_NEAR(f.song.getTime(), 5.0, 1e-9);
  // Starting the loop may prime and preview too, so both lists are emptied to leave only what the
  // jump back does.
  f.primed.clear();
  f.rendered.clear();
  // Past the loop's end, the next frame is already back at its start, and
  // the loop's first column drives the fountain again.
  f.clock.advanceBy(1000 + Transport::FRAME_INTERVAL_MS);
  EXPECT_LT(f.song.getTime(), 5.0 + 2 * Transport::FRAME_INTERVAL_MS / 1000);
  EXPECT_EQ(f.primed, (std::vector<int>{50}));
  EXPECT_EQ(f.rendered, (std::vector<int>{50}));
  f.transport.toggleLoop();
  EXPECT_FALSE(f.state.isPlaying);
}

TEST(Transport, TypedTimes) {
  // With minutes given, the seconds must stay below 60, so 1:75 fails while a plain 65 is
  // accepted. One decimal is allowed, two are not.
  struct Case {
    const char* text;
    std::optional<double> seconds;
  };
  for (const Case& c : {Case{"1:05.5", 65.5}, Case{"65", 65.0}, Case{"1:75", std::nullopt}, Case{"0:07", 7.0},
                        Case{"12.3", 12.3}, Case{"1:5", 65.0}, Case{"1:05.55", std::nullopt},
                        Case{"abc", std::nullopt}, Case{"", std::nullopt}, Case{"-3", std::nullopt}}) {
    const auto t = parseTypedTime(c.text);
    // An assertion that ends the test on a mismatch is needed here, because the next line reads
    // the expected value whenever a time was parsed.
    ASSERT_EQ(t.has_value(), c.seconds.has_value()) << c.text;
    if (t) EXPECT_NEAR(*t, *c.seconds, 1e-9) << c.text;
  }
  Fixture f;
  EXPECT_TRUE(f.transport.enterTypedTime("0:42.5"));
  EXPECT_DOUBLE_EQ(f.song.getTime(), 42.5);
  EXPECT_FALSE(f.transport.enterTypedTime("1:75"));
  EXPECT_DOUBLE_EQ(f.song.getTime(), 42.5);
}

TEST(Transport, MarkersJumpsAndNudges) {
  Fixture f;
  f.markers = {4.0, 10.0, 20.0};
  f.transport.seekTo(10.0);
  f.transport.previousMarker();
  EXPECT_DOUBLE_EQ(f.song.getTime(), 4.0);
  f.transport.previousMarker();
  EXPECT_DOUBLE_EQ(f.song.getTime(), 4.0);  // none before: stays
  f.transport.nextMarker();
  EXPECT_DOUBLE_EQ(f.song.getTime(), 10.0);

  // The sign is dropped and 15 is stored. Jumping back 15 s from 10 s then stops at 0.
  f.transport.setJumpBackSec(-15);
  EXPECT_EQ(f.settings.get("jumpBackSec"), "15");
  f.transport.jumpBack();
  EXPECT_DOUBLE_EQ(f.song.getTime(), 0.0);
  f.transport.jumpForward();
  EXPECT_DOUBLE_EQ(f.song.getTime(), 10.0);
  f.transport.nudge(+1);
  EXPECT_DOUBLE_EQ(f.song.getTime(), 10.1);
  // A nudge is 0.1 s, so going back from 0.04 s would end below zero and is held at 0.
  f.transport.seekTo(0.04);
  f.transport.nudge(-1);
  EXPECT_DOUBLE_EQ(f.song.getTime(), 0.0);

  f.settings.set("jumpFwdSec", "25");
  f.settings.set("jumpBackSec", "7");
  // These values were written straight to the store, so initControls has to run again before
  // Transport uses them.
  f.transport.initControls();
  EXPECT_EQ(f.transport.jumpForwardSec(), 25);
  EXPECT_EQ(f.transport.jumpBackSec(), 10);  // not one of the offered amounts
}

TEST(Transport, SyncOffsetMovesOnlyTheDrawnPlayhead) {
  Fixture f;
  f.transport.setAudioSyncOffset(0.5);
  f.transport.seekTo(3.0);
  EXPECT_DOUBLE_EQ(f.playheadX, 600);  // seeks ignore the offset
  f.transport.togglePlay();
  f.clock.advanceBy(Transport::FRAME_INTERVAL_MS);
  // The offset of 0.5 s moves the drawn playhead 100 pixels to the right, while the time shown
  // remains the song's own.
  EXPECT_NEAR(f.playheadX, 200 * (f.song.getTime() + 0.5), 1e-9);
  EXPECT_NEAR(f.shownTime, f.song.getTime(), 1e-9);
  f.transport.setAudioSyncOffset(9);
  EXPECT_DOUBLE_EQ(f.transport.audioSyncOffset(), 5);
}

TEST(Transport, FollowScrollsSmoothlyNearTheRightEdge) {
  Fixture f;
  f.transport.seekTo(1.0);
  EXPECT_EQ(f.bandScroll, 0);
  f.transport.togglePlay();
  // At 2.5 s the playhead (140 + 500) is past 1600 − 1200: follow 15 % a frame.
  f.clock.advanceBy(1500);
  const int before = f.bandScroll;
  f.clock.advanceBy(Transport::FRAME_INTERVAL_MS);
  EXPECT_GT(f.bandScroll, before);
  // The scroll aims at the playhead's position less 400 pixels, about 240 at 2.5 s. Each frame
  // covers only part of the gap, so it must still be short of that target.
  const double p = 140 + 200 * f.song.getTime();
  EXPECT_LT(f.bandScroll, p - 1600 + 1200);
}

TEST(Transport, PlayWithoutASongOpensTheDialog) {
  Fixture f;
  f.song.loaded = false;
  int dialogs = 0;
  Transport::Hooks h;
  h.openSongDialog = [&] { ++dialogs; };
  // Only the dialog hook is filled in here, so pressing play without a song must open the dialog
  // without relying on the others.
  f.transport.setHooks(h);
  f.transport.togglePlay();
  EXPECT_EQ(dialogs, 1);
  EXPECT_FALSE(f.state.isPlaying);
}

}  // namespace
}  // namespace tival
