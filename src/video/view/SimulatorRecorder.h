#pragma once
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tival {

class Dialogs;
class FileService;
class SimulatorSection;
class SongPlayer;

// "⏺ Record": records the fountain view with the song into a WebM file
// beside the song. Every display frame the view's picture is handed to an
// encoder thread, which places it on the 1920 × 1080 recording picture and
// encodes it (VP9 or VP8, 20 Mbit/s) with the sound the song player sends
// to the loudspeakers (Opus), streaming to a temporary file that becomes
// the video when the recording ends. The display never waits for the
// encoder: a frame arriving while the encoder is behind is left out and
// counted.
class SimulatorRecorder : public QObject {
  Q_OBJECT
 public:
  struct Services {
    SimulatorSection& section;
    SongPlayer& player;
    Dialogs& dialogs;
    FileService& files;
    std::function<bool()> hasSong;
    std::function<std::optional<std::string>()> songPath;
    std::function<std::string()> songFileName;
    // Song position to 0 and playback running (started when stopped).
    std::function<void()> playFromStart;
  };
  explicit SimulatorRecorder(Services services, QObject* parent = nullptr);
  ~SimulatorRecorder() override;  // a running recording is finished and saved

  // The toggle: starts when idle, stops when recording.
  void toggle();
  void start();
  void stop();
  bool isRecording() const { return state_ == State::Recording; }
  bool isSaving() const { return state_ == State::Saving; }
  // The record button (hidden until shown from the menu).
  QPushButton* button() const { return button_; }
  void toggleButtonShown();

  // Frames left out because the encoder was behind, and frames encoded, in
  // the last recording.
  long long droppedFrames() const;
  long long encodedFrames() const;
  // The file the running or last recording goes to.
  const std::string& targetPath() const { return target_; }

  class Encoder;

 private:
  enum class State { Idle, Recording, Saving };
  void captureFrame();
  void checkEnd();
  void finished(bool ok, const std::string& error);
  void reset();

  Services services_;
  QPointer<QPushButton> button_;
  State state_ = State::Idle;
  std::unique_ptr<Encoder> encoder_;
  std::string target_;
  QTimer endCheck_;
  QTimer startPlayback_;
  long long lastDropped_ = 0, lastEncoded_ = 0;
};

}  // namespace tival
