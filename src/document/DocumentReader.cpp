#include "document/DocumentReader.h"

#include <simdjson.h>
#include <unistd.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <utility>
#include <cerrno>
#include <cstring>
#include <set>

#include "document/HostFS.h"
#include "util/AtomicFile.h"

namespace tival {

FileDocumentSource::~FileDocumentSource() {
  if (fd_ >= 0) ::close(fd_);
}

bool FileDocumentSource::open(const std::string& path, std::uintmax_t maxBytes, std::string* error,
                              std::uintmax_t* size) {
  fd_ = openReadableFile(path, maxBytes, error, size);
  maxBytes_ = maxBytes;
  return fd_ >= 0;
}

bool FileDocumentSource::rewind() {
  got_ = 0;
  error_.clear();
  return fd_ >= 0 && ::lseek(fd_, 0, SEEK_SET) == 0;
}

std::size_t FileDocumentSource::read(char* into, std::size_t max) {
  if (fd_ < 0 || !error_.empty()) return 0;
  for (;;) {
    const ssize_t n = ::read(fd_, into, max);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error_ = std::strerror(errno);
      return 0;
    }
    got_ += static_cast<std::uintmax_t>(n);
    if (got_ > maxBytes_) {
      error_ = tooLargeText(got_, maxBytes_);
      return 0;
    }
    return static_cast<std::size_t>(n);
  }
}

namespace {

// A simdjson value as JSON, the way the reference reader builds it: members
// in their order (a key given twice kept twice), a number without a sign
// unsigned. Objects and lists `depth` levels down or deeper are not built:
// `onDeep()` is told and its answer returned.
template <typename OnDeep>
bool elementToJson(simdjson::dom::element e, int depth, Json& out, const OnDeep& onDeep) {
  using T = simdjson::dom::element_type;
  switch (e.type()) {
    case T::OBJECT: {
      if (depth >= MAX_DOCUMENT_DEPTH) return onDeep();
      out = Json::object();
      for (auto field : simdjson::dom::object(e)) {
        Json v;
        if (elementToJson(field.value, depth + 1, v, onDeep)) appendNewMember(out, std::string(field.key), std::move(v));
      }
      return true;
    }
    case T::ARRAY: {
      if (depth >= MAX_DOCUMENT_DEPTH) return onDeep();
      out = Json::array();
      for (auto item : simdjson::dom::array(e)) {
        Json v;
        if (elementToJson(item, depth + 1, v, onDeep)) out.push_back(std::move(v));
      }
      return true;
    }
    case T::INT64: {
      const std::int64_t v = std::int64_t(e);
      out = v >= 0 ? Json(static_cast<std::uint64_t>(v)) : Json(v);
      return true;
    }
    case T::UINT64: out = Json(std::uint64_t(e)); return true;
    case T::DOUBLE: out = Json(double(e)); return true;
    case T::STRING: out = Json(std::string(std::string_view(e))); return true;
    case T::BOOL: out = Json(bool(e)); return true;
    case T::NULL_VALUE: out = Json(nullptr); return true;
  }
  return false;
}

}  // namespace

std::optional<Json> readJsonFast(std::string_view text) {
  simdjson::dom::parser parser;
  const simdjson::padded_string padded(text);
  simdjson::dom::element root;
  if (parser.parse(padded).get(root) != simdjson::SUCCESS) return std::nullopt;
  Json out;
  elementToJson(root, 0, out, [] { return false; });
  return out;
}

bool isFountainDocumentMember(std::string_view key) {
  return key == "audioFile" || key == "grid" || key == "markers" || key == "notes" || key == "settings" ||
         key == "version" || key == "timestamp";
}

