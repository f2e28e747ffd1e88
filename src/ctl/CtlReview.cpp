/*
 * Breaks CTL text into coloured pieces for display and marks the pieces that match a search. The
 * constructor treats the first line as the header and splits the others into a time and commands,
 * which colorCommand turns into one or two pieces each. search() then works on those stored pieces
 * and sets the result text and colour. Nothing is refused here: a command that fits no rule is
 * shown in light grey.
 */
#include "ctl/CtlReview.h"

#include <algorithm>
#include <cctype>

namespace tival {
namespace {

constexpr std::uint32_t RED = 0xFF4444, PURPLE = 0xBB44FF, ORANGE = 0xFF8800, YELLOW = 0xFFFF00,
                        GREEN = 0x44FF44, WHITE = 0xFFFFFF, BLUE = 0x4488FF, LIGHT_GREY = 0xDDDDDD,
                        HEADER_GREY = 0x888888, TIME_GREY = 0xAAAAAA, MATCH_GREEN = 0x44FF44;

std::string upper(std::string s) {
  // The cast matters because toupper is undefined for negative char values.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool isDigits(const std::string& s, size_t from, size_t count) {
  // The length test keeps the iterators below inside the string.
  if (s.size() < from + count) return false;
  return std::all_of(s.begin() + static_cast<long>(from), s.begin() + static_cast<long>(from + count),
                     [](unsigned char c) { return std::isdigit(c); });
}

bool isHexDigits(const std::string& s, size_t from, size_t count) {
  if (s.size() < from + count) return false;
  return std::all_of(s.begin() + static_cast<long>(from), s.begin() + static_cast<long>(from + count),
                     [](unsigned char c) { return std::isxdigit(c); });
}

ReviewPiece piece(std::string text, std::uint32_t color, bool bold = false) {
  ReviewPiece p;
  p.text = std::move(text);
  p.color = color;
  p.isBold = bold;
  return p;
}

}  // namespace

// The first rule that matches wins, so the narrow ones must stay above the wide ones: "089-" and
// codes 33 to 40 would otherwise turn blue under the 1 to 99 rule.
std::vector<ReviewPiece> CtlReview::colorCommand(const std::string& cmd) {
  if (upper(cmd).find("RESET") != std::string::npos) return {piece(cmd, RED, true)};
  if (cmd == "FWC-001") return {piece(cmd, PURPLE, true)};
  if (cmd == "099-000") return {piece(cmd, RED, true)};
  if (cmd.rfind("089-", 0) == 0 || cmd.rfind("090-", 0) == 0) return {piece(cmd, ORANGE)};
  // std::stoi throws on text without digits, so it runs only after the digit check; -1 lies
  // outside each code range below.
  const bool hasCode = isDigits(cmd, 0, 3) && cmd.size() > 3 && cmd[3] == '-';
  const int code = hasCode ? std::stoi(cmd.substr(0, 3)) : -1;
  if (code >= 33 && code <= 40) return {piece(cmd, YELLOW)};
  // Ten characters are the code, the hyphen and six hexadecimal digits. "017-FF0000" becomes a
  // green "017-" and a bold "FF0000" drawn in its own colour, 0xFF0000.
  if (hasCode && cmd.size() == 10 && isHexDigits(cmd, 4, 6)) {
    const std::string hex = cmd.substr(4);
    ReviewPiece value = piece(hex, static_cast<std::uint32_t>(std::stoul(hex, nullptr, 16)), true);
    value.isColourValue = true;
    return {piece(cmd.substr(0, 4), GREEN), value};
  }
  if (cmd.rfind("128-", 0) == 0) return {piece(cmd, WHITE)};
  if (code >= 1 && code <= 99) return {piece(cmd, BLUE)};
  if (code >= 640 && code <= 669) return {piece(cmd, YELLOW)};
  if (code >= 100 && code <= 199 && cmd.size() == 7 && isDigits(cmd, 4, 3)) return {piece(cmd, ORANGE)};
  return {piece(cmd, LIGHT_GREY)};
}

CtlReview::CtlReview(const std::string& text) {
  commandCount_ = static_cast<int>(std::count(text.begin(), text.end(), '-'));
  size_t pos = 0;
  bool isFirst = true;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    // A last line without a line feed is still shown.
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    ReviewLine out;
    // An empty line keeps its place as an entry without pieces. If it comes first, it uses up the
    // header's turn.
    if (line.empty()) {
      lines_.push_back(out);
      isFirst = false;
      continue;
    }
    if (isFirst) {
      ReviewPiece header = piece(line, HEADER_GREY);
      header.isItalic = true;
      out.pieces.push_back(header);
      isFirst = false;
      lines_.push_back(std::move(out));
      continue;
    }
    size_t p = 0;
    bool isTime = true;
    // The loop ends once p passes the line's end, as the last word sets it to size + 1. Repeated
    // or trailing blanks give empty words, which are skipped.
    while (p <= line.size()) {
      size_t blank = line.find(' ', p);
      if (blank == std::string::npos) blank = line.size();
      const std::string word = line.substr(p, blank - p);
      p = blank + 1;
      if (word.empty()) continue;
      if (isTime) {
        ReviewPiece t = piece(word, TIME_GREY);
        // Times stay out of the search, so looking for "00" finds commands only.
        t.isSearchable = false;
        out.pieces.push_back(t);
        isTime = false;
      } else {
        for (auto& pc : colorCommand(word)) out.pieces.push_back(std::move(pc));
      }
    }
    lines_.push_back(std::move(out));
  }
}

// Counts matching pieces, not occurrences, ignoring case and surrounding blanks: " ff " is trimmed
// to "FF" and counts "FF0000" once. Each call rewrites every highlight, so nothing remains from
// the previous query.
int CtlReview::search(const std::string& query) {
  const size_t b = query.find_first_not_of(" \t\r\n");
  const size_t e = query.find_last_not_of(" \t\r\n");
  const std::string q = b == std::string::npos ? std::string() : upper(query.substr(b, e - b + 1));
  int matches = 0;
  for (auto& line : lines_)
    for (auto& p : line.pieces) {
      p.isHighlighted = !q.empty() && p.isSearchable && upper(p.text).find(q) != std::string::npos;
      matches += p.isHighlighted;
    }
  // An empty or blank query has already cleared the highlights above; only the text is reset, the
  // colour stays as it was.
  if (q.empty()) {
    resultText_.clear();
  } else if (matches == 0) {
    resultText_ = "No matches";
    resultColor_ = RED;
  } else {
    resultText_ = std::to_string(matches) + (matches == 1 ? " match" : " matches");
    resultColor_ = MATCH_GREEN;
  }
  return matches;
}

const std::vector<CtlReview::LegendItem>& CtlReview::legend() {
  // Built on the first call and shared by later ones, so the returned reference stays valid.
  static const std::vector<LegendItem> items = {
      {{piece("RESET", RED, true)}, "Reset / 099-000"},
      {{piece("FWC-001", PURPLE, true)}, "Fireworks Sync"},
      {{piece("128-XXX", WHITE)}, "Wave Commands"},
      {{piece("001-099", BLUE)}, "Water Commands"},
      {{piece("089/090", ORANGE)}, "Wave Timers"},
      {{piece("034-018", YELLOW)}, "Sweep Controls"},
      {{piece("117-127", ORANGE)}, "Gradient Timers"},
      {{piece("017-", GREEN), piece("FF0000", 0xFF0000, true)}, "Lighting (Code-Color)"},
      {{piece("00:00.0", TIME_GREY)}, "Timestamps"},
  };
  return items;
}

}  // namespace tival
