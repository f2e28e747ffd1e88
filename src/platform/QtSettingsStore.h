#pragma once
#include <QSettings>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "ports/SettingsStore.h"

namespace tival {

// The persistent settings store on QSettings (an INI file per user).
//
// Qt writes the whole settings file again after any change, so a value of
// many megabytes there (the stored copy of a long show) would make every
// later change of any setting cost a rewrite of all of it. Values over
// LARGE_VALUE_BYTES are therefore kept each in a file of its own in a folder
// beside the settings file (named by the key's SHA-256, so no key can name
// a path) and replaced whole when written; the settings file holds the rest.
//
// Like Qt with the settings file, the store writes (and flushes) those files
// after the change, on a thread of its own, so that keeping a show's copy
// does not hold up the save that made it; until then `get` answers from
// memory.
// `sync` and the destructor wait for what is still to be written.
class QtSettingsStore final : public SettingsStore {
 public:
  static constexpr std::size_t LARGE_VALUE_BYTES = 64 * 1024;

  QtSettingsStore();
  explicit QtSettingsStore(const QString& iniPath);
  ~QtSettingsStore() override;
  QtSettingsStore(const QtSettingsStore&) = delete;
  QtSettingsStore& operator=(const QtSettingsStore&) = delete;

  std::optional<std::string> get(const std::string& key) const override;
  void set(const std::string& key, std::string value) override;
  void remove(const std::string& key) override;
  // Writes what changed to disk now (Qt otherwise does it shortly after a
  // change, from the event loop).
  void sync();

  // Where a large value of `key` is kept.
  std::filesystem::path largeValuePath(const std::string& key) const;

 private:
  // A large value's file to replace (a value) or to remove (null).
  using Pending = std::shared_ptr<const std::string>;
  void queue(const std::filesystem::path& file, Pending value);
  void writeLoop();

  mutable QSettings settings_;
  std::filesystem::path largeValues_;  // the folder of large values

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable written_;
  // Newest per file; a file's entry stays while it is being written.
  std::map<std::filesystem::path, Pending> pending_;
  std::map<std::filesystem::path, Pending> unwritten_;  // could not be written
  bool isStopping_ = false;
  std::thread writer_;
};

}  // namespace tival
