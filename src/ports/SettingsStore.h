#pragma once
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace tival {

// The persistent store of user preferences: text keys, text values.
class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  virtual std::optional<std::string> get(const std::string& key) const = 0;
  // By value: a large value handed over with std::move is not copied.
  virtual void set(const std::string& key, std::string value) = 0;
  virtual void remove(const std::string& key) = 0;
};

// In-memory store for tests and headless tools.
class MemorySettingsStore final : public SettingsStore {
 public:
  std::optional<std::string> get(const std::string& key) const override {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
  }
  void set(const std::string& key, std::string value) override { values_[key] = std::move(value); }
  void remove(const std::string& key) override { values_.erase(key); }

 private:
  std::map<std::string, std::string> values_;
};

}  // namespace tival
