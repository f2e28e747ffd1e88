#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/DocumentReader.h"
#include "util/Json.h"

namespace tival {

class Dialogs;
class FileService;

// Parses fountain, recovery and range files. Nesting deeper than any file
// of ours needs is dropped while parsing, so a hostile file cannot make
// later steps recurse without bound. Nothing when the text is not JSON.
std::optional<Json> parseDocumentJson(std::string_view text, std::string* error = nullptr);
// The same with nlohmann's parser alone, the reference the fast reader
// (simdjson) is held to; parseDocumentJson falls back on it for any text
// simdjson refuses.
std::optional<Json> parseDocumentJsonByReference(std::string_view text, std::string* error = nullptr);
// The reference reader (nlohmann's parser, one event at a time): parses a
// document but hands each cell of `grid` (row label, column key, value) to
// `sink` as soon as it is complete; `rest` receives everything else (rows
// stay as empty objects). The fountain document reader (DocumentReader.h)
// does the same much faster and gives what simdjson refuses to this one, so
// the two agree on every text.
//
// Nothing skipped is kept: top-level members a fountain file does not have,
// the contents of rows that are not objects, and every cell `wants` turns
// down (asked with row label and column key before the cell is read) are
// passed over without being built. `deepDrops` (if given) receives one line
// per cell or member that lost values nested deeper than the limit.
bool streamDocumentJson(std::string_view text, Json& rest, const GridCellSink& sink, std::string* error = nullptr,
                        const GridCellFilter& wants = {}, std::vector<std::string>* deepDrops = nullptr);
// The depth below which parsing keeps values.
inline constexpr int MAX_DOCUMENT_DEPTH = 24;
// The file text: two-blank indentation, invalid UTF-8 replaced, never throws.
std::string documentText(const Json& data);

// The editor's access to the files beside the song. Every read, write and
// removal goes through the host's file service, so its scope rule holds for
// the document files too; opening a song grants its folder for the song's
// own companion files (`companionNames`) and nothing else there.
class HostFS {
 public:
  using Writer = std::function<bool(const std::filesystem::path&, std::string_view, std::string*)>;

  // `writer` replaces a file as a whole; by default the atomic writer
  // (temporary file, then rename). It is only called for allowed paths.
  explicit HostFS(FileService& files, Dialogs* dialogs = nullptr, Writer writer = {});

  std::optional<std::string> currentAudioPath;
  std::optional<std::string> currentFountainPath;
  bool isAvailable = true;

  // The song the document files belong to (none: no song with a path).
  // A song the file service allows brings its companion files with it.
  void setSong(std::optional<std::string> songPath);
  // The names of the files the program keeps beside the song `songPath`:
  // fountain file, recovery file, CTL export, range export.
  static std::vector<std::string> companionNames(const std::string& songPath);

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
  // Opens the fountain file for reading a block at a time (the same scope
  // rule and size limit as reading it whole); false with `error`.
  bool openFountainFile(const std::string& path, FileDocumentSource& source, std::string* error,
                        std::uintmax_t* size = nullptr) const;
  // Writes the file; on failure tells the user why and returns false.
  bool writeFountainFile(const std::string& path, const Json& data);
  bool writeFountainText(const std::string& path, const std::string& text);
  // Writes the fountain file while its text is being made: `make` hands
  // each piece of the text, in order, to the function it is given and
  // returns the whole text, which lands in `text`. The pieces go to disk as
  // they come. Reports failure as the other writers do.
  using PieceSink = std::function<void(std::string_view)>;
  bool writeFountainText(const std::string& path, const std::function<std::string(const PieceSink&)>& make,
                         std::string& text);

  // Writes or reads any file the user chose or the program names through the
  // same scope check and whole-file writer; no message, the caller reports
  // `error`.
  bool writeText(const std::string& path, std::string_view text, std::string* error);
  std::optional<std::string> readText(const std::string& path, std::uintmax_t maxBytes, std::string* error) const;

  bool writeRecoveryFile(const std::string& songPath, const Json& data);
  bool writeRecoveryText(const std::string& songPath, const std::string& text);
  // The recovery file's text when it can be read and is JSON (checked
  // without building it).
  std::optional<std::string> checkRecoveryFile(const std::string& songPath) const;
  bool deleteRecoveryFile(const std::string& songPath);

 private:
  void reportSaveError(const std::string& error);

  FileService& files_;
  Dialogs* dialogs_;
  bool isAtomicWriter_;  // writer_ is writeFileAtomically
  Writer writer_;
};

}  // namespace tival
