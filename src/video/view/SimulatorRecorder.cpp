/*
 * Feeds drawn frames and played sound through one queue to a worker thread that writes a WebM
 * file. start() checks the song and the target, opens the writer, then hooks the section and the
 * player so that both push jobs into the Encoder. stop() unhooks them and queues a last job, whose
 * result returns through the Qt event loop to finished(), which destroys the Encoder. The state
 * runs from Idle to Recording to Saving and back. One mutex guards the queue, the spare buffers
 * and the frame bookkeeping, while the writer and its error text are used by the worker alone.
 */
#include "video/view/SimulatorRecorder.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>
#include <variant>
#include <vector>

#include "host/FileService.h"
#include "platform/SongPlayer.h"
#include "platform/WebmWriter.h"
#include "ports/Dialogs.h"
#include "simulator/FrameRenderer.h"
#include "simulator/view/SimulatorSection.h"
#include "util/Log.h"
#include "video/VideoCapture.h"

namespace tival {

// The encoder thread: frames and sound in arrival order, encoded and
// written as they come.
class SimulatorRecorder::Encoder {
 public:
  // Frames waiting beyond this many mean the encoder is behind.
  static constexpr std::size_t MAX_WAITING_FRAMES = 6;
  // A gap in the sound longer than this (the song paused) is filled with
  // silence so the sound stays with the pictures.
  static constexpr std::int64_t MAX_SOUND_GAP = 4800;

  // `failed` runs on the encoder thread once writing has failed (a full
  // disk): the recording should end then rather than run on unrecorded.
  Encoder(std::unique_ptr<WebmWriter> writer, std::function<void()> failed)
      : writer_(std::move(writer)),
        failed_(std::move(failed)),
        started_(std::chrono::steady_clock::now()),
        worker_([this] { run(); }) {}
  // Work still queued is handled before the join returns, because run() leaves only on an empty
  // queue or after a Finish job.
  ~Encoder() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
  }