namespace {

// What a byte is to the scanner outside strings.
enum ByteClass : std::uint8_t { OTHER, SPACE, QUOTE, OPEN, CLOSE, DELIMITER };

constexpr std::array<std::uint8_t, 256> byteClasses() {
  std::array<std::uint8_t, 256> t{};
  t[' '] = t['\t'] = t['\n'] = t['\r'] = SPACE;
  t['"'] = QUOTE;
  t['{'] = t['['] = OPEN;
  t['}'] = t[']'] = CLOSE;
  t[','] = t[':'] = DELIMITER;
  return t;
}
constexpr std::array<std::uint8_t, 256> BYTE_CLASS = byteClasses();

class ParseFailure {
 public:
  std::string text;
};

// A window on the document: the whole text, or the blocks of a source read
// so far from the start of the piece being scanned.
class Window {
 public:
  // A NUL byte ends the text, as it does for the reference reader.
  explicit Window(std::string_view text)
      : data_(text.data()), size_(std::min(text.size(), text.find('\0'))), isEnd_(true) {}
  explicit Window(DocumentSource& source) : source_(&source) {}

  // The byte at `pos`, reading on as needed; -1 past the end.
  int at(std::size_t pos) {
    while (pos >= size_) {
      const std::size_t before = shift_;
      if (!more()) return -1;
      pos -= shift_ - before;
    }
    return static_cast<unsigned char>(data_[pos]);
  }
  const char* data() const { return data_; }
  std::size_t size() const { return size_; }
  // Reads another block. Bytes before `keep` may go; positions move by what went (see `base`).
  bool more() {
    if (isEnd_) return false;
    const std::size_t drop = std::min(keep_, size_);
    if (drop > 0) {
      std::memmove(buffer_.data(), buffer_.data() + drop, size_ - drop);
      size_ -= drop;
      keep_ -= drop;
      base_ += drop;
      shift_ += drop;
    }
    // Room for a block and, after it, the padding simdjson reads past a piece's end.
    if (buffer_.size() - size_ < BLOCK + PADDING) buffer_.resize(std::max(buffer_.size() * 2, size_ + BLOCK + PADDING));
    std::size_t got = source_->read(buffer_.data() + size_, BLOCK);
    data_ = buffer_.data();
    if (const void* nul = std::memchr(buffer_.data() + size_, 0, got)) {
      got = static_cast<std::size_t>(static_cast<const char*>(nul) - (buffer_.data() + size_));
      isEnd_ = true;
    }
    size_ += got;
    if (got == 0) {
      isEnd_ = true;
      if (const std::string e = source_->error(); !e.empty()) throw ParseFailure{e};
    }
    return got > 0;
  }
  // Bytes before `pos` are no longer needed.
  void keepFrom(std::size_t pos) { keep_ = pos; }
  // How far positions have moved since the last call (subtract from held positions).
  std::size_t takeShift() { return std::exchange(shift_, 0); }
  std::uint64_t offsetOf(std::size_t pos) const { return base_ + pos; }
  // Whether the bytes after `end` may be read (simdjson's padding): true in
  // the window's own buffer, which always keeps room after its data.
  bool isPaddedAt(std::size_t end) const { return source_ && end + PADDING <= buffer_.size(); }

  static constexpr std::size_t PADDING = simdjson::SIMDJSON_PADDING;

 private:
  // Large enough that moving the rest of a piece to the front of the buffer
  // (a row of a long show is a megabyte or two) happens seldom.
  static constexpr std::size_t BLOCK = 4 << 20;
  DocumentSource* source_ = nullptr;
  std::vector<char> buffer_;
  const char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t keep_ = 0;
  std::size_t shift_ = 0;
  std::uint64_t base_ = 0;
  bool isEnd_ = false;
};

// One value's bytes, found by the scanner.
struct Piece {
  std::size_t begin = 0, end = 0;
  int depth = 0;  // deepest nesting inside
  std::string_view text(const Window& w) const { return {w.data() + begin, end - begin}; }
};

constexpr std::size_t NOT_FOUND = ~std::size_t(0);

// Follows a value's strings and brackets to its end, sixteen bytes a step:
// only quotes, backslashes and brackets stop it.
struct BracketScan {
  int depth = 0;
  int maxDepth = 0;
  bool inString = false;
  std::size_t skipTo = 0;  // a byte after a backslash is passed over

