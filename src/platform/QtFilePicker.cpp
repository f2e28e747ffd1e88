/*
 * Shows Qt's modal file dialogs and passes the chosen path to a callback. Both methods block until
 * the dialog closes, so `done` has run by the time they return, with nothing after a cancel.
 */
#include "platform/QtFilePicker.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

#include "host/FileService.h"

namespace tival {
namespace {

// Builds Qt's filter text from space-separated extensions: "Audio" with "wav mp3" becomes "Audio
// (*.wav *.mp3)".
QString filterOf(const FileKind& kind) {
  QStringList patterns;
  for (const QString& ext : QString::fromStdString(kind.extension).split(' ', Qt::SkipEmptyParts))
    patterns << "*." + ext;
  return QString::fromStdString(kind.filterName) + " (" + patterns.join(' ') + ")";
}

QString startFolder() { return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation); }

}  // namespace

void QtFilePicker::openFile(const FileKind& kind, Done done) {
  const QString path =
      QFileDialog::getOpenFileName(parent_, QString::fromStdString(kind.title), startFolder(), filterOf(kind));
  if (path.isEmpty()) return done(std::nullopt);  // cancelled
  // Comes before `done`, which may use the path through the file service at once.
  files_.allowPicked(path.toStdString());
  done(path.toStdString());
}

void QtFilePicker::saveFile(const FileKind& kind, const std::string& defaultName, Done done) {
  // An absolute default name is kept as it is instead of being placed in the documents folder.
  const QString proposed = QDir(startFolder()).filePath(QString::fromStdString(defaultName));
  const QString path = QFileDialog::getSaveFileName(parent_, QString::fromStdString(kind.title), proposed, filterOf(kind));
  if (path.isEmpty()) return done(std::nullopt);
  files_.allowPicked(path.toStdString());
  done(path.toStdString());
}

}  // namespace tival
