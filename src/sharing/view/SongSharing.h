#pragma once
#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <functional>
#include <optional>
#include <string>

#include "platform/HttpFetch.h"

class QWidget;

namespace tival {

class Dialogs;
class FileService;
class SettingsStore;
struct SubmissionArchive;

// File → "🤝 Share With Others" and "🚀 Submit Song": reading the song's
// files, building the archives and writing or uploading them happen off
// the UI thread or asynchronously, so the user keeps editing meanwhile; a
// progress window shows while the work is running (the upload's with a
// Cancel button). Every outcome ends with its message in the shared
// message box.
class SongSharing : public QObject {
  Q_OBJECT
 public:
  struct Services {
    FileService& files;
    SettingsStore& settings;
    Dialogs& dialogs;
    // The loaded song's path, if it has one.
    std::function<std::optional<std::string>()> songPath;
    // The CTL text of the current grid (nothing when there is none); runs on
    // the UI thread.
    std::function<std::optional<std::string>()> ctlText;
    // The song's duration in seconds as the player knows it (0: unknown).
    std::function<double()> songDuration;
    // Runs `work` off the UI thread, then `then` on it.
    std::function<void(std::function<void()> work, std::function<void()> then)> background;
    QWidget* window = nullptr;  // the progress windows' parent
  };
  SongSharing(Services services, QObject* parent = nullptr);
  ~SongSharing() override;

  void shareWithOthers();
  void submitSongToDatabase();

  // The upload's limits (tests shorten the wait).
  HttpFetch::Limits uploadLimits;
  // The progress window of the running upload, if any.
  QProgressDialog* uploadProgress() const { return uploadProgress_; }

 private:
  void askEmailThenUpload(std::shared_ptr<SubmissionArchive> archive);
  void upload(std::shared_ptr<SubmissionArchive> archive, const std::string& email);
  QProgressDialog* openProgress(const QString& text, bool cancellable);

  Services services_;
  HttpFetch http_;
  QPointer<QProgressDialog> uploadProgress_;
};

}  // namespace tival
