/*
 * Keeps Spout and Helix from running together and edits the values of the two function rows. A
 * water level holds from its cell until the next explicit level in the row, so whether a fixture
 * is active is worked out by scanning cells. The exclusion stores only the two row indices, and
 * the blocked look in the cells is derived from the levels, so it has to be redrawn after they
 * change.
 */
#include "document/WaterRules.h"

#include <algorithm>
#include <cctype>
#include <tuple>

#include "document/CellOps.h"
#include "document/GridModel.h"
#include "util/Log.h"

namespace tival {
namespace {

bool isBlockedTooltip(const std::string& text) {
  return text == SPOUT_BLOCKED_MESSAGE || text == HELIX_BLOCKED_MESSAGE;
}

}  // namespace

// --- Spout/Helix exclusion ----------------------------------------------------

void SpoutHelixExclusion::initialize() {
  // A missing row leaves -1, which turns the exclusion off: nothing is reported as active or
  // blocked, and redraws do nothing.
  spoutRow_ = getRowIndexByLabel("Spout").value_or(-1);
  helixRow_ = getRowIndexByLabel("Helix").value_or(-1);
  if (!isEnabled()) {
    Log::warn("\xE2\x9A\xA0\xEF\xB8\x8F SpoutHelixExclusion: Could not find Spout or Helix rows");
    return;
  }
  updateRowStates();
}

bool SpoutHelixExclusion::isActive(int row, int col) const {
  const Grid& g = state_.gridEls;
  // Walks back to the nearest explicit level. An explicit 0 ends the search as inactive, and so
  // does reaching the start without finding one. A column past the grid starts from the last
  // column.
  for (int c = std::min(col, g.cols() - 1); c >= 0; --c)
    if (const Cell& cell = g.at(row, c); cell.hasWater()) return cell.water() > 0;
  return false;
}

std::vector<bool> SpoutHelixExclusion::activeOver(int row, int c0, int c1) const {
  const Grid& g = state_.gridEls;
  std::vector<bool> out;
  if (c1 < c0) return out;
  out.reserve(static_cast<size_t>(c1 - c0 + 1));
  bool active = false;
  // Starts at column 0, not c0, because a level set earlier may still hold. With level 3 at column
  // 4 and 0 at column 7, the range 5..8 gives true, true, false, false.
  for (int c = 0; c <= c1 && c < g.cols(); ++c) {
    if (const Cell& cell = g.at(row, c); cell.hasWater()) active = cell.water() > 0;
    if (c >= c0) out.push_back(active);
  }
  // Columns past the grid's end carry on the last state, so the result has one entry per requested
  // column.
  out.resize(static_cast<size_t>(c1 - c0 + 1), active);
  return out;
}

SpoutHelixExclusion::ActiveAt SpoutHelixExclusion::getCurrentStateAtColumn(int col) const {
  if (!isEnabled()) return {};
  return {isActive(spoutRow_, col), isActive(helixRow_, col)};
}

bool SpoutHelixExclusion::isCellBlocked(int row, int col) const {
  if (!isEnabled() || (row != spoutRow_ && row != helixRow_)) return false;
  // A cell is blocked by the other fixture's state. The level being set is not known here, so
  // letting level 0 through is up to the caller.
  return isActive(row == spoutRow_ ? helixRow_ : spoutRow_, col);
}

void SpoutHelixExclusion::updateRowStatesFrom(int fromCol) {
  if (!isEnabled()) return;
  Grid& g = state_.gridEls;
  bool spoutActive = false, helixActive = false;
  for (int c = 0; c < g.cols(); ++c) {
    Cell& spout = g.at(spoutRow_, c);
    Cell& helix = g.at(helixRow_, c);
    if (spout.hasWater()) spoutActive = spout.water() > 0;
    if (helix.hasWater()) helixActive = helix.water() > 0;
    // Earlier columns are still read, since their levels decide the state at fromCol, but their
    // cells are not touched. With Helix at 3 in column 10 and 0 in column 20, Spout is blocked in
    // columns 10 to 19.
    if (c < fromCol) continue;
    const struct {
      int row;
      Cell* cell;
      bool blocked;
      const char* tooltip;
    } cells[] = {{spoutRow_, &spout, helixActive, SPOUT_BLOCKED_MESSAGE},
                 {helixRow_, &helix, spoutActive, HELIX_BLOCKED_MESSAGE}};
    for (const auto& x : cells) {
      Cell& cell = *x.cell;
      const bool wasBlocked = cell.has(cellflags::BLOCKED);
      if (!wasBlocked && !x.blocked) continue;
      // A cell that stays blocked keeps its look; only its sign and tooltip
      // may have been taken by a level edit since. Most of a long show's
      // cells are this case, so it must not cost a look-up per cell: a
      // Spout or Helix cell holds no out-of-line data but that tooltip, so
      // while it holds any, the tooltip is still there.
      if (wasBlocked && x.blocked && cell.mark != Mark::None && cell.has(cellflags::HAS_EXTRAS)) continue;
      cell.set(cellflags::BLOCKED, x.blocked);
      cell.set(cellflags::NOT_ALLOWED, x.blocked);
      // The sign shows only where no level digit does.
      if (x.blocked && cell.mark == Mark::None) cell.mark = Mark::Blocked;
      // Only the blocked sign is removed, so a level digit in the cell survives unblocking.
      if (!x.blocked && cell.mark == Mark::Blocked) cell.mark = Mark::None;
      if (x.blocked) g.setTooltip(x.row, c, x.tooltip);
      else if (c != 0 && isBlockedTooltip(g.tooltip(x.row, c))) g.setTooltip(x.row, c, "");
    }
  }
}

// --- Function rows -------------------------------------------------------------------

std::optional<int> parseFireworksValue(const std::string& text) {
  size_t b = text.find_first_not_of(" \t");
  size_t e = text.find_last_not_of(" \t");
  if (b == std::string::npos) return std::nullopt;
  const std::string t = text.substr(b, e - b + 1);
  // At most three digits keeps std::stoi from overflowing and refuses signs and decimals. " 42 "
  // gives 42 and "007" gives 7, while "256" passes here and fails the range check below.
  if (t.empty() || t.size() > 3 || !std::all_of(t.begin(), t.end(), [](unsigned char ch) { return std::isdigit(ch); }))
    return std::nullopt;
  const int v = std::stoi(t);
  if (v > 255) return std::nullopt;
  return v;
}

bool setFireworksValue(Grid& grid, int col, std::optional<int> value) {
  if (!grid.contains(rows::FIREWORKS_SYNC, col) || col == 0) return false;
  if (value && (*value < 0 || *value > 255)) return false;
  Cell& c = grid.at(rows::FIREWORKS_SYNC, col);
  // The flag tells a stored 0 from an empty cell, as the number is 0 in both.
  c.set(cellflags::HAS_FIREWORKS, value.has_value());
  c.fireworks = static_cast<std::uint8_t>(value.value_or(0));
  c.mark = value ? Mark::Fireworks : Mark::None;
  c.shown = value ? packColor(gridcolors::FIREWORKS_VALUE) : 0;
  return true;
}

bool toggleResetMark(Grid& g, int col) {
  if (col <= 0 || !g.contains(rows::RESET_FOUNTAIN, col)) return false;
  setResetMark(g, col, !g.at(rows::RESET_FOUNTAIN, col).has(cellflags::RESET_MARK));
  return true;
}

}  // namespace tival