  double elapsedMs() const {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started_).count();
  }

  void addFrame(const FrameBuffer& view, double displayedWidth, double displayedHeight) {
    Frame frame;
    frame.ptsMs = static_cast<std::int64_t>(elapsedMs());
    {
      std::lock_guard lock(mutex_);
      // Times must rise strictly, so a second frame within the same millisecond is skipped without
      // being counted. With six frames waiting, a later one is counted and skipped before its
      // pixels are copied.
      if (waitingFrames_ >= MAX_WAITING_FRAMES || frame.ptsMs <= lastQueuedPts_) {
        if (frame.ptsMs > lastQueuedPts_) ++dropped;
        return;
      }
      lastQueuedPts_ = frame.ptsMs;
      ++waitingFrames_;
    }
    frame.width = view.width();
    frame.height = view.height();
    {
      // Buffers go round between the display and the encoder instead of
      // being allocated for every frame.
      std::lock_guard lock(mutex_);
      if (!spare_.empty()) {
        frame.pixels = std::move(spare_.back());
        spare_.pop_back();
      }
    }
    // The copy is made outside the lock, so the worker can take jobs meanwhile.
    frame.pixels.assign(view.pixels(), view.pixels() + static_cast<std::size_t>(view.width()) * view.height());
    frame.displayedWidth = displayedWidth;
    frame.displayedHeight = displayedHeight;
    push(std::move(frame));
  }

  void addSound(const float* frames, std::size_t count) {
    Sound sound;
    // The stamp marks the end of the stretch, which is why run() subtracts its length to find
    // where it starts. `count` is in stereo pairs, hence twice as many floats.
    sound.arrivalMs = elapsedMs();
    sound.samples.assign(frames, frames + count * 2);
    push(std::move(sound));
  }

  // Flushes and closes the file on the encoder thread, then reports.
  void finish(std::function<void(bool ok, std::string error)> done) {
    // Going through the same queue puts the closing after every frame and sound pushed before it.
    push(Finish{std::move(done)});
  }

  std::atomic<long long> dropped{0}, encoded{0};

 private:
  struct Frame {
    std::int64_t ptsMs = 0;
    int width = 0, height = 0;
    double displayedWidth = 0, displayedHeight = 0;
    std::vector<std::uint32_t> pixels;
  };
  struct Sound {
    double arrivalMs = 0;
    std::vector<float> samples;  // interleaved stereo, 48 kHz
  };
  struct Finish {
    std::function<void(bool, std::string)> done;
  };
  using Job = std::variant<Frame, Sound, Finish>;

  void push(Job job) {
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
  }

  void run() {
    QImage picture(RECORD_WIDTH, RECORD_HEIGHT, QImage::Format_RGB32);
    for (;;) {
      Job job;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty()) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
        // The count falls when a frame is taken, so the one being encoded no longer counts as
        // waiting.
        if (std::holds_alternative<Frame>(job)) --waitingFrames_;
      }
      // A failure is reported when the next job arrives, and clearing the callback keeps it to one
      // report.
      if (!error_.empty() && failed_) {
        failed_();
        failed_ = nullptr;
      }
      if (auto* frame = std::get_if<Frame>(&job)) {
        // After a failure, frames and sound are still taken off the queue but discarded, so it
        // does not pile up until Finish comes.
        if (!error_.empty()) continue;
        picture.fill(Qt::black);
        {
          // This image borrows the frame's pixels without copying. The inner block ends it and the
          // painter before the picture is read and the buffer is handed back below.
          const QImage view(reinterpret_cast<const uchar*>(frame->pixels.data()), frame->width, frame->height,
                            frame->width * 4, QImage::Format_RGB32);
          const RecordingPlacement place = recordingPlacement(frame->displayedWidth, frame->displayedHeight);
          QPainter p(&picture);
          p.setRenderHint(QPainter::SmoothPixmapTransform);
          p.drawImage(QRectF(place.x, place.y, frame->displayedWidth * place.scale,
                             frame->displayedHeight * place.scale),
                      view);
        }
        if (writer_->addFrame(reinterpret_cast<const std::uint32_t*>(picture.constBits()),
                              static_cast<int>(picture.bytesPerLine()), frame->ptsMs, &error_))
          ++encoded;
        std::lock_guard lock(mutex_);
        spare_.push_back(std::move(frame->pixels));
      } else if (auto* sound = std::get_if<Sound>(&job)) {
        if (!error_.empty()) continue;
        const auto count = static_cast<std::int64_t>(sound->samples.size() / 2);
        // Where this stretch belongs by the clock, against where the sound written so far ends.
        const std::int64_t due = static_cast<std::int64_t>(sound->arrivalMs * 48.0) - count;
        // With 480 pairs arriving at 1000 ms, the stretch is due at 48000 - 480 = 47520. If 42000
        // are written, the gap of 5520 exceeds 4800 and is filled; if 45000 are written, the gap
        // of 2520 is left and the sound simply follows on. A negative gap trims nothing.
        const std::int64_t gap = due - writer_->audioSamplesWritten();
        if (gap > MAX_SOUND_GAP) {
          const std::vector<float> silence(static_cast<std::size_t>(gap) * 2, 0.0f);
          const float* planes[1] = {silence.data()};
          writer_->addAudio(planes, true, 2, 48000, static_cast<int>(gap), &error_);
        }
        const float* planes[1] = {sound->samples.data()};
        // Writing the silence may have failed just above, so the error is tested again.
        if (error_.empty()) writer_->addAudio(planes, true, 2, 48000, static_cast<int>(count), &error_);
      } else {
        auto& finish = std::get<Finish>(job);
        bool ok = error_.empty();
        if (ok) ok = writer_->finish(&error_);
        else writer_->abandon();
        // This runs on the worker, so the callback must not destroy the Encoder itself: its
        // destructor would join the thread from within that thread.
        finish.done(ok, error_);
        return;
      }
    }
  }

  std::unique_ptr<WebmWriter> writer_;
  std::function<void()> failed_;
  std::chrono::steady_clock::time_point started_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  std::vector<std::vector<std::uint32_t>> spare_;
  std::size_t waitingFrames_ = 0;
  // Starting at -1 lets a frame at 0 ms through.
  std::int64_t lastQueuedPts_ = -1;
  bool stopping_ = false;
  std::string error_;
  // Declared last so that the queue, mutex and writer are constructed before the thread starts
  // using them.
  std::thread worker_;
};

