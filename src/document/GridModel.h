#pragma once
#include <optional>

#include "document/CommandCache.h"
#include "document/State.h"

namespace tival {

class SettingsStore;

// Reads the state's start-up preferences (`markerMode`, `waterPerformanceMode`).
void applyStoredPreferences(State& state, const SettingsStore& settings);

// Sets the duration and the column count derived from it.
void setDuration(State& state, double durationSec);

// (Re)creates every row for the current `totalCols`: all cell values are
// lost, the row indices are recorded, group heads start closed, the three
// categories open, the Reset Fountain cell of column 0 gets its fixed mark
// and column 0 is initialised.
void build(State& state);

// Column-0 defaults: black on the light rows and the sweep control rows,
// grey on the wave, water and Fireworks Sync rows, all shown hatched.
void initializeColumn0(State& state);

// Opens or collapses a category (toggles when `open` is not given).
void toggleCategory(State& state, int headerRow, std::optional<bool> open = std::nullopt);
// Shows all children of a group head if any is hidden, otherwise hides them.
void toggleGroup(State& state, int headRow);

// What a WATER header cell shows while the category is collapsed.
enum class CollapsedIndicator { None, Wave, Water };
CollapsedIndicator collapsedWaterIndicator(const State& state, int col);
const char* collapsedIndicatorTooltip(CollapsedIndicator indicator);

// The water-row flag of a cell, and membership of the WATER category set.
inline bool isWaterCell(const CellPos& cell) { return isWaterRow(cell.row); }
inline bool isWaterCategoryCell(const CellPos& cell) { return isWaterCategoryRow(cell.row); }

// Drops cached commands from `col` on, or all of them without a column.
void invalidateCaches(CommandCache& cache, std::optional<int> col = std::nullopt);

}  // namespace tival
