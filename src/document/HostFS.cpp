/*
 * Turns fountain document text into JSON and finds, reads and writes the files that sit beside a
 * song. Parser events go to a builder that either makes one whole tree or hands grid cells to a
 * sink one at a time and keeps the rest as a small tree. On the file side, a song path is turned
 * into its companion paths, and writes go ahead only for paths the file service allows. setSong
 * extends that permission to the companions, but only when the song itself is already allowed.
 * Failures come back as an empty optional or false, and save errors of the main document are also
 * shown in a dialog when there is one.
 */
#include "document/HostFS.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <system_error>

#include "document/DocumentReader.h"
#include "host/FileService.h"
#include "ports/Dialogs.h"
#include "util/AtomicFile.h"
#include "util/JsonSax.h"
#include "util/Log.h"

namespace tival {
namespace {

// Our files nest eight levels at most (grid → row → column → cell → wave
// record → action → module list → module); MAX_DOCUMENT_DEPTH leaves room.

bool mentionsPermission(std::string text) {
  // The cast to unsigned char matters: std::tolower is undefined for negative char values, which
  // bytes of non-ASCII paths can be.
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
class DocumentBuilder : public JsonSaxTypes {
 public:
  // Without a sink the whole document is built and no member is filtered. An empty filter function
  // counts as no filter, so isSkipped() never calls an empty std::function.
  explicit DocumentBuilder(Json& root, const GridCellSink* sink = nullptr, const GridCellFilter* wants = nullptr,
                           std::vector<std::string>* deepDrops = nullptr)
      : root_(root), sink_(sink), wants_(wants && *wants ? wants : nullptr), deepDrops_(deepDrops) {}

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
    // Names inside a skipped value are ignored, since nothing there is stored or looked at.
    if (skipDepth_ == 0) key_ = std::move(k);
    return true;
  }
  // Returning false stops the parser; the message is kept for the caller, which sees only that
  // sax_parse failed.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    error_ = e.what();
    return false;
  }

  const std::string& error() const { return error_; }

