#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "document/WaveConfig.h"
#include "document/WaveSequenceCsv.h"

namespace tival {

class Editor;
class FilePicker;
class HostFS;
struct PointerMods;

inline constexpr const char* NO_WAVE_CELLS_MESSAGE = "No wave cells selected. Please select cells first.";
inline constexpr const char* WAVE_IMPORTED_MESSAGE = "Wave sequence imported! Click on wave cells to apply steps.";
inline constexpr const char* WAVE_IMPORT_ERROR_PREFIX = "Error importing sequence: ";
inline constexpr const char* WAVE_FILE_UNREADABLE = "Failed to read file";

// The wave tools on the Wave row: the wave selection (columns of unmarked
// cells, or a whole stretch picked by its "W"), opening the Wave Builder,
// writing and removing wave stretches, and the imported wave sequence whose
// steps go one per click into Wave-row cells. Every change of the grid is
// one edit of the editor (undo entry and after-stages).
class WaveSelection {
 public:
  WaveSelection(Editor& editor, FilePicker* picker, HostFS* files);

  // The selected Wave-row columns, ascending.
  const std::vector<int>& selected() const;
  void clearWaveSelection();
  // Whether the Wave-row cell is part of a wave stretch ("W" or later).
  bool isWaveCell(int col) const;
  // The selection's length: cells × 0.1 s.
  double calculateSelectedTime() const;
  // M:SS.T, seconds padded to two digits.
  static std::string formatTime(double seconds);

  // A left press without Cmd/Ctrl on a Wave-row cell, outside an import;
  // the drag over the row; the release.
  void press(int col, const PointerMods& mods);
  void dragTo(int col);
  void release() { dragging_ = false; }
  bool dragging() const { return dragging_; }

  // Opens the Wave Builder for the selection (with the record of the wave
  // being edited), or says that nothing is selected.
  void showWaveActionDialog(const std::optional<WaveConfig>& existing = std::nullopt);
  // Add Wave: the record over its stretch from `config.startCol`
  // (max(1, round(timer × 10)) columns, cut at the row's end); cells of the
  // same wave beyond the new end lose their marking. One undo entry; the
  // selection is cleared.
  void addWave(const WaveConfig& config);
  // Removes the whole wave of a marked cell: the animation stopped, every
  // cell from its start to its end unmarked, the selection cleared, the
  // review window closed. One undo entry.
  void removeWaveMarking(int col);
  // Option+press: only this cell loses its marking.
  void unmarkCell(int col);

  // Import Sequence: the CSV picked, read and checked; `done(true)` once
  // it is the pending sequence (its first step goes to the next click),
  // `done(false)` when cancelled or refused (the reason is shown).
  void importSequence(std::function<void(bool imported)> done);
  // The same from text already read (tests, drops).
  bool importSequenceText(const std::string& text);
  // Whether imported steps are waiting for clicks on the Wave row.
  bool importInProgress() const { return pending_ && currentStep_ < pending_->totalSteps(); }
  // A left press on a Wave-row cell during an import: the next step goes
  // there ("I"), unless the cell already holds one.
  void applyNextStep(int col);
  // "k of N Steps" for the next step, none when no import is running.
  std::optional<std::string> stepBadgeText() const;

 private:
  void setSelection(std::vector<int> cols);
  void selectBetween(int a, int b);

  Editor& editor_;
  FilePicker* picker_;
  HostFS* files_;
  bool dragging_ = false;
  int anchor_ = -1;
  bool keepUntilMoved_ = false;
  std::optional<WaveSequence> pending_;
  int currentStep_ = 0;
};

}  // namespace tival
