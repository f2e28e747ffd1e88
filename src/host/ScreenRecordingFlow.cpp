/*
 * Leads the user through a screen recording as a chain of callbacks, where each dialog or command
 * answer starts the next step. A refusal or a cancelled save dialog ends the chain without a
 * message. Command answers pass through onUiThread before they touch a dialog or recordingPath_,
 * so that field needs no lock of its own. The callbacks capture this, so the flow must outlive
 * every dialog and command still pending.
 */
#include "host/ScreenRecordingFlow.h"

#include "host/HostCommands.h"
#include "ports/Dialogs.h"
#include "ports/FilePicker.h"

namespace tival {

void ScreenRecordingFlow::startScreenRecording() {
  deps_.dialogs.customConfirm(CONFIRM_TEXT, [this](bool go) {
    if (!go) return;
    deps_.picker.saveFile({"WebM Files", "webm", "Save Screen Recording"}, "screen-recording.webm",
                          [this](std::optional<std::string> path) {
                            if (!path) return;
                            const auto [width, height] = deps_.screenSize();
                            const Json args = {{"outputPath", *path},
                                               {"width", width},
                                               {"height", height},
                                               {"fps", FRAMES_PER_SECOND}};
                            deps_.commands.invoke("start_ffmpeg_recording", args,
                                                  [this, path = *path](const CommandResult& r) {
                                                    // Copies r and path into the queued function, which
                                                    // may run after the command's callback has returned
                                                    // and the reference r has gone.
                                                    deps_.onUiThread([this, r, path] {
                                                      if (!r.ok) return deps_.dialogs.customAlert(r.error);
                                                      // Set only once the start has succeeded, so a
                                                      // refused second start keeps the path of the
                                                      // recording already running.
                                                      recordingPath_ = path;
                                                      deps_.dialogs.customAlert(
                                                          "⏺ Recording the screen to " + path +
                                                          ". Choose ⏹ Stop Screen Recording in the Other menu to "
                                                          "finish.");
                                                    });
                                                  });
                          });
  });
}

void ScreenRecordingFlow::stopScreenRecording() {
  deps_.commands.invoke("stop_ffmpeg_recording", Json::object(), [this](const CommandResult& r) {
    deps_.onUiThread([this, r] {
      if (!r.ok) return deps_.dialogs.customAlert(r.error);
      // Takes the path and empties the field in one step, so a later stop cannot offer the same
      // file again. A failed stop has returned above and keeps the path for another try.
      const std::string path = std::exchange(recordingPath_, {});
      if (path.empty()) return deps_.dialogs.customAlert("⏹ Screen recording stopped.");
      deps_.dialogs.customConfirm("⏹ Screen recording saved to " + path + ". Convert it to MP4?",
                                  [this, path](bool yes) {
                                    if (yes) convert(path);
                                  });
    });
  });
}

void ScreenRecordingFlow::convert(const std::string& webmPath) {
  deps_.commands.invoke("convert_webm_to_mp4", {{"webmPath", webmPath}}, [this](const CommandResult& r) {
    deps_.onUiThread([this, r] {
      // The value is read only on success and must then be a string, since get throws on any other
      // JSON type.
      deps_.dialogs.customAlert(r.ok ? "✅ MP4 saved to " + r.value.get<std::string>() : r.error);
    });
  });
}

}  // namespace tival
