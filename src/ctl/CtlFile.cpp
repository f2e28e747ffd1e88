/*
 * Parses CTL text strictly into a CtlFile, or into the first fault found with its position.
 * readCtlText cuts the text into lines, checks their bytes and takes the first as the header. Each
 * later line gets its own LineReader, whose time() must run before commands() because it leaves
 * the read position where the commands begin. Command values are checked against a table giving
 * the kind of value for each code, which also answers isCtlColourCode.
 */
#include "ctl/CtlFile.h"

#include <array>
#include <cstdint>

#include "ctl/CTLGenerator.h"
#include "ctl/CtlTables.h"

namespace tival {
namespace {

enum class ValueKind : std::uint8_t { Unknown, Number, Timer, Colour };

// What each code's value looks like, from the code tables. Besides what the
// generator writes, imported wave sequences carry "128-" wave commands and
// the 700–749 wave valve commands.
const std::array<ValueKind, 1000>& valueKinds() {
  // Built once, on the first call. Later assignments overwrite earlier ones, so a code listed in
  // several tables ends with the kind set last. Codes index the array unchecked, so each table
  // code must lie within 0 to 999.
  static const std::array<ValueKind, 1000> kinds = [] {
    std::array<ValueKind, 1000> k{};
    k.fill(ValueKind::Unknown);
    for (const auto& e : WATER_FWC_COMMANDS) k[e.code] = ValueKind::Number;
    for (const auto& e : WAVE_CHART) k[e.code] = ValueKind::Number;
    for (int code : {SWEEP_TOGETHER_CODE, SWEEP_OPPOSED_CODE, 99, 128}) k[code] = ValueKind::Number;
    for (int code = 700; code <= 749; ++code) k[code] = ValueKind::Number;
    for (int code : {WAVE_DURATION_TIMER_CODE, PULSATE_TIMER_CODE}) k[code] = ValueKind::Timer;
    for (const auto& e : GRADIENT_TIMER_MAP) k[e.code] = ValueKind::Timer;
    for (const auto& e : LIGHTING_CODE_MAP) k[e.code] = ValueKind::Colour;
    for (const auto& e : MODULE_CHILD_CODES) k[e.code] = ValueKind::Colour;
    for (const auto& e : PEACOCK_CHILD_CODES) k[e.code] = ValueKind::Colour;
    return k;
  }();
  return kinds;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isUpperHex(char c) { return isDigit(c) || (c >= 'A' && c <= 'F'); }

// Quotes a token for an error message, cut to 24 characters plus "..." so that a very long token
// cannot swamp the text.
std::string shown(std::string_view token) {
  constexpr std::size_t LIMIT = 24;
  std::string s;
  for (char c : token.substr(0, LIMIT)) {
    const auto u = static_cast<unsigned char>(c);
    s += u >= 0x20 && u < 0x7F ? c : '?';
  }
  if (token.size() > LIMIT) s += "...";
  return "\"" + s + "\"";
}

// Reads one line (without its line feed); false with `error` set on a fault.
class LineReader {
 public:
  // The view and the error reference are kept, not copied, so the text and the caller's error
  // object must outlive the reader.
  LineReader(std::string_view line, int lineNo, CtlReadError& error) : s_(line), lineNo_(lineNo), error_(error) {}

  // Takes a 0-based offset and stores it as a 1-based column. It returns false so that a check can
  // record its fault and leave in one statement.
  bool fail(std::size_t at, std::string reason) {
    error_ = {lineNo_, static_cast<int>(at) + 1, std::move(reason)};
    return false;
  }

  // "MM:SS.T" at the start: minutes with at least two digits.
  bool time(long long& col) {
    std::size_t i = 0;
    long long minutes = 0;
    while (i < s_.size() && isDigit(s_[i])) {
      // Six digits at most keep the largest column at 999999 * 600 + 599 = 599999999, far from
      // overflow.
      if (i >= 6) return fail(i, "the minutes of the time have more than six digits");
      minutes = minutes * 10 + (s_[i] - '0');
      ++i;
    }
    // The ":SS.T" part is five characters long; testing the length before the indexing keeps each
    // access inside the line.
    if (i < 2 || i + 5 > s_.size() || s_[i] != ':' || !isDigit(s_[i + 1]) || !isDigit(s_[i + 2]) ||
        s_[i + 3] != '.' || !isDigit(s_[i + 4]))
      return fail(0, "expected a time MM:SS.T at the start of the line");
    const int seconds = (s_[i + 1] - '0') * 10 + (s_[i + 2] - '0');
    if (seconds > 59) return fail(i + 1, "seconds " + std::to_string(seconds) + " are out of range (00 to 59)");
    // A column is a tenth of a second: "01:02.3" gives 1 * 600 + 2 * 10 + 3 = 623.
    col = minutes * 600 + seconds * 10 + (s_[i + 4] - '0');
    pos_ = i + 5;
    return true;
  }

  bool commands(std::vector<std::string>& out) {
    if (pos_ == s_.size()) return fail(pos_, "a time without commands");
    while (pos_ < s_.size()) {
      // Each round starts on the blank where the time or the previous command ended.
      if (s_[pos_] != ' ') return fail(pos_, "expected one blank before a command");
      ++pos_;
      const std::size_t start = pos_;
      while (pos_ < s_.size() && s_[pos_] != ' ') ++pos_;
      // An empty token means a blank with no command after it: at the end of the line it is a
      // trailing blank, elsewhere a doubled one.
      if (pos_ == start)
        return fail(start, start == s_.size() ? "trailing blank at the end of the line" : "two blanks in a row");
      if (!command(s_.substr(start, pos_ - start), start)) return false;
      out.emplace_back(s_.substr(start, pos_ - start));
    }
    return true;
  }

 private:
  bool command(std::string_view token, std::size_t at) {
    // Five characters are three digits, the hyphen and at least one character of value, so the
    // value below is never empty.
    if (token.size() < 5 || !isDigit(token[0]) || !isDigit(token[1]) || !isDigit(token[2]) || token[3] != '-')
      return fail(at, "expected a command CCC-VALUE, found " + shown(token));
    // Three digits can only give 0 to 999, which always fits the table.
    const int code = (token[0] - '0') * 100 + (token[1] - '0') * 10 + (token[2] - '0');
    const std::string_view value = token.substr(4);
    switch (valueKinds()[static_cast<std::size_t>(code)]) {
      case ValueKind::Unknown:
        return fail(at, "unknown command code " + std::string(token.substr(0, 3)));
      case ValueKind::Colour:
        if (value.size() != 6) return fail(at + 4, shown(token) + ": a colour needs six hexadecimal digits");
        for (std::size_t i = 0; i < value.size(); ++i)
          if (!isUpperHex(value[i]))
            return fail(at + 4 + i, shown(token) + ": a colour is six upper-case hexadecimal digits");
        return true;
      case ValueKind::Timer:
      case ValueKind::Number: {
        // Digits are checked before the width, so "12A4" is reported for its letter and not its
        // length. A number takes exactly three digits; a timer also accepts longer values such as
        // "0500".
        const bool isTimer = valueKinds()[static_cast<std::size_t>(code)] == ValueKind::Timer;
        for (std::size_t i = 0; i < value.size(); ++i)
          if (!isDigit(value[i])) return fail(at + 4 + i, shown(token) + ": the value must be digits");
        if (value.size() < 3 || (!isTimer && value.size() != 3))
          return fail(at + 4, shown(token) + (isTimer ? ": a timer value has at least three digits"
                                                      : ": the value has three digits"));
        // Only timers can get here with more than three digits. Fifteen digits still fit a 64-bit
        // integer.
        if (value.size() > 15) return fail(at + 4, shown(token) + ": the timer value is too long");
        return true;
      }
    }
    return true;
  }

  std::string_view s_;
  int lineNo_;
  CtlReadError& error_;
  std::size_t pos_ = 0;
};

}  // namespace

std::string CtlReadError::text() const {
  return "line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + reason;
}

// The range test comes before the lookup, so any int may be passed; -1 or 1000 simply gives false.
bool isCtlColourCode(int code) {
  return code >= 0 && code < 1000 && valueKinds()[static_cast<std::size_t>(code)] == ValueKind::Colour;
}

std::variant<CtlFile, CtlReadError> readCtlText(std::string_view text) {
  if (text.empty()) return CtlReadError{1, 1, "the file is empty: no header line"};
  if (static_cast<long long>(text.size()) > MAX_CTL_FILE_BYTES)
    return CtlReadError{1, 1, "the file is larger than 64 MiB"};
  CtlFile file;
  CtlReadError error;
  std::size_t pos = 0;
  int lineNo = 0;
  // Starts below zero so that a first line at 00:00.0, column 0, passes the rising-time test.
  long long lastCol = -1;
  while (pos < text.size()) {
    ++lineNo;
    const std::size_t end = text.find('\n', pos);
    // The column reported is one past the last character, where the line feed should stand.
    if (end == std::string_view::npos)
      return CtlReadError{lineNo, static_cast<int>(text.size() - pos) + 1, "the last line has no line feed"};
    const std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    // Runs before any parsing and covers the header too, so the code below sees only printable
    // ASCII; a tab is refused here.
    for (std::size_t i = 0; i < line.size(); ++i) {
      const auto c = static_cast<unsigned char>(line[i]);
      if (c == '\r')
        return CtlReadError{lineNo, static_cast<int>(i) + 1, "carriage return: lines must end with a line feed only"};
      if (c < 0x20 || c >= 0x7F)
        return CtlReadError{lineNo, static_cast<int>(i) + 1, "a byte that is not printable ASCII"};
    }
    if (lineNo == 1) {
      const std::string_view prefix = CTL_HEADER_PREFIX;
      // At least one character must follow the prefix, so the version is never empty.
      if (line.substr(0, prefix.size()) != prefix || line.size() == prefix.size())
        return CtlReadError{1, 1, "the header must be \"" + std::string(prefix) + "\" and the version"};
      file.version = std::string(line.substr(prefix.size()));
      continue;
    }
    if (line.empty()) return CtlReadError{lineNo, 1, "an empty line"};
    CtlLine parsed;
    parsed.lineNo = lineNo;
    LineReader reader(line, lineNo, error);
    if (!reader.time(parsed.col)) return error;
    // Equal times are refused as well as falling ones. This comes before the commands are read, so
    // a line with both faults is reported for its time.
    if (parsed.col <= lastCol)
      return CtlReadError{lineNo, 1,
                          "time " + CTLGenerator::ctlTimeText(parsed.col) + " does not come after " +
                              CTLGenerator::ctlTimeText(lastCol)};
    if (!reader.commands(parsed.commands)) return error;
    lastCol = parsed.col;
    file.lines.push_back(std::move(parsed));
  }
  return file;
}

}  // namespace tival
