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

namespace {

// Builds the document from parser events. Members are appended as they
// come (the stock builder searches each object's keys on every insert,
// quadratic for rows of thousands of columns), and anything nested deeper
// than our files ever are is skipped without being built.
class DocumentBuilder {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  explicit DocumentBuilder(Json& root, const GridCellSink* sink = nullptr) : root_(root), sink_(sink) {}

  bool null() { return value(Json(nullptr)); }
  bool boolean(bool v) { return value(Json(v)); }
  bool number_integer(number_integer_t v) { return value(Json(v)); }
  bool number_unsigned(number_unsigned_t v) { return value(Json(v)); }
  bool number_float(number_float_t v, const string_t&) { return value(Json(v)); }
  bool string(string_t& v) { return value(Json(std::move(v))); }
  bool binary(binary_t& v) { return value(Json::binary(std::move(v))); }
  bool start_object(std::size_t) { return open(Json::object()); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(string_t& k) {
    if (skipDepth_ == 0) key_ = std::move(k);
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    error_ = e.what();
    return false;
  }

  const std::string& error() const { return error_; }
  bool truncated() const { return truncated_; }

 private:
  // Inside `grid` → row object: the place of a cell.
  bool atCellLevel() const { return isInGridRow_ && stack_.size() == 3; }
  Json* put(Json&& v) {
    if (skipDepth_ > 0) return nullptr;
    if (atCellLevel()) {
      // A cell goes to the sink when complete instead of into the tree.
      if (v.is_structured()) {
        pending_ = std::move(v);
        pendingKey_ = std::move(key_);
        hasPending_ = true;
        return &pending_;
      }
      (*sink_)(rowKey_, key_, std::move(v));
      return nullptr;
    }
    if (stack_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    Json& parent = *stack_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(v));
      return &parent.back();
    }
    appendNewMember(parent, std::move(key_), std::move(v));
    auto& members = static_cast<Json::object_t::Container&>(parent.get_ref<Json::object_t&>());
    return &members.back().second;
  }
  bool value(Json&& v) {
    put(std::move(v));
    return true;
  }
  bool open(Json&& container) {
    if (skipDepth_ > 0 || static_cast<int>(stack_.size()) >= MAX_DOCUMENT_DEPTH) {
      ++skipDepth_;
      truncated_ = true;
      return true;
    }
    const size_t depth = stack_.size();
    const bool isObject = container.is_object();
    if (sink_ && isObject && depth == 1 && stack_[0]->is_object()) isInGrid_ = key_ == "grid";
    if (isInGrid_ && isObject && depth == 2) {
      rowKey_ = key_;
      isInGridRow_ = true;
    }
    stack_.push_back(put(std::move(container)));
    return true;
  }
  bool close() {
    if (skipDepth_ > 0) {
      --skipDepth_;
      return true;
    }
    stack_.pop_back();
    if (stack_.size() == 2) isInGridRow_ = false;
    if (stack_.size() == 1) isInGrid_ = false;
    if (hasPending_ && atCellLevel()) {
      hasPending_ = false;
      (*sink_)(rowKey_, pendingKey_, std::move(pending_));
      pending_ = Json();
    }
    return true;
  }

  Json& root_;
  const GridCellSink* sink_;
  Json pending_;
  std::string pendingKey_;
  bool hasPending_ = false;
  std::string rowKey_;
  bool isInGrid_ = false;
  bool isInGridRow_ = false;
  std::vector<Json*> stack_;
  std::string key_;
  int skipDepth_ = 0;
  bool truncated_ = false;
  std::string error_;
};

}  // namespace

std::optional<Json> parseDocumentJson(std::string_view text, std::string* error) {
  Json root;
  DocumentBuilder builder(root);
  bool ok = false;
  try {
    ok = Json::sax_parse(text.begin(), text.end(), &builder);
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return std::nullopt;
  }
  if (!ok) {
    if (error) *error = builder.error().empty() ? "not valid JSON" : builder.error();
    return std::nullopt;
  }
  return root;
}

bool streamDocumentJson(std::string_view text, Json& rest, const GridCellSink& sink, std::string* error) {
  rest = Json();
  DocumentBuilder builder(rest, &sink);
  bool ok = false;
  try {
    ok = Json::sax_parse(text.begin(), text.end(), &builder);
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return false;
  }
  if (!ok && error) *error = builder.error().empty() ? "not valid JSON" : builder.error();
  return ok;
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
  // No fountain file beside a song is the normal case for a new show.
  if (ec && ec != std::errc::no_such_file_or_directory) Log::error("Error checking fountain file: " + ec.message());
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

std::optional<std::string> HostFS::readFountainText(const std::string& path) const {
  std::string text, error;
  if (!readWholeFile(path, text, &error)) {
    Log::error("Error reading fountain file: " + error);
    return std::nullopt;
  }
  return text;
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

bool HostFS::writeText(const std::string& path, std::string_view text, std::string* error) {
  return writer_(path, text, error);
}

bool HostFS::writeRecoveryFile(const std::string& songPath, const Json& data) {
  return writeRecoveryText(songPath, documentText(data));
}

bool HostFS::writeRecoveryText(const std::string& songPath, const std::string& text) {
  std::string error;
  if (writer_(recoveryPathFor(songPath), text, &error)) return true;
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
