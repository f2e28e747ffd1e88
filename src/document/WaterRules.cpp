#include "document/WaterRules.h"

#include <algorithm>
#include <cctype>
#include <tuple>

#include "document/CellOps.h"
#include "document/GridModel.h"
#include "editor/Sel.h"
#include "ports/Dialogs.h"
#include "util/Log.h"

namespace tival {
namespace {

constexpr int MENU_OFFSET_PX = 6;
constexpr size_t BLOCKED_CELLS_LISTED = 5;

bool isBlockedTooltip(const std::string& text) {
  return text == SPOUT_BLOCKED_MESSAGE || text == HELIX_BLOCKED_MESSAGE;
}

}  // namespace

// --- Spout/Helix exclusion ----------------------------------------------------

void SpoutHelixExclusion::initialize() {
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
  for (int c = 0; c <= c1 && c < g.cols(); ++c) {
    if (const Cell& cell = g.at(row, c); cell.hasWater()) active = cell.water() > 0;
    if (c >= c0) out.push_back(active);
  }
  out.resize(static_cast<size_t>(c1 - c0 + 1), active);
  return out;
}

SpoutHelixExclusion::ActiveAt SpoutHelixExclusion::getCurrentStateAtColumn(int col) const {
  if (!isEnabled()) return {};
  return {isActive(spoutRow_, col), isActive(helixRow_, col)};
}

bool SpoutHelixExclusion::isCellBlocked(int row, int col) const {
  if (!isEnabled() || (row != spoutRow_ && row != helixRow_)) return false;
  return isActive(row == spoutRow_ ? helixRow_ : spoutRow_, col);
}

void SpoutHelixExclusion::updateRowStates() {
  if (!isEnabled()) return;
  Grid& g = state_.gridEls;
  bool spoutActive = false, helixActive = false;
  for (int c = 0; c < g.cols(); ++c) {
    Cell& spout = g.at(spoutRow_, c);
    Cell& helix = g.at(helixRow_, c);
    if (spout.hasWater()) spoutActive = spout.water() > 0;
    if (helix.hasWater()) helixActive = helix.water() > 0;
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
      cell.set(cellflags::BLOCKED, x.blocked);
      cell.set(cellflags::NOT_ALLOWED, x.blocked);
      // The sign shows only where no level digit does.
      if (x.blocked && cell.mark == Mark::None) cell.mark = Mark::Blocked;
      if (!x.blocked && cell.mark == Mark::Blocked) cell.mark = Mark::None;
      if (x.blocked) g.setTooltip(x.row, c, x.tooltip);
      else if (c != 0 && isBlockedTooltip(g.tooltip(x.row, c))) g.setTooltip(x.row, c, "");
    }
  }
}

// --- Water levels ----------------------------------------------------------------

bool Water::allow(int row, int col) const { return isWaterRow(row) && state_.gridEls.contains(row, col); }

void Water::applyLevel(int row, int col, std::optional<int> level) {
  Grid& g = state_.gridEls;
  Cell& cell = g.at(row, col);
  if (level) {
    cell.setWater(*level);
    cell.mark = Mark::WaterLevel;
  } else {
    cell.clearWater();
    if (cell.mark == Mark::WaterLevel) cell.mark = Mark::None;
    if (col != 0) g.setTooltip(row, col, "");
  }
}

std::string Water::describe(int row, std::optional<int> level) {
  const std::string label = getRowLabel(row);
  return level ? "Water \xE2\x80\xA2 " + label + " @ Level " + std::to_string(*level) : "Water clear \xE2\x80\xA2 " + label;
}

void Water::recorded(const std::string& description, const std::vector<CellPos>& cells,
                     const std::function<void()>& apply) {
  if (hooks_.recordUndo) hooks_.recordUndo(description, cells, apply);
  else apply();
}