  // Past the value's last byte when it ends within [i, n), else NOT_FOUND.
  std::size_t run(const char* d, std::size_t i, std::size_t n) {
#ifdef __SSE2__
    const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\');
    const __m128i open = _mm_set1_epi8('{'), close = _mm_set1_epi8('}'), lower = _mm_set1_epi8(0x20);
    for (; i + 16 <= n; i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
      const __m128i folded = _mm_or_si128(v, lower);  // '[' and ']' become '{' and '}'
      unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                       _mm_or_si128(_mm_cmpeq_epi8(folded, open), _mm_cmpeq_epi8(folded, close)))));
      while (mask) {
        const std::size_t at = i + static_cast<unsigned>(__builtin_ctz(mask));
        mask &= mask - 1;
        if (at >= skipTo && step(d[at], at)) return at + 1;
      }
    }
#endif
    for (; i < n; ++i)
      if (i >= skipTo && step(d[i], i)) return i + 1;
    return NOT_FOUND;
  }
  // True when `c` at `at` ends the value.
  bool step(char c, std::size_t at) {
    if (inString) {
      if (c == '"') {
        inString = false;
        return depth == 0;
      }
      if (c == '\\') skipTo = at + 2;
      return false;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      maxDepth = std::max(maxDepth, ++depth);
    } else if (c == '}' || c == ']') {
      return --depth <= 0;
    }
    return false;
  }
  void moved(std::size_t shift) { skipTo = skipTo > shift ? skipTo - shift : 0; }
};

class Reader {
 public:
  Reader(Window& window, const DocumentStream* stream) : w_(window), stream_(stream) {}

  // The document: its top level walked here, its pieces parsed by simdjson.
  void readDocument(Json& rest) {
    skipSpace();
    const int first = peek();
    if (first < 0) fail("the text is empty");
    if (first != '{') {
      // Not an object, so not a fountain document: its value is all the loader
      // reports, read as the reference reader reads it.
      const Piece piece = scanValue();
      referenceRead(piece.text(w_), rest, true);
      finish();
      return;
    }
    rest = Json::object();
    ++pos_;
    std::set<std::string> seen;
    forEachMember([&](const std::string& key) {
      const bool isFirst = seen.insert(key).second;
      if (isFirst && key == "grid" && peek() == '{') {
        Json& grid = member(rest, key, Json::object());
        readGrid(grid);
      } else if (isFirst && isFountainDocumentMember(key)) {
        const Piece piece = scanValue();
        Json value;
        if (memberToJson(key, piece, value)) member(rest, key, std::move(value));
      } else {
        checkPiece(scanValue());
      }
    });
    finish();
  }

  // settings.durationSec: every other member is only scanned.
  std::optional<double> readDuration() {
    std::optional<double> duration;
    try {
      skipSpace();
      if (peek() != '{') return std::nullopt;
      ++pos_;
      forEachMember([&](const std::string& key) {
        const Piece piece = scanValue(key == "settings");
        if (key != "settings") return;
        simdjson::dom::element e;
        if (!parsePiece(piece, e) || !e.is_object()) return;
        for (auto field : simdjson::dom::object(e))
          if (field.key == "durationSec" && field.value.is_number()) duration = double(field.value);
      });
    } catch (const ParseFailure&) {
    }
    return duration;
  }

 private:
  // ---- the scanner ------------------------------------------------------

  [[noreturn]] void fail(const std::string& what) const {
    throw ParseFailure{"parse error at byte " + std::to_string(w_.offsetOf(pos_)) + ": " + what};
  }
  void skipSpace() {
    for (int c = peek(); c >= 0 && BYTE_CLASS[c] == SPACE; c = peek()) ++pos_;
  }
  void expect(char c, const char* what) {
    skipSpace();
    const int got = peek();
    if (got != c) fail(got < 0 ? std::string("unexpected end of text; expected ") + what : std::string("expected ") + what);
    ++pos_;
  }
  // The byte at the scanner's position.
  int peek() {
    const int c = w_.at(pos_);
    pos_ -= w_.takeShift();
    return c;
  }
  // The byte at `i` inside a value starting at `begin`; both move with the window.
  int next(std::size_t& i, std::size_t& begin) {
    const int c = w_.at(i);
    if (const std::size_t s = w_.takeShift()) {
      i -= s;
      begin -= s;
      pos_ -= s;
    }
    return c;
  }

