/*
 * Drives AudioMod with a scripted player, decoder and clock, so that opening, drawing and
 * previewing a song run without sound or threads. Two bytes stand for a whole song: the first
 * decides whether it plays and how long it is, the second whether it decodes. The fixture's open()
 * hands them to loadFile, and the fakes answer before their calls return, unless background jobs
 * are held. What the hooks report is collected in lists and counters, which the tests check along
 * with the grid state and the player's fields.
 */
#include <gtest/gtest.h>

#include "audio/AudioMod.h"
#include "document/GridModel.h"
#include "ports/ManualScheduler.h"
#include "ports/SongClock.h"

namespace tival {
namespace {

// A song player that "plays" whatever it is given; bytes starting with 'X'
// are unplayable, the first byte × 0.1 s is the duration.
class FakePlayer : public SongClock {
 public:
  bool hasSong() const override { return loaded; }
  // Reports success inside the call, so the callback has already run when play returns. An empty
  // callback is allowed.
  void play(std::function<void(bool, const std::string&)> done) override {
    playing = true;
    if (done) done(true, {});
  }
  void pause() override { playing = false; }
  bool isPlaying() const override { return playing; }
  double getTime() const override { return time; }
  void setTime(double s) override { time = s; }
  double getDuration() const override { return duration; }
  void setPlaybackRate(double r) override { rate = r; }
  double playbackRate() const override { return rate; }
  void setOnEnded(std::function<void()> f) override { onEnded = std::move(f); }
  // Reads the first byte unchecked, so empty input has to be refused before it gets here. An
  // unplayable song returns before any field is written, so the earlier song's duration and
  // channel choice stay in place.
  std::string load(std::shared_ptr<const std::vector<std::uint8_t>> bytes, bool leftOnly) override {
    if ((*bytes)[0] == 'X') return "not playable";
    loaded = true;
    leftChannelOnly = leftOnly;
    duration = (*bytes)[0] * 0.1;
    time = 7;  // a stale position the load must reset
    return {};
  }
  void playSamples(const SampleBuffer&, double start, double length) override {
    // Only the request is recorded. The playing flag and the position stay as they were, which
    // lets a test tell a sample preview from ordinary playback.
    previewStart = start;
    previewLength = length;
  }
  void stopSamples() override { previewLength = -1; }

  bool loaded = false, playing = false, leftChannelOnly = false;
  double time = 0, duration = 0, rate = 1, previewStart = -1, previewLength = -1;
  std::function<void()> onEnded;
};

class FakeDecoding : public SongDecoding {
 public:
  void probeDuration(std::shared_ptr<const std::vector<std::uint8_t>>, std::function<void(double)> done) override {
    done(0);
  }
  // Success gives one channel of 100 samples per tenth of a second at 1 kHz: a first byte of 24
  // makes 2,400 samples, the same 2.4 s that the player reports. The second byte is read
  // unchecked, so a song that gets this far needs at least two bytes.
  void decode(std::shared_ptr<const std::vector<std::uint8_t>> bytes, std::function<void(double)> progress,
              std::function<void(std::optional<SampleBuffer>, std::string)> done) override {
    ++decodes;
    progress(0.5);
    if ((*bytes)[1] == 'F') {
      done(std::nullopt, "broken");
      return;
    }
    SampleBuffer b;
    b.sampleRate = 1000;
    b.channels = {std::vector<float>(static_cast<std::size_t>((*bytes)[0] * 100), 0.1f)};
    done(std::move(b), {});
  }
  // Runs at once, or when `held`, when the test lets the held jobs finish.
  void background(std::function<void()> work, std::function<void()> then) override {
    ++backgrounds;
    if (held) {
      pending.emplace_back(std::move(work), std::move(then));
      return;
    }
    work();
    then();
  }
  void finishPending() {
    // The list is moved out first, so a job queued by one of these callbacks goes into a fresh
    // list and cannot upset the loop.
    auto jobs = std::move(pending);
    for (auto& [work, then] : jobs) {
      work();
      then();
    }
  }
  int decodes = 0, backgrounds = 0;
  bool held = false;
  std::vector<std::pair<std::function<void()>, std::function<void()>>> pending;
};

// The state and the fakes are declared before audio because its initializer uses them. The hooks
// capture this, so a Fixture has to stay where it was built.
struct Fixture {
  State state;
  FakePlayer player;
  FakeDecoding decoding;
  ManualScheduler clock;
  AudioMod audio{state, player, decoding, clock};
  std::vector<std::string> drawn;
  std::vector<MinMax> columns;  // of the last waveform drawn
  int autosaveStarts = 0;
  int rebuilt = 0;

