#pragma once
#include <array>
#include <optional>
#include <string>

namespace tival {

// The load level (the user's spawn-rate setting, 100–240 particles per
// second) and the water performance mode, with the caps and rates they set.
// Whichever of the two changed last is in force for the features the mode
// touches; the peacock only follows the load level.
class LoadControl {
 public:
  static constexpr int MIN_LEVEL = 100;
  static constexpr int MAX_LEVEL = 240;
  static constexpr int DEFAULT_LEVEL = 150;
  static constexpr const char* SETTING_KEY = "waterSimLOD";

  LoadControl() { applyLoadLevel(DEFAULT_LEVEL); }

  // The stored text of `waterSimLOD` → L; anything but an integer 100–240
  // (or no value at all) gives 150.
  static int loadLevelFromSetting(const std::optional<std::string>& stored);

  void applyLoadLevel(int level);
  // "low" is low, anything else normal. Does nothing unless the mode changes.
  void setPerformanceMode(const std::string& mode);

  int loadLevel() const { return loadLevel_; }
  double loadFactor() const { return loadLevel_ / 240.0; }
  double baseSpawnRate() const { return loadLevel_; }
  double particleSizeFactor() const { return 1.0 + (1.0 - loadFactor()); }
  bool isLowMode() const { return isLowMode_; }

  int peacockCap = 0, peacockRate = 0;
  int helixCap = 0, helixRate = 0;
  int spoutCap = 0;
  int dovesCap = 0, dovesRate = 0;
  int bazookaCap = 0, bazookaRate = 0;

 private:
  int loadLevel_ = DEFAULT_LEVEL;
  bool isLowMode_ = false;
};

// What the Particle Performance dialog offers; the dialog itself is drawn by
// the view, which applies a choice through Simulator::chooseLoadLevel.
namespace ParticlePerformance {
inline constexpr const char* TITLE = "Particle Performance";
inline constexpr const char* RATE_LABEL = "Spawn Rate (Particles Per Second)";
inline constexpr const char* TIP_HEADING = "💡 Tip:";
inline constexpr const char* TIP_TEXT =
    "Lower values reduce particle count for better performance. Manual setting overrides adaptive mode.";
inline constexpr int SLIDER_MIN = LoadControl::MIN_LEVEL;
inline constexpr int SLIDER_MAX = LoadControl::MAX_LEVEL;
inline constexpr int SLIDER_STEP = 10;
struct Preset {
  const char* label;
  int level;
};
inline constexpr std::array<Preset, 3> PRESETS{{{"Low (120)", 120}, {"Med (180)", 180}, {"High (240)", 240}}};
// "150 pps"
inline std::string rateText(int level) { return std::to_string(level) + " pps"; }
}  // namespace ParticlePerformance

// The statistics badge: "FPS: 60 | Particles: 4210 | LOD: 150". The text is
// refreshed at most every 250 ms; the frame rate is recounted once at least
// 1000 ms have passed since the last count.
class StatsBadge {
 public:
  // Called once per frame; true when the text was refreshed.
  bool onFrame(double nowMs, std::size_t particleCount, int loadLevel);
  const std::string& text() const { return text_; }
  int fps() const { return fps_; }

 private:
  bool hasStarted_ = false;
  double fpsStartMs_ = 0.0;
  int framesSinceCount_ = 0;
  int fps_ = 0;
  double lastRefreshMs_ = 0.0;
  bool hasRefreshed_ = false;
  std::string text_;
};

}  // namespace tival
