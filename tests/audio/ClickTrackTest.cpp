#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/ClickTrack.h"

namespace tival {
namespace {

constexpr int RATE = 48000;

// The song from `start` played through in blocks of `block` frames at
// `speed` (song seconds per output second), as the output pulls it: the
// mixed stereo frames of only the clicks.
std::vector<float> render(ClickTrack& clicks, double start, std::size_t frames, std::size_t block, double speed = 1) {
  std::vector<float> out(frames * 2, 0.0f);
  const double spf = speed / RATE;
  for (std::size_t f = 0; f < frames; f += block) {
    const std::size_t n = std::min(block, frames - f);
    clicks.mix(out.data() + f * 2, n, 2, start + static_cast<double>(f) * spf, spf, RATE);
  }
  return out;
}

// The frames at which a click starts: its first sample is 0, its second
// is not, and the frame before is silent or ends another click.
std::vector<std::size_t> onsets(const std::vector<float>& out) {
  std::vector<std::size_t> at;
  const float second = ClickTrack::clickSample(1, RATE);
  for (std::size_t f = 0; f + 1 < out.size() / 2; ++f)
    if (out[f * 2] == 0.0f && out[(f + 1) * 2] == second && out[(f + 1) * 2 + 1] == second) at.push_back(f);
  return at;
}

TEST(ClickTrack, ClicksStartOnTheFirstFrameThatPlaysTheirTimeWhateverTheBlocks) {
  ClickTrack clicks;
  clicks.setEnabled(true);
  // 1.0 s is frame 48,000 from 0; 1.00001 s lies between frames 48,000 and 48,001.
  clicks.setTimes({1.5, 1.0, 1.00001 + 0.5, 0.25});
  struct Case { double start; std::size_t block; double speed; std::vector<std::size_t> expected; };
  for (const Case& c : {Case{0.0, 512, 1, {12000, 48000, 72000, 72001}},
                        Case{0.0, 1, 1, {12000, 48000, 72000, 72001}},
                        Case{0.0, 4096, 1, {12000, 48000, 72000, 72001}},
                        Case{0.5, 700, 1, {24000, 48000, 48001}},  // started at 0.5 s: 0.25 is behind
                        Case{0.0, 1000, 2, {6000, 24000, 36000, 36001}}}) {  // double speed: half the frames
    clicks.restart();
    // The whole output against the clicks laid at the expected frames.
    const auto out = render(clicks, c.start, 96000, c.block, c.speed);
    std::vector<float> expected(out.size(), 0.0f);
    for (std::size_t k = 0; k < c.expected.size(); ++k)
      for (int i = 0; i < static_cast<int>(ClickTrack::CLICK_SEC * RATE); ++i) {
        const std::size_t f = c.expected[k] + static_cast<std::size_t>(i);
        // The next click restarts the waveform: a click sounds until the next starts.
        if (k + 1 < c.expected.size() && f >= c.expected[k + 1]) break;
        expected[f * 2] += ClickTrack::clickSample(i, RATE);
        expected[f * 2 + 1] += ClickTrack::clickSample(i, RATE);
      }
    EXPECT_EQ(out, expected) << "start " << c.start << " block " << c.block << " speed " << c.speed;
  }
}

TEST(ClickTrack, SilentWhenOffAndAfterTheTimesAreCleared) {
  ClickTrack clicks;
  clicks.setTimes({0.1});
  EXPECT_EQ(onsets(render(clicks, 0, 9600, 256)).size(), 0u);
  clicks.setEnabled(true);
  EXPECT_EQ(onsets(render(clicks, 0, 9600, 256)), (std::vector<std::size_t>{4800}));
  clicks.setTimes({std::nan(""), 0.05});  // what is not a time is dropped
  EXPECT_EQ(onsets(render(clicks, 0, 9600, 256)), (std::vector<std::size_t>{2400}));
  clicks.setTimes({});
  EXPECT_EQ(onsets(render(clicks, 0, 9600, 256)).size(), 0u);
}

}  // namespace
}  // namespace tival