  Fixture() {
    build(state);
    AudioMod::Hooks h;
    h.drawPlaceholder = [this] { drawn.push_back("placeholder"); };
    h.drawWaveform = [this](const std::vector<MinMax>& c) {
      drawn.push_back("waveform");
      columns = c;
    };
    h.drawRmsVolume = [this](const std::vector<float>&) { drawn.push_back("rms"); };
    h.drawBandScope = [this](const std::vector<float>&) { drawn.push_back("bandscope"); };
    h.firstFullWaveformDrawn = [this] { ++autosaveStarts; };
    h.gridRebuilt = [this] { ++rebuilt; };
    audio.setHooks(h);
  }
  std::string open(const std::string& name, std::vector<std::uint8_t> bytes) {
    // This text is what a test sees if loadFile returns without having called back. The callback
    // writes to the local by reference, so it must not run after open has returned; no test opens
    // a song while background jobs are held.
    std::string result = "not finished";
    audio.loadFile(name, std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)),
                   [&](const std::string& e) { result = e; });
    return result;
  }
};

TEST(AudioMod, OpeningASongSizesTheGridAndDrawsItsWaveform) {
  Fixture f;
  // A leftover edit position and a red cell are put in first, to show that opening a song clears
  // both.
  f.state.lastEditedColumn = 40;
  f.state.gridEls.at(rows::BACK_ROW, 5).color = packColor(0xFF0000);
  ASSERT_EQ(f.open("Song A.mp3", {24, 'o'}), "");  // 2.4 s decoded
  // 2.4 s makes 24 grid columns of 0.1 s, and totalCols counts two more than that.
  EXPECT_EQ(f.state.totalCols, 26);
  EXPECT_EQ(f.state.gridEls.cols(), 24);
  EXPECT_EQ(f.state.lastEditedColumn, 0);
  EXPECT_FALSE(hasColor(f.state.gridEls.at(rows::BACK_ROW, 5).color));
  EXPECT_EQ(f.player.time, 0);
  EXPECT_EQ(f.rebuilt, 1);
  EXPECT_EQ(f.drawn, (std::vector<std::string>{"waveform"}));
  EXPECT_EQ(f.autosaveStarts, 1);
  EXPECT_EQ(f.audio.getCurrentFileName(), "Song A.mp3");
  EXPECT_FALSE(f.player.leftChannelOnly);
  ASSERT_NE(f.audio.getDecodedBuffer(), nullptr);

  // The autosave starts with the first full-spectrum waveform only.
  ASSERT_EQ(f.open("fw-Show.mp3", {30, 'o'}), "");
  EXPECT_TRUE(f.player.leftChannelOnly);
  EXPECT_EQ(f.autosaveStarts, 1);
}

TEST(AudioMod, UnplayableSongLeavesThePreviousOneAlone) {
  Fixture f;
  ASSERT_EQ(f.open("Song A.mp3", {24, 'o'}), "");
  // Painted after the good load, since opening clears the grid. The colour can only survive if the
  // failed load stops before the rebuild.
  f.state.gridEls.at(rows::BACK_ROW, 5).color = packColor(0xFF0000);
  EXPECT_EQ(f.open("notes.mp3", {'X', 'o'}), "not playable");
  EXPECT_EQ(f.audio.getCurrentFileName(), "Song A.mp3");
  EXPECT_EQ(f.state.totalCols, 26);
  EXPECT_TRUE(hasColor(f.state.gridEls.at(rows::BACK_ROW, 5).color));
  EXPECT_NE(f.open("empty.mp3", {}), "");
}

TEST(AudioMod, UndecodableSongStillOpensWithThePlaceholder) {
  Fixture f;
  // The player accepts these bytes and only the decoder fails, so the load still counts as a
  // success.
  ASSERT_EQ(f.open("odd.ogg", {50, 'F'}), "");
  EXPECT_EQ(f.audio.getDecodedBuffer(), nullptr);
  EXPECT_EQ(f.state.totalCols, 52);  // from the player's 5.0 s
  EXPECT_EQ(f.drawn, (std::vector<std::string>{"placeholder"}));
  EXPECT_EQ(f.autosaveStarts, 0);
}

