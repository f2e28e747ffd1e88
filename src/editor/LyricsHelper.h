#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tival {

class SettingsStore;

// The lyrics helper: pasted song text cut into word chips that the designer
// clicks to pick words, which then go onto a notes-row cell as one note.
// Chip states live as long as the text is unchanged; nothing here is saved
// except the window's position.
class LyricsHelper {
 public:
  enum class ChipState { Default, Selected, Placed };

  struct Chip {
    std::string word;  // as written in the text
    ChipState state = ChipState::Default;
  };

  // One row of the chip area: the chips of one line with visible
  // characters, [first, first + count), or a spacer (count 0) for an empty
  // line that is not the last line.
  struct Row {
    std::size_t first = 0;
    std::size_t count = 0;
    bool isSpacer() const { return count == 0; }
  };

  // The words placed on the grid start with the microphone sign and a space.
  static constexpr std::string_view NOTE_PREFIX = "\xF0\x9F\x8E\xA4 ";

  // A new text rebuilds the chips and rows; every chip starts `Default` and
  // the selection is emptied. The same text again changes nothing (returns
  // false), so the chip states survive.
  bool setText(std::string text);
  const std::string& text() const { return text_; }
  // No words at all (empty or blank text): the window shows its text box.
  bool isEmpty() const { return chips_.empty(); }

  const std::vector<Chip>& chips() const { return chips_; }
  const std::vector<Row>& rows() const { return rows_; }
  // Chip indices in the order they were selected.
  const std::vector<std::size_t>& selection() const { return selection_; }

  // default → selected (appended to the selection); selected → default
  // (removed from it); placed → selected (appended again). An index out of
  // range does nothing and returns false.
  bool clickChip(std::size_t index);

  bool hasSelectedLyrics() const { return !selection_.empty(); }
  // The selected words joined by single spaces, in selection order.
  std::string getSelectedLyricsText() const;
  // With a selection: the note text ("🎤 " + the selected words), the
  // selected chips become `Placed` and the selection is emptied. Without
  // one: none, and nothing changes.
  std::optional<std::string> placeSelectedLyrics();

 private:
  std::string text_;
  std::vector<Chip> chips_;
  std::vector<Row> rows_;
  std::vector<std::size_t> selection_;
};

// The window's width for chip rows `contentWidth` px wide in a main window
// `windowWidth` px wide: the content plus 32 px, at most 80 % of the window
// and 1000 px, and never below 320 px.
int lyricsWindowWidth(int contentWidth, int windowWidth);

// The window's top-left corner as stored in the settings.
struct LyricsPosition {
  int x = 0;
  int y = 0;
  bool operator==(const LyricsPosition&) const = default;
};

inline constexpr const char* LYRICS_POSITION_KEY = "norvane_lyrics_palette_position";

// The stored position, read as untrusted text: anything but an object with
// finite numbers `x` and `y` gives none; numbers are rounded and clamped to
// ±1 000 000 (the window keeps itself inside the main window anyway).
std::optional<LyricsPosition> parseLyricsPosition(std::string_view text);
std::optional<LyricsPosition> loadLyricsPosition(const SettingsStore& settings);
void storeLyricsPosition(SettingsStore& settings, LyricsPosition p);

}  // namespace tival
