/*
 * Plays songs against a clock the test moves by hand, so positions can be compared with exact
 * times and no sound or real waiting is involved. The player tests load a song, start it, advance
 * the clock and read the position back. The stream decoder tests read interleaved stereo frames
 * directly and check channel handling, level and seeking.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/SongPlayer.h"
#include "platform/StreamDecoder.h"
#include "support/WavWriter.h"

namespace tival {
namespace {

// A player on a silent output whose clock the test moves.
struct VirtualPlayer {
  std::int64_t nowNs = 0;
  SilentOutput* output = new SilentOutput(nullptr, [this] { return nowNs; });
  SongPlayer player{std::unique_ptr<AudioOutput>(output)};

  void advance(double seconds) {
    // Step in small slices, as the output's own timer would.
    const auto target = nowNs + static_cast<std::int64_t>(seconds * 1e9);
    while (nowNs < target) {
      // Slices of 5 ms, so advance(1.0) pumps 200 times; min() makes the last slice end exactly on
      // the target.
      nowNs = std::min(target, nowNs + 5'000'000);
      output->pump();
    }
    player.poll();
  }
};

std::shared_ptr<const std::vector<std::uint8_t>> song(double seconds, int rate = 44100, int channels = 2) {
  return std::make_shared<const std::vector<std::uint8_t>>(testing::toneWav(rate, channels, seconds));
}

TEST(SongPlayer, PositionFollowsTheOutputClockAndSeeksExactly) {
  VirtualPlayer v;
  ASSERT_EQ(v.player.load(song(3.0), false), "");
  EXPECT_NEAR(v.player.getDuration(), 3.0, 1e-3);
  EXPECT_DOUBLE_EQ(v.player.getTime(), 0);
  bool ok = false;
  v.player.play([&](bool r, const std::string&) { ok = r; });
  // play() has to report through its callback before it returns, since the clock has not moved
  // yet.
  EXPECT_TRUE(ok);
  v.advance(1.0);
  EXPECT_NEAR(v.player.getTime(), 1.0, 0.002);

  v.player.setTime(2.25);
  EXPECT_DOUBLE_EQ(v.player.getTime(), 2.25);
  v.advance(0.5);
  EXPECT_NEAR(v.player.getTime(), 2.75, 0.002);

  v.player.pause();
  const double paused = v.player.getTime();
  // The output clock goes on during the pause, but the song's position must not follow it.
  v.advance(1.0);
  EXPECT_DOUBLE_EQ(v.player.getTime(), paused);
  v.player.setTime(0.5);
  EXPECT_DOUBLE_EQ(v.player.getTime(), 0.5);
}

TEST(SongPlayer, EndsOnceAndReportsTheDuration) {
  VirtualPlayer v;
  ASSERT_EQ(v.player.load(song(0.6), false), "");
  int ended = 0;
  v.player.setOnEnded([&] { ++ended; });
  v.player.play();
  double last = 0;
  // Twenty steps of 0.05 s make 1 s for a song of 0.6 s, so about eight steps run after the end
  // and would show a second end report.
  for (int i = 0; i < 20; ++i) {
    v.advance(0.05);
    EXPECT_GE(v.player.getTime(), last);  // monotonic while playing
    last = v.player.getTime();
  }
  EXPECT_EQ(ended, 1);
  EXPECT_FALSE(v.player.isPlaying());
  EXPECT_NEAR(v.player.getTime(), 0.6, 1e-3);
}

TEST(SongPlayer, SlowerRatesKeepTheClockInSongTime) {
  for (double rate : {0.75, 0.5}) {
    VirtualPlayer v;
    ASSERT_EQ(v.player.load(song(4.0), false), "");
    v.player.setPlaybackRate(rate);
    v.player.play();
    v.advance(2.0);
    // Two seconds of listening cover rate × 2 s of the song (the stretcher's
    // own buffering allows a small lag).
    EXPECT_NEAR(v.player.getTime(), 2.0 * rate, 0.06) << rate;
  }
}

TEST(SongPlayer, UnplayableBytesAreRefusedAndTheCurrentSongStays) {
  VirtualPlayer v;
  const std::string text = "not audio at all";
  const auto bad = std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
  ASSERT_EQ(v.player.load(song(2.0), false), "");
  v.player.setTime(1.5);
  // load() returns an error text, empty on success. Bad bytes have to be refused before the loaded
  // song is touched, so its position and length survive.
  EXPECT_NE(v.player.load(bad, false), "");
  EXPECT_TRUE(v.player.hasSong());
  EXPECT_DOUBLE_EQ(v.player.getTime(), 1.5);
  EXPECT_NEAR(v.player.getDuration(), 2.0, 1e-3);
  v.player.unload();
  // With nothing loaded there is no song to keep, and play() then passes its error to the
  // callback.
  EXPECT_NE(v.player.load(bad, false), "");
  EXPECT_FALSE(v.player.hasSong());
  std::string error;
  v.player.play([&](bool, const std::string& e) { error = e; });
  EXPECT_FALSE(error.empty());
}

TEST(StreamDecoder, FireworksTracksPlayTheLeftChannelOnBoth) {
  auto wav = std::make_shared<const std::vector<std::uint8_t>>(testing::makeWav(
      48000, 2, 4800, [](int ch, std::size_t i) { return ch == 0 ? 0.5 * std::sin(i * 0.05) : 0.9; }));
  for (bool leftOnly : {true, false}) {
    StreamDecoder d;
    ASSERT_EQ(d.open(wav, leftOnly), "");
    std::vector<float> frames(2 * 4800);
    ASSERT_EQ(d.read(frames.data(), 4800), 4800u);
    // Frames are interleaved, so frame 100 has its left sample at index 200 and its right at 201.
    // The left is 0.5 × sin(5), about −0.48, far from the right channel's 0.9.
    EXPECT_NEAR(frames[2 * 100 + 1], leftOnly ? frames[2 * 100] : 0.9f, 1e-3) << leftOnly;
  }
}

TEST(StreamDecoder, MonoSongsPlayAtFullLevelOnBothChannels) {
  auto wav = std::make_shared<const std::vector<std::uint8_t>>(
      testing::makeWav(8000, 1, 800, [](int, std::size_t) { return 0.5; }));
  StreamDecoder d;
  ASSERT_EQ(d.open(wav, false), "");
  std::vector<float> frames(2 * 4000);
  const std::size_t n = d.read(frames.data(), 4000);
  // The song makes 4800 frames at 48 kHz, more than the 4000 asked for; the check accepts anything
  // over 3600, as resampling may hold some back.
  ASSERT_GT(n, 4000u * 9 / 10);  // 0.1 s at 48 kHz
  // Frame 2000 lies well away from both ends, where resampling could bend the constant level.
  EXPECT_NEAR(frames[2 * 2000], 0.5, 1e-3);
  EXPECT_NEAR(frames[2 * 2000 + 1], 0.5, 1e-3);
}

// The count wraps at 20000 to keep samples below full scale. Seeking to 0.5 s lands on frame
// 24000, whose value is 24000 − 20000 = 4000 steps of 1/32767.
TEST(StreamDecoder, SeekLandsOnTheExactFrame) {
  // Samples count up, so every frame names its own index.
  auto wav = std::make_shared<const std::vector<std::uint8_t>>(
      testing::makeWav(48000, 2, 48000, [](int, std::size_t i) { return double(i % 20000) / 32767.0; }));
  StreamDecoder d;
  ASSERT_EQ(d.open(wav, false), "");
  d.seek(0.5);
  EXPECT_DOUBLE_EQ(d.positionSec(), 0.5);
  float frame[2];
  ASSERT_EQ(d.read(frame, 1), 1u);
  EXPECT_NEAR(frame[0] * 32767.0, 24000 % 20000, 1.0) << frame[0] * 32767.0;
}

}  // namespace
}  // namespace tival