int Water::setOnRect(int r0, int c0, int r1, int c1, int level) {
  if (level < 0 || level > 5) return 0;
  r0 = std::max(r0, 0);
  r1 = std::min(r1, ROW_COUNT - 1);
  c0 = std::max(c0, 0);
  c1 = std::min(c1, state_.gridEls.cols() - 1);
  int changed = 0;
  for (int r = r0; r <= r1; ++r) {
    if (!isWaterRow(r)) continue;
    for (int c = c0; c <= c1; ++c) {
      if (c == 0 && !state_.hasColumn0Data) continue;
      // Checked against the grid as it is now, so a Helix level set on an
      // earlier row of the rectangle already blocks the Spout cells.
      if (level > 0 && exclusion_.isCellBlocked(r, c)) {
        Log::warn(WATER_CONFLICT_MESSAGE);
        continue;
      }
      recorded(describe(r, level), {{r, c}}, [&] { applyLevel(r, c, level); });
      ++changed;
    }
  }
  if (changed > 0) {
    state_.hasUnsavedChanges = true;
    state_.lastEditedColumn = c1;
    exclusion_.updateRowStates();
    invalidateCaches(cache_, c0);
    if (hooks_.renderPreview) hooks_.renderPreview(c1);
  }
  return changed;
}

bool Water::set(int row, int col, std::optional<int> level) {
  if (!allow(row, col) || (level && (*level < 0 || *level > 5))) return false;
  if (col == 0 && !state_.hasColumn0Data && !state_.isImportingFountain) {
    dialogs_.customAlert(COLUMN_0_RESERVED_MESSAGE);
    return false;
  }
  if (state_.isImportingFountain) {
    applyLevel(row, col, level);
    return true;
  }
  if (level && *level > 0 && exclusion_.isCellBlocked(row, col)) {
    Log::warn(WATER_CONFLICT_MESSAGE);
    return false;
  }
  recorded(describe(row, level), {{row, col}}, [&] { applyLevel(row, col, level); });
  state_.hasUnsavedChanges = true;
  state_.lastEditedColumn = col;
  exclusion_.updateRowStates();
  invalidateCaches(cache_, col);
  if (hooks_.renderPreview) hooks_.renderPreview(col);
  return true;
}

void Water::applyToSelection(int level) {
  const Selection sel = state_.selection;
  if (!sel.active || level < 0 || level > 5) return;
  const int r0 = std::min(sel.start.row, sel.end.row), r1 = std::max(sel.start.row, sel.end.row);
  const int c0 = std::max(0, std::min(sel.start.col, sel.end.col));
  const int c1 = std::min(state_.gridEls.cols() - 1, std::max(sel.start.col, sel.end.col));
  std::vector<std::string> blocked;
  std::vector<CellPos> cells;  // every cell the level may reach, for the undo entry
  for (int r = std::max(r0, 0); r <= r1 && r < ROW_COUNT; ++r)
    if (isWaterRow(r))
      for (int c = c0; c <= c1; ++c)
        if (c != 0 || state_.hasColumn0Data) cells.push_back({r, c});
  int firstChanged = -1;
  auto apply = [&] {
    for (int r = std::max(r0, 0); r <= r1 && r < ROW_COUNT; ++r) {
      if (!isWaterRow(r)) continue;
      // The other fixture's activity over the selection, found once per row:
      // rows are done in order, so the Helix row is final before the Spout
      // row is checked against it.
      std::vector<bool> otherActive;
      const bool isExclusive =
          exclusion_.isEnabled() && (r == exclusion_.getSpoutRowIndex() || r == exclusion_.getHelixRowIndex());
      if (isExclusive && level > 0) {
        const int other =
            r == exclusion_.getSpoutRowIndex() ? exclusion_.getHelixRowIndex() : exclusion_.getSpoutRowIndex();
        otherActive = exclusion_.activeOver(other, c0, c1);
      }
      for (int c = c0; c <= c1; ++c) {
        if (c == 0 && !state_.hasColumn0Data) continue;
        if (!otherActive.empty() && otherActive[static_cast<size_t>(c - c0)]) {
          blocked.push_back(getRowLabel(r) + " at column " + std::to_string(c));
          continue;
        }
        applyLevel(r, c, level);
        if (firstChanged < 0 || c < firstChanged) firstChanged = c;
      }
    }
  };
  if (!cells.empty()) recorded("Water \xE2\x80\xA2 selection @ Level " + std::to_string(level), cells, apply);
  if (firstChanged >= 0) {
    state_.hasUnsavedChanges = true;
    state_.lastEditedColumn = firstChanged;
    exclusion_.updateRowStates();
    invalidateCaches(cache_, firstChanged);
    if (hooks_.renderPreview) hooks_.renderPreview(c0);
  }
  if (!blocked.empty()) {
    std::string message = "Cannot set water level on " + std::to_string(blocked.size()) +
                          " cell(s) due to Spout/Helix conflict:\n";
    for (size_t i = 0; i < std::min(blocked.size(), BLOCKED_CELLS_LISTED); ++i)
      message += (i ? "\n" : "") + blocked[i];
    if (blocked.size() > BLOCKED_CELLS_LISTED) message += "\n...";
    dialogs_.customAlert(message);
  }
  sel::clear(state_);
}

