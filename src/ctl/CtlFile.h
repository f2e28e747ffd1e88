#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "util/AtomicFile.h"

namespace tival {

// A CTL file read the way the fountain's show controller reads it: the header
// line, then one line per column, "MM:SS.T" and the column's commands, each
// "CCC-VVV" (or "CCC-RRGGBB" for a light colour), single blanks between
// them, every line ended by one line feed.
struct CtlLine {
  long long col = 0;  // the time in tenths of a second
  int lineNo = 0;     // 1-based, the header is line 1
  std::vector<std::string> commands;
};

struct CtlFile {
  std::string version;  // what follows the header's prefix
  std::vector<CtlLine> lines;
};

// Where and why a file is refused; `line` and `column` are 1-based.
struct CtlReadError {
  int line = 0;
  int column = 0;
  std::string reason;
  // "line L, column C: reason"
  std::string text() const;
};

// Texts larger than this are refused (files are refused before reading).
inline constexpr long long MAX_CTL_FILE_BYTES = static_cast<long long>(MAX_TEXT_FILE_BYTES);

// Strict: the first fault stops the reading. Times must rise from line to
// line; codes must be ones the controller knows, with values of their width
// (three digits; timers at least three; colours six upper-case hexadecimal
// digits).
std::variant<CtlFile, CtlReadError> readCtlText(std::string_view text);

// Whether the code names a light colour (its value is RRGGBB).
bool isCtlColourCode(int code);

}  // namespace tival
