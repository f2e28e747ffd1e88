/*
 * Sets up the show's grid from the state and changes which rows are open. The duration gives the
 * column count, build sizes the grid from it and records the row indices, and initializeColumn0
 * then fills the first column. So setDuration has to come before build, and cell values go in
 * after build, which wipes them. The remaining functions flip view state, sum up a collapsed water
 * column or drop cached commands.
 */
#include "document/GridModel.h"

#include "ports/SettingsStore.h"
#include "util/Log.h"

namespace tival {

void applyStoredPreferences(State& state, const SettingsStore& settings) {
  // Only the exact text "true" turns marker mode on; a missing setting counts as off. Likewise, a
  // performance mode other than "low" gives Normal.
  state.markerMode = settings.get("markerMode").value_or("") == "true";
  const std::string mode = settings.get("waterPerformanceMode").value_or("");
  state.waterPerformanceMode = mode == "low" ? WaterPerformance::Low : WaterPerformance::Normal;
}

void setDuration(State& state, double durationSec) {
  state.durationSec = durationSec;
  state.totalCols = totalColsForDuration(durationSec);
}

void build(State& state) {
  Grid& grid = state.gridEls;
  grid.reset(state.cellCols());

  state.waterRowSet.clear();
  state.waterHeaderRowIndex = rows::WATER_HEADER;
  for (int r = rows::WAVE; r <= rows::CURTAIN; ++r) state.waterRowSet.push_back(r);
  state.sweepRowIdx = {rows::SWEEP_CONTROLS, rows::SPEED, rows::DIRECTION, rows::DISTANCE};
  state.peacockLightsRowIdx.parent = rows::PEACOCK_LIGHTS;
  state.peacockLightsRowIdx.children.clear();
  for (int r = rows::PEACOCK_LIGHTS + 1; r <= rows::PEACOCK_LIGHTS + 6; ++r)
    state.peacockLightsRowIdx.children.push_back(r);
  state.maxRowIndex = rows::BACK_ROW;
  state.restFountainRowIndex = rows::RESET_FOUNTAIN;
  state.fireworksSyncRowIndex = rows::FIREWORKS_SYNC;

  // The reset above closed every category and group, so this loop is what opens the categories
  // again.
  for (int r = 0; r < ROW_COUNT; ++r) {
    if (isGroupHead(r)) grid.setGroupOpen(r, false);
    if (isCategoryHeader(r)) grid.setCategoryOpen(r, true);
  }

  // With no cell columns there is no column 0 to mark, and `at` does no bounds check.
  if (!grid.empty()) {
    Cell& reset = grid.at(rows::RESET_FOUNTAIN, 0);
    reset.mark = Mark::Reset;
    reset.shown = packColor(gridcolors::RESET_MARK);
    reset.set(cellflags::RESET_MARK | cellflags::DIMMED | cellflags::NOT_ALLOWED);
  }
  // The Reset Fountain mark set above survives this call, because column 0's defaults skip that
  // row.
  initializeColumn0(state);
}

void initializeColumn0(State& state) {
  Grid& grid = state.gridEls;
  if (grid.empty()) {
    Log::warn("\xE2\x9A\xA0\xEF\xB8\x8F Grid not ready for column 0 initialization");
    return;
  }
  for (int r = 0; r < ROW_COUNT; ++r) {
    if (r == rows::RESET_FOUNTAIN || isCategoryHeader(r)) continue;
    const RowKind kind = rowSpec(r).kind;
    const bool black = isLightRow(r) || kind == RowKind::SweepGroup || kind == RowKind::SweepChild;
    Cell& cell = grid.at(r, 0);
    const std::uint32_t rgb = black ? 0x000000 : gridcolors::HATCH_LIGHT;
    cell.color = packColor(rgb);
    cell.shown = packColor(rgb);
    cell.set(cellflags::HATCH);
    grid.setTooltip(r, 0, black ? "Black (#000000) - Initialization" : "Gray (#7A7A7A) - Initialization");
  }
}

void toggleCategory(State& state, int headerRow, std::optional<bool> open) {
  // Rows that are not category headers are ignored, so a caller may pass any row index.
  if (!isCategoryHeader(headerRow)) return;
  Grid& grid = state.gridEls;
  grid.setCategoryOpen(headerRow, open.value_or(!grid.categoryOpen(headerRow)));
}

void toggleGroup(State& state, int headRow) {
  if (!isGroupHead(headRow)) return;
  Grid& grid = state.gridEls;
  grid.setGroupOpen(headRow, !grid.groupOpen(headRow));
}

// A wave start wins over water in the same column. Otherwise one water row with a level above 0 is
// enough: levels 0, 0, 40 give Water, while a column whose levels are all 0 gives None. A column
// outside the grid also gives None.
CollapsedIndicator collapsedWaterIndicator(const State& state, int col) {
  const Grid& grid = state.gridEls;
  if (!grid.contains(rows::WAVE, col)) return CollapsedIndicator::None;
  if (grid.at(rows::WAVE, col).has(cellflags::WAVE_START)) return CollapsedIndicator::Wave;
  for (int r = rows::FIRST_WATER; r <= rows::CURTAIN; ++r) {
    if (!isWaterRow(r)) continue;
    const Cell& c = grid.at(r, col);
    if (c.hasWater() && c.water() > 0) return CollapsedIndicator::Water;
  }
  return CollapsedIndicator::None;
}

const char* collapsedIndicatorTooltip(CollapsedIndicator indicator) {
  switch (indicator) {
    case CollapsedIndicator::Wave: return "Wave active in this column";
    case CollapsedIndicator::Water: return "Water active in this column";
    default: return "";
  }
}

void invalidateCaches(CommandCache& cache, std::optional<int> col) {
  // A given column keeps cached commands before it; without one, nothing cached is kept.
  if (col) cache.invalidateFrom(*col);
  else cache.invalidateAll();
}

}  // namespace tival