std::pair<int, int> Water::posForCell(int col, int rowTopPx) {
  return {WF_OFFSET + (col + 1) * COL_W + MENU_OFFSET_PX, rowTopPx - MENU_OFFSET_PX};
}

const Water::LevelMenu& Water::ensureMenu(int row, int col, int rowTopPx) {
  menu_ = LevelMenu{};
  if (!allow(row, col)) return menu_;
  menu_.isVisible = true;
  menu_.row = row;
  menu_.col = col;
  std::tie(menu_.x, menu_.y) = posForCell(col, rowTopPx);
  const bool isBlocked = exclusion_.isCellBlocked(row, col);
  for (int level = 5; level >= 0; --level) {
    LevelButton b{std::to_string(level), level, isBlocked && level > 0, ""};
    if (b.isDimmed) b.tooltip = LEVEL_BUTTON_BLOCKED_TOOLTIP;
    menu_.buttons.push_back(b);
  }
  if (state_.clip && !state_.clip->is_null())
    menu_.buttons.push_back(LevelButton{"\xF0\x9F\x93\x8B", -1, false, "Paste from clipboard"});
  return menu_;
}

void Water::hide() {
  menu_ = LevelMenu{};
  sel::clear(state_);
}

void Water::pressMenuButton(const LevelButton& button) {
  if (!menu_.isVisible) return;
  const int row = menu_.row, col = menu_.col;
  if (button.level < 0) {
    sel::set(state_, {row, col}, {row, col});
    if (hooks_.pasteAt) hooks_.pasteAt(row, col);
    menu_ = LevelMenu{};
    sel::clear(state_);
    return;
  }
  const int level = button.level;
  if (level > 0 && exclusion_.isCellBlocked(row, col)) {
    dialogs_.customAlert(row == exclusion_.getSpoutRowIndex() ? SPOUT_BLOCKED_MESSAGE : HELIX_BLOCKED_MESSAGE);
    hide();
    return;
  }
  if (state_.selection.active) {
    applyToSelection(level);
  } else if (!set(row, col, level) && level > 0 && (col != 0 || state_.hasColumn0Data)) {
    dialogs_.customAlert(WATER_CONFLICT_MESSAGE);
  }
  hide();
}

// --- Function rows -------------------------------------------------------------------

std::optional<int> parseFireworksValue(const std::string& text) {
  size_t b = text.find_first_not_of(" \t");
  size_t e = text.find_last_not_of(" \t");
  if (b == std::string::npos) return std::nullopt;
  const std::string t = text.substr(b, e - b + 1);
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
  c.set(cellflags::HAS_FIREWORKS, value.has_value());
  c.fireworks = static_cast<std::uint8_t>(value.value_or(0));
  c.mark = value ? Mark::Fireworks : Mark::None;
  c.shown = value ? packColor(gridcolors::FIREWORKS_VALUE) : 0;
  return true;
}

bool toggleResetMark(State& state, CommandCache& cache, int col) {
  Grid& g = state.gridEls;
  if (col <= 0 || !g.contains(rows::RESET_FOUNTAIN, col)) return false;
  setResetMark(g, col, !g.at(rows::RESET_FOUNTAIN, col).has(cellflags::RESET_MARK));
  state.hasUnsavedChanges = true;
  invalidateCaches(cache, col);
  return true;
}

}  // namespace tival