 private:
  // Inside `grid` → row object: the place of a cell.
  bool atCellLevel() const { return isInGridRow_ && stack_.size() == 3; }
  // Whether the value about to start (under `key_`) is passed over unbuilt.
  // A member given twice counts once, the first time, as a look-up finds it.
  bool isSkipped() {
    // Call this once per value: the insert below records the name, so a second call for the same
    // value would take it for a duplicate and drop it.
    if (!sink_) return false;
    if (stack_.size() == 1 && stack_[0]->is_object())
      return !isFountainDocumentMember(key_) || !topLevelKeys_.insert(key_).second;
    if (atCellLevel()) return wants_ && !(*wants_)(rowKey_, key_);
    return false;
  }
  // Stores a value where it belongs and returns its new place, which open() pushes on the stack.
  // Null means the value was dropped or has already gone to the sink.
  Json* put(Json&& v) {
    if (skipDepth_ > 0) return nullptr;
    if (atCellLevel()) {
      // A cell goes to the sink when complete instead of into the tree.
      if (v.is_structured()) {
        pending_ = std::move(v);
        // The cell's own name must be saved here, because the keys inside the cell overwrite key_
        // before the cell is complete.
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
    // Appending does not look for an equal key, so the new member is the last one in the container
    // and can be addressed through back().
    appendNewMember(parent, std::move(key_), std::move(v));
    auto& members = static_cast<Json::object_t::Container&>(parent.get_ref<Json::object_t&>());
    return &members.back().second;
  }
  bool value(Json&& v) {
    if (skipDepth_ == 0 && isSkipped()) return true;
    put(std::move(v));
    return true;
  }
  // A container that is passed over never reaches stack_. skipDepth_ counts how many such
  // containers are open, so for a skipped [[1],[2]] it goes 1, 2, 1, 2, 1, 0 and building resumes
  // after the outer bracket.
  bool open(Json&& container) {
    if (skipDepth_ > 0) {
      ++skipDepth_;
      return true;
    }
    if (isSkipped()) {
      skipDepth_ = 1;
      return true;
    }
    // Only containers are cut off here; plain values in the deepest permitted container are still
    // kept. The dropped container leaves no placeholder behind.
    if (static_cast<int>(stack_.size()) >= MAX_DOCUMENT_DEPTH) {
      skipDepth_ = 1;
      noteDeepDrop();
      return true;
    }
    // Depth is the number of containers already open. In {"grid":{"a":{"5":{}}}} the root opens at
    // 0, the grid at 1, row "a" at 2 and cell "5" at 3, which is the size atCellLevel() tests for.
    const size_t depth = stack_.size();
    const bool isObject = container.is_object();
    if (depth == 1) firstKey_ = key_;
    if (sink_ && isObject && depth == 1 && stack_[0]->is_object()) isInGrid_ = key_ == "grid";
    if (isInGrid_ && depth == 2) {
      rowKey_ = key_;
      if (isObject) isInGridRow_ = true;
      else {
        // A row that is a list: its type is all the loader reports.
        put(Json::array());
        // The empty list is stored but not pushed on the stack, so its end must be counted off by
        // skipDepth_ instead of popping the grid.
        skipDepth_ = 1;
        return true;
      }
    }
    stack_.push_back(put(std::move(container)));
    return true;
  }
  bool close() {
    if (skipDepth_ > 0) {
      --skipDepth_;
      return true;
    }
    // Pop first: the size left then tells what has just ended. Two left means a row, one a
    // top-level member, and three with a pending cell means that cell is complete. Without
    // clearing the flags, objects in a later top-level member would be taken for grid rows.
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
  // One line per cell (or top-level member) that loses deep values.
  void noteDeepDrop() {
    if (!deepDrops_) return;
    std::string where = hasPending_ ? "row \"" + rowKey_.substr(0, 60) + "\" column " + pendingKey_.substr(0, 20)
                                    : "member \"" + (stack_.size() > 1 ? firstKey_ : key_).substr(0, 60) + "\"";
    // Comparing with the last line is enough, as the drops of one cell follow each other. The
    // colon keeps "column 1" from matching an earlier "column 12:".
    if (!deepDrops_->empty() && deepDrops_->back().rfind(where + ":", 0) == 0) return;
    if (deepDrops_->size() < 1000)
      deepDrops_->push_back(where + ": values nested deeper than " + std::to_string(MAX_DOCUMENT_DEPTH) +
                            " levels dropped");
  }

  Json& root_;
  const GridCellSink* sink_;
  const GridCellFilter* wants_;
  std::vector<std::string>* deepDrops_;
  Json pending_;
  std::string pendingKey_;
  bool hasPending_ = false;
  std::string rowKey_;
  std::string firstKey_;
  std::set<std::string> topLevelKeys_;
  bool isInGrid_ = false;
  bool isInGridRow_ = false;
  // The open containers, outermost first. The pointers stay valid because only the innermost
  // container grows, and its own children are closed by then.
  std::vector<Json*> stack_;
  std::string key_;
  int skipDepth_ = 0;
  std::string error_;
};

}  // namespace

// The fast reader gives no reason when it declines a text, so the reference reader parses it again
// and has the final say, including the error message.
std::optional<Json> parseDocumentJson(std::string_view text, std::string* error) {
  if (auto fast = readJsonFast(text)) return fast;
  return parseDocumentJsonByReference(text, error);
}

std::optional<Json> parseDocumentJsonByReference(std::string_view text, std::string* error) {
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

// `rest` keeps the top-level members and, under "grid", each object row without its cells. Cells
// reach the sink during parsing, so when this returns false some may already have been delivered;
// the caller has to discard them.
bool streamDocumentJson(std::string_view text, Json& rest, const GridCellSink& sink, std::string* error,
                        const GridCellFilter& wants, std::vector<std::string>* deepDrops) {
  rest = Json();
  DocumentBuilder builder(rest, &sink, &wants, deepDrops);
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

// Indents by two spaces and leaves non-ASCII text as UTF-8. With the replace handler, invalid
// UTF-8 becomes the replacement character; the default handler would throw and the save would be
// lost.
std::string documentText(const Json& data) {
  return data.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

// isAtomicWriter_ must be initialised before writer_, which moves from the argument; members are
// initialised in the order of their declaration in the class.
HostFS::HostFS(FileService& files, Dialogs* dialogs, Writer writer)
    : files_(files),
      dialogs_(dialogs),
      isAtomicWriter_(!writer),
      writer_(writer ? std::move(writer) : Writer([](const std::filesystem::path& p, std::string_view d,
                                                     std::string* e) { return writeFileAtomically(p, d, e); })) {}

// Accepts both separators and returns forward slashes: "C:\Music\a.wav" gives "C:/Music". A bare
// file name gives an empty string.
std::string HostFS::getDirectory(const std::string& path) {
  const size_t cut = path.find_last_of("/\\");
  if (cut == std::string::npos) return "";
  std::string dir = path.substr(0, cut);
  std::replace(dir.begin(), dir.end(), '\\', '/');
  // A song at the file system's root keeps its root, not an empty folder.
  return dir.empty() ? "/" : dir;
}

// Drops only the last extension, so "show.final.wav" becomes "show.final". The dot is searched for
// in the name alone, so dots in folder names do not count.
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
  // The root already ends in a slash: "/a.wav" gives "/a.fountain", not "//a.fountain".
  return dir == "/" ? "/" + base : dir + "/" + base;
}

std::string HostFS::fountainPathFor(const std::string& songPath) { return beside(songPath, ".fountain"); }
std::string HostFS::recoveryPathFor(const std::string& songPath) {
  return beside(songPath, ".fountain.recovery");
}

// These are bare names, which setSong() allows in the song's folder. A new kind of file beside the
// song needs its name here to be covered.
std::vector<std::string> HostFS::companionNames(const std::string& songPath) {
  const std::string base = getBasename(songPath);
  return {base + ".fountain", base + ".fountain.recovery", base + ".ctl", base + "-RangeExport.json",
          base + " (Share).zip", base + "-recording.webm", base + "-video.webm"};
}

void HostFS::setSong(std::optional<std::string> songPath) {
  currentAudioPath = songPath;
  currentFountainPath.reset();
  if (!songPath) return;
  currentFountainPath = fountainPathFor(*songPath);
  if (files_.isAllowed(*songPath)) {
    const std::string dir = getDirectory(*songPath);
    // getDirectory() returns an empty string for a bare file name, which here means the current
    // folder.
    files_.allowNamesIn(dir.empty() ? "." : dir, companionNames(*songPath));
  }
}

std::optional<std::string> HostFS::checkFountainFile(const std::string& songPath) const {
  const std::string path = fountainPathFor(songPath);
  const auto exists = files_.exists(path);
  if (!exists.ok()) Log::error("Error checking fountain file: " + exists.error);
  // A failed check is logged and then treated like a missing file. ok() has to be tested before
  // the value is read.
  if (!exists.ok() || !*exists.value) return std::nullopt;
  return path;
}

std::optional<std::string> HostFS::readText(const std::string& path, std::uintmax_t maxBytes,
                                            std::string* error) const {
  auto text = files_.readText(path, maxBytes);
  if (!text.ok()) {
    if (error) *error = text.error;
    return std::nullopt;
  }
  return std::move(text.value);
}

std::optional<Json> HostFS::readFountainFile(const std::string& path) const {
  auto text = readFountainText(path);
  if (!text) return std::nullopt;
  std::string error;
  auto data = parseDocumentJson(*text, &error);
  if (!data) Log::error("Error reading fountain file: " + error);
  return data;
}

std::optional<std::string> HostFS::readFountainText(const std::string& path) const {
  std::string error;
  auto text = readText(path, MAX_DOCUMENT_FILE_BYTES, &error);
  if (!text) Log::error("Error reading fountain file: " + error);
  return text;
}

bool HostFS::openFountainFile(const std::string& path, FileDocumentSource& source, std::string* error,
                              std::uintmax_t* size) const {
  // The source opens the path itself instead of reading through files_, so the scope has to be
  // checked first.
  if (!files_.isAllowed(path)) {
    if (error) *error = "path not allowed on the configured scope: " + path;
    return false;
  }
  return source.open(path, MAX_DOCUMENT_FILE_BYTES, error, size);
}

bool HostFS::writeFountainText(const std::string& path, const std::string& text) {
  std::string error;
  if (writeText(path, text, &error)) return true;
  reportSaveError(error);
  return false;
}

// Writes the text piece by piece while `make` is still producing it. `text` receives the full text
// even when saving fails.
bool HostFS::writeFountainText(const std::string& path, const std::function<std::string(const PieceSink&)>& make,
                               std::string& text) {
  // A custom writer takes only complete text, and a path outside the scope must not reach
  // AtomicFileWriter. Both cases make the text first, with an empty sink that `make` has to
  // accept, and leave checking and reporting to the other overload.
  if (!isAtomicWriter_ || !files_.isAllowed(path)) {
    text = make({});
    return writeFountainText(path, text);
  }
  AtomicFileWriter out(path);
  text = make([&out](std::string_view piece) { out.append(piece); });
  if (out.commit()) return true;
  reportSaveError(out.error());
  return false;
}

void HostFS::reportSaveError(const std::string& error) {
  Log::error("Error saving file: " + error);
  if (dialogs_) {
    if (mentionsPermission(error))
      dialogs_->customAlert(
          "Cannot save to this location: Directory is read-only.\n\nPlease choose a different location or "
          "check folder permissions.");
    else
      dialogs_->customAlert("Error saving file: " + error);
  }
}

bool HostFS::writeFountainFile(const std::string& path, const Json& data) {
  return writeFountainText(path, documentText(data));
}

// Whole-text saves and recovery copies both pass this check before the writer, which is given only
// a path and knows nothing of the scope.
bool HostFS::writeText(const std::string& path, std::string_view text, std::string* error) {
  if (!files_.isAllowed(path)) {
    if (error) *error = "path not allowed on the configured scope: " + path;
    return false;
  }
  return writer_(path, text, error);
}

bool HostFS::writeRecoveryFile(const std::string& songPath, const Json& data) {
  return writeRecoveryText(songPath, documentText(data));
}

// A failure is only logged, with no dialog, unlike a failed save of the document itself.
bool HostFS::writeRecoveryText(const std::string& songPath, const std::string& text) {
  std::string error;
  if (writeText(recoveryPathFor(songPath), text, &error)) return true;
  Log::error("Error writing recovery file: " + error);
  return false;
}

std::optional<std::string> HostFS::checkRecoveryFile(const std::string& songPath) const {
  const std::string path = recoveryPathFor(songPath);
  const auto exists = files_.exists(path);
  if (!exists.ok() || !*exists.value) return std::nullopt;
  std::string error;
  auto text = readText(path, MAX_DOCUMENT_FILE_BYTES, &error);
  if (!text) {
    Log::error("Error reading recovery file: " + error);
    return std::nullopt;
  }
  // accept() checks the syntax without building a document; the caller gets the text and parses it
  // itself. An empty file is not valid JSON and so counts as no recovery copy.
  if (!Json::accept(*text)) {
    Log::error("Error reading recovery file: not valid JSON");
    return std::nullopt;
  }
  return text;
}

bool HostFS::deleteRecoveryFile(const std::string& songPath) {
  const std::string path = recoveryPathFor(songPath);
  // False covers both nothing to remove and a failed removal, but only the latter is logged. If
  // the existence check itself fails, removal is still tried.
  if (const auto exists = files_.exists(path); exists.ok() && !*exists.value) return false;  // nothing to remove
  const auto removed = files_.remove(path);
  if (!removed.ok()) Log::error("Error deleting recovery file: " + removed.error);
  return removed.ok();
}

}  // namespace tival
