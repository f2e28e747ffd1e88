/*
 * Turns stored text into usable view settings, with a default where the text does not qualify, and
 * does the sizing arithmetic for a view of changing height.
 */
#include "simulator/ViewSettings.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace tival::ViewSettings {

int brightnessPercentFromSetting(const std::optional<std::string>& stored) {
  if (!stored) return BRIGHTNESS_DEFAULT_PERCENT;
  const std::string& text = *stored;
  const char* begin = text.c_str();
  char* end = nullptr;
  const double value = std::strtod(begin, &end);
  // Reads as a number only when the whole text is one (blanks around it aside).
  while (end && *end && std::isspace(static_cast<unsigned char>(*end))) ++end;
  // " 80 " gives 80, while "80%" gives the default. strtod also accepts "inf" and "nan", hence the
  // finite check.
  if (end == begin || !end || *end != '\0' || !std::isfinite(value)) return BRIGHTNESS_DEFAULT_PERCENT;
  // Held to the range before the conversion: "4e32" does not fit an int.
  return static_cast<int>(std::floor(std::clamp(value, double(BRIGHTNESS_MIN_PERCENT), double(BRIGHTNESS_MAX_PERCENT)) + 0.5));
}

int heightFromSetting(const std::optional<std::string>& stored) {
  // Four digits at most keep the sum below from overflowing. Signs and blanks are refused, but
  // "0300" reads as 300.
  if (!stored || stored->empty() || stored->size() > 4) return MAX_HEIGHT;
  int value = 0;
  for (char c : *stored) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return MAX_HEIGHT;
    value = value * 10 + (c - '0');
  }
  return value >= MIN_HEIGHT && value <= MAX_HEIGHT ? value : MAX_HEIGHT;
}

int dragHeight(int heightAtStart, int movementY) {
  return std::clamp(heightAtStart + movementY, MIN_HEIGHT, MAX_HEIGHT);
}

double viewScale(int height) { return static_cast<double>(height) / VIEW_HEIGHT; }

int frameWidth(int height) {
  // Height 300 gives 2400, which the scale 300 / 450 brings back to 1600. The height must not be
  // 0.
  return static_cast<int>(std::floor(static_cast<double>(VIEW_WIDTH) * VIEW_HEIGHT / height + 0.5));
}

std::string percentText(int percent) { return std::to_string(percent) + "%"; }

}  // namespace tival::ViewSettings
