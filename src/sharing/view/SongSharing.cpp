/*
 * Runs the two user actions of sharing: writing a share package and submitting a song to the
 * database. Slow work goes to services_.background, with results passed through shared pointers
 * from the work to its follow-up, which shows a dialog or starts the next step. A submission goes
 * from confirmation to reading the files, fetching the CTL text, packing, settling the e-mail and
 * uploading. Since this object or a progress dialog may be gone by the time a callback runs,
 * callbacks hold QPointers and test them first.
 */
#include "sharing/view/SongSharing.h"

#include <QProgressDialog>
#include <memory>

#include "document/HostFS.h"
#include "host/FileService.h"
#include "ports/Dialogs.h"
#include "ports/SettingsStore.h"
#include "sharing/SongPackage.h"
#include "sharing/SongSubmission.h"
#include "util/Log.h"

namespace tival {

SongSharing::SongSharing(Services services, QObject* parent) : QObject(parent), services_(std::move(services)) {
  uploadLimits.timeoutMs = SUBMIT_TIMEOUT_MS;
  uploadLimits.maxBytes = MAX_SUBMIT_ANSWER_BYTES;
}

SongSharing::~SongSharing() {
  // The dialog belongs to the window, not to this object, so it would otherwise stay on screen
  // after this object is gone.
  if (uploadProgress_) uploadProgress_->deleteLater();
}

QProgressDialog* SongSharing::openProgress(const QString& text, bool cancellable) {
  // A range of 0 to 0 shows a busy indicator, as packing reports no progress; upload() sets a real
  // range.
  auto* progress = new QProgressDialog(text, cancellable ? tr("Cancel") : QString(), 0, 0, services_.window);
  progress->setWindowTitle(tr("Tival"));
  progress->setWindowModality(Qt::NonModal);  // the editor stays usable
  // Work finished within 300 ms shows no dialog at all.
  progress->setMinimumDuration(300);
  // Without these two the dialog would reset and hide on reaching its maximum, which in an upload
  // is when the last byte is sent and the answer is still awaited.
  progress->setAutoClose(false);
  progress->setAutoReset(false);
  if (!cancellable) progress->setCancelButton(nullptr);
  return progress;
}

void SongSharing::shareWithOthers() {
  const std::optional<std::string> song = services_.songPath ? services_.songPath() : std::nullopt;
  if (!song) {
    services_.dialogs.customAlert(NO_SONG_LOADED_MESSAGE);
    return;
  }
  // A QPointer, because the window can delete its child dialog before the work ends.
  QPointer<QProgressDialog> progress = openProgress(tr("Creating share package…"), false);
  auto outcome = std::make_shared<ShareOutcome>();
  QPointer<SongSharing> guard(this);
  // The work captures the file service by reference and not `this`, so that service must outlive
  // the work. The qualified name is needed because the member function of the same name hides the
  // free one.
  services_.background([&files = services_.files, song, outcome] { *outcome = tival::shareWithOthers(song, files); },
                       [guard, progress, outcome] {
                         // The dialog is removed before the guard is tested, so it goes away even
                         // when this object no longer exists.
                         if (progress) progress->deleteLater();
                         if (!guard) return;
                         if (outcome->ok) Log::info("Share package written: " + outcome->zipPath);
                         guard->services_.dialogs.customAlert(outcome->message);
                       });
}

void SongSharing::submitSongToDatabase() {
  const std::optional<std::string> song = services_.songPath ? services_.songPath() : std::nullopt;
  if (!song) {
    services_.dialogs.customAlert(NO_SONG_LOADED_MESSAGE);
    return;
  }
  QPointer<SongSharing> guard(this);
  // The path is captured here, so the song being submitted is the one named in the question even
  // if another is loaded before the answer.
  services_.dialogs.customConfirm(submitConfirmationText(HostFS::getBasename(*song)), [guard, song](bool yes) {
    if (!yes || !guard) return;
    SongSharing& self = *guard;
    QPointer<QProgressDialog> progress = self.openProgress(tr("Preparing the song package…"), false);
    auto read = std::make_shared<SongFilesRead>();
    // First of two background steps. They are split because the CTL text has to be fetched between
    // them, outside the background work.
    self.services_.background(
        [&files = self.services_.files, song, read] { *read = readSongFiles(song, files, true); },
        [guard, progress, read] {
          if (!guard) {
            if (progress) progress->deleteLater();
            return;
          }
          if (!read->files) {
            if (progress) progress->deleteLater();
            guard->services_.dialogs.customAlert(read->message);
            return;
          }
          // The CTL text comes from the grid, on this thread.
          const std::optional<std::string> ctl = guard->services_.ctlText ? guard->services_.ctlText() : std::nullopt;
          auto archive = std::make_shared<std::optional<SubmissionArchive>>();
          auto why = std::make_shared<std::string>();
          // `read` is captured to keep the song's bytes alive while the archive is built from
          // them; `ctl` is a copy, so later edits to the grid do not reach it.
          guard->services_.background(
              [read, ctl, archive, why] { *archive = buildSubmissionArchive(*read->files, ctl, why.get()); },
              [guard, progress, archive, why] {
                if (progress) progress->deleteLater();
                if (!guard) return;
                if (!*archive) {
                  guard->services_.dialogs.customAlert(submissionErrorMessage(*why));
                  return;
                }
                // Moves the archive out of the optional, avoiding a second copy of the large
                // Base64 text.
                guard->askEmailThenUpload(std::make_shared<SubmissionArchive>(std::move(**archive)));
              });
        });
  });
}

// A usable stored address skips the prompt. Otherwise unusable values are cleared first, and a
// refused answer ends the submission after its message rather than asking again.
void SongSharing::askEmailThenUpload(std::shared_ptr<SubmissionArchive> archive) {
  if (const auto email = storedSubmissionEmail(services_.settings)) {
    upload(std::move(archive), *email);
    return;
  }
  removeInvalidStoredEmails(services_.settings);
  QPointer<SongSharing> guard(this);
  services_.dialogs.customPrompt(EMAIL_PROMPT_TITLE, EMAIL_PROMPT_TEXT, "",
                                 [guard, archive](std::optional<std::string> answer) {
                                   if (!guard) return;
                                   std::string email;
                                   if (auto refusal = acceptPromptedEmail(answer, guard->services_.settings, email)) {
                                     guard->services_.dialogs.customAlert(*refusal);
                                     return;
                                   }
                                   guard->upload(archive, email);
                                 });
}

void SongSharing::upload(std::shared_ptr<SubmissionArchive> archive, const std::string& email) {
  std::string why;
  // The default address stands in when the setting is absent; a stored value, even an empty one,
  // goes to submitSongUrl as it is.
  const auto base = services_.settings.get(SONG_DATABASE_ADDRESS_KEY).value_or(DEFAULT_SONG_DATABASE_ADDRESS);
  const auto url = submitSongUrl(base, &why);
  if (!url) {
    services_.dialogs.customAlert(submissionErrorMessage(why));
    return;
  }
  // The address is logged, never the e-mail.
  Log::info("Submitting \"" + archive->baseName + "\" (" + std::to_string(archive->base64.size()) + " bytes) to " +
            *url);
  QPointer<QProgressDialog> progress = openProgress(tr("Uploading “%1”…").arg(QString::fromStdString(archive->baseName)), true);
  progress->setRange(0, 100);
  // Remembered so that the destructor can remove the dialog if the upload is still running.
  uploadProgress_ = progress;
  const double duration = services_.songDuration ? services_.songDuration() : 0;
  // Shared by the answer callback and the cancel handler, both of which can run after this
  // function has returned.
  auto cancelled = std::make_shared<bool>(false);
  QPointer<SongSharing> guard(this);
  const std::function<void()> cancel = http_.post(
      *url, submissionRequestBody(archive->baseName, email, archive->base64),
      {{"Content-Type", "application/json"}, {"Accept", "application/json"}}, uploadLimits,
      [progress](qint64 sent, qint64 total) {
        // Multiplying first keeps the integer division from giving 0: 3 of 12 MB is 300 / 12 = 25.
        // A total of 0 or less gives no percentage and is skipped.
        if (progress && total > 0) progress->setValue(static_cast<int>(sent * 100 / total));
      },
      [guard, progress, archive, email, duration, cancelled](HttpFetch::Answer answer) {
        if (progress) progress->deleteLater();
        // After a cancel the user gets no message, whatever the request ended with.
        if (!guard || *cancelled) return;
        // A duration of 0 stands for unknown and is passed on as no value, which leaves the line
        // out of the report.
        const std::optional<double> known = duration > 0 ? std::optional<double>(duration) : std::nullopt;
        // With a body the message is drawn from its content, refusals included; without one,
        // `error` gives the reason.
        guard->services_.dialogs.customAlert(answer.body
                                                 ? submissionAnswerMessage(*archive, email, known, *answer.body)
                                                 : submissionErrorMessage(answer.error));
      });
  // The flag is set before cancel() is called, so an answer callback triggered by the cancelling
  // already finds it set.
  connect(progress, &QProgressDialog::canceled, this, [cancel, cancelled] {
    *cancelled = true;
    cancel();
  });
}

}  // namespace tival
