#pragma once
#include <optional>
#include <string>

namespace tival {

// The messages and names of the simulator's video recording.
inline constexpr const char* MENU_RECORD_VIDEO = "MENU_RECORD_VIDEO";
inline constexpr const char* RECORD_BUTTON_TEXT = "\xE2\x8F\xBA Record";
inline constexpr const char* RECORD_BUTTON_TOOLTIP = "Record animation";
inline constexpr const char* RECORD_NO_SONG = "Please load an audio file first";
inline constexpr const char* RECORD_NO_SIMULATOR = "Simulator not found";
inline constexpr const char* RECORD_NO_AUDIO =
    "Warning: Could not capture audio.\n\nRecording will continue with video only.";
inline constexpr const char* RECORD_FAILED = "Recording failed:\n";
inline constexpr const char* RECORD_SAVED = "Recording saved successfully!\n\nFile: ";
inline constexpr const char* RECORD_SAVE_FAILED = "Error saving recording:\n";
inline constexpr int RECORD_WIDTH = 1920;
inline constexpr int RECORD_HEIGHT = 1080;
inline constexpr int RECORD_FPS = 60;
inline constexpr long long RECORD_BIT_RATE = 20'000'000;

// Where a recording of the song `songPath` (none: unknown) named
// `songFileName` goes: "<folder>/<base name>-recording.webm", the base name
// being the file name without its extension ("recording" when unknown).
std::string recordingPathFor(const std::optional<std::string>& songPath, const std::string& songFileName);

// The recording picture for a fountain view displayed at w × h: the view
// scaled by s = min(1920 / w, 1080 / h) with its corner at (x, y).
struct RecordingPlacement {
  double scale = 1;
  double x = 0, y = 0;
};
RecordingPlacement recordingPlacement(double displayedWidth, double displayedHeight);

}  // namespace tival
