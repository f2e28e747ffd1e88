#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "document/State.h"
#include "document/WaveConfig.h"

namespace tival {

class CommandCache;

// Cell edits shared by the editing paths and the fountain file loader. They
// change the cell record only; undo recording and previews belong to the
// callers.

// Sets `color` and the shown colour; the cell's tooltip then names the
// colour ("<name> (#RRGGBB)" or "#RRGGBB", see `colorTooltip`).
void setCellColorWithTooltip(Grid& grid, int row, int col, std::uint32_t rgb);

// The single-cell paint: refused (false) for water cells, WATER-category
// cells and column 0. A cell that already shows a different colour hands
// that colour to its right neighbour as an explicit value, so the neighbour
// keeps emitting it. Invalidates the cached commands from `col` on (when a
// cache is given) and updates the group parent of the column.
bool paintCell(State& state, CommandCache* cache, int row, int col, std::uint32_t rgb);

// Drops the cell's colour value, shown colour, gradient look and "A".
void clearCellColor(Grid& grid, int row, int col);

// The group parent indicator ("A") of every light group at `col`.
void updateGroupParents(State& state, int col);
// Re-sends a module head's colour where its children's run ends in [c0, c1].
void updateParentTransitions(State& state, int c0, int c1);

// Gradient data on the first cell and the span roles of the following
// `count` - 1 cells (cut at the grid's end).
void setGradientSpan(Grid& grid, int row, int startCol, const GradientData& data);

// The wave record on every cell of [startCol, endCol] of the Wave row.
void setWaveSpan(Grid& grid, int startCol, int endCol, const WaveConfig& config);
// The same with the record's text as stored in the cells.
void setWaveSpanText(Grid& grid, int startCol, int endCol, const std::string& configText);

// One cell of the wave span [startCol, endCol]: "W" on the first, the shared
// record on all.
void setWaveCell(Grid& grid, int col, int startCol, int endCol, std::shared_ptr<const std::string> configText);

// Empties one Wave row cell of its wave: flags, "W", look, record and span.
void clearWaveCell(Grid& grid, int col);

// Wave import marker: "I" on grey with its step and commands.
void setImportMarker(Grid& grid, int col, int step, const std::string& waveCtl);
void clearImportMarker(Grid& grid, int col);

// A sweep value on the Speed ('0'..'7'), Direction ('T'/'O') or Distance
// ('S'/'L') row; false when the value is outside the row's domain.
bool setSweepValue(Grid& grid, int row, int col, char value);
void clearSweepValue(Grid& grid, int row, int col);
// The "S" summary of one column's Sweep Controls cell: set with its tooltip
// ("Speed=3 (Andante), Direction=T (Together), Distance=L (Long)") when any of
// the column's three sweep cells holds a value, else cleared.
void updateSweepSummary(Grid& grid, int col);
// The orange sweeping mark on every Sweep Controls cell whose latest Speed
// value at or before it is above 0. One pass over the Speed row.
void refreshSweepingIndicator(State& state);
// Every column's summary and the sweeping marks, in one pass.
void refreshSweepSummaries(State& state);

void setResetMark(Grid& grid, int col, bool on);

// Pixel size of a Fireworks Sync value's text: three digits need the smaller
// font to fit the cell.
inline int fireworksFontPx(int value) { return value >= 100 ? 10 : 12; }

// A note on the WATER header cell (at most 50 characters, a line break after
// the 30th); an empty text removes it.
void setNote(Grid& grid, int col, const std::string& text);
std::string noteText(const Grid& grid, int col);

}  // namespace tival
