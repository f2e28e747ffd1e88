#include "document/TimeFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "document/RowCatalogue.h"

namespace tival {

int totalColsForDuration(double durationSec) {
  if (!std::isfinite(durationSec) || durationSec < 0) durationSec = 0;
  return static_cast<int>(std::ceil(durationSec * COLS_PER_SEC)) + PLAY_START_COL;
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
