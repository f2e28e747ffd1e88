#pragma once
// Cell writes shared by the clipboard paste and the range paste. Each write
// is queued as undo steps, one per cell it touches, so a paste is applied
// and undone as one entry. Entries may come from files: every field is
// type-checked, and an entry that does not fit its target queues nothing.
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "editor/History.h"
#include "util/Json.h"

namespace tival {

struct State;

namespace paste {

struct Queue {
  std::vector<History::Step> steps;
  std::set<int> lightCols;  // columns that received a light or parent write
  int rightmostCol = -1;
  void add(int row, int col, std::function<bool()> mutator);
};

// What a paste does after its cells changed. Unset hooks are skipped,
// except `updateGroupParents`, which falls back to the document's own.
struct AfterHooks {
  std::function<void()> refreshSpoutHelix;
  std::function<void(int col)> updateGroupParents;
  std::function<void()> updatePeacockLightsIndicators;
  std::function<void(int fromCol, int toCol)> invalidateColumns;
  std::function<void(int col)> renderToColumn;
};

// Applies a non-empty queue as one undo entry "<label> <n> cell(s)" of
// `kind`, marks the show changed and runs the follow-up hooks for the
// columns from `fromCol` to the rightmost one written. Returns n.
int commit(State& state, History& history, const Queue& q, const std::string& kind, const std::string& label,
           int fromCol, const AfterHooks& hooks);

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
