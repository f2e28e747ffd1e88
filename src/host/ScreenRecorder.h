#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tival {

class HostCommands;

// The settings keys of the encoder download: the archive's address (HTTPS;
// plain HTTP only to 127.0.0.1) and the SHA-256 the archive must have.
inline constexpr const char* FFMPEG_DOWNLOAD_ADDRESS_KEY = "ffmpeg.downloadAddress";
inline constexpr const char* FFMPEG_DOWNLOAD_SHA256_KEY = "ffmpeg.downloadSha256";

// The settings of one screen recording, from `start_ffmpeg_recording`.
struct RecordingConfig {
  std::string outputPath;
  std::uint32_t width = 0, height = 0, fps = 0;
  std::optional<std::string> audioDevice;  // accepted, not used
};

// Records the screen with sound into a WebM file, and converts WebM files
// to MP4, by running the external `ffmpeg` program. One recording at most:
// the running process sits in a slot behind a lock, taken only to look at
// or change the slot, never across the waits.
class ScreenRecorder {
 public:
  // A blocking GET of the whole answer body; nothing on failure (`error`
  // says why). Called from a background thread.
  using Fetch = std::function<std::optional<std::string>(const std::string& address, std::string* error)>;
  using Setting = std::function<std::optional<std::string>(const std::string& key)>;
  // Runs `then` once `delay` has passed, off the calling thread.
  using After = std::function<void(std::chrono::milliseconds delay, std::function<void()> then)>;

  struct Options {
    std::filesystem::path executableDir;  // empty: the folder of the running program
    Setting setting;                      // empty: no download is configured
    Fetch fetch;                          // empty: nothing can be downloaded
    After after;                          // empty: a sleeping thread
    std::function<void(const std::string&)> log, logError;  // empty: standard output / error
  };

  explicit ScreenRecorder(Options options = {});
  ~ScreenRecorder();
  ScreenRecorder(const ScreenRecorder&) = delete;
  ScreenRecorder& operator=(const ScreenRecorder&) = delete;

  // The download's settings and fetch, given once the application has them.
  void setDownload(Setting setting, Fetch fetch);

  // "" once the encoder runs, else the error text.
  std::string provideEncoder();

  using Done = std::function<void(std::string error)>;  // "" for success
  void startRecording(const RecordingConfig& config, Done done);
  void stopRecording(Done done);
  bool isRecording() const;
  // The MP4 written, or the error text.
  struct Converted {
    std::string outputPath;
    std::string error;
  };
  Converted convertWebmToMp4(const std::string& webmPath);

  // The encoder: `ffmpeg` beside the program when there, else the name to
  // look up on PATH.
  std::string encoderProgram() const;
  static std::vector<std::string> recordingArguments(const RecordingConfig& config);
  static std::vector<std::string> conversionArguments(const std::string& input, const std::string& output);
  static std::string mp4PathFor(const std::string& webmPath);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// `initialize_ffmpeg`, `start_ffmpeg_recording`, `stop_ffmpeg_recording`,
// `check_recording_status` and `convert_webm_to_mp4`.
void registerScreenRecorderCommands(HostCommands& commands, ScreenRecorder& recorder);

}  // namespace tival
