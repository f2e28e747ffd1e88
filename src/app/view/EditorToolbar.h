#pragma once
#include <QObject>
#include <functional>
#include <string>

class QToolButton;

namespace tival {

class ControlPanel;
class HoverDropdown;
class Scheduler;

// The control panel's dropdowns and switches: Editing, Audio and Playback
// view (opening on hover), the Edit/Marker switch and the palette buttons.
// Each entry calls a hook; an entry whose hook is empty is left out, so a
// feature that is not there shows nothing to click.
class EditorToolbar : public QObject {
  Q_OBJECT
 public:
  struct Hooks {
    // Editing.
    std::function<void()> copy, copyRange, cut, paste, pasteRange, exportRange, importRange, undo, redo;
    // Audio.
    std::function<void(double rate)> setPlaybackRate;
    std::function<void()> beatDetection, audioSync;
    // "Click on markers": on or off, and switched (marked while on).
    std::function<bool()> clickOnMarkers;
    std::function<void(bool on)> setClickOnMarkers;
    // Playback view: "show-all", "collapse-all", "just-water", "just-lights".
    std::function<void(const std::string& mode)> setPlaybackViewMode;
    // Edit/Marker switch.
    std::function<bool()> markerMode;
    std::function<void(bool on)> setMarkerMode;
    // Floating windows.
    std::function<void()> togglePalette, toggleActiveWater, sequences;
    // Wave: the Wave Builder (as the W key) and the wave sequence builder.
    std::function<void()> waveBuilder, customWave;
  };

  EditorToolbar(ControlPanel& panel, QWidget* window, Scheduler& scheduler, Hooks hooks);

  HoverDropdown* editing() const { return editing_; }
  HoverDropdown* audio() const { return audio_; }
  HoverDropdown* playback() const { return playback_; }
  HoverDropdown* wave() const { return wave_; }
  // Shows the switch's picture and tooltip for the current mode.
  void refreshMode();

 private:
  ControlPanel& panel_;
  Hooks hooks_;
  HoverDropdown* editing_ = nullptr;
  HoverDropdown* audio_ = nullptr;
  HoverDropdown* wave_ = nullptr;
  HoverDropdown* playback_ = nullptr;
};

}  // namespace tival
