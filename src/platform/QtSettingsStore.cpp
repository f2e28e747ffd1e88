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

QtSettingsStore::~QtSettingsStore() {
  {
    std::lock_guard lock(mutex_);
    isStopping_ = true;
  }
  wake_.notify_one();
  if (writer_.joinable()) writer_.join();
}

std::filesystem::path QtSettingsStore::largeValuePath(const std::string& key) const {
  return largeValues_ / (sha256Hex(key) + ".txt");
}

std::optional<std::string> QtSettingsStore::get(const std::string& key) const {
  const std::filesystem::path large = largeValuePath(key);
  bool isFileGoing = false;  // its removal is still to be done
  {
    std::lock_guard lock(mutex_);
    if (auto it = pending_.find(large); it != pending_.end()) {
      if (it->second) return *it->second;
      isFileGoing = true;
    } else if (auto kept = unwritten_.find(large); kept != unwritten_.end()) {
      return *kept->second;
    }
  }
  std::error_code ec;
  if (!isFileGoing && std::filesystem::exists(large, ec)) {
    std::string value, error;
    if (readWholeFile(large, MAX_DOCUMENT_FILE_BYTES, value, &error)) return value;
    Log::warn("Could not read the setting " + key + ": " + error);
    return std::nullopt;
  }
  const QString k = QString::fromStdString(key);
  if (!settings_.contains(k)) return std::nullopt;
  return settings_.value(k).toString().toStdString();
}

void QtSettingsStore::set(const std::string& key, std::string value) {
  const std::filesystem::path large = largeValuePath(key);
  if (value.size() > LARGE_VALUE_BYTES) {
    settings_.remove(QString::fromStdString(key));
    queue(large, std::make_shared<const std::string>(std::move(value)));
    return;
  }
  settings_.setValue(QString::fromStdString(key), QString::fromStdString(value));
  queue(large, nullptr);
}

void QtSettingsStore::remove(const std::string& key) {
  settings_.remove(QString::fromStdString(key));
  queue(largeValuePath(key), nullptr);
}

void QtSettingsStore::sync() {
  {
    std::unique_lock lock(mutex_);
    // A file being written stays pending until it is written.
    written_.wait(lock, [this] { return pending_.empty(); });
  }
  settings_.sync();
}

void QtSettingsStore::queue(const std::filesystem::path& file, Pending value) {
  {
    std::lock_guard lock(mutex_);
    unwritten_.erase(file);
    std::error_code ec;
    // Nothing to remove is the common case: a small value set again.
    if (!value && !pending_.count(file) && !std::filesystem::exists(file, ec)) return;
    pending_[file] = std::move(value);
    if (!writer_.joinable()) writer_ = std::thread([this] { writeLoop(); });
  }
  wake_.notify_one();
}

void QtSettingsStore::writeLoop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return isStopping_ || !pending_.empty(); });
    if (pending_.empty()) return;  // stopping, with everything written
    auto it = pending_.begin();
    const std::filesystem::path file = it->first;
    const Pending value = it->second;
    lock.unlock();
    std::string error;
    std::error_code ec;
    bool isWritten = true;
    if (value) {
      // Flushed here, off the thread that set it: left to the system, the
      // file's data would be flushed by the next save's own flush instead,
      // which then waits for it.
      std::filesystem::create_directories(largeValues_, ec);
      isWritten = writeFileAtomically(file, *value, &error);
      if (!isWritten) Log::warn("Could not keep a setting in " + file.string() + ": " + error);
    } else {
      std::filesystem::remove(file, ec);
    }
    lock.lock();
    // A newer value that came meanwhile stays to be written.
    if (auto now = pending_.find(file); now != pending_.end() && now->second == value) {
      pending_.erase(now);
      // Not lost for this run: answered from memory until set again.
      if (!isWritten) unwritten_[file] = value;
    }
    written_.notify_all();
  }
}

}  // namespace tival
