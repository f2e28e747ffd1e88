/*
 * Streams one song from the decoder to the audio output, changing its tempo when asked, and plays
 * short decoded previews on a second output. The output fetches frames through `pull`, which
 * records segments that tie output frame numbers to song time; `getTime` looks up the frame being
 * heard in them. A seek or rate change during playback stops the output, moves the decoder and
 * starts again with frame counts from 0. The end takes two steps: `pull` notes where the song ran
 * out, and a timer waits until the listener has got there.
 */
#include "platform/SongPlayer.h"

#include <soundtouch/SoundTouch.h>

#include <algorithm>
#include <cmath>

namespace tival {
namespace {
constexpr int RATE = StreamDecoder::OUTPUT_RATE;
constexpr int CHANNELS = StreamDecoder::OUTPUT_CHANNELS;
}  // namespace

SongPlayer::SongPlayer(std::unique_ptr<AudioOutput> output, QObject* parent)
    : QObject(parent), output_(output ? std::move(output) : AudioOutput::create()) {
  // The output now has a Qt parent as well as a unique_ptr. Members are destroyed before the
  // QObject base deletes its children, so the unique_ptr frees it first and it drops out of the
  // child list.
  output_->setParent(this);
  endWatch_.setInterval(10);
  endWatch_.setTimerType(Qt::PreciseTimer);
  connect(&endWatch_, &QTimer::timeout, this, &SongPlayer::checkEnd);
}

SongPlayer::~SongPlayer() {
  // Both outputs hold callbacks that use `this`, so they are stopped while the members those
  // callbacks read still exist.
  stopOutput();
  stopSamples();
}

std::string SongPlayer::load(std::shared_ptr<const std::vector<std::uint8_t>> bytes, bool leftChannelOnly) {
  // A song that cannot be played leaves the current one as it was.
  StreamDecoder candidate;
  const std::string error = candidate.open(std::move(bytes), leftChannelOnly);
  if (!error.empty()) return error;
  // Must come before the swap, because the running output reads from `decoder_`. After the swap
  // `candidate` holds the old song and frees it on return.
  stopOutput();
  playing_ = false;
  pausedAt_ = 0;
  lastReported_ = 0;
  decoder_.swap(candidate);
  return {};
}

void SongPlayer::unload() {
  stopOutput();
  playing_ = false;
  // Opening without bytes discards the decoder's state and leaves it closed, so hasSong() turns
  // false; the returned error text is not needed.
  decoder_.open(nullptr, false);
}

void SongPlayer::play(std::function<void(bool, const std::string&)> done) {
  if (!hasSong()) {
    if (done) done(false, "no song is loaded");
    return;
  }
  if (!playing_) {
    if (pausedAt_ >= getDuration() && getDuration() > 0) pausedAt_ = 0;  // replay from the start
    decoder_.seek(pausedAt_);
    // Set before the output starts, because `pull` gives no frames while this is false. A call to
    // play during playback skips this block and just reports success.
    playing_ = true;
    lastReported_ = pausedAt_;
    startOutput();
  }
  if (done) done(true, {});
}

void SongPlayer::pause() {
  if (!playing_) return;
  // The position has to be read first: once `playing_` is false getTime returns the old
  // `pausedAt_`, and stopOutput clears the segments.
  pausedAt_ = getTime();
  playing_ = false;
  stopOutput();
}

double SongPlayer::getTime() const {
  if (!playing_) return pausedAt_;
  const std::int64_t heard = output_->heardFrames();
  double t = pausedAt_;
  // Searches back from the newest segment for the one that contains the heard frame. If it starts
  // at output frame 48000 and song time 12 s, at rate 1.5, then heard frame 72000 gives 12 + 24000
  // * 1.5 / 48000 = 12.75 s. With no match the start position stands.
  for (auto it = segments_.rbegin(); it != segments_.rend(); ++it) {
    if (it->outputStart <= heard) {
      t = it->sourceStart + static_cast<double>(heard - it->outputStart) * it->secondsPerFrame;
      break;
    }
  }
  const double duration = getDuration();
  if (duration > 0) t = std::min(t, duration);
  // The position never runs backwards while playing.
  lastReported_ = std::max(lastReported_, t);
  return lastReported_;
}

void SongPlayer::setTime(double seconds) {
  const double duration = getDuration();
  // An unknown duration is 0, and then only the lower limit applies.
  seconds = std::max(0.0, duration > 0 ? std::min(seconds, duration) : seconds);
  pausedAt_ = seconds;
  // Without this, a backward seek would stay hidden, since getTime does not report less than
  // `lastReported_` during playback.
  lastReported_ = seconds;
  if (playing_) {
    stopOutput();
    decoder_.seek(seconds);
    startOutput();
  }
}

void SongPlayer::setPlaybackRate(double rate) {
  // The negated test also refuses NaN, for which both comparisons are false.
  if (!(rate > 0.1 && rate <= 4.0) || rate == rate_) return;
  // Taken before the output stops, because that clears the segments the position is worked out
  // from.
  const double now = getTime();
  rate_ = rate;
  if (playing_) {
    stopOutput();
    pausedAt_ = now;
    lastReported_ = now;
    decoder_.seek(now);
    startOutput();
  }
}

void SongPlayer::startOutput() {
  clicks_.restart();  // a click cut off by a seek or a pause does not go on
  pulledFrames_ = 0;
  endFrame_ = -1;
  segments_.clear();
  // `pull` chooses its path by whether a stretcher exists, so at rate 1 the decoder's frames go
  // out directly. A new stretcher for each start leaves no audio from before a seek.
  if (rate_ != 1.0) {
    stretch_ = std::make_unique<soundtouch::SoundTouch>();
    stretch_->setSampleRate(RATE);
    stretch_->setChannels(CHANNELS);
    stretch_->setTempo(rate_);
    stretch_->setPitch(1.0);
  } else {
    stretch_.reset();
  }
  output_->start([this](float* out, std::size_t frames) { return pull(out, frames); });
  endWatch_.start();
}

void SongPlayer::stopOutput() {
  endWatch_.stop();
  // The output stops before the segments and the stretcher go, because `pull` uses both.
  output_->stop();
  segments_.clear();
  stretch_.reset();
}

std::size_t SongPlayer::pull(float* out, std::size_t frames) {
  if (!playing_) return 0;
  std::size_t produced = 0;
  if (!stretch_) {
    // Read before decoding, since `read` moves the position past the frames it gives.
    const double sourceStart = decoder_.positionSec();
    produced = decoder_.read(out, frames);
    if (produced > 0) {
      segments_.push_back({pulledFrames_, sourceStart, 1.0 / RATE});
      clicks_.mix(out, produced, CHANNELS, sourceStart, 1.0 / RATE, RATE);
    }
  } else {
    // Feed SoundTouch until it can give what is asked for, or the song ends.
    while (stretch_->numSamples() < frames && !decoder_.atEnd()) {
      scratch_.resize(2048 * CHANNELS);
      const std::size_t n = decoder_.read(scratch_.data(), 2048);
      if (n == 0) break;
      stretch_->putSamples(scratch_.data(), static_cast<unsigned>(n));
    }
    // Once the song is over, the remaining input may be too short to be processed by itself;
    // flushing pushes this tail out.
    if (decoder_.atEnd() && stretch_->numUnprocessedSamples() > 0 && stretch_->numSamples() < frames)
      stretch_->flush();
    // Song time of the first frame given now: what was fed minus what is
    // still queued inside the stretcher.
    const double queuedSec = (stretch_->numUnprocessedSamples() + stretch_->numSamples() * rate_) / RATE;
    const double sourceStart = std::max(0.0, decoder_.positionSec() - queuedSec);
    produced = stretch_->receiveSamples(out, static_cast<unsigned>(frames));
    if (produced > 0) {
      segments_.push_back({pulledFrames_, sourceStart, rate_ / RATE});
      clicks_.mix(out, produced, CHANNELS, sourceStart, rate_ / RATE, RATE);
    }
  }
  if (produced > 0 && tap_) tap_(out, produced);
  // Set once per start, when nothing is left to give; the frames given so far are then the point
  // the listener has to reach.
  if (produced == 0 && endFrame_ < 0 && decoder_.atEnd()) endFrame_ = pulledFrames_;
  pulledFrames_ += static_cast<std::int64_t>(produced);
  // Segments the listener has passed are no longer needed, except the last.
  const std::int64_t heard = output_->heardFrames();
  while (segments_.size() > 2 && segments_[1].outputStart <= heard) segments_.pop_front();
  return produced;
}

void SongPlayer::checkEnd() {
  if (!playing_ || endFrame_ < 0) return;
  // Frames already pulled may still be waiting to be heard, so playback goes on until the last one
  // has been.
  if (output_->heardFrames() < endFrame_) return;
  playing_ = false;
  pausedAt_ = getDuration() > 0 ? getDuration() : decoder_.positionSec();
  lastReported_ = pausedAt_;
  stopOutput();
  // Called last, with the player already stopped, so the callback may call play() again; with a
  // known duration that starts from 0.
  if (onEnded_) onEnded_();
}

void SongPlayer::playSamples(const SampleBuffer& samples, double startSec, double lengthSec) {
  stopSamples();
  if (samples.sampleRate <= 0 || samples.channels.empty() || !(lengthSec > 0)) return;
  // Resample the stretch to the output rate by linear interpolation; two
  // seconds are small enough to prepare at once.
  const auto first = static_cast<std::size_t>(std::max(0.0, startSec) * samples.sampleRate);
  const auto count = static_cast<std::size_t>(lengthSec * samples.sampleRate);
  // The range is cut at the end of the samples; a start beyond it plays nothing.
  const std::size_t last = std::min(samples.length(), first + count);
  if (first >= last) return;
  // Source frames per output frame: 44100 Hz material at 48000 Hz gives 0.91875, so one second of
  // 44100 frames becomes about 48000.
  const double step = static_cast<double>(samples.sampleRate) / RATE;
  const auto outFrames = static_cast<std::size_t>((last - first) / step);
  previewFrames_.assign(outFrames * CHANNELS, 0.0f);
  const auto& left = samples.channels[0];
  const auto& right = samples.channels.size() > 1 ? samples.channels[1] : samples.channels[0];
  for (std::size_t i = 0; i < outFrames; ++i) {
    const double pos = first + i * step;
    const auto k = static_cast<std::size_t>(pos);
    const double f = pos - k;
    // The last source frame is blended with itself instead of reading beyond the stretch.
    const std::size_t k1 = std::min(k + 1, last - 1);
    previewFrames_[2 * i] = static_cast<float>(left[k] * (1 - f) + left[k1] * f);
    previewFrames_[2 * i + 1] = static_cast<float>(right[k] * (1 - f) + right[k1] * f);
  }
  previewOffset_ = 0;
  if (!previewOutput_) {
    // A player on a silent output gets a silent preview too. The preview output is created on
    // first use and then kept.
    previewOutput_ = output_->kind() == std::string("silent") ? std::unique_ptr<AudioOutput>(new SilentOutput(this))
                                                               : AudioOutput::create(this);
  }
  previewOutput_->start([this](float* out, std::size_t frames) {
    const std::size_t left = (previewFrames_.size() - previewOffset_) / CHANNELS;
    const std::size_t n = std::min(left, frames);
    std::copy_n(previewFrames_.data() + previewOffset_, n * CHANNELS, out);
    previewOffset_ += n * CHANNELS;
    // Posted to the event loop because this callback is being run by the very output that would be
    // stopped.
    if (n == 0) QTimer::singleShot(0, this, &SongPlayer::stopSamples);  // ended: stop and disconnect
    return n;
  });
}

void SongPlayer::stopSamples() {
  // Stops first, because the output's callback reads the buffer cleared next.
  if (previewOutput_) previewOutput_->stop();
  previewFrames_.clear();
  previewOffset_ = 0;
}

}  // namespace tival
