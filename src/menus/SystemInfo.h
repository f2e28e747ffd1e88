#pragma once
#include <string>
#include <vector>

namespace tival {

// What the System Information dialog shows and exports.
struct SystemInfo {
  std::string gpu = "Loading...";
  std::string screen = "Loading...";
  std::string scale = "Loading...";
  std::string rating = "Testing...";
};

namespace system_info {

// One timed pass of the quick performance test: 100 - time / divisor,
// clamped to 0..100.
int passScore(double elapsedMs, double divisorMs);
// "<score>% (<word>)" for the rounded mean of the passes that ran:
// "Excellent" from 80, "Good" from 60, "Fair" from 40, else "Poor".
std::string rating(const std::vector<int>& passScores);
// "<width> × <height> pixels".
std::string screenText(int width, int height);
// "<ratio with two decimals>x (<ratio × 100, rounded>%)".
std::string scaleText(double devicePixelRatio);
// The square-root pass: sums the square roots of 0 to 999,999; its time in ms.
double timeSquareRootPass();
// The Rich Text Format document "Export as RTF" saves.
std::string rtf(const SystemInfo& info);

inline constexpr double SQRT_DIVISOR_MS = 10;
inline constexpr double ELEMENTS_DIVISOR_MS = 5;
inline constexpr double DRAWING_DIVISOR_MS = 10;
inline constexpr const char* RTF_FILE_NAME = "system-info.rtf";

}  // namespace system_info
}  // namespace tival
