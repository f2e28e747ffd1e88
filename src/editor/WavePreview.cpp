/*
 * Plays a wave animation and, when a song and a first column are given, the song under it with the
 * grid's commands. start() hands the wave to the simulator and arms the timers; tick() then
 * follows the song clock and posts the commands of the column it has reached. A run with a song
 * ends in finish(), which calls the stored callback, while stop() ends any state silently.
 * running_ stays true just for the song part, so an animation on its own is known by a nonzero
 * animationTimer_.
 */
#include "editor/WavePreview.h"

#include <algorithm>
#include <cmath>

#include "audio/WaveAnimationAPI.h"
#include "ctl/CTLGenerator.h"
#include "document/CommandCache.h"
#include "document/TimeFormat.h"
#include "editor/ColumnPreview.h"
#include "editor/Editor.h"
#include "page/MessageBus.h"
#include "ports/Dialogs.h"
#include "ports/SongClock.h"
#include "util/Log.h"

namespace tival {
namespace {

// The preview leaves out what would disturb the wave: the wave duration
// timer (89, 90) and the codes from 217 up.
bool keptInPreview(const std::string& command) {
  // Up to three leading digits are read as the code, so "089" counts as 89 and is dropped. Text
  // without a leading digit is kept, and so are codes above 255, such as 700.
  int code = 0;
  std::size_t i = 0;
  for (; i < command.size() && i < 3 && command[i] >= '0' && command[i] <= '9'; ++i) code = code * 10 + (command[i] - '0');
  if (i == 0) return true;
  return code != 89 && code != 90 && !(code >= 217 && code <= 255);
}

}  // namespace

WavePreview::WavePreview(Editor& editor, SongClock* clock)
    : editor_(editor), clock_(clock), scheduler_(editor.scheduler()) {}

WavePreview::~WavePreview() { cancelTimers(); }

void WavePreview::cancelTimers() {
  for (Scheduler::TimerId* t : {&tickTimer_, &endTimer_, &animationTimer_}) {
    if (*t) scheduler_.cancel(*t);
    *t = 0;
  }
}

void WavePreview::start(const Request& request, std::function<void()> ended) {
  // An earlier preview is ended first, and its callback is dropped without being called.
  stop();
  WaveAnimationAPI* waves = editor_.waves();
  const double waveSec = std::max(0.1, request.waveSec);
  if (!waves || !waves->triggerWaveAnimation({request.action1, request.action2, waveSec, true})) {
    editor_.dialogs().customAlert(std::string(WAVE_PREVIEW_ERROR_PREFIX) + "the simulator did not take the wave");
    if (ended) ended();
    return;
  }
  running_ = true;
  ended_ = std::move(ended);
  // A plain Wave of 1.5 s keeps its animation for 1.5 + 3.0 = 4.5 s, a timer of 4500 ms.
  const double animationSec = request.plainWave ? waveSec + FALL_SEC : waveSec;
  animationTimer_ = scheduler_.singleShot(animationSec * 1000, [this] {
    animationTimer_ = 0;
    if (WaveAnimationAPI* w = editor_.waves()) w->stopWaveAnimation();
  });
  if (!clock_ || !clock_->hasSong() || !request.firstCol) {
    // Only the animation runs; Add Wave is available again at once.
    running_ = false;
    // The callback is moved out before it runs, so ended_ is already released if the callback
    // starts another preview. animationTimer_ stays armed and still stops the animation.
    if (auto done = std::move(ended_)) done();
    return;
  }
  firstCol_ = *request.firstCol;
  // One less than the first column, so that the first column itself passes the "already sent" test
  // in tick().
  lastSent_ = firstCol_ - 1;
  ticks_ = 0;
  clock_->stopSamples();
  clock_->pause();
  clock_->setTime(firstCol_ / static_cast<double>(COLS_PER_SEC));
  clock_->play();
  editor_.cache().invalidateAll();  // fresh commands for every column heard
  tickTimer_ = scheduler_.repeating(TICK_MS, [this] { tick(); });
  endTimer_ = scheduler_.singleShot(request.audioSec * 1000, [this] {
    endTimer_ = 0;
    finish(true);
  });
}

void WavePreview::tick() {
  // With a tick every 100 ms, 1000 ticks bound the run to about 100 s even if the end timer has
  // not fired.
  if (++ticks_ > MAX_TICKS) return finish(false);
  try {
    const int col = static_cast<int>(std::floor(clock_->getTime() * COLS_PER_SEC));
    // Several ticks can fall in one column, which is sent once. If the clock moves from column 12
    // to 14 between ticks, 13 is skipped.
    if (col <= lastSent_ || col < firstCol_) return;
    lastSent_ = col;
    std::vector<std::string> commands = editor_.generator().generateColumnCommands(col);
    std::erase_if(commands, [](const std::string& c) { return !keptInPreview(c); });
    if (commands.empty()) return;
    Json data = Json::object();
    data["column"] = col;
    data["time"] = col / static_cast<double>(COLS_PER_SEC);
    data["commands"] = commands;
    data["duringWavePreview"] = true;
    editor_.bus().post({{"type", "ctl_commands"}, {"source", "audio"}, {"target", "water"}, {"data", data}});
    editor_.preview().updateDebugDisplay(col, commands);
    editor_.preview().updateWaterLevelsDisplay(col);
  } catch (const std::exception& e) {
    Log::error(std::string("Wave preview stopped: ") + e.what());
    finish(false);
  }
}

void WavePreview::finish(bool redraw) {
  // The guard makes a second call harmless, so the callback runs at most once per preview.
  if (!running_) return;
  running_ = false;
  cancelTimers();
  if (clock_) clock_->pause();
  if (WaveAnimationAPI* w = editor_.waves()) w->stopWaveAnimation();
  if (redraw) editor_.preview().renderToColumn(firstCol_, true);
  if (auto done = std::move(ended_)) done();
}

void WavePreview::stop() {
  // Both states are read before they are reset below; animationTimer_ covers the case where the
  // animation outlives running_.
  const bool animating = running_ || animationTimer_;
  const bool playing = running_;
  running_ = false;
  ended_ = nullptr;
  cancelTimers();
  if (playing && clock_) clock_->pause();
  if (animating)
    if (WaveAnimationAPI* w = editor_.waves()) w->stopWaveAnimation();
}

}  // namespace tival
