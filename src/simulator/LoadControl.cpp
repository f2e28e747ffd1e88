/*
 * Turns the user's load level and the performance mode into whole-number particle caps and rates,
 * and builds the statistics text. applyLoadLevel() and setPerformanceMode() write the same public
 * fields outright, so a call to one replaces what the other left there. loadLevelFromSetting()
 * only checks and parses the text; it changes no state.
 */
#include "simulator/LoadControl.h"

#include <cctype>
#include <cmath>
#include <cstdio>

#include "simulator/SimulatorCore.h"

namespace tival {

int LoadControl::loadLevelFromSetting(const std::optional<std::string>& stored) {
  if (!stored || stored->empty()) return DEFAULT_LEVEL;
  int value = 0;
  for (char c : *stored) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return DEFAULT_LEVEL;
    value = value * 10 + (c - '0');
    // Stopping here also keeps a long digit string from overflowing the int: value is at most 240
    // before a step, so at most 2409 after it.
    if (value > MAX_LEVEL) return DEFAULT_LEVEL;
  }
  // Leading zeros are accepted: "0150" gives 150, while "099" ends as 99 and falls back to the
  // default.
  return value >= MIN_LEVEL ? value : DEFAULT_LEVEL;
}

void LoadControl::applyLoadLevel(int level) {
  // Stored first because loadFactor() reads it: level 150 gives m = 0.625.
  loadLevel_ = level;
  const double m = loadFactor();
  using namespace SimulatorCore;
  peacockCap = static_cast<int>(std::floor(PEACOCK_SPECS.maxParticles * m));
  peacockRate = static_cast<int>(std::floor(PEACOCK_SPECS.pps * m));
  helixCap = static_cast<int>(std::floor(HELIX_SPECS.MAX_PARTICLES * m));
  helixRate = static_cast<int>(std::floor(HELIX_SPECS.PPS * m));
  spoutCap = static_cast<int>(std::floor(SPOUT_SPECS.MAX_PARTICLES * m));
  dovesCap = static_cast<int>(std::floor(DOVES_SPECS.MAX_PARTICLES * m));
  dovesRate = static_cast<int>(std::floor(DOVES_SPECS.PPS * m));
  bazookaCap = static_cast<int>(std::floor(BAZOOKA_SPECS.MAX_PARTICLES * m));
  bazookaRate = static_cast<int>(std::floor(BAZOOKA_SPECS.PPS * m));
}

void LoadControl::setPerformanceMode(const std::string& mode) {
  const bool isLow = mode == "low";
  // Repeating the current mode therefore leaves the values of a later applyLoadLevel() in force.
  if (isLow == isLowMode_) return;
  isLowMode_ = isLow;
  // The mode sets absolute values: the load factor is not applied on top.
  const double f = isLow ? 0.5 : 1.0;
  using namespace SimulatorCore;
  helixCap = static_cast<int>(nearest(HELIX_SPECS.MAX_PARTICLES * f));
  helixRate = static_cast<int>(nearest(HELIX_SPECS.PPS * f));
  spoutCap = static_cast<int>(nearest(SPOUT_SPECS.MAX_PARTICLES * f));
  dovesCap = static_cast<int>(nearest(DOVES_SPECS.MAX_PARTICLES * f));
  dovesRate = static_cast<int>(nearest(DOVES_SPECS.PPS * f));
  bazookaCap = static_cast<int>(nearest(BAZOOKA_SPECS.MAX_PARTICLES * f));
  bazookaRate = static_cast<int>(nearest(BAZOOKA_SPECS.PPS * f));
}

bool StatsBadge::onFrame(double nowMs, std::size_t particleCount, int loadLevel) {
  if (!hasStarted_) {
    // The first frame opens the counting window; frames after it are counted.
    hasStarted_ = true;
    fpsStartMs_ = nowMs;
  } else {
    ++framesSinceCount_;
  }
  const double elapsed = nowMs - fpsStartMs_;
  if (elapsed >= 1000.0) {
    // Uses the true window length, not a flat second: 61 frames in 1016 ms give 60.04, shown as
    // 60.
    fps_ = static_cast<int>(SimulatorCore::nearest(framesSinceCount_ * 1000.0 / elapsed));
    framesSinceCount_ = 0;
    fpsStartMs_ = nowMs;
  }
  // hasRefreshed_ lets the first frame through whatever the clock reads.
  if (hasRefreshed_ && nowMs - lastRefreshMs_ < 250.0) return false;
  hasRefreshed_ = true;
  lastRefreshMs_ = nowMs;
  // Rebuilt in place: the frame loop must not touch the heap once warm.
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "FPS: %d | Particles: %zu | LOD: %d", fps_, particleCount,
                loadLevel);
  text_.reserve(96);
  text_.assign(buffer);
  return true;
}

}  // namespace tival
