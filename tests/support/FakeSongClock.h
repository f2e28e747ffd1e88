/*
 * The position is not stored but worked out as `base_` plus the time since `startedMs_`. Calls
 * that start, stop or change the rate therefore first fold the elapsed part into `base_`. Reaching
 * the end only caps the position: `onEnded` is kept for the test to call.
 */
#pragma once
// A song player on a virtual clock: while playing, the position runs with
// the scheduler's time (times the rate).
#include "ports/ManualScheduler.h"
#include "ports/SongClock.h"

namespace tival::testing {

class FakeSongClock : public SongClock {
 public:
  explicit FakeSongClock(ManualScheduler& clock, double durationSec = 60) : clock_(clock), duration_(durationSec) {}

  bool hasSong() const override { return loaded; }
  void play(std::function<void(bool, const std::string&)> done) override {
    if (!playing_) {
      base_ = getTime();
      startedMs_ = clock_.nowMs();
      playing_ = true;
    }
    ++plays;
    if (done) done(true, {});
  }
  void pause() override {
    // Must come before the flag is cleared, or getTime would return the old base.
    base_ = getTime();
    playing_ = false;
  }
  bool isPlaying() const override { return playing_; }
  double getTime() const override {
    if (!playing_) return base_;
    // Started from 0 at 1000 ms with rate 2, the position at 3000 ms is 4 s.
    return std::min(duration_, base_ + (clock_.nowMs() - startedMs_) / 1000.0 * rate_);
  }
  void setTime(double s) override {
    base_ = s;
    startedMs_ = clock_.nowMs();
  }
  double getDuration() const override { return loaded ? duration_ : 0; }
  void setPlaybackRate(double r) override {
    // Read at the old rate, so time already played is not rescaled.
    base_ = getTime();
    startedMs_ = clock_.nowMs();
    rate_ = r;
  }
  double playbackRate() const override { return rate_; }
  void setOnEnded(std::function<void()> f) override { onEnded = std::move(f); }
  std::string load(std::shared_ptr<const std::vector<std::uint8_t>>, bool) override {
    loaded = true;
    return {};
  }
  void playSamples(const SampleBuffer&, double, double) override {}
  void stopSamples() override {}

  bool loaded = true;
  int plays = 0;
  std::function<void()> onEnded;

 private:
  ManualScheduler& clock_;
  double duration_;
  double base_ = 0;
  double startedMs_ = 0;
  double rate_ = 1;
  bool playing_ = false;
};

}  // namespace tival::testing
