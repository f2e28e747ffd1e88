#pragma once
#include <optional>
#include <string>
#include <vector>

#include "audio/SweepTempo.h"
#include "document/State.h"

namespace tival {

class Editor;

// One entry of a sweep pop-up list: a value, or one of the audio aids.
struct SweepMenuItem {
  enum class Action { Value, BpmToTempo, PitchInflection, RmsEnergy, Cancel };
  SweepMenuItem(std::string label = {}, char value = 0, Action action = Action::Value, std::string subLabel = {})
      : label(std::move(label)), value(value), action(action), subLabel(std::move(subLabel)) {}
  std::string label;  // "3 - Andante", "Together", "Long", "BPM To Tempo", …
  char value = 0;     // what the cell takes: '0'..'7', 'T'/'O', 'L'/'S'
  Action action = Action::Value;
  std::string subLabel;  // a second, smaller line
};

// The pop-up list open beside a sweep cell, or the vocal interpretation
// list for a stretch of Speed cells (c0..col, with its header).
struct SweepMenu {
  int row = -1;
  int col = -1;
  std::vector<SweepMenuItem> items;
  std::string header;
  int c0 = -1;  // the interpreted stretch's first column
};

inline constexpr const char* BPM_TOO_LATE_MESSAGE =
    "Not enough audio remaining. Please move to an earlier position in the track (need at least 2 seconds).";
inline constexpr const char* BPM_FAILED_MESSAGE = "Error detecting BPM. Please try again.";
inline constexpr const char* BPM_ZERO_MESSAGE =
    "Could not detect BPM in the selected area. Try selecting a longer section with clear beats.";
inline constexpr const char* NO_AUDIO_MESSAGE = "No audio loaded. Please load an audio file first.";
inline constexpr const char* BEYOND_AUDIO_MESSAGE = "Selection is beyond the audio duration.";

// The sweep control cells: Speed, Direction and Distance values set from a
// small pop-up list, their "S" summary on the Sweep Controls row, and the
// orange sweeping mark under every column where the fountain sweeps. Every
// change is one edit of kind "sweep" that ends with the column preview.
class SweepControls {
 public:
  explicit SweepControls(Editor& editor);

  // A Speed, Direction or Distance cell / a Sweep Controls cell of the grid.
  bool isChildCell(int row, int col) const;
  bool isParentCell(int row, int col) const;
  // The list for a Speed, Direction or Distance row (empty for other rows).
  static std::vector<SweepMenuItem> menuItems(int row);

  // Opens the list for a sweep child cell, replacing any open list; other
  // cells only close an open one.
  void openFor(int row, int col);
  void close();
  const std::optional<SweepMenu>& openMenu() const { return menu_; }
  // Picks entry `index` of the open list: the cell takes its value and the
  // list closes. False when no list is open or the index is out of range.
  bool choose(int index);

  // The cell takes `value` with its tooltip; the group cell and the sweeping
  // mark follow. False for a value outside the row's list.
  bool setValue(int row, int col, char value);
  // Empties one Speed, Direction or Distance cell ("Clear Sweep Control").
  void clearChildCell(int row, int col);
  // Empties the column's three cells and its summary ("Clear Sweep Controls").
  void clearAtCol(int col);
  // The column's "S" summary, then the sweeping mark over the whole grid.
  void updateParent(int col);

  // "BPM To Tempo": the beat of the 2 s from the song position sets the
  // Speed cell, with the measured BPM in its tooltip. Runs in the background.
  void bpmToTempo(int col);
  // Speed values from the singer's pitch or loudness over columns c0..c1,
  // written as one edit with one preview. Runs in the background.
  void interpret(int c0, int c1, Interpretation how);
  bool isAnalysing() const { return analysing_; }

 private:
  void alert(const std::string& message);
  Editor& editor_;
  State& state_;
  std::optional<SweepMenu> menu_;
  bool analysing_ = false;
};

}  // namespace tival
