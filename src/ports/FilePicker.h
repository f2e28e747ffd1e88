#pragma once
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace tival {

// The kind of file a dialog offers: the filter's name and the extension
// (without the dot), and the dialog's title.
struct FileKind {
  std::string filterName;  // "JSON Files"
  std::string extension;   // "json"; several separated by spaces ("lrc txt")
  std::string title;       // "Import Range"
};

// The host's open and save dialogs. A chosen path is reported through the
// callback (and allowed for file access); a cancelled dialog reports nothing.
class FilePicker {
 public:
  using Done = std::function<void(std::optional<std::string> path)>;
  virtual ~FilePicker() = default;

  virtual void openFile(const FileKind& kind, Done done) = 0;
  // `defaultName` is the proposed file name.
  virtual void saveFile(const FileKind& kind, const std::string& defaultName, Done done) = 0;

  // The range files' dialogs.
  void openJsonFile(Done done) { openFile({"JSON Files", "json", "Import Range"}, std::move(done)); }
  void saveJsonFile(const std::string& defaultName, Done done) {
    saveFile({"JSON Files", "json", "Export Range"}, defaultName, std::move(done));
  }
};

}  // namespace tival