SimulatorRecorder::SimulatorRecorder(Services services, QObject* parent)
    : QObject(parent), services_(std::move(services)) {
  button_ = new QPushButton(QString::fromUtf8(RECORD_BUTTON_TEXT), &services_.section);
  button_->setObjectName("recordButton");
  button_->setToolTip(QString::fromUtf8(RECORD_BUTTON_TOOLTIP));
  button_->setCursor(Qt::PointingHandCursor);
  button_->adjustSize();
  button_->move(16, 41);
  button_->hide();
  connect(button_, &QPushButton::clicked, this, [this] { toggle(); });
  endCheck_.setInterval(100);
  connect(&endCheck_, &QTimer::timeout, this, [this] { checkEnd(); });
  // Playback begins half a second after recording does, and only if the recording has not been
  // stopped by then.
  startPlayback_.setSingleShot(true);
  startPlayback_.setInterval(500);
  connect(&startPlayback_, &QTimer::timeout, this, [this] {
    if (isRecording() && services_.playFromStart) services_.playFromStart();
  });
}

// The result cannot come back through the event loop here, so the destructor blocks on a condition
// of its own. The callback refers to these local variables, which stay alive because of that wait.
SimulatorRecorder::~SimulatorRecorder() {
  // Closing during a recording saves what was recorded, waiting for it.
  if (isRecording()) {
    endCheck_.stop();
    services_.section.setFrameDrawn({});
    services_.player.setTap({});
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    encoder_->finish([&](bool ok, std::string error) {
      if (!ok) Log::error("Error saving recording: " + error);
      std::lock_guard lock(m);
      done = true;
      cv.notify_all();
    });
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return done; });
  }
  // If the file was already being saved, its Finish job is in the queue, and destroying the
  // Encoder waits for it.
  encoder_.reset();
}

void SimulatorRecorder::toggleButtonShown() {
  // isHidden() looks at the button's own flag, so the toggle works even while a parent is not on
  // screen.
  if (button_) button_->setVisible(button_->isHidden());
  if (button_ && button_->isVisible()) button_->raise();
}

void SimulatorRecorder::toggle() {
  // While a file is being saved neither branch applies, and a click does nothing.
  if (isRecording()) stop();
  else if (state_ == State::Idle) start();
}

void SimulatorRecorder::start() {
  if (state_ != State::Idle) return;
  if (!services_.hasSong || !services_.hasSong()) {
    services_.dialogs.customAlert(RECORD_NO_SONG);
    return;
  }
  target_ = recordingPathFor(services_.songPath ? services_.songPath() : std::nullopt,
                             services_.songFileName ? services_.songFileName() : "");
  auto fail = [this](const std::string& why) {
    services_.dialogs.customAlert(std::string(RECORD_FAILED) + why);
    reset();
  };
  if (!services_.files.isAllowed(target_)) {
    fail("Writing " + target_ + " is not allowed here.");
    return;
  }
  WebmWriter::Settings settings;
  settings.width = RECORD_WIDTH;
  settings.height = RECORD_HEIGHT;
  settings.timeBase = 1000;  // frames timed in milliseconds as they are shown
  settings.frameRate = RECORD_FPS;
  settings.videoBitRate = RECORD_BIT_RATE;
  settings.withAudio = true;
  std::string why;
  auto writer = WebmWriter::open(target_, settings, &why);
  if (!writer) {
    fail(why);
    return;
  }
  Log::info(std::string("Recording ") + writer->videoCodecName() + " video to " + target_);
  QPointer<SimulatorRecorder> guard(this);
  // Called on the worker, so the stop is posted to the application's thread. The guard covers a
  // recorder destroyed in between, the state test one that was stopped already.
  encoder_ = std::make_unique<Encoder>(std::move(writer), [guard] {
    QMetaObject::invokeMethod(
        qApp, [guard] {
          if (guard && guard->isRecording()) guard->stop();
        },
        Qt::QueuedConnection);
  });
  state_ = State::Recording;
  button_->setStyleSheet("QPushButton { background: #c62828; color: white; }");
  // The tap holds a plain pointer, so it must be removed before encoder_ is reset; stop() and the
  // destructor both do so.
  Encoder* encoder = encoder_.get();
  services_.player.setTap([encoder](const float* frames, std::size_t count) { encoder->addSound(frames, count); });
  services_.section.setFrameDrawn([this] { captureFrame(); });
  startPlayback_.start();
  endCheck_.start();
}