TEST(AudioMod, ViewSettingsChooseWhatIsDrawn) {
  Fixture f;
  // Chosen before opening, so the first picture is already the rms one and no full waveform has
  // been drawn yet.
  f.audio.viewStateSettings().spectrum = "rms";
  ASSERT_EQ(f.open("a.wav", {20, 'o'}), "");
  EXPECT_EQ(f.drawn.back(), "rms");
  EXPECT_EQ(f.autosaveStarts, 0);
  f.audio.viewStateSettings().visualizationMode = "bandscope";
  f.audio.redrawWaveform("full");
  EXPECT_EQ(f.drawn.back(), "bandscope");
  f.audio.viewStateSettings().visualizationMode = "waveform";
  f.audio.redrawWaveform("low");
  EXPECT_EQ(f.drawn.back(), "waveform");
  EXPECT_EQ(f.autosaveStarts, 0) << "a filtered waveform does not start the autosave";
  f.audio.redrawWaveform("full");
  EXPECT_EQ(f.autosaveStarts, 1);
  EXPECT_EQ(f.decoding.decodes, 1) << "redrawing never decodes again";
}

// The waveform's pixel columns are found in the background, once per song
// and spectrum; a redraw asked for while one is on its way wins.
TEST(AudioMod, WaveformColumnsAreWorkedOutOnceInTheBackground) {
  Fixture f;
  ASSERT_EQ(f.open("a.wav", {24, 'o'}), "");  // 2.4 s at 1 kHz: 480 columns of 5 samples
  ASSERT_EQ(f.decoding.backgrounds, 1);
  const SampleBuffer& song = *f.audio.getDecodedBuffer();
  // 480 columns for 2.4 s is 200 a second, which is also why the 3.0 s song below gets 600.
  const std::vector<MinMax> expected = waveformColumns(song.channels[0], song.sampleRate, 2.4, 480);
  ASSERT_EQ(f.columns.size(), 480u);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(f.columns[i].min, expected[i].min) << i;
    ASSERT_EQ(f.columns[i].max, expected[i].max) << i;
  }
  // A slow filter overtaken by a request for the kept full waveform.
  f.decoding.held = true;
  // The low columns are not known yet, so their job is held, while the full ones are kept from
  // opening and drawn at once. With the picture from opening that makes two.
  f.audio.redrawWaveform("low");
  f.audio.redrawWaveform("full");
  EXPECT_EQ(f.drawn.size(), 2u);
  f.decoding.finishPending();
  EXPECT_EQ(f.drawn.size(), 2u) << "the filtered picture came too late and is not drawn";
  f.decoding.held = false;

  // Both sets are kept by now, so these three draw without a new job: two earlier pictures and
  // three more make five.
  f.audio.redrawWaveform("low");
  f.audio.redrawWaveform("full");
  f.audio.redrawWaveform("low");
  EXPECT_EQ(f.decoding.backgrounds, 2) << "each spectrum's columns are kept, the late ones too";
  EXPECT_EQ(f.drawn, (std::vector<std::string>(5, "waveform")));

  // A new song drops the old one's columns.
  ASSERT_EQ(f.open("b.wav", {30, 'o'}), "");
  EXPECT_EQ(f.columns.size(), 600u);
}

TEST(AudioMod, PreviewLengthsAtTheEnd) {
  Fixture f;
  ASSERT_EQ(f.open("a.wav", {50, 'o'}), "");  // 5.0 s decoded
  // Only 1.0 s is left after 4.0 s, so the two-second preview is cut to that. At 5.0 s nothing
  // would be left, so the start moves back by 1 ms.
  f.player.time = 4.0;
  f.audio.preview2s();
  EXPECT_DOUBLE_EQ(f.player.previewStart, 4.0);
  EXPECT_NEAR(f.player.previewLength, 1.0, 1e-9);
  f.player.time = 5.0;
  f.audio.preview2s();
  EXPECT_NEAR(f.player.previewStart, 4.999, 1e-9);
  EXPECT_NEAR(f.player.previewLength, 0.001, 1e-9);
  EXPECT_DOUBLE_EQ(f.player.time, 5.0) << "the song position is left alone";
}

TEST(AudioMod, PreviewWithoutSamplesPlaysTheSongForTwoSeconds) {
  Fixture f;
  ASSERT_EQ(f.open("big.mp3", {50, 'F'}), "");
  // With no decoded buffer the preview plays the song itself and pauses it through the scheduler,
  // which counts in milliseconds: still playing at 1,999, paused at 2,000.
  f.audio.preview2s();
  EXPECT_TRUE(f.player.playing);
  f.clock.advanceBy(1999);
  EXPECT_TRUE(f.player.playing);
  f.clock.advanceBy(1);
  EXPECT_FALSE(f.player.playing);
}

}  // namespace
}  // namespace tival