  // The bytes of the value at the scanner's position; the scanner moves past
  // it. Only brackets and string bounds are followed: simdjson checks the
  // rest when it parses the piece. `keep`: the piece's bytes are wanted (else
  // the window lets them go while scanning, for values passed over unread).
  Piece scanValue(bool keep = true) {
    skipSpace();
    w_.keepFrom(pos_);
    Piece p;
    p.begin = pos_;
    std::size_t i = pos_;
    const int c = next(i, p.begin);
    if (c < 0) fail("unexpected end of text; expected a value");
    const std::uint8_t k = BYTE_CLASS[c];
    if (k == CLOSE || k == DELIMITER) fail("expected a value");
    if (k == OTHER) {
      // A literal or number runs to the next delimiter or blank.
      for (int d = c; d >= 0 && BYTE_CLASS[d] == OTHER; d = next(i, p.begin)) ++i;
    } else {
      BracketScan scan;
      for (;;) {
        const std::size_t end = scan.run(w_.data(), i, w_.size());
        if (end != NOT_FOUND) {
          i = end;
          break;
        }
        i = w_.size();
        if (!keep) w_.keepFrom(i);
        const int more = w_.at(i);
        const std::size_t shift = w_.takeShift();
        i -= shift;
        scan.moved(shift);
        if (keep) p.begin -= shift;
        pos_ = i;
        if (more < 0) fail(scan.inString ? "unexpected end of text inside a string" : "unexpected end of text inside a value");
      }
      p.depth = scan.maxDepth;
    }
    if (!keep) p.begin = i;
    p.end = i;
    pos_ = i;
    return p;
  }

  // `each(key)` for every member of the object whose `{` the scanner has just passed;
  // `each` reads the member's value.
  template <class Each>
  void forEachMember(Each&& each) {
    skipSpace();
    if (peek() == '}') {
      ++pos_;
      return;
    }
    for (;;) {
      skipSpace();
      if (const int c = peek(); c != '"') fail(c < 0 ? "unexpected end of text; expected a member name" : "expected a member name");
      const std::string key = readKey(scanValue());
      expect(':', "':' after a member name");
      skipSpace();
      each(key);
      skipSpace();
      const int c = peek();
      if (c == '}' || c == ',') ++pos_;
      if (c == '}') return;
      if (c != ',') {
        fail(c < 0 ? "unexpected end of text; expected ',' or '}'" : "expected ',' or '}' after a member");
      }
    }
  }
  void finish() {
    skipSpace();
    if (peek() >= 0) fail("text after the end of the document");
  }

  // ---- pieces -------------------------------------------------------------

  bool parsePiece(const Piece& p, simdjson::dom::element& out) {
    const std::string_view text = p.text(w_);
    // Nesting as deep as the piece's (the reference reader has no limit either).
    const std::size_t depth = static_cast<std::size_t>(p.depth) + 2;
    if (depth > parser_.max_depth() || text.size() > parser_.capacity()) {
      const std::size_t capacity = std::max({text.size(), parser_.capacity(), std::size_t(4096)});
      if (parser_.allocate(capacity, std::max(depth, std::max<std::size_t>(parser_.max_depth(), 64)))) return false;
    }
    // The window's buffer has room after the piece; a text given whole may
    // not. (A number is copied: what follows it must not read as its digits.)
    const char last = text.empty() ? 0 : text.back();
    if ((last == '}' || last == ']' || last == '"') && w_.isPaddedAt(p.end)) return parser_.parse(text.data(), text.size(), false).get(out) == simdjson::SUCCESS;
    if (padded_.size() < text.size() + Window::PADDING) padded_.resize(text.size() + Window::PADDING);
    std::memcpy(padded_.data(), text.data(), text.size());
    return parser_.parse(padded_.data(), text.size(), false).get(out) == simdjson::SUCCESS;
  }

