#include "editor/LyricsHelper.h"

#include <algorithm>
#include <cmath>

#include "ports/SettingsStore.h"
#include "util/Json.h"

namespace tival {
namespace {

constexpr int MIN_WIDTH = 320;
constexpr int MAX_WIDTH = 1000;
constexpr int CONTENT_PADDING = 32;
constexpr double POSITION_LIMIT = 1e6;

// The byte length of the white-space character at `i` (0 when the character
// there is visible). Besides the ASCII spaces and controls, pasted lyrics
// often carry Unicode spaces (no-break space from web pages, ideographic
// space, a byte-order mark at the start); they separate words as well.
std::size_t spaceLength(std::string_view s, std::size_t i) {
  const auto b = [&](std::size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0u; };
  const unsigned c = b(0);
  switch (c) {
    case ' ':
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
      return 1;
    case 0xC2:
      return b(1) == 0xA0 ? 2 : 0;  // U+00A0
    case 0xE1:
      return b(1) == 0x9A && b(2) == 0x80 ? 3 : 0;  // U+1680
    case 0xE2:
      if (b(1) == 0x80) {
        const unsigned d = b(2);
        // U+2000..U+200A, U+2028, U+2029, U+202F
        return (d >= 0x80 && d <= 0x8A) || d == 0xA8 || d == 0xA9 || d == 0xAF ? 3 : 0;
      }
      return b(1) == 0x81 && b(2) == 0x9F ? 3 : 0;  // U+205F
    case 0xE3:
      return b(1) == 0x80 && b(2) == 0x80 ? 3 : 0;  // U+3000
    case 0xEF:
      return b(1) == 0xBB && b(2) == 0xBF ? 3 : 0;  // U+FEFF
    default:
      return 0;
  }
}

// The start of the next character after `i` (a continuation byte never
// starts one, so a broken sequence cannot swallow a following space).
std::size_t nextChar(std::string_view s, std::size_t i) {
  ++i;
  while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
  return i;
}

}  // namespace

bool LyricsHelper::setText(std::string text) {
  if (text == text_) return false;
  text_ = std::move(text);
  chips_.clear();
  rows_.clear();
  selection_.clear();

  const std::string_view s = text_;
  std::size_t lineStart = 0;
  while (true) {
    const std::size_t feed = s.find('\n', lineStart);
    const bool lastLine = feed == std::string_view::npos;
    const std::size_t lineEnd = lastLine ? s.size() : feed;
    Row row{chips_.size(), 0};
    std::size_t i = lineStart;
    while (i < lineEnd) {
      if (const std::size_t n = spaceLength(s, i)) {
        i += n;
        continue;
      }
      const std::size_t wordStart = i;
      while (i < lineEnd && spaceLength(s, i) == 0) i = nextChar(s, i);
      i = std::min(i, lineEnd);
      chips_.push_back({std::string(s.substr(wordStart, i - wordStart)), ChipState::Default});
      ++row.count;
    }
    if (row.count > 0 || !lastLine) rows_.push_back(row);
    if (lastLine) break;
    lineStart = feed + 1;
  }
  // A text of blank lines only has no words and therefore no rows either.
  if (chips_.empty()) rows_.clear();
  return true;
}

bool LyricsHelper::clickChip(std::size_t index) {
  if (index >= chips_.size()) return false;
  Chip& chip = chips_[index];
  switch (chip.state) {
    case ChipState::Default:
    case ChipState::Placed:
      chip.state = ChipState::Selected;
      selection_.push_back(index);
      break;
    case ChipState::Selected:
      chip.state = ChipState::Default;
      selection_.erase(std::find(selection_.begin(), selection_.end(), index));
      break;
  }
  return true;
}

std::string LyricsHelper::getSelectedLyricsText() const {
  std::string out;
  for (std::size_t k = 0; k < selection_.size(); ++k) {
    if (k > 0) out += ' ';
    out += chips_[selection_[k]].word;
  }
  return out;
}

std::optional<std::string> LyricsHelper::placeSelectedLyrics() {
  if (selection_.empty()) return std::nullopt;
  std::string note(NOTE_PREFIX);
  note += getSelectedLyricsText();
  for (std::size_t index : selection_) chips_[index].state = ChipState::Placed;
  selection_.clear();
  return note;
}

int lyricsWindowWidth(int contentWidth, int windowWidth) {
  // 80 % of the window, rounded down so the window never passes it.
  const int fraction = static_cast<int>(std::floor(0.8 * std::max(0, windowWidth)));
  const int cap = std::min(fraction, MAX_WIDTH);
  const long wanted = static_cast<long>(std::max(0, contentWidth)) + CONTENT_PADDING;
  return std::max<int>(MIN_WIDTH, static_cast<int>(std::min<long>(wanted, cap)));
}

std::optional<LyricsPosition> parseLyricsPosition(std::string_view text) {
  const Json j = Json::parse(text, nullptr, false);
  if (!j.is_object()) return std::nullopt;
  auto read = [&](const char* key) -> std::optional<int> {
    auto it = j.find(key);
    if (it == j.end() || !it->is_number()) return std::nullopt;
    const double v = it->get<double>();
    if (!std::isfinite(v)) return std::nullopt;
    return static_cast<int>(std::lround(std::clamp(v, -POSITION_LIMIT, POSITION_LIMIT)));
  };
  const auto x = read("x");
  const auto y = read("y");
  if (!x || !y) return std::nullopt;
  return LyricsPosition{*x, *y};
}

std::optional<LyricsPosition> loadLyricsPosition(const SettingsStore& settings) {
  const auto text = settings.get(LYRICS_POSITION_KEY);
  if (!text) return std::nullopt;
  return parseLyricsPosition(*text);
}

void storeLyricsPosition(SettingsStore& settings, LyricsPosition p) {
  Json j = Json::object();
  j["x"] = p.x;
  j["y"] = p.y;
  settings.set(LYRICS_POSITION_KEY, j.dump());
}

}  // namespace tival
