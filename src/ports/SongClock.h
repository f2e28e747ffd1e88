#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ports/SampleBuffer.h"

namespace tival {

// The song player as the editor sees it: the only clock of the editor.
class SongClock {
 public:
  virtual ~SongClock() = default;

  virtual bool hasSong() const = 0;
  // Starts playing from the current position; `done` reports success or the
  // player's error (waits at most 1 s for the player to become playable).
  virtual void play(std::function<void(bool ok, const std::string& error)> done = {}) = 0;
  virtual void pause() = 0;
  virtual bool isPlaying() const = 0;
  // Position in seconds (0 when unknown): what is being heard right now.
  virtual double getTime() const = 0;
  virtual void setTime(double seconds) = 0;
  virtual double getDuration() const = 0;
  // 1.0, 0.75 or 0.5; the pitch is kept.
  virtual void setPlaybackRate(double rate) = 0;
  virtual double playbackRate() const = 0;
  // Called once when the song plays to its end.
  virtual void setOnEnded(std::function<void()> onEnded) = 0;

  // Replaces the song; "" on success, else why it cannot be played. A
  // fireworks track is heard from its left channel only, as mono.
  virtual std::string load(std::shared_ptr<const std::vector<std::uint8_t>> bytes, bool leftChannelOnly) = 0;
  // A one-shot player for a stretch of decoded samples, beside the song.
  virtual void playSamples(const SampleBuffer& samples, double startSec, double lengthSec) = 0;
  virtual void stopSamples() = 0;
};

}  // namespace tival