void SimulatorRecorder::captureFrame() {
  if (!isRecording()) return;
  const QRect shown = services_.section.viewRect();
  // The on-screen size goes along separately from the buffer's own size, because the placement in
  // the video follows the former.
  encoder_->addFrame(services_.section.renderer().frame(), shown.width(), shown.height());
}

void SimulatorRecorder::checkEnd() {
  const double duration = services_.player.getDuration();
  // A duration of 0 never ends the recording. Otherwise it ends from 0.1 before the end, at 179.9
  // for a length of 180, plus a tail of 500 ms. The timer is stopped first so that only one such
  // stop is scheduled.
  if (duration > 0 && services_.player.getTime() >= duration - 0.1) {
    endCheck_.stop();
    QTimer::singleShot(500, this, [this] {
      if (isRecording()) stop();
    });
  }
}

void SimulatorRecorder::stop() {
  if (!isRecording()) return;
  endCheck_.stop();
  startPlayback_.stop();
  // Both sources are unhooked before Finish is queued, since the worker handles nothing after it.
  // Saving then keeps start() from opening another file until finished() has run.
  services_.section.setFrameDrawn({});
  services_.player.setTap({});
  state_ = State::Saving;
  QPointer<SimulatorRecorder> guard(this);
  encoder_->finish([guard](bool ok, std::string error) {
    QMetaObject::invokeMethod(
        qApp,
        [guard, ok, error] {
          if (guard) guard->finished(ok, error);
        },
        Qt::QueuedConnection);
  });
}

void SimulatorRecorder::finished(bool ok, const std::string& error) {
  // The counts are kept before the Encoder goes, as droppedFrames() and encodedFrames() fall back
  // on them afterwards.
  lastDropped_ = encoder_ ? encoder_->dropped.load() : 0;
  lastEncoded_ = encoder_ ? encoder_->encoded.load() : 0;
  encoder_.reset();
  Log::info("Recording: " + std::to_string(lastEncoded_) + " frames encoded, " + std::to_string(lastDropped_) +
            " left out while the encoder was behind");
  reset();
  services_.dialogs.customAlert(ok ? std::string(RECORD_SAVED) + target_ : std::string(RECORD_SAVE_FAILED) + error);
}

// Also the way out of a failed start(), so it clears timers and hooks whether or not stop() has
// run.
void SimulatorRecorder::reset() {
  endCheck_.stop();
  startPlayback_.stop();
  services_.section.setFrameDrawn({});
  services_.player.setTap({});
  state_ = State::Idle;
  if (button_) button_->setStyleSheet({});
}

long long SimulatorRecorder::droppedFrames() const { return encoder_ ? encoder_->dropped.load() : lastDropped_; }
long long SimulatorRecorder::encodedFrames() const { return encoder_ ? encoder_->encoded.load() : lastEncoded_; }

}  // namespace tival
