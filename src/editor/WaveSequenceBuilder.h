#pragma once
#include <optional>
#include <string>
#include <vector>

#include "document/WaveSequenceCsv.h"

namespace tival {

// A cell of the sequence builder's grid: step row 0..99, valve column 0..49.
struct WaveGridCell {
  int row = 0;
  int col = 0;
  bool operator==(const WaveGridCell&) const = default;
};

// A rectangle of builder cells, corners included.
struct WaveGridRect {
  WaveGridCell topLeft;
  WaveGridCell bottomRight;
  bool contains(WaveGridCell c) const {
    return c.row >= topLeft.row && c.row <= bottomRight.row && c.col >= topLeft.col && c.col <= bottomRight.col;
  }
  bool operator==(const WaveGridRect&) const = default;
};

// The Wave Sequence Builder's state without its window: the grid of step
// rows (column c is valve c, address 700 + c), the selected rectangle and
// the clipboard. Cells hold 0 (no change), '0' or '1'. The builder keeps no
// undo history.
class WaveSequenceBuilder {
 public:
  const WaveBuilderGrid& grid() const { return grid_; }
  char value(WaveGridCell c) const { return grid_[c.row][c.col]; }
  const std::optional<WaveGridRect>& selection() const { return selection_; }
  bool isSelected(WaveGridCell c) const { return selection_ && selection_->contains(c); }
  bool hasClipboard() const { return !clipboard_.empty(); }

  // Opening starts on an empty grid with nothing selected; closing drops
  // the selection.
  void open();
  void close() { clearSelection(); }
  // The grid read from a file replaces the whole grid.
  void setGrid(const WaveBuilderGrid& grid) { grid_ = grid; }
  std::string csv() const { return writeWaveSequenceCsv(grid_); }

  // Typing into a cell: '1' or '0' sets it, 0 (nothing) clears it, and the
  // cell becomes the selection. Any other character is refused (false) and
  // changes nothing.
  bool type(WaveGridCell c, char entry);
  // A click selects the cell; with Shift the selection becomes the rectangle
  // between its top-left cell and `c` (just `c` when nothing is selected).
  void click(WaveGridCell c, bool shift);
  // A double-click steps the value on: no change → 1 → 0 → no change.
  void cycle(WaveGridCell c);

  // Copy, cut and paste of the selected rectangle. Paste puts the
  // clipboard's top-left cell on the selection's top-left cell and drops
  // what falls outside the grid.
  void copy();
  void cut();
  void paste();
  // Delete/Backspace on the selection: its cells cleared, the clipboard
  // forgotten.
  void deleteSelection();
  void clearSelection() { selection_.reset(); }

 private:
  void clear(const WaveGridRect& r);

  WaveBuilderGrid grid_{};
  std::optional<WaveGridRect> selection_;
  std::vector<std::vector<char>> clipboard_;  // rows of values, top to bottom
};

}  // namespace tival
