#pragma once
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

// Constants, feature tables and the small numeric rules every part of the
// fountain simulator shares. Heights are nominal pixel heights above the
// nozzle at level 5; a table index is the level 0–5. The particle limits and
// rates here are the full-load values: LoadControl rescales them at run time.
namespace tival::SimulatorCore {

inline constexpr double VIEW_WIDTH = 1600.0;
inline constexpr double VIEW_HEIGHT = 450.0;
inline constexpr double BASELINE_OFFSET = 55.0;  // water line above the bottom edge
inline constexpr double PEACOCK_BASE_OFFSET = 50.0;

inline constexpr double MODULE_GRAVITY = 1800.0;  // px/s², every jet but the peacock
inline constexpr double PEACOCK_GRAVITY = 800.0;  // px/s²
inline constexpr double MAX_DT = 0.033;           // s, upper bound of one frame's step

struct MathConstants {
  double PI = 3.14159265358979323846;
  double DEG_TO_RAD = 3.14159265358979323846 / 180.0;
  double TWO_PI = 2.0 * 3.14159265358979323846;
  double HALF_PI = 3.14159265358979323846 / 2.0;
  double SQRT2 = 1.41421356237309504880;
  double ONE_FIFTH = 1.0 / 5.0;
  double ONE_TWENTIETH = 1.0 / 20.0;
  double HALF = 0.5;
};
inline constexpr MathConstants MATH_CONSTANTS{};

struct RingHeights {
  int r1 = 100;
  int r3 = 200;
  int r4 = 250;
  int r5 = 350;
};

struct BaseSpecs {
  RingHeights ring{};
  int sweepMax = 200;
  int candelabraMax = 235;
  std::array<int, 5> candelabraHeights{235, 212, 186, 166, 133};  // outermost first
  int ringSpacing = 10;
  int fitLimit = 1600;
};
inline constexpr BaseSpecs BASE_SPECS{};

struct PeacockSpecs {
  int N = 13;
  double ARC_START = 15.0;  // degrees
  double ARC_END = 165.0;
  double ARC_RADIUS = 50.0;
  std::array<int, 6> HEIGHT_LEVELS{0, 75, 150, 225, 300, 375};
  std::array<double, 13> angleOffsets{45, 69, 94, 118, 141, 162, 180, 198, 219, 240, 266, 291, 315};
  int maxParticles = 3000;
  int pps = 1200;
};
inline constexpr PeacockSpecs PEACOCK_SPECS{};

struct HelixSpecs {
  int NOZZLES = 4;
  int MAX_HEIGHT = 350;
  int WIDTH = 70;
  double ROTATION_SPEED = 0.5;
  std::array<int, 6> HEIGHT_LEVELS{0, 70, 140, 210, 280, 350};
  int MAX_PARTICLES = 1000;
  int PPS = 400;
};
inline constexpr HelixSpecs HELIX_SPECS{};

struct SpoutSpecs {
  int MAX_HEIGHT = 580;
  std::array<int, 6> HEIGHT_LEVELS{0, 116, 232, 348, 464, 580};
  int MAX_PARTICLES = 2000;
  double LINE_WIDTH = 4.0;
};
inline constexpr SpoutSpecs SPOUT_SPECS{};

struct DovesSpecs {
  int NOZZLES_PER_UNIT = 7;
  int UNITS = 2;
  int MAX_HEIGHT = 250;
  double FAN_ANGLE = 30.0;  // total fan width, degrees
  std::array<int, 6> HEIGHT_LEVELS{0, 50, 100, 150, 200, 250};
  int MAX_PARTICLES = 1500;
  int PPS = 800;
  double BASE_OFFSET = 5.0;
};
inline constexpr DovesSpecs DOVES_SPECS{};

struct BazookaSpecs {
  int MAX_HEIGHT = 530;
  double DEFAULT_ANGLE_DEG = 30.0;  // tilt from vertical
  int PPS = 600;
  int MAX_PARTICLES = 800;
};
inline constexpr BazookaSpecs BAZOOKA_SPECS{};

struct CurtainSpecs {
  int N = 50;
  double MAX_HEIGHT = 250.0;   // a valve held open outside a wave run
  double PEAK_HEIGHT = 240.0;  // full height inside a wave run
  double BASE_SPAWN = 140.0;   // drops per second per valve at 250 px
  double GRAVITY = 1800.0;
  double LINE_WIDTH = 3.0;
};
inline constexpr CurtainSpecs CURTAIN_SPECS{};

// ---- numeric rules -------------------------------------------------------

inline double clamp(double v, double a, double b) { return std::max(a, std::min(b, v)); }

// Rounds half up, as the page's arithmetic always did (so 0.5 → 1, −0.5 → 0).
inline double nearest(double v) { return std::floor(v + 0.5); }

inline double levelToHeight(double level, double maxHeight) {
  return nearest(clamp(level, 0.0, 5.0) / 5.0 * maxHeight);
}

// Launch speed of the ring, sweep, candelabra, spout and bazooka jets. The
// factor is √2, not 2: these jets crest near 0.71 of their nominal height,
// which is how the fountain has always looked in this view.
inline double vyForHeight(double h) {
  return -std::sqrt(MATH_CONSTANTS.SQRT2 * MODULE_GRAVITY * std::max(0.0, h));
}

inline double noise1d(double t, double seed) {
  return std::sin((2.17 * t + seed) * 2.0) * 0.5 + std::sin(0.91 * t + 0.73 * seed) * 0.3;
}

}  // namespace tival::SimulatorCore
