/*
 * Feeds made-up taps to LatencyCalibration and checks the offset it proposes, then renders its
 * click buffer and checks the samples around each click. ClickTrack::clickSample supplies the
 * expected sample, so both classes must use the same waveform.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "audio/ClickTrack.h"
#include "audio/LatencyCalibration.h"

namespace tival {
namespace {

TEST(LatencyCalibration, ProposesTheMeanOffsetOfTapsPairedWithTheirClicks) {
  const std::vector<double> clicks = LatencyCalibration::clickTimes();
  ASSERT_EQ(clicks.size(), 16u);
  struct Case { std::vector<double> lateness; std::optional<double> offset; };
  for (const Case& c : {Case{{0.12, 0.10, 0.14, 0.12}, -0.12},        // heard late: the playhead waits
                        Case{{-0.05, -0.05, -0.05, -0.05, -0.05}, 0.05},
                        Case{{0.1, 0.1, 0.1}, std::nullopt},             // too few taps
                        Case{{0.1, 0.1, 0.1, 20.0}, std::nullopt}}) {    // a tap far from every click does not count
    LatencyCalibration cal;
    // Tap k goes with click k + 2, so the first two clicks stay untapped. Latenesses 0.12, 0.10,
    // 0.14 and 0.12 have the mean 0.12, and the proposed offset is its negative.
    for (std::size_t k = 0; k < c.lateness.size(); ++k) cal.tap(clicks[k + 2] + c.lateness[k]);
    EXPECT_EQ(cal.proposedOffset(), c.offset) << c.lateness.size();
  }
  LatencyCalibration cal;
  for (double t : clicks) cal.tap(t + 0.2);
  cal.tap(std::nan(""));
  EXPECT_EQ(cal.proposedOffset(), -0.2);
  cal.restart();
  EXPECT_EQ(cal.tapCount(), 0);
}

TEST(LatencyCalibration, TheClickBufferHoldsEachClickAtItsFrame) {
  const SampleBuffer b = LatencyCalibration::clickBuffer(48000);
  ASSERT_EQ(b.channelCount(), 2);
  EXPECT_NEAR(b.durationSec(), LatencyCalibration::lengthSec(), 1e-4);
  for (double t : LatencyCalibration::clickTimes()) {
    // Without the 1e-9, a product a rounding error above a whole frame would be rounded up to the
    // next one.
    const auto at = static_cast<std::size_t>(std::ceil(t * 48000 - 1e-9));
    EXPECT_EQ(b.channels[0][at - 1], 0.0f);
    EXPECT_EQ(b.channels[1][at + 1], ClickTrack::clickSample(1, 48000));
  }
}

}  // namespace
}  // namespace tival
