#pragma once
#include <QObject>

#include "audio/ClickTrack.h"
#include <QTimer>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "ports/SampleBuffer.h"
#include "platform/AudioOutput.h"
#include "platform/StreamDecoder.h"
#include "ports/SongClock.h"

namespace soundtouch {
class SoundTouch;
}

namespace tival {

// The one streaming song player: decodes the song from its file bytes as it
// plays, changes the tempo without changing the pitch (SoundTouch), and
// reports as its position the song time of the frame being heard now.
class SongPlayer final : public QObject, public SongClock {
  Q_OBJECT
 public:
  explicit SongPlayer(std::unique_ptr<AudioOutput> output = nullptr, QObject* parent = nullptr);
  ~SongPlayer() override;

  // Replaces the song; "" on success, else why it cannot be played. A
  // fireworks track is played from its left channel only, as mono.
  std::string load(std::shared_ptr<const std::vector<std::uint8_t>> bytes, bool leftChannelOnly) override;
  void unload();

  bool hasSong() const override { return decoder_.isOpen(); }
  void play(std::function<void(bool, const std::string&)> done = {}) override;
  void pause() override;
  bool isPlaying() const override { return playing_; }
  double getTime() const override;
  void setTime(double seconds) override;
  double getDuration() const override { return decoder_.durationSec(); }
  void setPlaybackRate(double rate) override;
  double playbackRate() const override { return rate_; }
  void setOnEnded(std::function<void()> onEnded) override { onEnded_ = std::move(onEnded); }

  // Plays a stretch of decoded samples on its own, leaving the song's
  // position alone; a running preview is stopped first.
  void playSamples(const SampleBuffer& samples, double startSec, double lengthSec) override;
  void stopSamples() override;
  bool isPlayingSamples() const { return previewOutput_ && previewOutput_->isRunning(); }
  // How far into the samples playing on their own the listener is, in
  // seconds (the output's own heard clock); −1 when none play.
  double samplesHeardSec() const {
    return isPlayingSamples() ? static_cast<double>(previewOutput_->heardFrames()) / StreamDecoder::OUTPUT_RATE : -1;
  }

  AudioOutput& output() { return *output_; }
  // Clicks mixed into the song's output at song times (the markers).
  ClickTrack& clicks() { return clicks_; }
  // Sees every stretch of interleaved 48 kHz stereo frames as it goes to the
  // loudspeakers (clicks included); none: nothing is tapped.
  using Tap = std::function<void(const float* frames, std::size_t count)>;
  void setTap(Tap tap) { tap_ = std::move(tap); }
  // Notices the end of the song (also run by a 10 ms timer while playing).
  void poll() { checkEnd(); }

 private:
  struct Segment {
    std::int64_t outputStart;  // first output frame of the segment (since start)
    double sourceStart;        // song time of that frame
    double secondsPerFrame;    // song seconds per output frame (rate / 48 kHz)
  };
  std::size_t pull(float* out, std::size_t frames);
  void startOutput();
  void stopOutput();
  void checkEnd();

  std::unique_ptr<AudioOutput> output_;
  std::unique_ptr<AudioOutput> previewOutput_;
  StreamDecoder decoder_;
  std::unique_ptr<soundtouch::SoundTouch> stretch_;
  std::vector<float> scratch_;
  double rate_ = 1.0;
  bool playing_ = false;
  double pausedAt_ = 0;
  std::int64_t pulledFrames_ = 0;   // output frames given since the output started
  std::int64_t endFrame_ = -1;      // output frame at which the song ran out
  std::deque<Segment> segments_;
  mutable double lastReported_ = 0;
  std::function<void()> onEnded_;
  ClickTrack clicks_;
  Tap tap_;
  QTimer endWatch_;
  std::vector<float> previewFrames_;
  std::size_t previewOffset_ = 0;
};

}  // namespace tival
