#include "document/WaveSequenceCsv.h"

#include <algorithm>

namespace tival {
namespace {

// Our own rules for reading wave sequence files, shared by both readers:
// - Files saved by spreadsheet programs read like ours: a UTF-8 byte-order
//   mark at the start is dropped, CRLF and a lone CR end a line as LF does,
//   and a cell in double quotes ("700", with "" for a quote inside; commas
//   inside the quotes belong to the cell) is unquoted before it is trimmed.
// - Lines of nothing but white space (the empty line after the last line
//   end among them) are not lines at all.
// - The text is outside input: any bytes, any width, any length. Every
//   line is split once, so reading is linear in the text's size, and
//   nothing here throws on bad content.

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Hands out the text's non-blank lines one at a time, split into trimmed
// cells, so a reader that needs only the first lines stops there.
class CsvLines {
 public:
  explicit CsvLines(std::string_view text) : rest_(text) {
    constexpr std::string_view BOM = "\xEF\xBB\xBF";
    if (rest_.substr(0, BOM.size()) == BOM) rest_.remove_prefix(BOM.size());
  }

  // The next non-blank line's cells; false at the end of the text.
  bool next(std::vector<std::string>& cells) {
    while (!rest_.empty()) {
      const std::string_view line = takeLine();
      if (!trim(line).empty()) {
        split(line, cells);
        return true;
      }
    }
    return false;
  }

 private:
  std::string_view takeLine() {
    const std::size_t end = std::min(rest_.find_first_of("\r\n"), rest_.size());
    const std::string_view line = rest_.substr(0, end);
    std::size_t skip = end;
    if (skip < rest_.size()) skip += (rest_[skip] == '\r' && skip + 1 < rest_.size() && rest_[skip + 1] == '\n') ? 2 : 1;
    rest_.remove_prefix(skip);
    return line;
  }

  static void split(std::string_view line, std::vector<std::string>& cells) {
    cells.clear();
    std::size_t i = 0;
    while (true) {
      std::size_t start = i;
      while (start < line.size() && isBlank(line[start])) ++start;
      if (start < line.size() && line[start] == '"') {
        std::string cell;
        i = unquote(line, start + 1, cell);
        cells.emplace_back(trim(cell));
      } else {
        i = std::min(line.find(',', start), line.size());
        cells.emplace_back(trim(line.substr(start, i - start)));
      }
      if (i >= line.size()) return;
      ++i;  // past the comma
    }
  }

  // A quoted cell from just after its opening quote: the text up to the
  // closing quote ("" is one quote), then whatever stands before the next
  // comma. Returns where the cell ends (its comma or the line's end).
  static std::size_t unquote(std::string_view line, std::size_t i, std::string& cell) {
    while (i < line.size()) {
      if (line[i] != '"') {
        cell += line[i++];
      } else if (i + 1 < line.size() && line[i + 1] == '"') {
        cell += '"';
        i += 2;
      } else {
        ++i;
        break;
      }
    }
    const std::size_t comma = std::min(line.find(',', i), line.size());
    cell.append(line.substr(i, comma - i));
    return comma;
  }

