/*
 * Pulls stereo float frames at 48 kHz from a caller's callback and either plays them on the
 * default output device or runs them against a clock without sound. On the device path the sink
 * asks a small read-only QIODevice for bytes, and each read calls the callback and converts the
 * result. On the silent path a timer compares elapsed time with the frames already pulled and
 * fetches the difference. Both report their position in frames, and starting either one begins a
 * new count.
 */
#include "platform/AudioOutput.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <QTimer>
#include <vector>

namespace tival {
namespace {

constexpr int RATE = 48000;
constexpr int CHANNELS = 2;

// The pull side of a QAudioSink: converts the player's float frames to the
// device's sample format.
class PullDevice final : public QIODevice {
 public:
  PullDevice(AudioOutput::Pull pull, QAudioFormat::SampleFormat format) : pull_(std::move(pull)), format_(format) {
    open(QIODevice::ReadOnly);
  }
  bool isSequential() const override { return true; }
  // A fixed figure, because frames are made on demand; the base class would count only its own
  // empty buffer and report nothing to read.
  qint64 bytesAvailable() const override { return 1 << 16; }

 protected:
  qint64 readData(char* data, qint64 maxBytes) override {
    const int bytesPerSample = format_ == QAudioFormat::Float ? 4 : 2;
    // Whole frames only: a request for 4100 bytes in Float, at 8 bytes a frame, gives 512 frames
    // and returns 4096.
    const auto frames = static_cast<std::size_t>(maxBytes / (bytesPerSample * CHANNELS));
    if (frames == 0) return 0;
    scratch_.resize(frames * CHANNELS);
    std::size_t got = pull_(scratch_.data(), frames);
    // Silence keeps the device running between songs and after the end.
    std::fill(scratch_.begin() + static_cast<long>(got * CHANNELS), scratch_.end(), 0.0f);
    if (format_ == QAudioFormat::Float) {
      std::memcpy(data, scratch_.data(), frames * CHANNELS * sizeof(float));
    } else {
      // Clamping comes before scaling so that loud samples saturate instead of overflowing 16
      // bits: 1.5 becomes 32767.
      auto* out = reinterpret_cast<qint16*>(data);
      for (std::size_t i = 0; i < frames * CHANNELS; ++i)
        out[i] = static_cast<qint16>(std::clamp(scratch_[i], -1.0f, 1.0f) * 32767.0f);
    }
    return static_cast<qint64>(frames * CHANNELS * bytesPerSample);
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  AudioOutput::Pull pull_;
  QAudioFormat::SampleFormat format_;
  std::vector<float> scratch_;
};

class DeviceOutput final : public AudioOutput {
 public:
  DeviceOutput(const QAudioDevice& device, QObject* parent) : AudioOutput(parent), device_(device) {}
  // Implicit destruction would free source_ before sink_, which still reads from it; stop()
  // releases the sink first.
  ~DeviceOutput() override { stop(); }

  void start(Pull pull) override {
    stop();
    QAudioFormat format;
    format.setSampleRate(RATE);
    format.setChannelCount(CHANNELS);
    format.setSampleFormat(QAudioFormat::Float);
    if (!device_.isFormatSupported(format)) format.setSampleFormat(QAudioFormat::Int16);
    sink_ = std::make_unique<QAudioSink>(device_, format);
    // The size is in bytes, so it follows the chosen format: 19200 for Float, 9600 for Int16.
    sink_->setBufferSize(RATE * CHANNELS * (format.sampleFormat() == QAudioFormat::Float ? 4 : 2) / 20);  // 50 ms
    source_ = std::make_unique<PullDevice>(std::move(pull), format.sampleFormat());
    sink_->start(source_.get());
    running_ = true;
  }
  void stop() override {
    if (sink_) sink_->stop();
    sink_.reset();
    source_.reset();
    running_ = false;
  }
  bool isRunning() const override { return running_; }
  std::int64_t heardFrames() const override {
    // What the device has played, which trails what it was given by its buffer.
    return sink_ ? static_cast<std::int64_t>(sink_->processedUSecs() * RATE / 1000000) : 0;
  }
  const char* kind() const override { return "device"; }

 private:
  QAudioDevice device_;
  std::unique_ptr<QAudioSink> sink_;
  std::unique_ptr<PullDevice> source_;
  bool running_ = false;
};

}  // namespace

SilentOutput::SilentOutput(QObject* parent, std::function<std::int64_t()> nowNs)
    : AudioOutput(parent), nowNs_(std::move(nowNs)), timer_(new QTimer(this)) {
  timer_->setInterval(5);
  timer_->setTimerType(Qt::PreciseTimer);
  connect(timer_, &QTimer::timeout, this, &SilentOutput::pump);
}

void SilentOutput::start(Pull pull) {
  pull_ = std::move(pull);
  pulledFrames_ = 0;
  clock_.start();
  startNs_ = nowNs_ ? nowNs_() : 0;
  running_ = true;
  // With a supplied clock the timer stays off, and frames are pulled only when pump() is called.
  if (!nowNs_) timer_->start();
}

std::int64_t SilentOutput::elapsedNs() const { return nowNs_ ? nowNs_() - startNs_ : clock_.nsecsElapsed(); }

void SilentOutput::stop() {
  running_ = false;
  timer_->stop();
}

std::int64_t SilentOutput::heardFrames() const {
  // Silence "plays" continuously: what is heard is exactly the elapsed time,
  // whatever the pump's timer granularity.
  if (!running_) return pulledFrames_;
  return elapsedNs() * RATE / 1000000000;
}

void SilentOutput::pump() {
  if (!running_ || !pull_) return;
  // Measured from the start rather than per tick, so a late tick catches up without drift: 5 ms
  // makes 240 frames due, in total.
  const std::int64_t due = elapsedNs() * RATE / 1000000000;
  std::vector<float> scratch;
  while (pulledFrames_ < due) {
    // Caps each pull at 100 ms; a backlog of 12000 frames goes out as 4800, 4800 and 2400.
    const auto frames = static_cast<std::size_t>(std::min<std::int64_t>(due - pulledFrames_, 4800));
    scratch.resize(frames * CHANNELS);
    pull_(scratch.data(), frames);
    // Time goes on whether or not there was sound to give.
    pulledFrames_ += static_cast<std::int64_t>(frames);
  }
}

std::unique_ptr<AudioOutput> AudioOutput::create(QObject* parent) {
  // Any value other than empty or "0" selects silent output, which also serves when there is no
  // default device.
  const QByteArray silent = qgetenv("TIVAL_SILENT_AUDIO");
  if (silent.isEmpty() || silent == "0") {
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (!device.isNull()) return std::make_unique<DeviceOutput>(device, parent);
  }
  return std::make_unique<SilentOutput>(parent);
}

}  // namespace tival
