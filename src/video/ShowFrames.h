#pragma once
#include <cstdint>
#include <memory>

namespace tival {

class FrameBuffer;
class SettingsStore;
struct State;

// A show played into a fresh simulator as playback sends it, one video frame
// at a time: frame n shows the fountain at song time from + n / fps. Every
// column whose time has come by then is handled first (in order, none
// skipped), then the simulator steps exactly 1 / fps and the frame is
// drawn. The same frame index always gives the same picture, however long
// each frame takes to make.
class ShowFrames {
 public:
  ShowFrames(State& show, double fromSec, int fps, double devicePixelRatio = 1.0,
             const SettingsStore* settings = nullptr);
  ~ShowFrames();

  // Makes the next frame (the first call makes frame 0).
  const FrameBuffer& next();
  // The index of the frame `next` returned last (−1 before the first).
  std::int64_t frameIndex() const;
  double frameTimeSec(std::int64_t n) const;

  // Where the time went: simulator steps and column handling, drawing.
  double stepSeconds() const;
  double drawSeconds() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tival