  std::string_view rest_;
};

// The address of a line-2 cell: its leading digits as a number, or nothing
// when it has none or they are outside 700..749.
std::optional<int> parseAddress(std::string_view cell) {
  int value = 0;
  std::size_t digits = 0;
  for (char c : cell) {
    if (c < '0' || c > '9') break;
    value = std::min(value * 10 + (c - '0'), WAVE_ADDRESS_LAST + 1);  // no overflow on long digit runs
    ++digits;
  }
  if (digits == 0 || value < WAVE_ADDRESS_FIRST || value > WAVE_ADDRESS_LAST) return std::nullopt;
  return value;
}

// A cell's text as an error message quotes it: at most 40 characters (not
// bytes: a UTF-8 sequence is never cut), then "…", so a huge cell cannot
// fill a message box.
std::string quotedForMessage(std::string_view cell) {
  constexpr int MAX_CHARS = 40;
  int chars = 0;
  std::size_t end = 0;
  for (; end < cell.size(); ++end) {
    const bool startsChar = (static_cast<unsigned char>(cell[end]) & 0xC0) != 0x80;
    if (startsChar && ++chars > MAX_CHARS) break;
  }
  std::string out = "\"" + std::string(cell.substr(0, end));
  if (end < cell.size()) out += "\xE2\x80\xA6";  // …
  return out + "\"";
}

bool isStepValue(const std::string& cell) { return cell == "0" || cell == "1"; }

WaveSequenceRead readError(std::string message) { return {std::nullopt, std::move(message)}; }

// The command of one valve switch. The text is built from the parsed
// address, not from the cell as written ("0700" or "700x" give "700-001"),
// so every command is a code the controller knows.
WaveStepCommand commandFor(int address, int value) {
  return {address, value, std::to_string(address) + (value ? "-001" : "-000")};
}

}  // namespace

std::string WaveSequenceStep::ctlText() const {
  std::string out;
  for (const WaveStepCommand& c : commands) {
    if (!out.empty()) out += ' ';
    out += c.text;
  }
  return out;
}

WaveSequenceRead readWaveSequenceCsv(std::string_view text) {
  CsvLines lines(text);
  WaveSequence seq;
  std::vector<std::string> cells;
  const bool enoughLines = lines.next(seq.headers) && lines.next(seq.ctlAddresses) && lines.next(cells);
  if (!enoughLines)
    return readError(
        "Invalid template file: CSV must have at least 3 rows (valve numbers, CTL codes 700-749, and one step "
        "with 0/1 values)");
  if (seq.headers.size() != seq.ctlAddresses.size())
    return readError("Invalid template file: Header row and CTL address row must have the same number of columns");

  std::vector<int> addresses;
  addresses.reserve(seq.ctlAddresses.size());
  for (std::size_t col = 0; col < seq.ctlAddresses.size(); ++col) {
    const std::optional<int> address = parseAddress(seq.ctlAddresses[col]);
    if (!address)
      return readError("Invalid template file: CTL address " + quotedForMessage(seq.ctlAddresses[col]) +
                       " in column " + std::to_string(col + 1) + " must be between 700-749");
    addresses.push_back(*address);
  }

  do {
    const auto width = static_cast<std::ptrdiff_t>(std::min(cells.size(), addresses.size()));
    const auto count = std::count_if(cells.begin(), cells.begin() + width, isStepValue);
    if (count == 0) continue;  // a line without a command is no step
    WaveSequenceStep step;
    step.stepNumber = seq.totalSteps() + 1;
    step.commands.reserve(static_cast<std::size_t>(count));
    for (std::ptrdiff_t col = 0; col < width; ++col)
      if (isStepValue(cells[col])) step.commands.push_back(commandFor(addresses[col], cells[col] == "1"));
    seq.steps.push_back(std::move(step));
  } while (lines.next(cells));

  if (seq.steps.empty()) return readError("No valid steps found in CSV file");
  return {std::move(seq), {}};
}

namespace {

bool isBuilderValue(char v) { return v == '0' || v == '1'; }

void appendCells(std::string& out, const auto& cellText) {
  for (int v = 0; v < WAVE_VALVE_COUNT; ++v) {
    if (v) out += ',';
    out += cellText(v);
  }
  out += '\n';
}

}  // namespace

// Only digits and commas are ever written, so no cell can start with =, +,
// - or @ and a spreadsheet opening the file never sees a formula.
std::string writeWaveSequenceCsv(const WaveBuilderGrid& grid) {
  std::string out;
  appendCells(out, [](int v) { return std::to_string(v); });
  appendCells(out, [](int v) { return std::to_string(WAVE_ADDRESS_FIRST + v); });
  for (const WaveBuilderRow& row : grid) {
    if (std::none_of(row.begin(), row.end(), isBuilderValue)) continue;
    appendCells(out, [&row](int v) { return isBuilderValue(row[v]) ? std::string(1, row[v]) : std::string(); });
  }
  return out;
}

WaveBuilderLoad loadWaveBuilderCsv(std::string_view text) {
  CsvLines lines(text);
  std::vector<std::string> cells;
  const bool enoughLines = lines.next(cells) && lines.next(cells) && lines.next(cells);
  if (!enoughLines) return {std::nullopt, "CSV file must have at least 2 header rows and 1 data row."};

  WaveBuilderGrid grid{};
  int row = 0;
  do {
    const std::size_t width = std::min<std::size_t>(cells.size(), WAVE_VALVE_COUNT);
    for (std::size_t col = 0; col < width; ++col)
      if (cells[col].size() == 1 && isBuilderValue(cells[col][0])) grid[row][col] = cells[col][0];
  } while (++row < WAVE_BUILDER_ROWS && lines.next(cells));
  return {grid, {}};
}

}  // namespace tival
