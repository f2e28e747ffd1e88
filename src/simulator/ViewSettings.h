#pragma once
#include <optional>
#include <string>

namespace tival {

// The simulator view's stored preferences and the arithmetic of its height
// handle, kept apart from the widgets so they can be checked headless.
namespace ViewSettings {

inline constexpr const char* WATER_BRIGHTNESS_KEY = "waterBrightness";
inline constexpr const char* BACKGROUND_BRIGHTNESS_KEY = "backgroundBrightness";
inline constexpr const char* HEIGHT_KEY = "simResizerHeight";

inline constexpr int BRIGHTNESS_MIN_PERCENT = 0;
inline constexpr int BRIGHTNESS_MAX_PERCENT = 200;
inline constexpr int BRIGHTNESS_DEFAULT_PERCENT = 100;

inline constexpr int VIEW_WIDTH = 1600;
inline constexpr int VIEW_HEIGHT = 450;
inline constexpr int MIN_HEIGHT = 200;
inline constexpr int MAX_HEIGHT = 450;
inline constexpr double RELAYOUT_DELAY_MS = 50.0;

// A stored brightness percentage: a number is used (held to 0–200); no value
// or a text that is not a number means 100 %.
int brightnessPercentFromSetting(const std::optional<std::string>& stored);

// A stored height: an integer 200–450 is used, anything else gives 450.
int heightFromSetting(const std::optional<std::string>& stored);

// The height while dragging: the height at the drag start plus the vertical
// mouse movement, held to 200–450.
int dragHeight(int heightAtStart, int movementY);

// The view is scaled uniformly about its top centre by h / 450 ...
double viewScale(int height);
// ... and its frame widened to nearest(1600 · 450 / h) so that the scaled
// frame still spans 1600 px.
int frameWidth(int height);

// "100%"
std::string percentText(int percent);

}  // namespace ViewSettings
}  // namespace tival
