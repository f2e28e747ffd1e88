/*
 * Opens songs, previews them and decides what the waveform band draws. loadFile probes the bytes,
 * hands them to the player, decodes them if shouldDecode allows it, and ends in finishLoad, which
 * rebuilds the grid state and redraws. Two counters, loadGeneration_ and redrawGeneration_, let
 * late callbacks see that a newer request has replaced theirs. Samples are optional: without them
 * playback and duration come from the player and the band shows a placeholder. The callbacks
 * capture this, so the object must still exist when they run.
 */
#include "audio/AudioMod.h"

#include <algorithm>
#include <cmath>

#include "audio/Biquad.h"
#include "audio/SongRules.h"
#include "document/GridModel.h"
#include "ports/Scheduler.h"
#include "ports/SongClock.h"
#include "util/Log.h"

namespace tival {

AudioMod::AudioMod(State& state, SongClock& player, SongDecoding& decoding, Scheduler& scheduler)
    : state_(state), player_(player), decoding_(decoding), scheduler_(scheduler) {}

void AudioMod::loadFile(const std::string& fileName, std::shared_ptr<const std::vector<std::uint8_t>> bytes,
                        std::function<void(const std::string& error)> done) {
  // The callbacks below compare this number with loadGeneration_, which a later load or forgetSong
  // raises. A load overtaken that way stops without calling done. An empty file raises it too, so
  // it also ends a load in flight.
  const std::uint64_t generation = ++loadGeneration_;
  loading_ = true;
  if (hooks_.cancelPendingReturn) hooks_.cancelPendingReturn();
  const std::size_t size = bytes ? bytes->size() : 0;
  if (hooks_.breadcrumb) {
    hooks_.breadcrumb("AUDIO", "LoadStart",
                      {{"fileName", fileName},
                       {"fileSize", std::to_string(std::llround(static_cast<double>(size) / 1024.0)) + "KB"}});
  }
  auto fail = [this, generation, done](const std::string& error) {
    if (generation == loadGeneration_) loading_ = false;
    if (done) done(error);
  };
  if (!bytes || bytes->empty()) {
    fail("the file is empty");
    return;
  }
  // The song must at least be playable before anything of the current one is
  // replaced; reading the container runs in the background.
  decoding_.probeDuration(bytes, [this, generation, fileName, bytes, size, done, fail](double) {
    if (generation != loadGeneration_) return;  // a newer song is on its way
    const std::string error = player_.load(bytes, isFireworksSong(fileName));
    if (!error.empty()) {
      fail(error);
      return;
    }
    fileName_ = fileName;
    // Dropped before the new decode ends, so getDuration and preview2s turn to the player
    // meanwhile instead of the former song's samples.
    decoded_.reset();
    player_.setOnEnded([this] {
      if (hooks_.onEnded) hooks_.onEnded();
    });
    const double playerDuration = player_.getDuration();
    if (!shouldDecode(size, playerDuration)) {
      Log::info("Large song: decoding skipped");
      finishLoad(std::nullopt, playerDuration);
      if (done) done({});
      return;
    }
    decoding_.decode(
        bytes,
        [this, generation](double fraction) {
          if (generation == loadGeneration_ && hooks_.decodeProgress) hooks_.decodeProgress(fraction);
        },
        [this, generation, playerDuration, done](std::optional<SampleBuffer> samples, std::string decodeError) {
          if (generation != loadGeneration_) return;
          // A failed decode is not a failed load: the player already has the song, so done still
          // gets an empty text.
          if (!samples) Log::warn("Decoding failed, continuing without samples: " + decodeError);
          finishLoad(std::move(samples), playerDuration);
          if (done) done({});
        });
  });
}

// The order matters: the old columns go before redrawWaveform, which would otherwise draw them for
// the new song, and the duration is set before it because the surface width is worked out from
// state_.durationSec.
void AudioMod::finishLoad(std::optional<SampleBuffer> samples, double playerDuration) {
  if (samples) decoded_ = std::make_shared<const SampleBuffer>(std::move(*samples));
  waveColumns_.clear();
  // The samples' length wins over the player's; a negative or NaN player duration becomes 0.
  const double duration = decoded_ ? decoded_->durationSec() : std::max(0.0, playerDuration);
  setDuration(state_, duration);
  state_.lastEditedColumn = 0;
  build(state_);
  player_.setTime(0);
  if (hooks_.gridRebuilt) hooks_.gridRebuilt();
  redrawWaveform(view_.spectrum);
  loading_ = false;
  if (hooks_.breadcrumb) {
    hooks_.breadcrumb("AUDIO", "LoadComplete",
                      {{"duration", std::to_string(static_cast<long long>(std::floor(duration))) + "s"},
                       {"totalCols", state_.totalCols}});
  }
}

void AudioMod::play(std::function<void(bool, const std::string&)> done) { player_.play(std::move(done)); }
void AudioMod::pause() { player_.pause(); }
double AudioMod::getTime() const { return player_.getTime(); }
void AudioMod::setTime(double seconds) { player_.setTime(seconds); }
void AudioMod::setPlaybackRate(double rate) { player_.setPlaybackRate(rate); }

double AudioMod::getDuration() const {
  if (decoded_) return decoded_->durationSec();
  return player_.hasSong() ? player_.getDuration() : 0.0;
}

void AudioMod::preview2s() {
  if (!player_.hasSong()) return;
  if (!decoded_) {
    // The song player itself plays on from where it is and stops 2 s later.
    if (previewTimer_) scheduler_.cancel(previewTimer_);
    player_.play();
    // An earlier stop was cancelled above, so a second press plays a full 2 s from now. Id 0 means
    // that no stop is pending.
    previewTimer_ = scheduler_.singleShot(PREVIEW_LENGTH_SEC * 1000, [this] {
      previewTimer_ = 0;
      player_.pause();
    });
    return;
  }
  stopPreview();
  const double duration = decoded_->durationSec();
  // In a 10 s song at 9.5 s this plays the last 0.5 s. At the very end the start is held at 9.999
  // s, which leaves 1 ms; an empty song gives length 0 and returns below.
  const double start = std::clamp(player_.getTime(), 0.0, std::max(0.0, duration - 0.001));
  const double length = std::min(PREVIEW_LENGTH_SEC, duration - start);
  if (!(length > 0)) return;
  player_.playSamples(*decoded_, start, length);
}

void AudioMod::stopPreview() { player_.stopSamples(); }

void AudioMod::redrawWaveform(const std::string& spectrum) {
  // Raised even when the band is drawn at once, so that an older background result cannot paint
  // over it later.
  const std::uint64_t generation = ++redrawGeneration_;
  if (!decoded_ || decoded_->channels.empty()) {
    if (hooks_.drawPlaceholder) hooks_.drawPlaceholder();
    return;
  }
  const auto song = decoded_;
  if (view_.visualizationMode == "bandscope") {
    if (hooks_.drawBandScope) hooks_.drawBandScope(song->channels.front());
    return;
  }
  if (spectrum == "rms") {
    if (hooks_.drawRmsVolume) hooks_.drawRmsVolume(song->channels.front());
    return;
  }
  using Columns = std::shared_ptr<const std::vector<MinMax>>;
  auto draw = [this](const std::string& key, const Columns& columns) {
    if (hooks_.drawWaveform) hooks_.drawWaveform(*columns);
    if (key == "full" && !fullWaveformDrawnOnce_) {
      fullWaveformDrawnOnce_ = true;
      if (hooks_.firstFullWaveformDrawn) hooks_.firstFullWaveformDrawn();
    }
  };
  // A name that spectrumFilter has no filter for is drawn and kept as "full".
  const bool isFiltered = spectrum != "full" && spectrumFilter(spectrum, song->sampleRate);
  const std::string key = isFiltered ? spectrum : "full";
  if (const auto kept = waveColumns_.find(key); kept != waveColumns_.end()) {
    draw(key, kept->second);
    return;
  }
  // Filtering (for a spectrum) and the columns' minima and maxima run in
  // the background; a filter that fails gives the unfiltered waveform.
  const int width = waveformSurfaceWidth(state_.durationSec);
  const double duration = state_.durationSec;
  auto result = std::make_shared<std::pair<std::string, Columns>>();
  const auto full = waveColumns_.find("full");
  // Looked up here so that the background work never touches waveColumns_; if the filter fails,
  // these columns are reused instead of being computed again.
  const Columns keptFull = full != waveColumns_.end() ? full->second : nullptr;
  decoding_.background(
      [song, spectrum, isFiltered, width, duration, keptFull, result] {
        auto columnsOf = [&](const std::vector<float>& samples) {
          return std::make_shared<const std::vector<MinMax>>(
              waveformColumns(samples, song->sampleRate, duration, width));
        };
        if (isFiltered) {
          if (const std::optional<std::vector<float>> filtered = filterSpectrum(*song, spectrum)) {
            *result = {spectrum, columnsOf(*filtered)};
            return;
          }
        }
        *result = {"full", keptFull ? keptFull : columnsOf(song->channels.front())};
      },
      [this, song, generation, result, draw] {
        if (song != decoded_) return;  // another song came meanwhile
        // Stored before the generation check: columns for a view that is no longer shown still fit
        // this song and save the work next time. After a failed filter the key is "full", so that
        // spectrum is tried again on the next request.
        waveColumns_[result->first] = result->second;
        if (generation != redrawGeneration_) return;  // a newer view was asked for
        draw(result->first, result->second);
      });
}

}  // namespace tival
