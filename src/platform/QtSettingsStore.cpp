/*
 * Stores settings as text through QSettings, converting keys and values between std::string and
 * QString.
 */
#include "platform/QtSettingsStore.h"

namespace tival {

QtSettingsStore::QtSettingsStore() : settings_() {}
QtSettingsStore::QtSettingsStore(const QString& iniPath) : settings_(iniPath, QSettings::IniFormat) {}

std::optional<std::string> QtSettingsStore::get(const std::string& key) const {
  const QString k = QString::fromStdString(key);
  // Keeps a missing key apart from one stored with an empty value.
  if (!settings_.contains(k)) return std::nullopt;
  return settings_.value(k).toString().toStdString();
}

void QtSettingsStore::set(const std::string& key, const std::string& value) {
  settings_.setValue(QString::fromStdString(key), QString::fromStdString(value));
}

// QSettings also removes the keys below this one: "a" takes "a/b" with it.
void QtSettingsStore::remove(const std::string& key) { settings_.remove(QString::fromStdString(key)); }

}  // namespace tival
