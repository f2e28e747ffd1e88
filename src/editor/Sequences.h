#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "util/Json.h"

namespace tival {

class Editor;
class SettingsStore;

inline constexpr const char* SEQUENCES_KEY = "water-sequences-v1";
inline constexpr std::size_t MAX_SEQUENCE_NAME_CHARS = 30;

// A saved block of grid cells: a clipboard ({"w", "h", "data"}) under a name.
struct SavedSequence {
  std::string name;
  Json data;
  std::int64_t timestamp = 0;  // ms since 1970
  int w = 0, h = 0;
  bool hasWater = false;   // an entry of type water
  bool hasLights = false;  // an entry of type light or gradient, or one with a colour
  // "💧💡 ", "💧 ", "💡 " or nothing, for the list.
  std::string icon() const;
};

// Saved sequences in the settings store, and the sequence paste mode in
// which a press on a grid cell offers to set the chosen sequence there.
// The store is outside input: entries that are not sequences are skipped
// (and logged), so a damaged value never loses the readable ones at the
// next save.
class Sequences {
 public:
  using Clock = std::function<std::int64_t()>;
  Sequences(Editor& editor, SettingsStore& settings, Clock nowMs);

  // The readable sequences, newest first.
  std::vector<SavedSequence> list() const;
  // The name as stored: control characters dropped, trimmed, at most 30
  // characters (whole UTF-8 characters); empty when nothing is left.
  static std::string cleanName(const std::string& typed);
  // Save: copies the selection into the clipboard and stores it under the
  // name (replacing one of the same name). False without a selection or a
  // name.
  bool saveSelection(const std::string& name);
  // "×" in the list.
  void remove(const std::string& name);
  // A click on an item: the clipboard becomes the sequence and the paste
  // mode starts. False for an unknown name.
  bool load(const std::string& name);

  // The paste pop-up: "Set Sequence" pastes the clipboard with its top-left
  // on the cell (one undo entry) and ends the mode, also when the paste was
  // refused; "Clear Clipboard" empties it and ends the mode.
  void setSequenceAt(int row, int col);
  void clearClipboard();

 private:
  Json readStore() const;
  void writeStore(const Json& store);

  Editor& editor_;
  SettingsStore& settings_;
  Clock nowMs_;
};

}  // namespace tival
