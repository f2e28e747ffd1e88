/*
 * Plays the grid's columns in step with the song clock. start primes the state for a column and
 * sets a repeating tick; each tick passes the columns reached since the last one to handleColumn,
 * which gathers water, sweep and lighting commands and sends them to the host hook and the message
 * bus. Sweep values, lights and fades carry over from column to column, so columns must be handled
 * in ascending order, after prime. A running wave filters the commands of later columns until its
 * timer ends it.
 */
#include "audio/PlaybackEngine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>

#include "document/TimeFormat.h"
#include "page/MessageBus.h"
#include "ctl/CtlFile.h"
#include "ctl/CtlTables.h"
#include "document/RowCatalogue.h"
#include "document/State.h"
#include "ports/Scheduler.h"
#include "ports/SongClock.h"
#include "util/Log.h"

namespace tival {
namespace {

// Reads the digits before the first dash: "005-021" gives 5. Without a dash, or with anything but
// digits before it, the result is -1, which matches none of the codes tested in cutsIntoWave.
int commandCode(const std::string& command) {
  const auto dash = command.find('-');
  if (dash == std::string::npos || dash == 0) return -1;
  int code = 0;
  for (std::size_t i = 0; i < dash; ++i) {
    if (command[i] < '0' || command[i] > '9') return -1;
    code = code * 10 + (command[i] - '0');
  }
  return code;
}

// Wave-valve and all-off codes a running playback wave must not be cut by.
bool cutsIntoWave(const std::string& command) {
  const int code = commandCode(command);
  return code == 89 || code == 90 || (code >= 217 && code <= 255);
}

// An absent action counts as a wave, so a config that names only one action still gets the longer
// hold in startWave.
bool isWaveAction(const WaveAction& a) { return !a.action || a.action->find("wave") != std::string::npos; }

}  // namespace

PlaybackEngine::PlaybackEngine(State& state, CTLGenerator& generator, SongClock& clock, Scheduler& scheduler,
                               MessageBus& bus, WaveAnimationAPI& waves)
    : state_(state), generator_(generator), clock_(&clock), scheduler_(scheduler), bus_(bus), waves_(waves) {}

// With no clock, start only primes the state and sets no timer.
PlaybackEngine::PlaybackEngine(State& state, CTLGenerator& generator, Scheduler& scheduler, MessageBus& bus,
                               WaveAnimationAPI& waves)
    : state_(state), generator_(generator), clock_(nullptr), scheduler_(scheduler), bus_(bus), waves_(waves) {}

// Both timer callbacks capture this, so neither may outlive the engine.
PlaybackEngine::~PlaybackEngine() {
  if (tickTimer_) scheduler_.cancel(tickTimer_);
  if (waveTimer_) scheduler_.cancel(waveTimer_);
}

std::optional<std::string> PlaybackEngine::sweepCommandFor(const SweepState& s) {
  return sweepStateCommand(s.speedVal.value_or(0), s.dirVal.value_or(0), s.distVal.value_or(0));
}

void PlaybackEngine::start(int c0) {
  prime(c0);
  if (!clock_) return;
  stopTick();
  iterations_ = 0;
  tickTimer_ = scheduler_.repeating(TICK_MS, [this] { tick(); });
}

void PlaybackEngine::prime(int c0) {
  // One column before c0, so that the first tick handles c0 itself.
  lastPlaybackColumn_ = c0 - 1;
  restartLights(c0);
  cachedSweepState_ = {};
  const Grid& grid = state_.gridEls;
  if (grid.cols() > 0) {
    const int from = std::min(c0, grid.cols() - 1);
    const int until = std::max(0, from - SWEEP_SEARCH_LIMIT - 1);
    // Walks back from the start column to find the sweep in force there. Each of the three values
    // is taken from the nearest column that sets it, so speed may come from column 40 and
    // direction from column 12.
    for (int k = from; k >= until; --k) {
      if (!cachedSweepState_.speedVal && grid.at(rows::SPEED, k).sweep) cachedSweepState_.speedVal = grid.at(rows::SPEED, k).sweep;
      if (!cachedSweepState_.dirVal && grid.at(rows::DIRECTION, k).sweep) cachedSweepState_.dirVal = grid.at(rows::DIRECTION, k).sweep;
      if (!cachedSweepState_.distVal && grid.at(rows::DISTANCE, k).sweep) cachedSweepState_.distVal = grid.at(rows::DISTANCE, k).sweep;
      if (cachedSweepState_.speedVal && cachedSweepState_.dirVal && cachedSweepState_.distVal) break;
    }
  }
}

void PlaybackEngine::stopTick() {
  if (tickTimer_) scheduler_.cancel(tickTimer_);
  tickTimer_ = 0;
}

void PlaybackEngine::stop() {
  stopTick();
  if (waveTimer_) scheduler_.cancel(waveTimer_);
  waveTimer_ = 0;
  playbackWaveActive_ = false;
}

void PlaybackEngine::setLightHelper(bool on, const std::function<void(int col)>& redrawColumn) {
  state_.lightHelperActive = on;
  if (on) {
    Json data = Json::object();
    data["column"] = -1;
    data["time"] = 0;
    data["commands"] = {"001-021", "001-037", "005-021", "005-037"};
    data["duringWavePreview"] = true;
    data["lightHelper"] = true;
    bus_.post({{"type", "ctl_commands"}, {"source", "audio"}, {"target", "water"}, {"data", data}});
    return;
  }
  if (redrawColumn && clock_) redrawColumn(columnAtTime(clock_->getTime()));
}

bool PlaybackEngine::lightHelperActive() const { return state_.lightHelperActive; }

void PlaybackEngine::tick() {
  // Counts ticks, not columns, so the limit is reached even while the clock stands still.
  if (++iterations_ > MAX_PLAYBACK_ITERATIONS) {
    stopTick();
    if (hooks_.forceStop) hooks_.forceStop();
    Log::error("\xE2\x9D\x8C Playback safety limit reached - stopping after " + std::to_string(iterations_ - 1) +
               " iterations");
    return;
  }
  try {
    if (!clock_) return;
    const double t = clock_->getTime();
    const int c = columnAtTime(t);
    if (c <= lastPlaybackColumn_) return;
    // Catches up after a late tick: with column 10 done and the clock at 13, columns 11, 12 and 13
    // are handled in turn. If one throws, lastPlaybackColumn_ stays at 10 and the next tick begins
    // again at 11.
    for (int k = lastPlaybackColumn_ + 1; k <= c; ++k) handleColumn(k);
    lastPlaybackColumn_ = c;
  } catch (const std::exception& e) {
    Log::error(std::string("\xE2\x9D\x8C CTL Playback Interval Error: ") + e.what());
    if (++playbackErrorCount_ > ERROR_LIMIT) {
      stopTick();
      if (hooks_.forceStop) hooks_.forceStop();
      playbackErrorCount_ = 0;
    }
  }
}

void PlaybackEngine::handleColumn(int k) {
  if (k < 0 || k >= state_.gridEls.cols()) {
    if (hooks_.updateDebugDisplay) hooks_.updateDebugDisplay(k, {});
    return;
  }
  std::vector<std::string> commands = generator_.generateColumnCommands(k);
  // The lights go out as lighting records below, by the export's rule; the
  // live path's colour of every coloured cell would undo that rule (a side
  // painted black would go dark, where the fountain keeps its module's
  // colour).
  std::erase_if(commands, [](const std::string& c) { return isCtlColourCode(commandCode(c)); });

  // Sweep: only a column that changes a sweep value carries the command.
  const Grid& grid = state_.gridEls;
  const char speed = grid.at(rows::SPEED, k).sweep;
  const char dir = grid.at(rows::DIRECTION, k).sweep;
  const char dist = grid.at(rows::DISTANCE, k).sweep;
  // A column may set just one value; the cache supplies the others, so the command describes the
  // whole sweep. A value not seen so far goes in as 0.
  if (speed || dir || dist) {
    if (speed) cachedSweepState_.speedVal = speed;
    if (dir) cachedSweepState_.dirVal = dir;
    if (dist) cachedSweepState_.distVal = dist;
    if (auto sweep = sweepCommandFor(cachedSweepState_);
        sweep && std::find(commands.begin(), commands.end(), *sweep) == commands.end())
      commands.push_back(*sweep);
  }

  // Lighting: what the export writes for this column, fades run on.
  if (!lights_ || lightsBuiltAt_ != generator_.cache().changeCount()) restartLights(k);
  Json lighting = Json::array();
  // Running fades advance to this column before its own light outputs are written, and both land
  // in the same batch. The host gets these records flattened into its command list, while the bus
  // gets them in a field of their own.
  fades_.stepTo(k, lighting);
  lights_->column(k, lightOut_);
  for (const LightOutput& light : lightOut_) fades_.write(k, light, lighting);
  std::vector<std::string> hostCommands = commands;
  for (const Json& record : lighting) hostCommands.push_back(record["command"].get<std::string>());

  // Must come before the filter below, so that a wave starting in this column is already protected
  // from the column's own valve and all-off codes.
  startWave(k);
  if (playbackWaveActive_) {
    std::erase_if(commands, cutsIntoWave);
    std::erase_if(hostCommands, cutsIntoWave);
  }

  if (!commands.empty() || !lighting.empty()) {
    if (hooks_.sendToHost) hooks_.sendToHost(k, hostCommands);
    Json data = Json::object();
    data["column"] = k;
    data["time"] = k * 0.1;
    data["commands"] = commands;
    data["lightingCommands"] = lighting;
    // A running wave keeps the simulator from resetting on its batches, but
    // a reset column resets the fountain all the same: there the batch is
    // not marked, so the simulator resets as the fountain does.
    data["duringWavePreview"] =
        playbackWaveActive_ && std::find(commands.begin(), commands.end(), RESET_COMMAND) == commands.end();
    data["isPlayback"] = true;
    bus_.post({{"type", "ctl_commands"}, {"source", "audio"}, {"target", "water"}, {"data", data}});
    if (hooks_.updateWaterRowIndicators) hooks_.updateWaterRowIndicators(commands);
  }
  if (hooks_.updateDebugDisplay) hooks_.updateDebugDisplay(k, commands);
}

// Rebuilds the lighting pass for playback from the given column. Besides prime, handleColumn calls
// this when the generator's change count has moved, so edits made during playback reach the
// lights. Fades already under way at the column are resumed, not begun again.
void PlaybackEngine::restartLights(int col) {
  lights_ = std::make_unique<LightingPass>(state_.gridEls, LightChangeFilter::FirstBlack::Send);
  lightsBuiltAt_ = generator_.cache().changeCount();
  lights_->skipTo(col);
  fades_.clear();
  for (const LightOutput& fade : lights_->fadesRunningAt(col)) fades_.resume(fade);
}

void PlaybackEngine::startWave(int k) {
  const Grid& grid = state_.gridEls;
  if (!grid.at(rows::WAVE, k).has(cellflags::WAVE_START)) return;
  const CellExtras* extras = grid.extras(rows::WAVE, k);
  if (!extras || !extras->waveConfig) return;
  const auto config = WaveConfig::parse(*extras->waveConfig);
  if (!config) return;  // unreadable: the column's other commands still go
  const double duration = config->timer > 0 ? config->timer : DEFAULT_WAVE_DURATION_SEC;
  const bool waveRun = isWaveAction(config->action1) || isWaveAction(config->action2);
  const double hold = waveRun ? duration + WAVE_HOLD_SEC : duration;
  // If the wave is refused, an earlier one keeps its timer and its protection.
  if (!waves_.triggerWaveAnimation({config->action1, config->action2, duration, false})) return;
  playbackWaveActive_ = true;
  // The earlier wave's timer has to go, or it would stop the new wave partway through.
  if (waveTimer_) scheduler_.cancel(waveTimer_);
  waveTimer_ = scheduler_.singleShot(hold * 1000, [this] {
    // The timer has fired, so its id is cleared to keep stop and the destructor from cancelling it
    // later.
    waveTimer_ = 0;
    waves_.stopWaveAnimation();
    playbackWaveActive_ = false;
  });
}

}  // namespace tival
