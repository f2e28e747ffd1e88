/*
 * Feeds WAV bytes built in memory to the decoder and checks the samples that come back: their
 * rate, channel count, exact length and values. Failure shows up in the result and not as an
 * exception: the samples are absent and the error says why. A length limit and a progress callback
 * can end a decode early, the first with the samples so far and the second with none.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/FfmpegDecoder.h"
#include "support/WavWriter.h"

namespace tival {
namespace {

TEST(FfmpegDecoder, DecodesChannelsRatesAndLengths) {
  struct Case {
    int rate;
    int channels;
    double seconds;
  };
  for (const Case& c : {Case{44100, 2, 2.35}, Case{8000, 1, 1.0}, Case{96000, 2, 0.5}, Case{48000, 6, 0.25}}) {
    const auto wav = testing::toneWav(c.rate, c.channels, c.seconds);
    const SongProbe probe = FfmpegDecoder::probe(wav);
    ASSERT_TRUE(probe.ok) << probe.error;
    EXPECT_EQ(probe.sampleRate, c.rate);
    EXPECT_EQ(probe.channels, c.channels);
    EXPECT_NEAR(probe.durationSec, c.seconds, 0.01);

    // Starting below zero lets a first report of 0 count as progress.
    double lastFraction = -1;
    bool monotonic = true;
    const DecodeResult r = FfmpegDecoder::decode(wav, [&](double f) {
      monotonic = monotonic && f >= lastFraction;
      lastFraction = f;
      return true;
    });
    ASSERT_TRUE(r.samples) << r.error;
    EXPECT_EQ(r.samples->sampleRate, c.rate);
    EXPECT_EQ(r.samples->channelCount(), c.channels);
    // 44100 × 2.35 is 103635 frames, but the product of doubles may land just beside that whole
    // number, so it is rounded and not truncated.
    EXPECT_EQ(r.samples->length(), static_cast<std::size_t>(std::llround(c.rate * c.seconds)));
    EXPECT_NEAR(r.samples->durationSec(), c.seconds, 1e-3);
    EXPECT_TRUE(monotonic);
    EXPECT_DOUBLE_EQ(lastFraction, 1.0);
  }
}

TEST(FfmpegDecoder, KeepsChannelsApartAndValuesExact) {
  // A left-only tone, as on a fireworks track's audible channel.
  const auto wav = testing::makeWav(8000, 2, 800, [](int ch, std::size_t i) {
    // One spike per channel at different frames, so swapped, mixed or shifted channels each break
    // one of the checks below.
    return ch == 0 ? (i == 100 ? 0.75 : 0.0) : (i == 200 ? -0.5 : 0.0);
  });
  const DecodeResult r = FfmpegDecoder::decode(wav);
  ASSERT_TRUE(r.samples);
  EXPECT_NEAR(r.samples->channels[0][100], 0.75, 1e-4);
  EXPECT_NEAR(r.samples->channels[1][100], 0.0, 1e-4);
  EXPECT_NEAR(r.samples->channels[1][200], -0.5, 1e-4);
}

TEST(FfmpegDecoder, BadInputFailsWithAReason) {
  const std::string text = "This is not a song, just a text file renamed to .mp3\n";
  auto full = testing::toneWav(44100, 2, 1.0);
  std::vector<std::uint8_t> truncated(full.begin(), full.begin() + 44);  // header only
  std::vector<std::uint8_t> garbage(5000);
  // A fixed formula gives the same bytes on each run: 0, 138, 25 and so on.
  for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<std::uint8_t>(i * 7919 % 251);
  const std::vector<std::vector<std::uint8_t>> inputs = {
      {}, std::vector<std::uint8_t>(text.begin(), text.end()), truncated, garbage};
  for (const auto& bytes : inputs) {
    const DecodeResult r = FfmpegDecoder::decode(bytes);
    EXPECT_FALSE(r.samples.has_value());
    EXPECT_FALSE(r.error.empty());
    // A header alone may be enough for the probe, so this fails only when probe and decode both
    // accept the bytes.
    EXPECT_FALSE(FfmpegDecoder::probe(bytes).ok && FfmpegDecoder::decode(bytes).samples);
  }
  // A file cut in the middle still gives what is there.
  std::vector<std::uint8_t> half(full.begin(), full.begin() + static_cast<long>(full.size() / 2));
  const DecodeResult r = FfmpegDecoder::decode(half);
  ASSERT_TRUE(r.samples) << r.error;
  EXPECT_NEAR(r.samples->durationSec(), 0.5, 0.01);
}

// A limit keeps only the song's beginning, exactly that long; without one
// (or a longer one) the whole song comes back.
TEST(FfmpegDecoder, StopsAtTheAskedLength) {
  const auto wav = testing::toneWav(22050, 2, 3.0);
  // A limit of 0 means no limit: 3 s × 22050 gives all 66150 frames, as does a limit past the end.
  const std::pair<double, std::size_t> cases[] = {{1.0, 22050}, {0.5, 11025}, {0, 66150}, {10.0, 66150}};
  for (const auto& [maxSeconds, frames] : cases) {
    const DecodeResult r = FfmpegDecoder::decode(wav, {}, maxSeconds);
    ASSERT_TRUE(r.samples) << r.error;
    EXPECT_EQ(r.samples->length(), frames) << maxSeconds;
    EXPECT_EQ(r.samples->channels[1].size(), frames) << maxSeconds;
  }
}

TEST(FfmpegDecoder, ProgressCanCancel) {
  const auto wav = testing::toneWav(44100, 2, 3.0);
  // The first report of 0.3 or more returns false, which ends the decode and drops the samples
  // gathered until then.
  const DecodeResult r = FfmpegDecoder::decode(wav, [](double f) { return f < 0.3; });
  EXPECT_FALSE(r.samples);
  EXPECT_EQ(r.error, "decoding was cancelled");
}

}  // namespace
}  // namespace tival
