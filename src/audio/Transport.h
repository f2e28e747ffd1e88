#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "document/State.h"

namespace tival {

class Scheduler;
class SettingsStore;
class SongClock;

// The latest of `times` before t (direction −1) or the earliest after it
// (+1), ignoring those within 10^-6 s of t; nothing when there is none.
std::optional<double> nearestMarkerTime(const std::vector<double>& times, double t, int direction);

// Parses a typed time: m:ss, m:ss.d, s or s.d (seconds 0..59 in the first
// forms, one optional tenths digit). Nothing for anything else.
std::optional<double> parseTypedTime(const std::string& text);

// Turns the song clock into the editor's "now": play and stop, the playhead,
// seeking with its scroll rules, the end of the song, jumps, band clicks, the
// loop selection and the audio sync offset. Everything timed runs on the
// Scheduler (the frame loop included), so it is tested on a virtual clock.
class Transport {
 public:
  static constexpr double NUDGE_SEC = 0.1;
  static constexpr double RETURN_DELAY_MS = 150;
  static constexpr double RESTART_DELAY_MS = 50;
  static constexpr double LOOP_LIMIT_SEC = 30;
  static constexpr double SHORTEST_LOOP_SEC = 0.1;
  static constexpr int LOCKED_PLAYHEAD_PX = 200;
  static constexpr int CLICK_SNAP_PX = 400;
  static constexpr int FOLLOW_RIGHT_MARGIN_PX = 1200;
  static constexpr int FOLLOW_LEFT_MARGIN_PX = 80;
  static constexpr double FOLLOW_SMOOTHING = 0.15;
  static constexpr double FRAME_INTERVAL_MS = 1000.0 / 60.0;

  // What the transport asks of the rest of the editor.
  struct Hooks {
    // The views.
    std::function<void(double x)> setPlayheadsX;            // x from time 0
    std::function<void(double seconds)> showTime;            // the time display
    std::function<void(bool editable, const std::string& tooltip)> setTimeEditable;
    std::function<void(bool playing)> setPlayingLook;        // play indicator and playing look
    std::function<int()> bandScrollX;
    std::function<int()> bandWidth;
    std::function<void(int x)> setBandScrollX;               // the waveform band
    std::function<void(bool everyFrame)> syncGridScroll;     // grid follows the band
    std::function<void()> redrawMarkerBand;
    std::function<void()> categoriesChanged;
    // The rest of the editor.
    std::function<void(int col)> renderToColumn;             // column preview
    std::function<void()> stopWaveAnimation;
    std::function<void()> postStopPlayback;                  // `stop_playback` to the simulator
    std::function<void(int col)> primeEngine;                // prime and start the 100 ms tick
    std::function<void()> stopEngine;                        // stop the tick, cancel its wave
    std::function<void()> openSongDialog;
    std::function<std::vector<double>()> markerTimes;
    std::function<void(const std::string& event, const std::string& detail)> breadcrumb;
  };

  Transport(State& state, SongClock& clock, Scheduler& scheduler, SettingsStore& settings);
  ~Transport();

  void setHooks(Hooks hooks) { hooks_ = std::move(hooks); }

  // Reads `markerMode`, `jumpBackSec`, `jumpFwdSec`.
  void initControls();

  void seekTo(double t, bool center = true, bool force = false);
  void togglePlay();
  void onEnded();
  // Ends playback at once without the stop's return or messages (the
  // playback engine's safety limits).
  void haltPlayback();
  bool isPlaying() const { return state_.isPlaying; }
  // One display frame of the playback loop (also run by its own timer).
  void frame();

  // Song loads cancel a pending return-to-edit seek.
  void cancelPendingReturn();

  // Buttons and keys.
  void toStart();
  void toEnd();
  void previousMarker();
  void nextMarker();
  void jumpBack();
  void jumpForward();
  void setJumpBackSec(int seconds);
  void setJumpForwardSec(int seconds);
  int jumpBackSec() const { return jumpBackSec_; }
  int jumpForwardSec() const { return jumpForwardSec_; }
  void nudge(int direction);  // arrow keys: −1 or +1 tenth
  bool enterTypedTime(const std::string& text);

  // A plain click on the waveform or marker band at a content position
  // (pointer + scroll − 140 px).
  void clickBand(double contentX);

  // Loop selection (Shift-drag on the waveform band) and L.
  void beginLoopSelection(double contentX);
  void moveLoopSelection(double contentX);
  void endLoopSelection();
  void toggleLoop();
  bool hasLoopSelection() const { return state_.loop.visualIndicator; }
  double loopStart() const;
  double loopEnd() const;

  // Dragging the playhead while stopped: the song plays during the drag.
  void beginPlayheadDrag();
  void dragPlayheadTo(double contentX);
  void endPlayheadDrag();

  // Shift of the drawn playhead during playback, −5..+5 s.
  void setAudioSyncOffset(double seconds);
  double audioSyncOffset() const { return audioSyncOffset_; }

  void setMarkerMode(bool on);
  // Playback view mode: collapse-all, just-water, just-lights, show-all.
  void setPlaybackViewMode(const std::string& mode) { playbackViewMode_ = mode; }
  const std::string& playbackViewMode() const { return playbackViewMode_; }
  // Shift+Space: the categories it collapsed are reopened at stop.
  void markCollapsedByShiftSpace() { collapsedByShiftSpace_ = true; }

 private:
  void start();
  void stop();
  void endPlaybackLook();
  void reopenCollapsed();
  void startLoop();
  void stopLoop();
  double duration() const;
  double timeAt(double contentX) const;
  void crumb(const std::string& event, const std::string& detail = {});

  State& state_;
  SongClock& clock_;
  Scheduler& scheduler_;
  SettingsStore& settings_;
  Hooks hooks_;
  int lastRenderedColumn_ = -1;
  std::uint64_t pendingReturn_ = 0;
  std::uint64_t pendingRestart_ = 0;
  std::uint64_t frameTimer_ = 0;
  int frameCount_ = 0;
  double scrollX_ = 0;  // the band's scroll position, kept fractional while following
  int jumpBackSec_ = 10;
  int jumpForwardSec_ = 10;
  double audioSyncOffset_ = 0;
  std::string playbackViewMode_ = "show-all";
  bool collapsedByPlayback_ = false;
  bool collapsedByShiftSpace_ = false;
  bool playheadDragging_ = false;
};

}  // namespace tival
