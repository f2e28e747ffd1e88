/*
 * Moves the song clock and keeps the playhead, band scroll, grid column and show engine in step
 * with it. Starting primes the engine, plays the clock and runs a repeating frame that follows the
 * clock until playback ends. Playback can end through a stop, a seek, a halt or the song's end,
 * and each undoes a different share of what starting set up. Two delayed shots may follow: the
 * return to the last edited column after a stop, and the restart after the song's end. The
 * interface is reached through optional hooks, each tested before it is called.
 */
#include "audio/Transport.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <regex>

#include "document/GridModel.h"
#include "document/TimeFormat.h"
#include "ports/Scheduler.h"
#include "ports/SettingsStore.h"
#include "ports/SongClock.h"

namespace tival {

std::optional<double> parseTypedTime(const std::string& raw) {
  std::string text = raw;
  // For text of nothing but blanks the search gives npos, which erases everything; the next line
  // then wraps npos + 1 to 0 and erases nothing more.
  text.erase(0, text.find_first_not_of(" \t"));
  text.erase(text.find_last_not_of(" \t") + 1);
  // "1:23.5" gives 60 + 23 + 0.5 = 83.5 s. One digit at most may follow the point, since times go
  // down to tenths.
  static const std::regex minutesForm(R"(^(\d+):(\d{1,2})(?:\.(\d))?$)");
  static const std::regex secondsForm(R"(^(\d+)(?:\.(\d))?$)");
  std::smatch m;
  if (std::regex_match(text, m, minutesForm)) {
    const int seconds = std::stoi(m[2]);
    // The length is checked before the minutes are converted, because std::stoi throws on a number
    // too large for int. Seconds over 59 are refused here, while a plain "99" is accepted by the
    // other form.
    if (seconds > 59 || m[1].length() > 6) return std::nullopt;
    const double tenths = m[3].matched ? std::stoi(m[3]) / 10.0 : 0.0;
    return std::stoi(m[1]) * 60.0 + seconds + tenths;
  }
  if (std::regex_match(text, m, secondsForm)) {
    if (m[1].length() > 7) return std::nullopt;
    const double tenths = m[2].matched ? std::stoi(m[2]) / 10.0 : 0.0;
    return std::stoi(m[1]) + tenths;
  }
  return std::nullopt;
}

Transport::Transport(State& state, SongClock& clock, Scheduler& scheduler, SettingsStore& settings)
    : state_(state), clock_(clock), scheduler_(scheduler), settings_(settings) {}

Transport::~Transport() {
  // The scheduled callbacks capture this, so none may outlive the object. An id of 0 means nothing
  // is scheduled.
  for (auto id : {pendingReturn_, pendingRestart_, frameTimer_})
    if (id) scheduler_.cancel(id);
}

void Transport::initControls() {
  state_.markerMode = settings_.get("markerMode").value_or("") == "true";
  // Just the five listed jump lengths are accepted; a missing setting or another number, 12 say,
  // becomes 10.
  auto readJump = [this](const char* key) {
    const std::string v = settings_.get(key).value_or("");
    const long n = std::strtol(v.c_str(), nullptr, 10);  // saturates, unlike atoi
    return (n == 10 || n == 15 || n == 20 || n == 25 || n == 30) ? n : 10;
  };
  jumpBackSec_ = readJump("jumpBackSec");
  jumpForwardSec_ = readJump("jumpFwdSec");
}

double Transport::duration() const {
  // The state's duration stands in when there is no song or the clock reports no positive length;
  // a NaN also fails the comparison.
  const double d = clock_.hasSong() ? clock_.getDuration() : 0.0;
  return d > 0 ? d : state_.durationSec;
}

// Positions left of the start count as 0. There is no upper limit here, so callers clamp to the
// duration where it matters.
double Transport::timeAt(double contentX) const { return std::max(0.0, contentX / PX_PER_SEC); }

void Transport::crumb(const std::string& event, const std::string& detail) {
  if (hooks_.breadcrumb) hooks_.breadcrumb(event, detail);
}

void Transport::seekTo(double t, bool center, bool force) {
  // NaN would pass through the clamp below and reach the clock and the column number.
  if (!std::isfinite(t)) return;
  if (state_.isPlaying) {
    // A seek ends playback without the stop's return, reopening or message.
    clock_.pause();
    stopLoop();
    if (hooks_.stopEngine) hooks_.stopEngine();
    state_.isPlaying = false;
    endPlaybackLook();
  }
  t = std::clamp(t, 0.0, duration());
  clock_.setTime(t);
  const double x = PX_PER_SEC * t;
  if (hooks_.setPlayheadsX) hooks_.setPlayheadsX(x);
  if (hooks_.showTime) hooks_.showTime(t);
  const int col = columnAtTime(t);
  // Frames during playback do not update lastRenderedColumn_, so after playing it can equal the
  // target although the screen shows something else. Callers pass force to redraw in that case.
  if (col != lastRenderedColumn_ || force) {
    if (hooks_.stopWaveAnimation) hooks_.stopWaveAnimation();
    if (hooks_.renderToColumn) hooks_.renderToColumn(col);
    lastRenderedColumn_ = col;
  }
  // A later stop outside marker mode returns to this column.
  state_.lastEditedColumn = col;
  if (center) {
    const int width = hooks_.bandWidth ? hooks_.bandWidth() : 0;
    const double p = WF_OFFSET + x;
    // From the lock time on, the playhead sits at a fixed distance from the band's left edge;
    // before that it is put in the middle. The scroll does not go below 0.
    const double target = t >= PLAYHEAD_LOCK_TIME_SEC ? p - LOCKED_PLAYHEAD_PX : p - std::floor(width / 2.0);
    scrollX_ = std::max(0.0, target);
    if (hooks_.setBandScrollX) hooks_.setBandScrollX(static_cast<int>(scrollX_));
  }
  if (hooks_.syncGridScroll) hooks_.syncGridScroll(true);
}

void Transport::togglePlay() {
  if (state_.isPlaying) stop();
  else start();
}

void Transport::start() {
  if (!clock_.hasSong()) {
    if (hooks_.openSongDialog) hooks_.openSongDialog();
    return;
  }
  // Without this, starting by hand and stopping again within the delay would still be followed by
  // the automatic restart.
  if (pendingRestart_) {
    scheduler_.cancel(pendingRestart_);
    pendingRestart_ = 0;
  }
  if (hooks_.setTimeEditable) hooks_.setTimeEditable(false, "Playback running");
  if (state_.markerMode && state_.markerStartTime) {
    clock_.setTime(*state_.markerStartTime);
    // Brings playhead, time display and grid to the marker as well, without scrolling the band to
    // it.
    seekTo(*state_.markerStartTime, false);
  }
  const int col = columnAtTime(clock_.getTime());
  if (hooks_.stopEngine) hooks_.stopEngine();  // at most one tick at a time
  // Priming comes before the clock plays, so the engine already knows its first column when the
  // song begins to move.
  if (hooks_.primeEngine) hooks_.primeEngine(col);
  bool started = true;
  std::string error;
  // The result is read as soon as play returns and the callback writes to locals, so the clock has
  // to call back during play and not afterwards.
  clock_.play([&](bool ok, const std::string& e) {
    started = ok;
    error = e;
  });
  // isPlaying, the categories and the playing look are still untouched here, so the engine and the
  // time field are all there is to undo.
  if (!started) {
    if (hooks_.stopEngine) hooks_.stopEngine();
    if (hooks_.setTimeEditable) hooks_.setTimeEditable(true, "Type time and Enter");
    return;
  }
  state_.isPlaying = true;
  crumb("Start", std::to_string(clock_.getTime()) + "s");
  // The playback view mode collapses categories while playing.
  const std::string& mode = playbackViewMode_;
  if (mode != "show-all") {
    // "just-lights" closes water and functions and leaves lights open; "just-water" does the
    // reverse for the first two. The flag set below tells reopenCollapsed that there is something
    // to open again.
    const bool water = mode == "collapse-all" || mode == "just-lights";
    const bool lights = mode == "collapse-all" || mode == "just-water";
    if (water) toggleCategory(state_, rows::WATER_HEADER, false);
    if (lights) toggleCategory(state_, rows::LIGHTS_HEADER, false);
    toggleCategory(state_, rows::FUNCTIONS_HEADER, false);
    collapsedByPlayback_ = true;
    if (hooks_.categoriesChanged) hooks_.categoriesChanged();
  }
  if (hooks_.setPlayingLook) hooks_.setPlayingLook(true);
  startLoop();
}

// Shared by all the ways playback ends; it reverses start's playing look and its lock on the time
// field.
void Transport::endPlaybackLook() {
  if (hooks_.setPlayingLook) hooks_.setPlayingLook(false);
  if (hooks_.setTimeEditable) hooks_.setTimeEditable(true, "Type time and Enter");
}

void Transport::reopenCollapsed() {
  bool changed = false;
  // The two collapse flags are independent and may both be set; the hook still runs once for both.
  // Clearing each flag keeps a second call from reopening anything.
  if (collapsedByShiftSpace_) {
    toggleCategory(state_, rows::WATER_HEADER, true);
    toggleCategory(state_, rows::LIGHTS_HEADER, true);
    collapsedByShiftSpace_ = false;
    changed = true;
  }
  if (collapsedByPlayback_) {
    const std::string& mode = playbackViewMode_;
    if (mode == "collapse-all" || mode == "just-lights") toggleCategory(state_, rows::WATER_HEADER, true);
    if (mode == "collapse-all" || mode == "just-water") toggleCategory(state_, rows::LIGHTS_HEADER, true);
    toggleCategory(state_, rows::FUNCTIONS_HEADER, true);
    collapsedByPlayback_ = false;
    changed = true;
  }
  if (changed && hooks_.categoriesChanged) hooks_.categoriesChanged();
}

void Transport::stop() {
  crumb("Stop");
  clock_.pause();
  stopLoop();
  if (hooks_.stopEngine) hooks_.stopEngine();
  state_.isPlaying = false;
  endPlaybackLook();
  if (hooks_.redrawMarkerBand) hooks_.redrawMarkerBand();
  reopenCollapsed();
  if (hooks_.stopWaveAnimation) hooks_.stopWaveAnimation();
  if (hooks_.postStopPlayback) hooks_.postStopPlayback();
  // In marker mode the place of the stop becomes the next starting point, so the playhead stays
  // there and no return is scheduled.
  if (state_.markerMode) {
    state_.markerStartTime = clock_.getTime();
    return;
  }
  cancelPendingReturn();
  // Copied now, so an edit or seek during the delay does not change where this return goes.
  const int column = state_.lastEditedColumn;
  pendingReturn_ = scheduler_.singleShot(RETURN_DELAY_MS, [this, column] {
    // The shot has fired, so its id is cleared before seekTo runs; nothing will then try to cancel
    // it.
    pendingReturn_ = 0;
    // The cast keeps the fraction of a second. The redraw is forced because the grid still shows
    // where playback stopped.
    seekTo(column / static_cast<double>(COLS_PER_SEC), true, true);
  });
}

void Transport::haltPlayback() {
  // Ends playback and nothing more: the engine is left to the caller, categories stay closed and
  // no return is scheduled.
  if (!state_.isPlaying) return;
  clock_.pause();
  stopLoop();
  state_.isPlaying = false;
  endPlaybackLook();
}

void Transport::cancelPendingReturn() {
  if (pendingReturn_) scheduler_.cancel(pendingReturn_);
  pendingReturn_ = 0;
}

void Transport::onEnded() {
  crumb("OnEndedStart", "finalTime=" + std::to_string(clock_.getTime()) +
                            " markerMode=" + (state_.markerMode ? "true" : "false") +
                            " lastEditedColumn=" + std::to_string(state_.lastEditedColumn));
  stopLoop();
  state_.isPlaying = false;
  endPlaybackLook();
  if (hooks_.redrawMarkerBand) hooks_.redrawMarkerBand();
  // Taken before the clock is rewound below, so the grid shows the song's last column during the
  // pause before the restart.
  const int finalCol = columnAtTime(clock_.getTime());
  crumb("OnEndedRenderFinal", "finalCol=" + std::to_string(finalCol));
  if (hooks_.renderToColumn) hooks_.renderToColumn(finalCol);
  reopenCollapsed();
  if (hooks_.postStopPlayback) hooks_.postStopPlayback();
  if (hooks_.stopEngine) hooks_.stopEngine();
  clock_.setTime(0);
  // The song starts over by itself after the delay. A start by hand cancels this shot, and the
  // check inside covers playback already running when it fires.
  pendingRestart_ = scheduler_.singleShot(RESTART_DELAY_MS, [this] {
    pendingRestart_ = 0;
    if (!state_.isPlaying) start();
  });
}

void Transport::startLoop() {
  // Keeps one frame timer at most, even if the loop is started twice.
  if (frameTimer_) scheduler_.cancel(frameTimer_);
  frameCount_ = 0;
  // Following begins from where the band is scrolled now, as it may have been moved since scrollX_
  // was last set.
  scrollX_ = hooks_.bandScrollX ? hooks_.bandScrollX() : scrollX_;
  frameTimer_ = scheduler_.repeating(FRAME_INTERVAL_MS, [this] { frame(); });
}

void Transport::stopLoop() {
  if (frameTimer_) {
    scheduler_.cancel(frameTimer_);
    frameTimer_ = 0;
    crumb("LoopStopped");
  }
  frameCount_ = 0;
  // Runs even when no loop was active, so the grid is aligned with the bands after every stop.
  if (hooks_.syncGridScroll) hooks_.syncGridScroll(true);
}

void Transport::frame() {
  // Ends the loop on the next frame if isPlaying was cleared without stopping the timer.
  if (!state_.isPlaying) {
    stopLoop();
    return;
  }
  double t = clock_.getTime();
  // The offset shifts the drawn playhead alone: with 0.2 at 10 s it is drawn at 10.2 s, while the
  // time shown and the loop test keep to the clock. A negative offset cannot push it left of the
  // start.
  double x = PX_PER_SEC * std::max(0.0, t + audioSyncOffset_);
  if (state_.loop.active && state_.loop.visualIndicator && t >= loopEnd()) {
    // Jump back within this frame; the loop's first column is previewed and
    // the engine resumes sending from there, so every repeat drives the
    // fountain again.
    t = loopStart();
    clock_.setTime(t);
    x = PX_PER_SEC * std::max(0.0, t + audioSyncOffset_);
    const int col = columnAtTime(t);
    if (hooks_.renderToColumn) hooks_.renderToColumn(col);
    if (hooks_.primeEngine) hooks_.primeEngine(col);
  }
  if (hooks_.setPlayheadsX) hooks_.setPlayheadsX(x);
  if (hooks_.showTime) hooks_.showTime(t);

  const double width = hooks_.bandWidth ? hooks_.bandWidth() : 0;
  const double p = WF_OFFSET + x;
  // Stays empty while the playhead is between the two margins, so the band does not move on each
  // frame.
  std::optional<double> target;
  if (p > scrollX_ + width - FOLLOW_RIGHT_MARGIN_PX) target = p - width + FOLLOW_RIGHT_MARGIN_PX;
  else if (p < scrollX_ + FOLLOW_LEFT_MARGIN_PX) target = std::max(0.0, p - FOLLOW_LEFT_MARGIN_PX);
  if (target) {
    // Each frame covers a fixed share of the remaining distance, which makes the band glide.
    // scrollX_ keeps its fraction, since steps under a pixel would be lost if the rounded value
    // were carried on.
    scrollX_ = scrollX_ + FOLLOW_SMOOTHING * (*target - scrollX_);
    if (hooks_.setBandScrollX) hooks_.setBandScrollX(static_cast<int>(std::lround(scrollX_)));
  }
  // The grid follows every third frame; the bands every frame.
  ++frameCount_;
  if (hooks_.syncGridScroll) hooks_.syncGridScroll(frameCount_ % 3 == 0);
}

void Transport::toStart() {
  seekTo(0);
  // Playing in marker mode then begins at 0 too, instead of jumping to the old marker.
  state_.markerStartTime = 0.0;
}

void Transport::toEnd() { seekTo(duration()); }

// The times need not be sorted. The small margin skips a marker the playhead already rests on:
// with 1, 4 and 9 at t = 4, going back finds 1 and going forward finds 9. With none on that side
// the result is empty and the callers leave the playhead alone.
std::optional<double> nearestMarkerTime(const std::vector<double>& times, double t, int direction) {
  std::optional<double> best;
  for (double m : times)
    if (direction < 0 ? m < t - 1e-6 && (!best || m > *best) : m > t + 1e-6 && (!best || m < *best)) best = m;
  return best;
}

void Transport::previousMarker() {
  if (!hooks_.markerTimes) return;
  if (const auto best = nearestMarkerTime(hooks_.markerTimes(), clock_.getTime(), -1)) seekTo(*best);
}

void Transport::nextMarker() {
  if (!hooks_.markerTimes) return;
  if (const auto best = nearestMarkerTime(hooks_.markerTimes(), clock_.getTime(), +1)) seekTo(*best);
}

void Transport::jumpBack() { seekTo(std::max(0.0, clock_.getTime() - jumpBackSec_)); }
// A jump past the end is cut to the duration by seekTo.
void Transport::jumpForward() { seekTo(clock_.getTime() + jumpForwardSec_); }

void Transport::setJumpBackSec(int seconds) {
  jumpBackSec_ = std::abs(seconds);
  settings_.set("jumpBackSec", std::to_string(jumpBackSec_));
}

void Transport::setJumpForwardSec(int seconds) {
  jumpForwardSec_ = std::abs(seconds);
  settings_.set("jumpFwdSec", std::to_string(jumpForwardSec_));
}

void Transport::nudge(int direction) {
  const double t = clock_.getTime();
  // Rounding to tenths puts the playhead back on the column raster when it stopped between
  // columns: 3.27 becomes 3.3.
  const double target = std::max(0.0, std::round((t + direction * NUDGE_SEC) * 10.0) / 10.0);
  seekTo(target, true, true);
  if (state_.markerMode) state_.markerStartTime = target;
}

// Unreadable text returns false and moves nothing; a time beyond the song is accepted and lands on
// its end.
bool Transport::enterTypedTime(const std::string& text) {
  const auto t = parseTypedTime(text);
  if (!t) return false;
  seekTo(*t);
  return true;
}

void Transport::clickBand(double contentX) {
  const double t = timeAt(contentX);
  seekTo(t, false);
  // Clamped again here because seekTo limits its own copy of t.
  if (state_.markerMode) state_.markerStartTime = std::clamp(t, 0.0, duration());
  // The click itself does not scroll the band, but from the lock time on the band snaps so that
  // the playhead stands CLICK_SNAP_PX from its left edge.
  if (t >= PLAYHEAD_LOCK_TIME_SEC) {
    scrollX_ = std::max(0.0, WF_OFFSET + PX_PER_SEC * std::clamp(t, 0.0, duration()) - CLICK_SNAP_PX);
    if (hooks_.setBandScrollX) hooks_.setBandScrollX(static_cast<int>(scrollX_));
    if (hooks_.syncGridScroll) hooks_.syncGridScroll(true);
  }
}

void Transport::beginLoopSelection(double contentX) {
  const double t = timeAt(contentX);
  state_.loop.selecting = true;
  state_.loop.startTime = t;
  // Start and end are equal at first. The start stays as the anchor while the end follows the
  // pointer, possibly to its left.
  state_.loop.endTime = t;
  state_.loop.visualIndicator = true;
}

void Transport::moveLoopSelection(double contentX) {
  if (!state_.loop.selecting || !state_.loop.startTime) return;
  const double start = *state_.loop.startTime;
  // The loop can reach LOOP_LIMIT_SEC to either side of the anchor, but not before the song's
  // start.
  state_.loop.endTime = std::max(0.0, std::clamp(timeAt(contentX), start - LOOP_LIMIT_SEC, start + LOOP_LIMIT_SEC));
}

void Transport::endLoopSelection() {
  state_.loop.selecting = false;
  // A click without a drag has length 0 and leaves no loop. The tiny allowance makes a length
  // equal to the shortest, give or take rounding, count as too short.
  if (!state_.loop.startTime || !state_.loop.endTime ||
      std::abs(*state_.loop.endTime - *state_.loop.startTime) <= SHORTEST_LOOP_SEC + 1e-9) {
    state_.loop.visualIndicator = false;
    state_.loop.startTime.reset();
    state_.loop.endTime.reset();
  }
}

// Dragging leftwards puts the end before the start, so the two are ordered here and in loopEnd
// instead of being swapped in the state.
double Transport::loopStart() const {
  return std::min(state_.loop.startTime.value_or(0), state_.loop.endTime.value_or(0));
}
double Transport::loopEnd() const {
  return std::max(state_.loop.startTime.value_or(0), state_.loop.endTime.value_or(0));
}

void Transport::toggleLoop() {
  if (!state_.loop.visualIndicator) return;
  if (!state_.loop.active) {
    state_.loop.active = true;
    // The clock moves first because start takes its column from the clock, unless marker mode
    // sends it to a marker.
    clock_.setTime(loopStart());
    if (!state_.isPlaying) start();
  } else {
    state_.loop.active = false;
    if (state_.isPlaying) stop();
  }
}

void Transport::beginPlayheadDrag() {
  if (state_.isPlaying || !clock_.hasSong()) return;
  playheadDragging_ = true;
  // The clock plays during the drag while isPlaying stays false, so neither the frame loop nor the
  // engine runs.
  clock_.play();
}

void Transport::dragPlayheadTo(double contentX) {
  if (!playheadDragging_) return;
  const double t = std::min(timeAt(contentX), duration());
  // Moves clock, playhead and time directly instead of through seekTo, so dragging neither redraws
  // the grid nor changes the column a stop returns to.
  clock_.setTime(t);
  if (hooks_.setPlayheadsX) hooks_.setPlayheadsX(PX_PER_SEC * t);
  if (hooks_.showTime) hooks_.showTime(t);
}

void Transport::endPlayheadDrag() {
  if (!playheadDragging_) return;
  playheadDragging_ = false;
  clock_.pause();
}

void Transport::setAudioSyncOffset(double seconds) { audioSyncOffset_ = std::clamp(seconds, -5.0, 5.0); }

void Transport::setMarkerMode(bool on) {
  state_.markerMode = on;
  // initControls takes the exact text "true" as on and anything else as off.
  settings_.set("markerMode", on ? "true" : "false");
}

}  // namespace tival
