#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "util/Json.h"

namespace tival {

class Dialogs;

// Parses fountain, recovery and range files. Nesting deeper than any file
// of ours needs is dropped while parsing, so a hostile file cannot make
// later steps recurse without bound. Nothing when the text is not JSON.
std::optional<Json> parseDocumentJson(std::string_view text, std::string* error = nullptr);
// Parses a document but hands each cell of `grid` (row label, column key,
// value) to `sink` as soon as it is complete instead of keeping it; `rest`
// receives everything else (rows stay as empty objects). A file of hundreds
// of thousands of cells is applied without ever being held as a tree.
using GridCellSink = std::function<void(const std::string& row, const std::string& col, Json&& cell)>;
bool streamDocumentJson(std::string_view text, Json& rest, const GridCellSink& sink, std::string* error = nullptr);
// The file text: two-blank indentation, invalid UTF-8 replaced, never throws.
std::string documentText(const Json& data);

// The editor's access to the files beside the song.
class HostFS {
 public:
  using Writer = std::function<bool(const std::filesystem::path&, std::string_view, std::string*)>;

  // `writer` replaces a file as a whole (temporary file, then rename).
  explicit HostFS(Dialogs* dialogs = nullptr, Writer writer = {});

  std::optional<std::string> currentAudioPath;
  std::optional<std::string> currentFountainPath;
  bool isAvailable = true;

  // The path up to its last "/" or "\" (rejoined with "/"); "" for a bare name.
  static std::string getDirectory(const std::string& path);
  // The last path component without its final extension: Show.v2.mp3 → Show.v2.
  static std::string getBasename(const std::string& path);
  static std::string fountainPathFor(const std::string& songPath);
  static std::string recoveryPathFor(const std::string& songPath);

  // The fountain file beside the song, if it exists.
  std::optional<std::string> checkFountainFile(const std::string& songPath) const;
  std::optional<Json> readFountainFile(const std::string& path) const;
  std::optional<std::string> readFountainText(const std::string& path) const;
  // Writes the file; on failure tells the user why and returns false.
  bool writeFountainFile(const std::string& path, const Json& data);
  bool writeFountainText(const std::string& path, const std::string& text);

  // Writes any file the user chose through the same whole-file writer; no
  // message, the caller reports `error`.
  bool writeText(const std::string& path, std::string_view text, std::string* error);

  bool writeRecoveryFile(const std::string& songPath, const Json& data);
  bool writeRecoveryText(const std::string& songPath, const std::string& text);
  std::optional<Json> checkRecoveryFile(const std::string& songPath) const;
  bool deleteRecoveryFile(const std::string& songPath);

 private:
  Dialogs* dialogs_;
  Writer writer_;
};

}  // namespace tival
