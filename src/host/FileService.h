#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "util/AtomicFile.h"

namespace tival {

// A value or the error text of a refused or failed file operation.
template <typename T>
struct FileResult {
  std::optional<T> value;
  std::string error;
  bool ok() const { return value.has_value(); }
};

struct DirEntry {
  std::string name;
  bool isDirectory = false;
  bool isFile = false;
};

// Scoped file access for the editor. A path is allowed when it lies inside
// one of the scope folders (Downloads, Documents, Desktop, the home folder,
// each with everything below it) or was picked by the user in an open or
// save dialog during this run. Paths are resolved (".." and symbolic links)
// before the check, so a path cannot step out of the scope. Everything else
// is refused with an error and has no effect. Reads are bounded (a limit per
// call, checked before reading) and take regular files only; every write
// replaces the file whole through the atomic writer.
class FileService {
 public:
  explicit FileService(std::vector<std::filesystem::path> scopeRoots);

  // The scope of the configuration under `home`.
  static std::vector<std::filesystem::path> defaultScope(const std::filesystem::path& home);

  // Grants a path chosen in a dialog (a folder grants what lies below it).
  void allowPicked(const std::filesystem::path& path, bool recursive = false);
  // Grants the files called `names` in `folder` and nothing else there: the
  // files an opened song keeps beside itself.
  void allowNamesIn(const std::filesystem::path& folder, const std::vector<std::string>& names);
  bool isAllowed(const std::filesystem::path& path) const;

  FileResult<bool> exists(const std::filesystem::path& path) const;
  FileResult<std::string> readText(const std::filesystem::path& path,
                                   std::uintmax_t maxBytes = MAX_DOCUMENT_FILE_BYTES) const;
  FileResult<std::vector<std::uint8_t>> readBytes(const std::filesystem::path& path,
                                                  std::uintmax_t maxBytes = MAX_DOCUMENT_FILE_BYTES) const;
  FileResult<std::vector<std::string>> readLines(const std::filesystem::path& path,
                                                 std::uintmax_t maxBytes = MAX_TEXT_FILE_BYTES) const;
  FileResult<std::vector<DirEntry>> listDir(const std::filesystem::path& path) const;
  FileResult<bool> createDir(const std::filesystem::path& path, bool recursive = true) const;
  // Whole-file writes go through a temporary file and a rename.
  FileResult<bool> writeText(const std::filesystem::path& path, const std::string& text) const;
  FileResult<bool> writeBytes(const std::filesystem::path& path,
                              const std::vector<std::uint8_t>& bytes) const;
  FileResult<bool> remove(const std::filesystem::path& path) const;

  // A handle for writing a file piece by piece. The pieces are collected and
  // `close` replaces the file with them whole (after the file's previous
  // text when appending), so a reader never sees a half-written file.
  class WriteHandle {
   public:
    WriteHandle(std::filesystem::path path, std::string start) : path_(std::move(path)), text_(std::move(start)) {}
    bool write(const std::string& data);
    bool close(std::string* error = nullptr);

   private:
    std::filesystem::path path_;
    std::string text_;
    bool isClosed_ = false;
  };
  FileResult<std::shared_ptr<WriteHandle>> openForWrite(const std::filesystem::path& path,
                                                        bool append = false) const;

 private:
  static std::filesystem::path resolve(const std::filesystem::path& path);
  std::string refusal(const char* action, const std::filesystem::path& path) const;

  std::vector<std::filesystem::path> roots_;
  mutable std::mutex mutex_;
  std::set<std::filesystem::path> pickedFiles_;
  std::set<std::filesystem::path> pickedFolders_;
  std::set<std::pair<std::filesystem::path, std::string>> namedFiles_;  // (folder, file name)
};

}  // namespace tival