  // What simdjson refuses goes to the reference reader, which holds the
  // last word on what a document says (numbers past a double's range, say).
  // `keepDrops`: its lines about deep values count.
  void referenceRead(std::string_view text, Json& into, bool keepDrops, const GridCellSink* sink = nullptr,
                     const GridCellFilter* wants = nullptr) {
    std::string error;
    std::vector<std::string> drops;
    const GridCellSink none = [](const std::string&, const std::string&, Json&&) {};
    const bool ok = streamDocumentJson(text, into, sink ? *sink : none, &error, wants ? *wants : GridCellFilter{},
                                       keepDrops ? &drops : nullptr);
    if (!ok) fail("in a value: " + error);
    note(drops);
  }
  static std::string quoted(const std::string& key) {
    return Json(key).dump(-1, ' ', false, Json::error_handler_t::replace);
  }

  // A top-level member's value as JSON; false when all of it lay deeper than kept.
  bool memberToJson(const std::string& key, const Piece& p, Json& out) {
    simdjson::dom::element e;
    if (parsePiece(p, e)) return toJson(e, 1, "member \"" + key.substr(0, 60) + "\"", out);
    Json wrapper;
    std::string wrapped = "{" + quoted(key) + ":";
    wrapped.append(p.text(w_));
    wrapped += '}';
    referenceRead(wrapped, wrapper, true);
    if (!wrapper.is_object() || wrapper.empty()) return false;
    out = std::move(wrapper.front());
    return true;
  }
  // A value passed over: only whether it is JSON counts.
  void checkPiece(const Piece& p) {
    simdjson::dom::element e;
    if (parsePiece(p, e)) return;
    Json ignored;
    referenceRead(p.text(w_), ignored, false);
  }

  bool toJson(simdjson::dom::element e, int depth, const std::string& where, Json& out) {
    return elementToJson(e, depth, out, [&] { return dropDeep(where); });
  }
  bool dropDeep(const std::string& where) {
    if (!stream_ || !stream_->deepDrops || where.empty()) return false;
    auto& drops = *stream_->deepDrops;
    if (!drops.empty() && drops.back().rfind(where + ":", 0) == 0) return false;
    if (drops.size() < 1000)
      drops.push_back(where + ": values nested deeper than " + std::to_string(MAX_DOCUMENT_DEPTH) + " levels dropped");
    return false;
  }
  void note(std::vector<std::string>& drops) {
    if (!stream_ || !stream_->deepDrops) return;
    for (std::string& line : drops) {
      auto& all = *stream_->deepDrops;
      if (!all.empty() && all.back() == line) continue;
      if (all.size() < 1000) all.push_back(std::move(line));
    }
  }

  // A member name: its bytes when plain, else as JSON reads it.
  std::string readKey(const Piece& p) {
    const std::string_view raw = p.text(w_).substr(1, p.end - p.begin - 2);
    const bool plain = std::none_of(raw.begin(), raw.end(), [](char c) {
      return c == '\\' || static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x80;
    });
    if (plain) return std::string(raw);
    simdjson::dom::element e;
    if (parsePiece(p, e)) return std::string(std::string_view(e));
    Json value;
    const std::string text(p.text(w_));
    try {
      value = Json::parse(text);
    } catch (const std::exception& ex) {
      fail(std::string("in a member name: ") + ex.what());
    }
    return value.get<std::string>();
  }

  static Json& member(Json& object, const std::string& key, Json value) {
    appendNewMember(object, key, std::move(value));
    auto& members = static_cast<Json::object_t::Container&>(object.get_ref<Json::object_t&>());
    return members.back().second;
  }

  // ---- the grid -------------------------------------------------------------

