#pragma once
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>

namespace tival {

// Where the song's frames go. The output pulls interleaved stereo float
// frames at 48 kHz from `pull` and counts how many have been heard.
class AudioOutput : public QObject {
  Q_OBJECT
 public:
  // Fills up to `frames` frames and returns how many it gave (0: nothing now).
  using Pull = std::function<std::size_t(float* interleaved, std::size_t frames)>;

  using QObject::QObject;
  ~AudioOutput() override = default;

  virtual void start(Pull pull) = 0;
  virtual void stop() = 0;
  virtual bool isRunning() const = 0;
  // Frames that have reached the listener since start().
  virtual std::int64_t heardFrames() const = 0;
  virtual const char* kind() const = 0;

  // A device output when the machine has a sound device (and the
  // environment does not ask for silence with TIVAL_SILENT_AUDIO=1), else
  // the silent output on a steady clock.
  static std::unique_ptr<AudioOutput> create(QObject* parent = nullptr);
};

// Consumes frames in real time on a steady clock and discards them, so that
// a machine without a sound device plays with correct timing.
class SilentOutput final : public AudioOutput {
  Q_OBJECT
 public:
  // With `nowNs` the output runs on that clock and is pumped by hand
  // (tests); without it, on a steady clock and its own 5 ms timer.
  explicit SilentOutput(QObject* parent = nullptr, std::function<std::int64_t()> nowNs = {});
  void start(Pull pull) override;
  void stop() override;
  bool isRunning() const override { return running_; }
  std::int64_t heardFrames() const override;
  const char* kind() const override { return "silent"; }

  // Pulls everything due up to now (also run by its own 5 ms timer).
  void pump();

 private:
  Pull pull_;
  bool running_ = false;
  QElapsedTimer clock_;
  std::function<std::int64_t()> nowNs_;
  std::int64_t startNs_ = 0;
  std::int64_t pulledFrames_ = 0;
  std::int64_t elapsedNs() const;
  QTimer* timer_;
};

}  // namespace tival
