#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/WaveAnimationAPI.h"
#include "ctl/CTLGenerator.h"
#include "ctl/LightFades.h"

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
  // Without a song: driven column by column through prime and
  // handleColumn only (a headless replay); it never ticks.
  PlaybackEngine(State& state, CTLGenerator& generator, Scheduler& scheduler, MessageBus& bus,
                 WaveAnimationAPI& waves);
  ~PlaybackEngine();

  void setHooks(Hooks hooks) { hooks_ = std::move(hooks); }

  // Primes at column c0 and starts the tick (stopping any running one).
  void start(int c0);
  // Priming alone: the next column handled is c0, nothing sent before it
  // counts, the sweep values in force at c0 are looked up.
  void prime(int c0);
  // Handles one column as a tick does when the song passes it; a headless
  // replay drives the engine column by column through this.
  void handleColumn(int col);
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

  // Sweep command for the cached values, by the export's rule: a stop
  // needs no direction or distance, any other speed all three.
  static std::optional<std::string> sweepCommandFor(const SweepState& sweep);

 private:
  void startWave(int col);
  // A fresh light pass from `col` on: every light goes out again, fades
  // already running carry on.
  void restartLights(int col);
  void stopTick();

  State& state_;
  CTLGenerator& generator_;
  SongClock* clock_;
  Scheduler& scheduler_;
  MessageBus& bus_;
  WaveAnimationAPI& waves_;
  Hooks hooks_;
  std::uint64_t tickTimer_ = 0;
  std::uint64_t waveTimer_ = 0;
  int lastPlaybackColumn_ = -1;
  // The lights, exactly as the export writes them, and their fades as the
  // controller runs them; built again when the grid changes during play.
  std::unique_ptr<LightingPass> lights_;
  std::uint64_t lightsBuiltAt_ = 0;  // the command cache's change count then
  LightFades fades_;
  std::vector<LightOutput> lightOut_;
  SweepState cachedSweepState_;
  bool playbackWaveActive_ = false;
  int playbackErrorCount_ = 0;
  int iterations_ = 0;
};

}  // namespace tival
