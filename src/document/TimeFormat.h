#pragma once
#include <string>

namespace tival {

// Column count of a song: ceil(durationSec × 10) + PLAY_START_COL; the grid
// has totalCols − 2 cell columns.
int totalColsForDuration(double durationSec);
int cellColsForDuration(double durationSec);

// The column at time t: floor(t × 10), with a nudge for binary fractions
// (0.3 × 10 is 2.9999…). Times no grid reaches saturate instead of
// overflowing the conversion: NaN and times before 0 give -1, times past
// the largest int give the largest int, so a caller's range check holds.
int columnAtTime(double timeSec);
// The same for a count of columns (a duration) rounded up.
int columnsForSeconds(double seconds);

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
