#pragma once
// The fountain document reader: walks a document's top level and its grid
// with a small scanner of its own and hands each piece (a grid row, a
// top-level member) to simdjson, so the whole file is never held as a tree
// and, read from a file, never held at all: memory stays at the largest
// piece (a row) whatever the file's size.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/Json.h"

namespace tival {

// A grid cell of the plain kinds nearly every cell of a saved show is: its
// members all from a small set, each given once and of its usual type. The
// loader applies such a cell without building a JSON value for it.
struct PlainCell {
  enum : std::uint8_t { WATER = 1, COLOR = 2, VISUAL_COLOR = 4, MODULE_INDICATOR = 8, RESET = 16 };
  std::uint8_t members = 0;
  std::int64_t water = 0;
  std::string_view color, visualColor, moduleIndicator;
  bool reset = false;
};

using GridCellSink = std::function<void(const std::string& row, const std::string& col, Json&& cell)>;
using GridCellFilter = std::function<bool(const std::string& row, const std::string& col)>;
// True when the cell was applied; false hands it to the cell sink as a JSON value.
using PlainCellSink = std::function<bool(const std::string& row, const std::string& col, const PlainCell& cell)>;

// Where a document's bytes come from, a block at a time.
class DocumentSource {
 public:
  virtual ~DocumentSource() = default;
  // Fills up to `max` bytes; 0 at the end or on a read error (then `error()` says which).
  virtual std::size_t read(char* into, std::size_t max) = 0;
  virtual std::string error() const { return {}; }
};

// A file read a block at a time, under the rules `readWholeFile` keeps
// (a regular file, at most `maxBytes`, also while it grows).
class FileDocumentSource : public DocumentSource {
 public:
  FileDocumentSource() = default;
  ~FileDocumentSource() override;
  FileDocumentSource(const FileDocumentSource&) = delete;
  FileDocumentSource& operator=(const FileDocumentSource&) = delete;

  // False with `error` ("cannot read PATH: why" is the caller's to say).
  bool open(const std::string& path, std::uintmax_t maxBytes, std::string* error, std::uintmax_t* size = nullptr);
  // Back to the start, for a second reading.
  bool rewind();
  std::size_t read(char* into, std::size_t max) override;
  std::string error() const override { return error_; }

 private:
  int fd_ = -1;
  std::uintmax_t maxBytes_ = 0;
  std::uintmax_t got_ = 0;
  std::string error_;
};

struct DocumentStream {
  GridCellSink cell;           // every grid cell not taken by `plainCell`
  GridCellFilter wants;        // asked (row label, column key) before a cell is read; empty: every cell
  PlainCellSink plainCell;     // optional
  std::vector<std::string>* deepDrops = nullptr;  // one line per cell or member that lost deep values
};

// Reads a document from `text` or `source`: each cell of `grid` goes to the
// stream's sinks as it is read, `rest` receives everything else (rows stay
// as empty objects). Top-level members a fountain file does not have, a
// member given twice (after the first), the contents of rows that are not
// objects and the cells `wants` turns down are checked but never built.
// False with `error` when the text is not JSON or, reading a source, when
// the source fails (its `error()` then says why).
bool streamDocument(std::string_view text, Json& rest, const DocumentStream& stream, std::string* error = nullptr);
bool streamDocument(DocumentSource& source, Json& rest, const DocumentStream& stream, std::string* error = nullptr);

// Any JSON text as a whole value, read with simdjson and built as the
// reference reader builds it (nesting past the document depth dropped);
// nothing when simdjson refuses the text, which the reference reader then
// has the last word on (see parseDocumentJson).
std::optional<Json> readJsonFast(std::string_view text);

// The top-level members a fountain document has; reading passes over the rest.
bool isFountainDocumentMember(std::string_view key);

// The document's settings.durationSec (the last one given), read without
// building anything else; nothing when absent or not a number. Reading stops
// quietly at text that is not JSON.
std::optional<double> readStoredDuration(std::string_view text);
std::optional<double> readStoredDuration(DocumentSource& source);

}  // namespace tival
