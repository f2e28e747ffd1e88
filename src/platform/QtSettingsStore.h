#pragma once
#include <QSettings>

#include "ports/SettingsStore.h"

namespace tival {

// The persistent settings store on QSettings (an INI file per user).
class QtSettingsStore final : public SettingsStore {
 public:
  QtSettingsStore();
  explicit QtSettingsStore(const QString& iniPath);
  std::optional<std::string> get(const std::string& key) const override;
  void set(const std::string& key, const std::string& value) override;
  void remove(const std::string& key) override;

 private:
  mutable QSettings settings_;
};

}  // namespace tival
