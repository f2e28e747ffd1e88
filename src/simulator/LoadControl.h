#pragma once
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
