#pragma once
#include <QSettings>
#include <filesystem>

#include "ports/SettingsStore.h"

namespace tival {

// The persistent settings store on QSettings (an INI file per user).
//
// Qt writes the whole settings file again after any change, so a value of
// many megabytes there (the stored copy of a long show) would make every
// later change of any setting cost a rewrite of all of it. Values over
// LARGE_VALUE_BYTES are therefore kept each in a file of its own in a folder
// beside the settings file (named by the key's SHA-256, so no key can name
// a path), replaced whole when written, and not flushed to disk, like the
// settings file itself; the settings file holds the rest.
class QtSettingsStore final : public SettingsStore {
 public:
  static constexpr std::size_t LARGE_VALUE_BYTES = 64 * 1024;

  QtSettingsStore();
  explicit QtSettingsStore(const QString& iniPath);
  std::optional<std::string> get(const std::string& key) const override;
  void set(const std::string& key, const std::string& value) override;
  void remove(const std::string& key) override;
  // Writes what changed to disk now (Qt otherwise does it shortly after a
  // change, from the event loop).
  void sync() { settings_.sync(); }

  // Where a large value of `key` is kept.
  std::filesystem::path largeValuePath(const std::string& key) const;

 private:
  mutable QSettings settings_;
  std::filesystem::path largeValues_;  // the folder of large values
};

}  // namespace tival
