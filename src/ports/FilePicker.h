#pragma once
#include <functional>
#include <optional>
#include <string>

namespace tival {

// The host's open and save dialogs for JSON files. A chosen path is
// reported through the callback (and allowed for file access); a cancelled
// dialog reports nothing.
class FilePicker {
 public:
  using Done = std::function<void(std::optional<std::string> path)>;
  virtual ~FilePicker() = default;

  virtual void openJsonFile(Done done) = 0;
  // `defaultName` is the proposed file name.
  virtual void saveJsonFile(const std::string& defaultName, Done done) = 0;
};

}  // namespace tival
