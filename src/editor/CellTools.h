#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "document/State.h"
#include "ports/Scheduler.h"

namespace tival {

class Editor;

// Runs `action` once, `delayMs` after the latest request: a request made
// while one is waiting replaces it.
class Debouncer {
 public:
  Debouncer(Scheduler& scheduler, double delayMs, std::function<void()> action);
  ~Debouncer();
  Debouncer(const Debouncer&) = delete;
  Debouncer& operator=(const Debouncer&) = delete;

  void request();
  void cancel();
  bool pending() const { return timer_ != 0; }

 private:
  Scheduler& scheduler_;
  double delayMs_;
  std::function<void()> action_;
  Scheduler::TimerId timer_ = 0;
};

// The orange underline of the Peacock Lights row: one pass from column 0
// keeps the parent's state and each light's state (on while its latest
// colour is not black); a parent cell showing "A" leaves the parent's state
// as it was. The parent cell is underlined while any state is on. An edit
// that changed no cell left of `fromCol` starts the walk there, from the
// states the cells left of it set.
void updatePeacockLightsIndicators(State& state, int fromCol = 0);

// A DMX value typed by the user: the trimmed text read as a decimal integer
// from its start ("12.7" is 12); none when there is no number or it lies
// outside 0..255.
std::optional<int> parseDmxValue(const std::string& text);

// A column note as the timeline marks it: the text on one line.
struct ColumnNote {
  int col = 0;
  std::string text;
};
// Every note of the WATER header row, in column order.
std::vector<ColumnNote> columnNotes(const Grid& grid);

inline constexpr const char* DMX_VALUE_MESSAGE = "Please enter a valid number between 0 and 255.";

// The small tools of the lighting and function rows: the peacock light
// indicator, the Fireworks Sync DMX value and the column notes of the WATER
// header row. The dialogs themselves are views; they report back through
// `submitDmxValue` and `submitNote`.
class CellTools {
 public:
  static constexpr double PEACOCK_UPDATE_DELAY_MS = 100;

  explicit CellTools(Editor& editor);

  // Recomputes the peacock indicator now.
  void updatePeacockLightsIndicators();
  // Recomputes it PEACOCK_UPDATE_DELAY_MS from now; a newer request within
  // that time replaces the older (for the colour helpers' bursts).
  void schedulePeacockLightsUpdate() { peacockUpdate_.request(); }

  // A click on a Fireworks Sync cell.
  void openDmxDialog(int col);
  // The DMX dialog's OK: sets the cell, or shows DMX_VALUE_MESSAGE and
  // leaves it as it was. Not an undo step.
  bool submitDmxValue(int col, const std::string& text);

  // A click on a WATER header cell: nothing while a range mode is active;
  // places the selected lyric words when there are some; else opens the
  // note dialog.
  void noteClicked(int col);
  // The note dialog's OK: a non-empty trimmed text becomes the note, an
  // empty one removes it.
  void submitNote(int col, const std::string& text);

 private:
  void setNoteText(int col, const std::string& text);

  Editor& editor_;
  State& state_;
  Debouncer peacockUpdate_;
};

}  // namespace tival
