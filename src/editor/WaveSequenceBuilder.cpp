/*
 * Keeps the editing state of the step grid: values, one selected rectangle and a clipboard. Typing
 * and clicking set the selection, and copy, cut, paste and delete then work on it. Cell positions
 * are used as indexes unchecked, so callers must pass cells inside the grid.
 */
#include "editor/WaveSequenceBuilder.h"

#include <algorithm>

namespace tival {
namespace {

// The value 0 means no change and differs from the character '0'.
bool isEntry(char v) { return v == 0 || v == '0' || v == '1'; }

}  // namespace

void WaveSequenceBuilder::open() {
  grid_ = {};
  selection_.reset();
}

bool WaveSequenceBuilder::type(WaveGridCell c, char entry) {
  if (!isEntry(entry)) return false;
  grid_[c.row][c.col] = entry;
  selection_ = WaveGridRect{c, c};
  return true;
}

void WaveSequenceBuilder::click(WaveGridCell c, bool shift) {
  if (!shift || !selection_) {
    selection_ = WaveGridRect{c, c};
    return;
  }
  // The fixed corner is the rectangle's top-left, not the last click. From (5,5), Shift on (3,7)
  // gives (3,5) to (5,7), and a further Shift on (6,6) starts from (3,5).
  const WaveGridCell anchor = selection_->topLeft;
  selection_ = WaveGridRect{{std::min(anchor.row, c.row), std::min(anchor.col, c.col)},
                            {std::max(anchor.row, c.row), std::max(anchor.col, c.col)}};
}

void WaveSequenceBuilder::cycle(WaveGridCell c) {
  char& v = grid_[c.row][c.col];
  v = v == '1' ? '0' : v == '0' ? 0 : '1';
}

void WaveSequenceBuilder::copy() {
  if (!selection_) return;
  clipboard_.clear();
  for (int r = selection_->topLeft.row; r <= selection_->bottomRight.row; ++r)
    clipboard_.emplace_back(grid_[r].begin() + selection_->topLeft.col,
                            grid_[r].begin() + selection_->bottomRight.col + 1);
}

void WaveSequenceBuilder::cut() {
  if (!selection_) return;
  copy();
  clear(*selection_);
}

void WaveSequenceBuilder::paste() {
  if (!selection_) return;
  const WaveGridCell at = selection_->topLeft;
  // Four copied rows pasted at row 98 of 100 are cut to two. Copied 0 values are written too and
  // clear the cells they land on.
  const int rows = std::min<int>(static_cast<int>(clipboard_.size()), WAVE_BUILDER_ROWS - at.row);
  for (int r = 0; r < rows; ++r) {
    const std::vector<char>& line = clipboard_[r];
    const int cols = std::min<int>(static_cast<int>(line.size()), WAVE_VALVE_COUNT - at.col);
    for (int c = 0; c < cols; ++c)
      if (isEntry(line[c])) grid_[at.row + r][at.col + c] = line[c];
  }
}

void WaveSequenceBuilder::deleteSelection() {
  if (selection_) clear(*selection_);
  // The clipboard is emptied even when nothing is selected.
  clipboard_.clear();
}

void WaveSequenceBuilder::clear(const WaveGridRect& r) {
  for (int row = r.topLeft.row; row <= r.bottomRight.row; ++row)
    std::fill(grid_[row].begin() + r.topLeft.col, grid_[row].begin() + r.bottomRight.col + 1, char(0));
}

}  // namespace tival
