#include "platform/QtSettingsStore.h"

#include <QFileInfo>
#include <system_error>

#include "util/AtomicFile.h"
#include "util/Log.h"
#include "util/Sha256.h"

namespace tival {

namespace {

std::filesystem::path largeValuesBeside(const QSettings& settings) {
  const QFileInfo file(settings.fileName());
  return std::filesystem::path(file.absolutePath().toStdString()) / (file.completeBaseName().toStdString() + "-values");
}

}  // namespace

QtSettingsStore::QtSettingsStore() : settings_(), largeValues_(largeValuesBeside(settings_)) {}
QtSettingsStore::QtSettingsStore(const QString& iniPath)
    : settings_(iniPath, QSettings::IniFormat), largeValues_(largeValuesBeside(settings_)) {}

std::filesystem::path QtSettingsStore::largeValuePath(const std::string& key) const {
  return largeValues_ / (sha256Hex(key) + ".txt");
}

std::optional<std::string> QtSettingsStore::get(const std::string& key) const {
  const std::filesystem::path large = largeValuePath(key);
  std::error_code ec;
  if (std::filesystem::exists(large, ec)) {
    std::string value, error;
    if (readWholeFile(large, MAX_DOCUMENT_FILE_BYTES, value, &error)) return value;
    Log::warn("Could not read the setting " + key + ": " + error);
    return std::nullopt;
  }
  const QString k = QString::fromStdString(key);
  if (!settings_.contains(k)) return std::nullopt;
  return settings_.value(k).toString().toStdString();
}

void QtSettingsStore::set(const std::string& key, const std::string& value) {
  const std::filesystem::path large = largeValuePath(key);
  std::error_code ec;
  if (value.size() > LARGE_VALUE_BYTES) {
    std::string error;
    std::filesystem::create_directories(largeValues_, ec);
    // Settings are not flushed to disk either (Qt writes them whole or not at
    // all, whenever it gets to it).
    if (writeFileAtomically(large, value, &error, WriteFlush::Later)) {
      settings_.remove(QString::fromStdString(key));
      return;
    }
    // Kept in the settings file after all rather than lost.
    Log::warn("Could not keep the setting " + key + " in a file of its own: " + error);
  }
  settings_.setValue(QString::fromStdString(key), QString::fromStdString(value));
  std::filesystem::remove(large, ec);
}

void QtSettingsStore::remove(const std::string& key) {
  settings_.remove(QString::fromStdString(key));
  std::error_code ec;
  std::filesystem::remove(largeValuePath(key), ec);
}

}  // namespace tival
