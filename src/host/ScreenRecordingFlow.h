#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace tival {

class Dialogs;
class FilePicker;
class HostCommands;

// The Other menu's "⏺ Start Screen Recording" and "⏹ Stop Screen Recording":
// a confirmation and a save dialog before the recorder starts, and after it
// stops the offer to convert the recording to MP4. Every outcome is shown
// in the shared message box.
class ScreenRecordingFlow {
 public:
  static constexpr const char* START_LABEL = "⏺ Start Screen Recording";
  static constexpr const char* STOP_LABEL = "⏹ Stop Screen Recording";
  static constexpr const char* CONFIRM_TEXT =
      "The whole screen (every window, not just Tival) and the default microphone will be recorded. Continue?";
  static constexpr std::uint32_t FRAMES_PER_SECOND = 30;

  struct Deps {
    HostCommands& commands;
    Dialogs& dialogs;
    FilePicker& picker;
    // The screen's size in device pixels.
    std::function<std::pair<std::uint32_t, std::uint32_t>()> screenSize;
    // Commands complete on background threads; their answers are shown
    // from the UI thread through this.
    std::function<void(std::function<void()>)> onUiThread;
  };

  explicit ScreenRecordingFlow(Deps deps) : deps_(std::move(deps)) {}

  void startScreenRecording();
  void stopScreenRecording();

 private:
  void convert(const std::string& webmPath);
  Deps deps_;
  std::string recordingPath_;  // the file of the recording that runs, if any
};

}  // namespace tival
