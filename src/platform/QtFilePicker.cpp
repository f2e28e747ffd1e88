#include "platform/QtFilePicker.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

#include "host/FileService.h"

namespace tival {
namespace {

const QString JSON_FILTER = QStringLiteral("JSON Files (*.json)");

QString startFolder() { return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation); }

}  // namespace

void QtFilePicker::openJsonFile(Done done) {
  const QString path = QFileDialog::getOpenFileName(parent_, QStringLiteral("Import Range"), startFolder(), JSON_FILTER);
  if (path.isEmpty()) return done(std::nullopt);  // cancelled
  files_.allowPicked(path.toStdString());
  done(path.toStdString());
}

void QtFilePicker::saveJsonFile(const std::string& defaultName, Done done) {
  const QString proposed = QDir(startFolder()).filePath(QString::fromStdString(defaultName));
  const QString path = QFileDialog::getSaveFileName(parent_, QStringLiteral("Export Range"), proposed, JSON_FILTER);
  if (path.isEmpty()) return done(std::nullopt);
  files_.allowPicked(path.toStdString());
  done(path.toStdString());
}

}  // namespace tival
