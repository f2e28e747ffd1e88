#include "document/HostFS.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "ports/Dialogs.h"
#include "util/AtomicFile.h"
#include "util/Log.h"

namespace tival {
namespace {

// Our files nest eight levels at most (grid → row → column → cell → wave
// record → action → module list → module).
constexpr int MAX_DOCUMENT_DEPTH = 24;

bool mentionsPermission(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text.find("permission") != std::string::npos;
}

}  // namespace

std::optional<Json> parseDocumentJson(std::string_view text, std::string* error) {
  Json::parser_callback_t limitDepth = [](int depth, Json::parse_event_t event, Json&) {
    if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
        depth > MAX_DOCUMENT_DEPTH)
      return false;
    return true;
  };
  try {
    Json j = Json::parse(text.begin(), text.end(), limitDepth, /*allow_exceptions=*/true);
    if (j.is_discarded()) {
      if (error) *error = "nesting too deep";
      return std::nullopt;
    }
    return j;
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return std::nullopt;
  }
}

std::string documentText(const Json& data) {
  return data.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

HostFS::HostFS(Dialogs* dialogs, Writer writer)
    : dialogs_(dialogs),
      writer_(writer ? std::move(writer) : Writer([](const std::filesystem::path& p, std::string_view d,
                                                     std::string* e) { return writeFileAtomically(p, d, e); })) {}

std::string HostFS::getDirectory(const std::string& path) {
  const size_t cut = path.find_last_of("/\\");
  if (cut == std::string::npos) return "";
  std::string dir = path.substr(0, cut);
  std::replace(dir.begin(), dir.end(), '\\', '/');
  // A song at the file system's root keeps its root, not an empty folder.
  return dir.empty() ? "/" : dir;
}

std::string HostFS::getBasename(const std::string& path) {
  const size_t cut = path.find_last_of("/\\");
  const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
  const size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || dot == 0) return name;  // ".hidden" has no extension to drop
  return name.substr(0, dot);
}

static std::string beside(const std::string& songPath, const char* suffix) {
  const std::string dir = HostFS::getDirectory(songPath);
  const std::string base = HostFS::getBasename(songPath) + suffix;
  // A bare file name stays in the current folder instead of "/<name>".
  if (dir.empty()) return base;
  return dir == "/" ? "/" + base : dir + "/" + base;
}

std::string HostFS::fountainPathFor(const std::string& songPath) { return beside(songPath, ".fountain"); }
std::string HostFS::recoveryPathFor(const std::string& songPath) {
  return beside(songPath, ".fountain.recovery");
}

std::optional<std::string> HostFS::checkFountainFile(const std::string& songPath) const {
  const std::string path = fountainPathFor(songPath);
  std::error_code ec;
  const bool exists = std::filesystem::is_regular_file(path, ec);
  if (ec) Log::error("Error checking fountain file: " + ec.message());
  if (!exists) return std::nullopt;
  return path;
}

std::optional<Json> HostFS::readFountainFile(const std::string& path) const {
  std::string text, error;
  if (!readWholeFile(path, text, &error)) {
    Log::error("Error reading fountain file: " + error);
    return std::nullopt;
  }
  auto data = parseDocumentJson(text, &error);
  if (!data) Log::error("Error reading fountain file: " + error);
  return data;
}

bool HostFS::writeFountainText(const std::string& path, const std::string& text) {
  std::string error;
  if (writer_(path, text, &error)) return true;
  Log::error("Error saving file: " + error);
  if (dialogs_) {
    if (mentionsPermission(error))
      dialogs_->customAlert(
          "Cannot save to this location: Directory is read-only.\n\nPlease choose a different location or "
          "check folder permissions.");
    else
      dialogs_->customAlert("Error saving file: " + error);
  }
  return false;
}

bool HostFS::writeFountainFile(const std::string& path, const Json& data) {
  return writeFountainText(path, documentText(data));
}

bool HostFS::writeRecoveryFile(const std::string& songPath, const Json& data) {
  std::string error;
  if (writer_(recoveryPathFor(songPath), documentText(data), &error)) return true;
  Log::error("Error writing recovery file: " + error);
  return false;
}

std::optional<Json> HostFS::checkRecoveryFile(const std::string& songPath) const {
  std::string text, error;
  const std::string path = recoveryPathFor(songPath);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  if (!readWholeFile(path, text, &error)) {
    Log::error("Error reading recovery file: " + error);
    return std::nullopt;
  }
  auto data = parseDocumentJson(text, &error);
  if (!data) Log::error("Error reading recovery file: " + error);
  return data;
}

bool HostFS::deleteRecoveryFile(const std::string& songPath) {
  std::error_code ec;
  const bool removed = std::filesystem::remove(recoveryPathFor(songPath), ec);
  if (ec) Log::error("Error deleting recovery file: " + ec.message());
  return removed && !ec;
}

}  // namespace tival
