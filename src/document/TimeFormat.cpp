#include "document/TimeFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "document/RowCatalogue.h"

namespace tival {

namespace {

// A whole number of columns as an int, saturating (see columnAtTime).
int saturatingColumn(double cols) {
  if (std::isnan(cols) || cols < 0) return -1;
  constexpr double LARGEST = std::numeric_limits<int>::max();
  return cols >= LARGEST ? std::numeric_limits<int>::max() : static_cast<int>(cols);
}

}  // namespace

int columnAtTime(double timeSec) { return saturatingColumn(std::floor(timeSec * COLS_PER_SEC + 1e-9)); }

int columnsForSeconds(double seconds) { return saturatingColumn(std::ceil(seconds * COLS_PER_SEC)); }

int totalColsForDuration(double durationSec) {
  if (!std::isfinite(durationSec) || durationSec < 0) durationSec = 0;
  // The grid is sized elsewhere from durations of hours at most; the cap
  // only keeps the sum below from overflowing.
  return std::min(columnsForSeconds(durationSec), std::numeric_limits<int>::max() - PLAY_START_COL) + PLAY_START_COL;
}

int cellColsForDuration(double durationSec) {
  return totalColsForDuration(durationSec) - PLAY_START_COL;
}

double timeToX(double timeSec) { return WF_OFFSET + std::max(0.0, timeSec) * PX_PER_SEC; }

double xToTime(double x) { return std::max(0.0, x / PX_PER_SEC); }

std::string fmt(double timeSec) {
  if (!std::isfinite(timeSec) || timeSec < 0) timeSec = 0;
  const long long tenths = std::llround(timeSec * 10.0);
  const long long minutes = tenths / 600;
  const long long secs = (tenths % 600) / 10;
  const long long tenth = tenths % 10;
  char buf[48];
  std::snprintf(buf, sizeof buf, "%lld:%02lld.%lld", minutes, secs, tenth);
  return buf;
}

}  // namespace tival