  void readGrid(Json& grid) {
    ++pos_;  // '{'
    forEachMember([&](const std::string& label) {
      const bool isObject = peek() == '{';
      const Piece piece = scanValue();
      if (!isObject) {
        // A row that is not an object: its type is all the loader reports.
        Json value;
        simdjson::dom::element e;
        if (parsePiece(piece, e)) {
          if (e.is_array()) value = Json::array();
          else toJson(e, 2, "", value);
        } else {
          Json wrapper;
          referenceRead(inGrid(label, piece), wrapper, true);
          const auto rows = wrapper.find("grid");
          value = rows != wrapper.end() && rows->is_object() && !rows->empty() ? std::move(rows->front()) : Json::array();
        }
        member(grid, label, std::move(value));
        return;
      }
      member(grid, label, Json::object());
      readRow(label, piece);
    });
  }

  // A row as a document of its own for the reference reader.
  std::string inGrid(const std::string& label, const Piece& piece) {
    std::string wrapped = "{\"grid\":{" + quoted(label) + ":";
    wrapped.append(piece.text(w_));
    wrapped += "}}";
    return wrapped;
  }

  void readRow(const std::string& label, const Piece& piece) {
    simdjson::dom::element row;
    if (!parsePiece(piece, row)) {
      // The reference reader streams the row's cells itself.
      Json ignored;
      referenceRead(inGrid(label, piece), ignored, true, &stream_->cell, &stream_->wants);
      return;
    }
    const std::string where = "row \"" + label.substr(0, 60) + "\" column ";
    std::string col;
    for (auto field : simdjson::dom::object(row)) {
      col.assign(field.key);
      if (stream_->wants && !stream_->wants(label, col)) continue;
      if (stream_->plainCell) {
        PlainCell plain;
        if (readPlainCell(field.value, plain) && stream_->plainCell(label, col, plain)) continue;
      }
      Json cell;
      if (toJson(field.value, 3, where + col.substr(0, 20), cell)) stream_->cell(label, col, std::move(cell));
    }
  }

  static bool readPlainCell(simdjson::dom::element e, PlainCell& out) {
    using T = simdjson::dom::element_type;
    if (!e.is_object()) return false;
    for (auto field : simdjson::dom::object(e)) {
      const std::string_view k = field.key;
      const T type = field.value.type();
      std::uint8_t bit = 0;
      if (k == "color" && type == T::STRING) {
        bit = PlainCell::COLOR;
        out.color = std::string_view(field.value);
      } else if (k == "water" && type == T::INT64) {
        bit = PlainCell::WATER;
        out.water = std::int64_t(field.value);
      } else if (k == "visualColor" && type == T::STRING) {
        bit = PlainCell::VISUAL_COLOR;
        out.visualColor = std::string_view(field.value);
      } else if (k == "moduleIndicator" && type == T::STRING) {
        bit = PlainCell::MODULE_INDICATOR;
        out.moduleIndicator = std::string_view(field.value);
      } else if (k == "reset" && type == T::BOOL) {
        bit = PlainCell::RESET;
        out.reset = bool(field.value);
      }
      if (bit == 0 || (out.members & bit)) return false;
      out.members |= bit;
    }
    return true;
  }

  Window& w_;
  const DocumentStream* stream_;
  std::size_t pos_ = 0;
  simdjson::dom::parser parser_;
  std::vector<char> padded_;
};

bool run(Window& window, Json& rest, const DocumentStream& stream, std::string* error) {
  rest = Json();
  try {
    Reader(window, &stream).readDocument(rest);
  } catch (const ParseFailure& f) {
    if (error) *error = f.text;
    return false;
  }
  return true;
}

}  // namespace

bool streamDocument(std::string_view text, Json& rest, const DocumentStream& stream, std::string* error) {
  Window window(text);
  return run(window, rest, stream, error);
}

bool streamDocument(DocumentSource& source, Json& rest, const DocumentStream& stream, std::string* error) {
  Window window(source);
  return run(window, rest, stream, error);
}

std::optional<double> readStoredDuration(std::string_view text) {
  Window window(text);
  return Reader(window, nullptr).readDuration();
}

std::optional<double> readStoredDuration(DocumentSource& source) {
  Window window(source);
  return Reader(window, nullptr).readDuration();
}

}  // namespace tival
