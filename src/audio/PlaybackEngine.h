#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "audio/WaveAnimationAPI.h"
#include "ctl/CTLGenerator.h"

namespace tival {

class MessageBus;
class Scheduler;
class SongClock;
struct State;

// Sends the show to the simulator while the song plays: a 100 ms tick reads
// the song clock afresh and handles every column passed since the last tick,
// in order, none skipped.
class PlaybackEngine {
 public:
  static constexpr double TICK_MS = 100;
  static constexpr int MAX_PLAYBACK_ITERATIONS = 100000;
  static constexpr int ERROR_LIMIT = 10;
  static constexpr int SWEEP_SEARCH_LIMIT = 500;
  static constexpr double WAVE_HOLD_SEC = 5.0;
  static constexpr double DEFAULT_WAVE_DURATION_SEC = 1.0;

  struct SweepState {
    std::optional<char> speedVal;
    std::optional<char> dirVal;
    std::optional<char> distVal;
  };

  struct Hooks {
    // `send_ctl_commands` on the host.
    std::function<void(int column, const std::vector<std::string>& commands)> sendToHost;
    std::function<void(const std::vector<std::string>& commands)> updateWaterRowIndicators;
    std::function<void(int column, const std::vector<std::string>& commands)> updateDebugDisplay;
    // Pause the song, mark playback stopped, end the playing look.
    std::function<void()> forceStop;
  };

  PlaybackEngine(State& state, CTLGenerator& generator, SongClock& clock, Scheduler& scheduler, MessageBus& bus,
                 WaveAnimationAPI& waves);
  ~PlaybackEngine();

  void setHooks(Hooks hooks) { hooks_ = std::move(hooks); }

  // Primes at column c0 and starts the tick (stopping any running one).
  void start(int c0);
  // Stops the tick, cancels the playback wave and clears its flag.
  void stop();
  bool isRunning() const { return tickTimer_ != 0; }
  void tick();

  int lastPlaybackColumn() const { return lastPlaybackColumn_; }
  const SweepState& cachedSweepState() const { return cachedSweepState_; }
  bool playbackWaveActive() const { return playbackWaveActive_; }

  // The Light Helper: rings 1 and 5 at full height on top of whatever the
  // simulator shows, for aiming the lights. Switching it off redraws the
  // playhead's column through `redrawColumn`.
  void setLightHelper(bool on, const std::function<void(int col)>& redrawColumn);
  bool lightHelperActive() const;

  // Sweep command for the cached values, or nothing while any is unknown.
  static std::optional<std::string> sweepCommandFor(const SweepState& sweep);

 private:
  void handleColumn(int col);
  void startWave(int col);
  void stopTick();

  State& state_;
  CTLGenerator& generator_;
  SongClock& clock_;
  Scheduler& scheduler_;
  MessageBus& bus_;
  WaveAnimationAPI& waves_;
  Hooks hooks_;
  std::uint64_t tickTimer_ = 0;
  std::uint64_t waveTimer_ = 0;
  int lastPlaybackColumn_ = -1;
  std::map<std::string, std::string> lastSentLightingCommands_;
  SweepState cachedSweepState_;
  bool playbackWaveActive_ = false;
  int playbackErrorCount_ = 0;
  int iterations_ = 0;
};

}  // namespace tival
