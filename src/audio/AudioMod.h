#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/WaveformRender.h"
#include "ports/SampleBuffer.h"
#include "ports/SongDecoding.h"
#include "util/Json.h"

namespace tival {

class Scheduler;
class SongClock;
struct State;

// What the waveform band shows.
struct ViewStateSettings {
  std::string spectrum = "full";               // full, low, mid, vocal, high, rms
  std::string visualizationMode = "waveform";  // waveform, bandscope
};

// The song the editor works on: opening and decoding it, the song clock,
// previews and what the waveform band draws. The other modules are reached
// through the hooks, set by the application.
class AudioMod {
 public:
  struct Hooks {
    std::function<void()> cancelPendingReturn;                      // the transport's return-to-edit seek
    std::function<void(const std::string& category, const std::string& event, const Json& data)> breadcrumb;
    std::function<void()> onEnded;                                  // the transport's end-of-song handler
    std::function<void()> gridRebuilt;                              // surfaces, ruler, labels, scroll to start
    std::function<void(double fraction)> decodeProgress;            // shown while decoding
    // Draw requests for the waveform band.
    std::function<void()> drawPlaceholder;
    // The waveform from one min/max pair per pixel column of the surface.
    std::function<void(const std::vector<MinMax>& columns)> drawWaveform;
    std::function<void(const std::vector<float>& samples)> drawRmsVolume;
    std::function<void(const std::vector<float>& samples)> drawBandScope;
    std::function<void()> firstFullWaveformDrawn;                   // starts the recovery autosave
  };

  AudioMod(State& state, SongClock& player, SongDecoding& decoding, Scheduler& scheduler);

  void setHooks(Hooks hooks) { hooks_ = std::move(hooks); }
  ViewStateSettings& viewStateSettings() { return view_; }

  // Opens a song from its bytes; `done` reports "" or the error text. On
  // error the previous song stays as it was.
  void loadFile(const std::string& fileName, std::shared_ptr<const std::vector<std::uint8_t>> bytes,
                std::function<void(const std::string& error)> done);

  void play(std::function<void(bool ok, const std::string& error)> done = {});
  void pause();
  double getTime() const;
  void setTime(double seconds);
  double getDuration() const;
  void setPlaybackRate(double rate);
  void preview2s();
  void stopPreview();

  // Drops the song (a page reload): no file, no samples, loads in flight ignored.
  void forgetSong() {
    ++loadGeneration_;
    loading_ = false;
    fileName_.reset();
    decoded_.reset();
    waveColumns_.clear();
  }

  const std::optional<std::string>& getCurrentFileName() const { return fileName_; }
  const SampleBuffer* getDecodedBuffer() const { return decoded_ ? decoded_.get() : nullptr; }
  // The same, shared: an analysis running in the background keeps it alive.
  std::shared_ptr<const SampleBuffer> decodedShared() const { return decoded_; }
  // Draws the waveform band for the view settings. A spectrum's pixel
  // columns are worked out once per song, in the background, and kept.
  void redrawWaveform(const std::string& spectrum = "full");

 private:
  void finishLoad(std::optional<SampleBuffer> samples, double playerDuration);

  State& state_;
  SongClock& player_;
  SongDecoding& decoding_;
  Scheduler& scheduler_;
  Hooks hooks_;
  ViewStateSettings view_;
  std::optional<std::string> fileName_;
  std::shared_ptr<const SampleBuffer> decoded_;
  std::uint64_t loadGeneration_ = 0;
  std::uint64_t redrawGeneration_ = 0;
  // The song's waveform columns by spectrum ("full" unfiltered).
  std::map<std::string, std::shared_ptr<const std::vector<MinMax>>> waveColumns_;
  bool loading_ = false;
  bool fullWaveformDrawnOnce_ = false;
  std::uint64_t previewTimer_ = 0;
};

}  // namespace tival
