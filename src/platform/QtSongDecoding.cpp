/*
 * Moves song probing, decoding and other work onto Qt's global thread pool and posts the results
 * back to the thread of the context object. Each job captures its own copies of the callbacks,
 * shared ownership of any song bytes and a guarded pointer to the context, so it does not need the
 * object that started it. Progress and completion go through the same queued helper, so a job's
 * last progress report is posted before its completion.
 */
#include "platform/QtSongDecoding.h"

#include <QMetaObject>
#include <QThreadPool>
#include <atomic>
#include <chrono>

#include "platform/FfmpegDecoder.h"
#include "platform/ThreadPoolExecutor.h"

namespace tival {

namespace {
// Runs `f` on the UI thread unless `context` is gone by then. Worker lambdas
// hold only the QPointer, never the decoding object itself.
void onUiThread(const QPointer<QObject>& context, std::function<void()> f) {
  if (!context) return;
  // Queued delivery runs `f` later from the event loop of the context's thread, so the worker does
  // not wait for it. The pointer is tested again there because time passes between posting and
  // running.
  QMetaObject::invokeMethod(context.data(), [context, f = std::move(f)] {
    if (context) f();
  }, Qt::QueuedConnection);
}
}  // namespace

void QtSongDecoding::probeDuration(std::shared_ptr<const std::vector<std::uint8_t>> bytes,
                                   std::function<void(double)> done) {
  startGuarded(QThreadPool::globalInstance(), "song probe", [context = context_, bytes, done] {
    const SongProbe probe = FfmpegDecoder::probe(*bytes);
    onUiThread(context, [done, d = probe.durationSec] { done(d); });
  });
}

void QtSongDecoding::decode(std::shared_ptr<const std::vector<std::uint8_t>> bytes,
                            std::function<void(double)> progress,
                            std::function<void(std::optional<SampleBuffer>, std::string)> done) {
  decodeFirst(std::move(bytes), 0, std::move(progress), std::move(done));
}

void QtSongDecoding::decodeFirst(std::shared_ptr<const std::vector<std::uint8_t>> bytes, double maxSeconds,
                                 std::function<void(double)> progress,
                                 std::function<void(std::optional<SampleBuffer>, std::string)> done) {
  startGuarded(QThreadPool::globalInstance(), "song decoding",
               [context = context_, bytes, maxSeconds, progress, done] {
    // Progress reaches the UI at most every 50 ms.
    auto last = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    DecodeResult result = FfmpegDecoder::decode(*bytes, [&](double fraction) {
      const auto now = std::chrono::steady_clock::now();
      // `last` starts one second in the past, so the first report passes at once. Reports at 0, 20
      // and 60 ms then give two, at 0 and 60. A fraction of 1 or more skips the interval so that
      // completion is shown.
      if (now - last >= std::chrono::milliseconds(50) || fraction >= 1.0) {
        last = now;
        onUiThread(context, [progress, fraction] { progress(fraction); });
      }
      return true;
    }, maxSeconds);
    // Sharing the result keeps copies of the posted lambda cheap; the samples are moved out once,
    // when `done` runs.
    auto shared = std::make_shared<DecodeResult>(std::move(result));
    onUiThread(context, [done, shared] { done(std::move(shared->samples), shared->error); });
  });
}

void QtSongDecoding::background(std::function<void()> work, std::function<void()> then) {
  startGuarded(QThreadPool::globalInstance(), "background work", [context = context_, work, then] {
    // If `work` throws, the post below is skipped and `then` does not run.
    work();
    onUiThread(context, then);
  });
}

}  // namespace tival
