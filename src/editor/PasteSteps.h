#pragma once
// Cell writes shared by the clipboard paste and the range paste. Each write
// is queued as undo steps, one per cell it touches, so a paste is applied
// and undone as one entry. Entries may come from files: every field is
// type-checked, and an entry that does not fit its target queues nothing.
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "editor/EditTransaction.h"
#include "editor/History.h"
#include "util/Json.h"

namespace tival {

class Editor;
class Grid;
struct State;

namespace paste {

// One cell write of a paste, handed the grid and its own cell; false when
// the write failed. The writes of a large paste are many: they capture
// values only, small enough to be stored without an allocation of their own.
using Mutator = std::function<bool(Grid& grid, int row, int col)>;
struct Step {
  int row;
  int col;
  Mutator mutator;
};

struct Queue {
  std::vector<Step> steps;
  int rightmostCol = -1;
  void add(int row, int col, Mutator mutator);
};

// Applies a non-empty queue as one edit "<label> <n> cell(s)" of `kind`
// (the after-stages follow; the preview shows the rightmost column
// written). A write that fails leaves the grid as it was and returns 0;
// else returns n.
int commit(Editor& editor, const Queue& q, EditKind kind, const std::string& label);
// "#RRGGBB" of a cell for copying: its shown colour, else its `color`.
std::optional<std::string> cellColorText(const State& state, int row, int col);
// The colour of a child cell for the parent kinds: its `color`, else shown.
Json childColor(const State& state, int row, int col);
// Parent entry of an "A" cell of a group head, or null.
Json parentEntry(const State& state, int row, int col, bool withLightingGroups);
Json waveEntry(const State& state, int col);

// Whether a target cell may be written at all (inside the grid, and column
// 0 only when it holds show data).
bool targetWritable(const State& state, int row, int col);

// Parent kinds; false when the target row does not match the entry.
bool queueParent(State& state, Queue& q, const Json& entry, int row, int col);
// A wave stretch starting at the target; the row must be the Wave row.
bool queueWave(State& state, Queue& q, const Json& entry, int row, int col);
bool queueImport(State& state, Queue& q, const Json& entry, int row, int col);
bool queueLight(State& state, Queue& q, const Json& entry, int row, int col);
// A level (null value clears) onto a water cell.
bool queueWater(State& state, Queue& q, const Json& entry, int row, int col);
// Returns how many cells the gradient covered (0 when refused).
int queueGradient(State& state, Queue& q, const Json& entry, int row, int col);
void queueClear(State& state, Queue& q, int row, int col);

// Stretch length of a wave entry: ceil(timer / 0.1) columns, at least 1.
int waveLength(const Json& entry);
// Level of a water entry: 0..5, or none (null or absent clears).
struct WaterValue {
  bool isValid = false;
  int level = -1;  // -1: none
};
WaterValue waterValue(const Json& entry);

}  // namespace paste
}  // namespace tival
