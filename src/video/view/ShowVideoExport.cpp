/*
 * Renders the show to a video file on a worker thread while the editor stays usable. run asks for
 * a path, and renderTo copies the show's text, starts the worker and opens a progress dialog. The
 * two threads share a Job: the worker writes the fraction and reads the cancel flag, the UI thread
 * does the reverse. When the worker ends, it posts its result back to the UI thread, which closes
 * the dialog, clears job_ and tells the user.
 */
#include "video/view/ShowVideoExport.h"

#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <thread>

#include "cli/FountainCommands.h"
#include "document/HostFS.h"
#include "document/State.h"
#include "platform/ShowVideoRender.h"
#include "ports/Dialogs.h"
#include "ports/FilePicker.h"
#include "ports/SampleBuffer.h"
#include "video/VideoCapture.h"

namespace tival {

struct ShowVideoExport::Job {
  std::atomic<double> fraction{0};
  std::atomic<bool> cancelled{false};
  std::thread worker;
  ~Job() {
    // Set before the join, so a render still under way gets false from its next progress report
    // instead of being waited for to its end.
    cancelled = true;
    // The worker may hold the last reference itself: it cannot wait for itself.
    if (worker.joinable()) {
      if (worker.get_id() == std::this_thread::get_id()) worker.detach();
      else worker.join();
    }
  }
};

ShowVideoExport::ShowVideoExport(Services services, QObject* parent) : QObject(parent), services_(std::move(services)) {}

ShowVideoExport::~ShowVideoExport() {
  job_.reset();  // cancels and joins
  if (progress_) progress_->deleteLater();
}

bool ShowVideoExport::isRunning() const { return job_ != nullptr; }

void ShowVideoExport::run() {
  if (isRunning()) {
    if (progress_) progress_->raise();
    return;
  }
  std::string base = HostFS::getBasename(services_.songFileName ? services_.songFileName() : "");
  if (base.empty()) base = "show";
  // The answer may come after this object is gone; the QPointer is null then and the path is
  // dropped.
  QPointer<ShowVideoExport> guard(this);
  services_.picker.saveFile({"WebM Video", "webm", "Render Video"}, base + "-video.webm",
                            [guard](std::optional<std::string> path) {
                              if (guard && path) guard->renderTo(*path);
                            });
}

void ShowVideoExport::renderTo(const std::string& path) {
  // Checked again because another render may have started while the file picker was open.
  if (isRunning()) return;
  auto job = std::make_shared<Job>();
  job_ = job;
  auto* progress = new QProgressDialog(tr("Rendering the show's video…"), tr("Cancel"), 0, 1000, services_.window);
  progress->setWindowTitle(tr("Render Video"));
  progress->setWindowModality(Qt::WindowModal);
  progress->setMinimumDuration(0);
  // By default the dialog resets and hides itself at its maximum. It has to stay until the
  // worker's result arrives, which can be later than the last fraction.
  progress->setAutoClose(false);
  progress->setAutoReset(false);
  progress_ = progress;
  // Cancelling only raises the flag. job_ stays set until the worker's result arrives, so no
  // second render can start before then.
  connect(progress, &QProgressDialog::canceled, this, [job] { job->cancelled = true; });
  auto* poll = new QTimer(progress);
  // The worker must not touch widgets, so the dialog fetches the fraction itself ten times a
  // second: 0.25 shows as 250 of 1000. The timer is the dialog's child and goes with it.
  connect(poll, &QTimer::timeout, progress, [progress, job] { progress->setValue(static_cast<int>(job->fraction * 1000)); });
  poll->start(100);

  VideoRenderRequest request;
  request.fps = 30;
  request.width = RECORD_WIDTH;
  request.height = RECORD_HEIGHT;
  request.outputPath = path;
  // The show and the song as they are now.
  auto text = std::make_shared<std::string>(services_.showText ? services_.showText() : std::string());
  std::shared_ptr<const SampleBuffer> song = services_.song ? services_.song() : nullptr;
  // A song without samples counts as no song, so the show is loaded without a duration.
  if (song && song->length() == 0) song.reset();
  QPointer<ShowVideoExport> guard(this);
  job->worker = std::thread([guard, job, text, song, request] {
    // A show of its own, read from the text: the editor's stays free to change.
    State show;
    VideoRenderResult result;
    const std::optional<double> duration = song ? std::optional<double>(song->durationSec()) : std::nullopt;
    if (auto why = loadShowText("the show", *text, duration, show)) {
      result.error = *why;
    } else {
      result = renderStateVideo(show, song.get(), request, [job](double f) {
        job->fraction = f;
        return !job->cancelled.load();
      });
    }
    // Queued on qApp, which lives on the UI thread, since this object may be destroyed before the
    // render ends.
    QMetaObject::invokeMethod(
        qApp,
        [guard, job, result, path = request.outputPath] {
          // A result is dropped if the export is gone or job_ no longer holds this job.
          if (!guard || guard->job_ != job) return;
          if (guard->progress_) guard->progress_->deleteLater();
          guard->job_.reset();
          if (result.ok) {
            guard->services_.dialogs.customAlert("Video saved successfully!\n\nFile: " + path + "\n" +
                                                 std::to_string(result.frames) + " frames, " + result.codec);
          } else if (!job->cancelled) {
            // A failure after cancelling is expected and stays silent. A render that finished
            // before it noticed the cancel is still reported as saved.
            guard->services_.dialogs.customAlert("Error rendering video:\n" + result.error);
          }
        },
        Qt::QueuedConnection);
  });
}

}  // namespace tival
