#pragma once
#include <string>

namespace tival {

// Column count of a song: ceil(durationSec × 10) + PLAY_START_COL; the grid
// has totalCols − 2 cell columns.
int totalColsForDuration(double durationSec);
int cellColsForDuration(double durationSec);

// Position of time t inside the scrolled content, and back.
double timeToX(double timeSec);
double xToTime(double xFromTimeZero);

// Editor time text M:SS.T, rounded to the nearest tenth first (9.96 → 0:10.0).
std::string fmt(double timeSec);

template <typename T>
constexpr T clamp(T value, T lo, T hi) {
  return value < lo ? lo : (value > hi ? hi : value);
}

}  // namespace tival
