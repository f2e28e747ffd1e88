#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "editor/FireworksZone.h"

namespace tival {
namespace {

using Step = FireworksZone::Step;

// Tenths are cut, never rounded up: 59.99 s is still "0:59.9", and a time
// that is a whole tenth in decimal stays that tenth despite binary fractions.
TEST(FireworksZone, TimesShowMinutesSecondsAndTenthsRoundedDown) {
  const std::pair<double, const char*> cases[] = {
      {0, "0:00.0"},      {0.3, "0:00.3"},     {0.09, "0:00.0"},  {5.38, "0:05.3"}, {59.99, "0:59.9"},
      {60, "1:00.0"},     {65.39, "1:05.3"},   {210, "3:30.0"},   {3599.95, "59:59.9"},
      {3600, "60:00.0"},  {-2, "0:00.0"},      {std::nan(""), "0:00.0"}};
  for (const auto& [seconds, text] : cases) EXPECT_EQ(fwTime(seconds), text) << seconds;
}

// The marking steps with every text they show: start, a refused end at
// the same position, the end, ignored presses once done, and the reset.
TEST(FireworksZone, MarkingGoesStartThenEndAndIgnoresPressesUntilReset) {
  FireworksZone zone;
  EXPECT_EQ(zone.zoneText(), "No zone defined");
  EXPECT_EQ(zone.startButtonText(), "[ Mark START");
  EXPECT_EQ(zone.endButtonText(), "Mark END ]");
  EXPECT_FALSE(zone.canReset());
  EXPECT_FALSE(zone.canSave());

  EXPECT_EQ(zone.mark(65.39), "START marked at 1:05.3. Press F at the END of fireworks.");
  EXPECT_EQ(zone.step(), Step::WaitingForEnd);
  EXPECT_EQ(zone.zoneText(), "START: 1:05.3 — now mark END");
  EXPECT_EQ(zone.startButtonText(), "✓ START set");
  EXPECT_EQ(zone.endButtonText(), "Mark END ]");
  EXPECT_TRUE(zone.canReset());
  EXPECT_FALSE(zone.canSave());

  // F twice at the same position (and before the start) leaves the end unset.
  for (double before : {65.39, 10.0}) {
    EXPECT_EQ(zone.mark(before), "⚠ End time must be after start. Seek forward and press F again.");
    EXPECT_EQ(zone.step(), Step::WaitingForEnd);
    EXPECT_FALSE(zone.fwEnd().has_value());
    EXPECT_EQ(zone.fwStart(), 65.39);
    EXPECT_EQ(zone.zoneText(), "START: 1:05.3 — now mark END");
  }

  EXPECT_EQ(zone.mark(130.0), "Zone defined (1:04.6). Click 💾 Save .fountain to continue.");
  EXPECT_EQ(zone.step(), Step::Done);
  EXPECT_EQ(zone.fwEnd(), 130.0);
  EXPECT_EQ(zone.zoneText(), "Zone: 1:05.3 → 2:10.0 (1:04.6)");
  EXPECT_EQ(zone.endButtonText(), "✓ END set");
  EXPECT_TRUE(zone.canSave());

  // Done: presses change nothing until the zone is reset.
  EXPECT_EQ(zone.mark(200.0), std::nullopt);
  EXPECT_EQ(zone.fwStart(), 65.39);
  EXPECT_EQ(zone.fwEnd(), 130.0);

  EXPECT_EQ(zone.reset(), "Zone reset. Press F to mark the START.");
  EXPECT_EQ(zone.step(), Step::WaitingForStart);
  EXPECT_FALSE(zone.fwStart() || zone.fwEnd());
  EXPECT_EQ(zone.zoneText(), "No zone defined");
  EXPECT_EQ(zone.startButtonText(), "[ Mark START");
  EXPECT_EQ(zone.endButtonText(), "Mark END ]");
  EXPECT_FALSE(zone.canReset() || zone.canSave());
  EXPECT_EQ(zone.mark(3.0), "START marked at 0:03.0. Press F at the END of fireworks.");
}

TEST(FireworksZone, MajorTicksAreTheFirstSpacingAtLeast120PixelsApart) {
  struct Case {
    double pxPerSec, majorSec, minorSec;
  };
  const Case cases[] = {
      {1.0, 120, 24},    // a 20-minute track in a 1,200 px view
      {12.0, 10, 2},     // 10 s is already 120 px
      {11.9, 30, 6},     // just under: the next step
      {4.0, 30, 6},      {2.0, 60, 12},  {0.4, 300, 60},
      {0.2, 600, 120},   // 600 s is exactly 120 px
      {0.1, 600, 120},   // no step is wide enough
  };
  for (const Case& c : cases) {
    const FwTickSpacing s = fwTickSpacing(c.pxPerSec);
    EXPECT_EQ(s.majorSec, c.majorSec) << c.pxPerSec;
    EXPECT_EQ(s.minorSec, c.minorSec) << c.pxPerSec;
  }
}

TEST(FireworksZone, TicksRunToTheRoundedUpDurationWithLabelsOnMajorTicks) {
  // 20 minutes at 1 px/s: every 24 s, the fifth of each a labelled major.
  const std::vector<FwTick> ticks = fwTicks(1200, 1.0);
  ASSERT_EQ(ticks.size(), 51u);  // 0, 24, …, 1200
  for (std::size_t i = 0; i < ticks.size(); ++i) {
    const bool major = i % 5 == 0;
    EXPECT_EQ(ticks[i].x, 24.0 * i + 0.5) << i;
    EXPECT_EQ(ticks[i].heightPx, major ? FW_MAJOR_TICK_PX : FW_MINOR_TICK_PX) << i;
    EXPECT_EQ(ticks[i].label.empty(), !major) << i;
  }
  EXPECT_EQ(ticks[5].label, "2:00");
  EXPECT_EQ(ticks[50].label, "20:00");

  // 25.2 s in 600 px (23.8 px/s): major 10 s, minor 2 s, up to 26 s.
  const std::vector<FwTick> short_ = fwTicks(25.2, 600 / 25.2);
  ASSERT_EQ(short_.size(), 14u);
  EXPECT_EQ(short_[5].label, "0:10");
  EXPECT_EQ(short_[5].x, std::round(10 * 600 / 25.2) + 0.5);
  EXPECT_EQ(short_[13].heightPx, FW_MINOR_TICK_PX);  // 26 s

  EXPECT_TRUE(fwTicks(0, 1.0).empty());
  EXPECT_TRUE(fwTicks(10, 0).empty());
}

SampleBuffer constantSamples(int rate, std::size_t count, float value) {
  SampleBuffer b;
  b.sampleRate = rate;
  b.channels.assign(2, std::vector<float>(count, value));
  return b;
}

// A decode that stopped halfway shows bars over the decoded half only.
TEST(FireworksZone, PeaksCoverOnlyTheDecodedStretchOfTheTrack) {
  // A 20 s track in a 100 px view (5 px/s), decoded for its first 10 s.
  SampleBuffer half = constantSamples(1000, 10000, 0.5f);
  half.channels[1].assign(half.length(), 1.0f);  // only channel 0 counts
  const std::vector<float> peaks = fwPeaks(half, 100, 5.0);
  ASSERT_EQ(peaks.size(), 100u);
  for (int x = 0; x < 50; ++x) EXPECT_FLOAT_EQ(peaks[x], 0.5f) << x;
  for (int x = 50; x < 100; ++x) EXPECT_EQ(peaks[x], 0.0f) << x;

  // A decode a little longer than the view still fills only the view.
  EXPECT_EQ(fwPeaks(constantSamples(1000, 30000, 0.5f), 100, 5.0), std::vector<float>(100, 0.5f));
}

// The peak is the largest magnitude among every step-th sample of the
// pixel's stretch, where step = floor(samples per pixel / 64).
TEST(FireworksZone, PeaksTakeEveryStepthSampleOfEachPixel) {
  struct Case {
    std::size_t spikeAt;
    float expectedPeakOfPixel0;
  };
  // 256 samples per pixel → every fourth sample (0, 4, 8, …) is looked at.
  const Case cases[] = {{0, 0.9f}, {4, 0.9f}, {252, 0.9f}, {1, 0.1f}, {255, 0.1f}};
  for (const Case& c : cases) {
    SampleBuffer b = constantSamples(256, 256 * 4, 0.1f);
    b.channels[0][c.spikeAt] = -0.9f;
    const std::vector<float> peaks = fwPeaks(b, 4, 1.0);
    ASSERT_EQ(peaks.size(), 4u);
    EXPECT_FLOAT_EQ(peaks[0], c.expectedPeakOfPixel0) << c.spikeAt;
    EXPECT_FLOAT_EQ(peaks[1], 0.1f) << c.spikeAt;
  }
  // Nothing decoded: every pixel is 0.
  EXPECT_EQ(fwPeaks(SampleBuffer{}, 3, 1.0), std::vector<float>(3, 0.0f));
}

TEST(FireworksZone, BarsGrowWithThePeakAndLighten) {
  struct Case {
    float peak;
    double halfHeight;
    int lightness;
  };
  // View 200 px high: h = peak × 100 × 0.9, at least 1 px.
  const Case cases[] = {{0.0f, 1.0, 30}, {0.005f, 1.0, 30}, {0.5f, 45.0, 50}, {1.0f, 90.0, 70}, {0.51f, 45.9, 50}};
  for (const Case& c : cases) {
    const FwBar bar = fwBar(c.peak, 200);
    EXPECT_NEAR(bar.halfHeightPx, c.halfHeight, 1e-4) << c.peak;
    EXPECT_EQ(bar.lightnessPercent, c.lightness) << c.peak;
  }
}

TEST(FireworksZone, ZoneLabelsTurnAwayFromTheEdgeTheyWouldRunOver) {
  EXPECT_FALSE(fwStartLabelOnLeft(500, 1000));
  EXPECT_FALSE(fwStartLabelOnLeft(880, 1000));  // exactly 120 px from the edge
  EXPECT_TRUE(fwStartLabelOnLeft(881, 1000));
  EXPECT_FALSE(fwEndLabelOnRight(120));
  EXPECT_TRUE(fwEndLabelOnRight(119));
}

TEST(FireworksZone, ClicksSeekToTheirTimeWithinTheTrack) {
  EXPECT_DOUBLE_EQ(fwSeekTime(300, 2.0, 600), 150);
  EXPECT_DOUBLE_EQ(fwSeekTime(-5, 2.0, 600), 0);
  EXPECT_DOUBLE_EQ(fwSeekTime(1500, 2.0, 600), 600);
  EXPECT_DOUBLE_EQ(fwSeekTime(100, 0, 0), 0);  // no track
}

TEST(FireworksZone, StatusNamesTheTrackAndAPartialWaveform) {
  EXPECT_EQ(fwLoadedStatus("FW-Show.mp3", 1200, 1200),
            "✅ FW-Show.mp3 (20:00.0) — click to seek, F to mark zone");
  EXPECT_EQ(fwLoadedStatus("FW-Show.mp3", 1200, 1188.5),  // 99 % or more: the whole track
            "✅ FW-Show.mp3 (20:00.0) — click to seek, F to mark zone");
  EXPECT_EQ(fwLoadedStatus("FW-Show.mp3", 1200, 600),
            "✅ FW-Show.mp3 (20:00.0) (waveform shows first 10:00.0 — full audio plays correctly)"
            " — click to seek, F to mark zone");
}

TEST(FireworksZone, ZoneFileRecordsOnlyTheZoneInItsFieldOrder) {
  EXPECT_EQ(fwZoneFileText("FW-Finale.mp3", 600, 60, 210),
            "{\n"
            "  \"grid\": {},\n"
            "  \"markers\": [],\n"
            "  \"notes\": {},\n"
            "  \"settings\": {\n"
            "    \"totalCols\": 6002,\n"
            "    \"durationSec\": 600,\n"
            "    \"fwMode\": true,\n"
            "    \"fwSkipZone\": {\n"
            "      \"startSec\": 60,\n"
            "      \"endSec\": 210\n"
            "    }\n"
            "  },\n"
            "  \"audioFile\": \"FW-Finale.mp3\",\n"
            "  \"version\": 1,\n"
            "  \"fwZoneOnly\": true\n"
            "}\n");
  // Times that are not whole seconds keep their fraction; the column count
  // is rounded up.
  const Json file = fwZoneFile("FW-a.wav", 2.35, 0.5, 1.25);
  EXPECT_EQ(file["settings"]["totalCols"], 26);
  EXPECT_EQ(file["settings"]["durationSec"], 2.35);
  EXPECT_EQ(file["settings"]["fwSkipZone"]["startSec"], 0.5);
  EXPECT_EQ(file["settings"]["fwSkipZone"]["endSec"], 1.25);
}

TEST(FireworksZone, TheFountainPathReplacesTheTrackExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"/music/FW-Finale.mp3", "/music/FW-Finale.fountain"},
      {"/music/FW-Show.v2.wav", "/music/FW-Show.v2.fountain"},
      {"/music.d/FW-Show", "/music.d/FW-Show.fountain"},
      {"C:\\music\\FW-Show.flac", "C:\\music\\FW-Show.fountain"}};
  for (const auto& [track, fountain] : cases) EXPECT_EQ(fwFountainPathFor(track), fountain);
}

}  // namespace
}  // namespace tival
