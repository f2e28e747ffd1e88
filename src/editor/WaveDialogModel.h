#pragma once
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "document/WaveConfig.h"

namespace tival {

// The Wave Builder's choices for a stretch of selected Wave-row cells: two
// actions (modules or a group, a direction, a wave action), the fireworks
// pulse, the time adjustment and the preview's extra audio, with the rules
// that tie the buttons together. UI-free, so the dialog only draws it.
class WaveDialogModel {
 public:
  static constexpr std::array<std::string_view, 7> MODULES{"1", "2", "3", "4", "5", "6", "7"};
  static constexpr std::array<std::string_view, 7> GROUPS{"all", "all-a", "all-b", "odd", "even", "left", "right"};
  static constexpr std::array<std::string_view, 4> DIRECTIONS{"none", "ltr", "rtl", "both"};
  static constexpr std::array<std::string_view, 6> ACTIONS{"all-on",    "all-off",     "wave",
                                                           "wave-hold", "wave-remove", "singular"};
  static constexpr int MAX_FIREWORKS = 10;    // tenths of a second
  static constexpr int MAX_ADJUSTMENT = 10;   // ± tenths of a second
  static constexpr int MAX_EXTEND_PREVIEW = 5;  // seconds
  static constexpr double PREVIEW_BASE_SEC = 5.0;

  // `selectedCells` Wave-row cells; `existing` the record of the wave being
  // edited (its buttons pre-selected), else Action 1 = All, None, On.
  WaveDialogModel(int selectedCells, const std::optional<WaveConfig>& existing);

  const WaveAction& action(int i) const { return actions_[index(i)]; }

  // Buttons of action 1 or 2; a click on the chosen one clears it.
  void toggleModule(int i, std::string_view module);
  void toggleGroup(int i, std::string_view group);
  void toggleDirection(int i, std::string_view direction);
  void toggleAction(int i, std::string_view action);
  // Whether a button can be pressed now (disabled ones are drawn faded).
  bool moduleEnabled() const;
  bool groupEnabled(std::string_view group) const;
  bool actionEnabled(std::string_view action) const;

  // Fireworks 0..10 (× 0.1 s in both actions); adjustment −10..10 tenths;
  // extra preview audio 0..5 s. Values outside are clamped.
  void setFireworks(int tenths);
  void setAdjustment(int tenths);
  void setExtendPreview(int seconds);
  int fireworks() const { return fireworks_; }
  int adjustment() const { return adjustment_; }
  int extendPreview() const { return extendPreview_; }

  // The base time (cells × 0.1 s, plus 1.0 s while either action is exactly
  // Wave, as last recomputed) and what the total shows: max(0, base + adjustment).
  double baseSec() const { return baseTenths_ / 10.0; }
  double totalSec() const;
  // The wave's timer: max(0.1, base + adjustment), in whole tenths.
  double timerSec() const;
  // How long the preview plays the song: 5 s + the extra audio.
  double previewAudioSec() const { return PREVIEW_BASE_SEC + extendPreview_; }
  // Whether either action is exactly Wave (the preview waits 3 s longer
  // for the valves to close and the water to fall).
  bool hasPlainWave() const;

  std::string totalText() const;       // "0:03.5"
  std::string adjustmentText() const;  // "+0.0s", "-0.2s"
  std::string extendText() const;      // "+0s"
  std::string fireworksText() const;   // "0.0s"

  // The record Add Wave writes, its stretch starting at `startCol`.
  WaveConfig build(int startCol) const;

 private:
  static std::size_t index(int i) { return i == 2 ? 1 : 0; }
  void recomputeBase();
  bool anyModules() const;

  std::array<WaveAction, 2> actions_;
  int cells_ = 0;
  int baseTenths_ = 0;
  int fireworks_ = 0;
  int adjustment_ = 0;
  int extendPreview_ = 0;
};

}  // namespace tival
