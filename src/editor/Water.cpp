/*
 * Writes water levels into the grid and runs the level menu beside a water cell. Outside an
 * import, set, setOnRect and applyToSelection check their cells and wrap the writes in an edit,
 * while applyLevel does the bare write for them. They refuse a level above 0 where the Spout/Helix
 * exclusion blocks the cell; 0 passes. A press on a level button goes to applyToSelection when a
 * selection is active, otherwise to set, and ends with menu and selection cleared.
 */
#include "editor/Water.h"

#include <algorithm>
#include <tuple>

#include "editor/Editor.h"
#include "editor/Sel.h"
#include "ports/Dialogs.h"
#include "util/Log.h"

namespace tival {
namespace {

constexpr int MENU_OFFSET_PX = 6;
constexpr size_t BLOCKED_CELLS_LISTED = 5;

}  // namespace

Water::Water(Editor& editor) : editor_(editor), state_(editor.state()) {}

bool Water::allow(int row, int col) const { return isWaterRow(row) && state_.gridEls.contains(row, col); }

// Has no edit, range check or conflict check of its own; the callers decide what is needed. Level
// 0 is a value the cell keeps together with its mark, whereas no level removes both.
void Water::applyLevel(int row, int col, std::optional<int> level) {
  Grid& g = state_.gridEls;
  Cell& cell = g.at(row, col);
  if (level) {
    cell.setWater(*level);
    cell.mark = Mark::WaterLevel;
  } else {
    cell.clearWater();
    // A mark of another kind stays, as it does not belong to the water level.
    if (cell.mark == Mark::WaterLevel) cell.mark = Mark::None;
    if (col != 0) g.setTooltip(row, col, "");
  }
}

std::string Water::describe(int row, std::optional<int> level) {
  const std::string label = getRowLabel(row);
  return level ? "Water \xE2\x80\xA2 " + label + " @ Level " + std::to_string(*level) : "Water clear \xE2\x80\xA2 " + label;
}

int Water::setOnRect(int r0, int c0, int r1, int c1, int level) {
  if (level < 0 || level > 5) return 0;
  // Parts outside the grid are cut off. A reversed rectangle matches no cell, as the corners are
  // not swapped.
  r0 = std::max(r0, 0);
  r1 = std::min(r1, ROW_COUNT - 1);
  c0 = std::max(c0, 0);
  c1 = std::min(c1, state_.gridEls.cols() - 1);
  EditTransaction tx = editor_.begin(EditKind::WaterEach);
  int changed = 0;
  for (int r = r0; r <= r1; ++r) {
    if (!isWaterRow(r)) continue;
    for (int c = c0; c <= c1; ++c) {
      if (c == 0 && !state_.hasColumn0Data) continue;
      // Checked against the grid as it is now, so a Helix level set on an
      // earlier row of the rectangle already blocks the Spout cells.
      if (level > 0 && editor_.exclusion().isCellBlocked(r, c)) {
        Log::warn(WATER_CONFLICT_MESSAGE);
        continue;
      }
      tx.touch(r, c);
      tx.labelCell(r, c, describe(r, level));
      applyLevel(r, c, level);
      ++changed;
    }
  }
  if (changed > 0) {
    state_.lastEditedColumn = c1;
    tx.previewAt(c1);
  }
  tx.commit();
  return changed;
}

bool Water::set(int row, int col, std::optional<int> level) {
  if (!allow(row, col) || (level && (*level < 0 || *level > 5))) return false;
  if (col == 0 && !state_.hasColumn0Data && !state_.isImportingFountain) {
    editor_.dialogs().customAlert(COLUMN_0_RESERVED_MESSAGE);
    return false;
  }
  // An import writes straight into the grid, with no conflict check, undo entry or preview; it may
  // also fill column 0.
  if (state_.isImportingFountain) {
    applyLevel(row, col, level);
    return true;
  }
  if (level && *level > 0 && editor_.exclusion().isCellBlocked(row, col)) {
    Log::warn(WATER_CONFLICT_MESSAGE);
    return false;
  }
  EditTransaction tx = editor_.begin(EditKind::Water, describe(row, level));
  tx.touch(row, col);
  applyLevel(row, col, level);
  tx.previewAt(col);
  tx.commit();
  state_.lastEditedColumn = col;
  return true;
}

void Water::applyToSelection(int level) {
  const Selection sel = state_.selection;
  if (!sel.active || level < 0 || level > 5) return;
  SpoutHelixExclusion& exclusion = editor_.exclusion();
  // The start may lie below or to the right of the end, so the corners are sorted first.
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
  EditTransaction tx = editor_.begin(EditKind::WaterSelection, "Water \xE2\x80\xA2 selection @ Level " + std::to_string(level));
  // Cells that turn out blocked are touched as well, because blocking is only found out row by row
  // below.
  tx.touch(cells);
  for (int r = std::max(r0, 0); r <= r1 && r < ROW_COUNT; ++r) {
    if (!isWaterRow(r)) continue;
    // The other fixture's activity over the selection, found once per row:
    // rows are done in order, so the Helix row is final before the Spout
    // row is checked against it.
    std::vector<bool> otherActive;
    // For a row outside the pair, or for level 0, otherActive stays empty, which reads as nothing
    // blocked.
    const bool isExclusive =
        exclusion.isEnabled() && (r == exclusion.getSpoutRowIndex() || r == exclusion.getHelixRowIndex());
    if (isExclusive && level > 0) {
      const int other = r == exclusion.getSpoutRowIndex() ? exclusion.getHelixRowIndex() : exclusion.getSpoutRowIndex();
      otherActive = exclusion.activeOver(other, c0, c1);
    }
    for (int c = c0; c <= c1; ++c) {
      if (c == 0 && !state_.hasColumn0Data) continue;
      // Entry 0 belongs to c0: with c0 = 4, column 7 is looked up at index 3.
      if (!otherActive.empty() && otherActive[static_cast<size_t>(c - c0)]) {
        blocked.push_back(getRowLabel(r) + " at column " + std::to_string(c));
        continue;
      }
      applyLevel(r, c, level);
      // Blocked cells can make rows start at different columns, so the smallest is kept.
      if (firstChanged < 0 || c < firstChanged) firstChanged = c;
    }
  }
  if (firstChanged >= 0) {
    state_.lastEditedColumn = firstChanged;
    tx.previewAt(c0);
  }
  tx.commit();
  if (!blocked.empty()) {
    std::string message = "Cannot set water level on " + std::to_string(blocked.size()) +
                          " cell(s) due to Spout/Helix conflict:\n";
    for (size_t i = 0; i < std::min(blocked.size(), BLOCKED_CELLS_LISTED); ++i)
      message += (i ? "\n" : "") + blocked[i];
    if (blocked.size() > BLOCKED_CELLS_LISTED) message += "\n...";
    editor_.dialogs().customAlert(message);
  }
  // A name before :: is looked up among namespaces and types only, so the local sel does not hide
  // the namespace.
  sel::clear(state_);
}

std::pair<int, int> Water::posForCell(int col, int rowTopPx) {
  return {WF_OFFSET + (col + 1) * COL_W + MENU_OFFSET_PX, rowTopPx - MENU_OFFSET_PX};
}

const Water::LevelMenu& Water::ensureMenu(int row, int col, int rowTopPx) {
  // Starting from an empty menu, a cell that allow refuses leaves an invisible one without
  // buttons.
  menu_ = LevelMenu{};
  if (!allow(row, col)) return menu_;
  menu_.isVisible = true;
  menu_.row = row;
  menu_.col = col;
  std::tie(menu_.x, menu_.y) = posForCell(col, rowTopPx);
  const bool isBlocked = editor_.exclusion().isCellBlocked(row, col);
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
    // Pastes at the menu's cell even when a wider selection was active.
    sel::set(state_, {row, col}, {row, col});
    editor_.pasteSelection();
    menu_ = LevelMenu{};
    sel::clear(state_);
    return;
  }
  // The button may be an element of menu_.buttons, which hide() empties, so its level is copied
  // before.
  const int level = button.level;
  // The menu's own cell decides here, so a block on it stops the press for the whole selection.
  if (level > 0 && editor_.exclusion().isCellBlocked(row, col)) {
    editor_.dialogs().customAlert(row == editor_.exclusion().getSpoutRowIndex() ? SPOUT_BLOCKED_MESSAGE : HELIX_BLOCKED_MESSAGE);
    hide();
    return;
  }
  if (state_.selection.active) {
    applyToSelection(level);
  } else if (!set(row, col, level) && level > 0 && (col != 0 || state_.hasColumn0Data)) {
    // set has already shown a message for a reserved column 0, so the condition leaves that case
    // out; a refused 0 stays silent.
    editor_.dialogs().customAlert(WATER_CONFLICT_MESSAGE);
  }
  hide();
}

}  // namespace tival
