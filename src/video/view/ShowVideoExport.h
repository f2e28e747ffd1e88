#pragma once
#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace tival {

class Dialogs;
class FilePicker;
struct SampleBuffer;

// Other → "🎬 Render Video…": the show as it stands, played frame by frame
// into a simulator of its own with the song beside it, written as a
// frame-exact 1920 × 1080, 30 fps WebM video. The rendering runs on a
// worker thread behind a progress window with Cancel; the editor's own
// show is copied first, so editing on meanwhile does not change the video.
class ShowVideoExport : public QObject {
  Q_OBJECT
 public:
  struct Services {
    QWidget* window;
    // The show as its fountain file's text, as it stands.
    std::function<std::string()> showText;
    Dialogs& dialogs;
    FilePicker& picker;
    std::function<std::shared_ptr<const SampleBuffer>()> song;  // the decoded song, if any
    std::function<std::string()> songFileName;
  };
  explicit ShowVideoExport(Services services, QObject* parent = nullptr);
  ~ShowVideoExport() override;  // cancels and waits for a running render

  void run();
  // Renders to `path` without asking (the menu entry asks first).
  void renderTo(const std::string& path);
  bool isRunning() const;
  QProgressDialog* progress() const { return progress_; }

 private:
  struct Job;
  Services services_;
  std::shared_ptr<Job> job_;
  QPointer<QProgressDialog> progress_;
};

}  // namespace tival
