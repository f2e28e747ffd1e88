#include "editor/SweepControls.h"

#include "ctl/CtlTables.h"
#include "document/CellOps.h"
#include "editor/Editor.h"

namespace tival {
namespace {

constexpr int SWEEP_CHILD_ROWS[3] = {rows::SPEED, rows::DIRECTION, rows::DISTANCE};

bool isSweepChildRow(int row) { return row == rows::SPEED || row == rows::DIRECTION || row == rows::DISTANCE; }

// The value's name as the list and the tooltips show it.
std::string valueName(int row, char value) {
  if (row == rows::SPEED) return std::string(speedName(value).value_or(""));
  if (row == rows::DIRECTION) return value == 'T' ? "Together" : value == 'O' ? "Opposed" : "";
  if (row == rows::DISTANCE) return value == 'L' ? "Long" : value == 'S' ? "Short" : "";
  return {};
}

std::string undoLabel(int row, char value) {
  const char* what = row == rows::SPEED ? "Sweep Speed" : row == rows::DIRECTION ? "Sweep Direction" : "Sweep Distance";
  return what + std::string(BULLET) + valueName(row, value);
}

// Empties a sweep child cell; whether there was anything to empty.
bool clearChild(Grid& grid, int row, int col) {
  Cell& c = grid.at(row, col);
  const bool had = c.sweep != 0 || hasColor(c.shown) || hasColor(c.color);
  clearSweepValue(grid, row, col);
  c.shown = 0;
  c.color = 0;
  return had;
}

}  // namespace

SweepControls::SweepControls(Editor& editor) : editor_(editor), state_(editor.state()) {}

bool SweepControls::isChildCell(int row, int col) const {
  return isSweepChildRow(row) && state_.gridEls.contains(row, col);
}

bool SweepControls::isParentCell(int row, int col) const {
  return row == rows::SWEEP_CONTROLS && state_.gridEls.contains(row, col);
}

std::vector<SweepMenuItem> SweepControls::menuItems(int row) {
  std::vector<SweepMenuItem> items;
  if (row == rows::SPEED) {
    for (char v = '0'; v <= '7'; ++v) items.push_back({std::string(1, v) + " - " + valueName(row, v), v});
  } else if (row == rows::DIRECTION) {
    items = {{"Together", 'T'}, {"Opposed", 'O'}};
  } else if (row == rows::DISTANCE) {
    items = {{"Long", 'L'}, {"Short", 'S'}};
  }
  return items;
}

void SweepControls::openFor(int row, int col) {
  close();
  if (!isChildCell(row, col)) return;
  menu_ = SweepMenu{row, col, menuItems(row)};
  editor_.host().showSweepMenu(*menu_);
}

void SweepControls::close() {
  if (!menu_) return;
  menu_.reset();
  editor_.host().hideSweepMenu();
}

bool SweepControls::choose(int index) {
  if (!menu_ || index < 0 || index >= static_cast<int>(menu_->items.size())) return false;
  const SweepMenu menu = *menu_;
  close();
  return setValue(menu.row, menu.col, menu.items[static_cast<std::size_t>(index)].value);
}

bool SweepControls::setValue(int row, int col, char value) {
  if (!isChildCell(row, col) || valueName(row, value).empty()) return false;
  EditTransaction tx = editor_.begin(EditKind::Sweep, undoLabel(row, value));
  tx.touch(row, col);
  if (!setSweepValue(state_.gridEls, row, col, value)) return false;
  tx.previewAt(col);
  tx.commit();
  return true;
}

void SweepControls::clearChildCell(int row, int col) {
  if (!isChildCell(row, col)) return;
  EditTransaction tx = editor_.begin(EditKind::Sweep, "Clear Sweep Control");
  tx.touch(row, col);
  if (!clearChild(state_.gridEls, row, col)) return;
  tx.previewAt(col);
  tx.commit();
}

void SweepControls::clearAtCol(int col) {
  if (!isParentCell(rows::SWEEP_CONTROLS, col)) return;
  Grid& grid = state_.gridEls;
  bool any = false;
  for (int row : SWEEP_CHILD_ROWS) any |= grid.at(row, col).sweep != 0;
  if (!any) {
    // Nothing to undo, but a stale summary still goes.
    updateParent(col);
    editor_.host().looksChanged();
    return;
  }
  EditTransaction tx = editor_.begin(EditKind::Sweep, "Clear Sweep Controls");
  for (int row : SWEEP_CHILD_ROWS) tx.touch(row, col);
  for (int row : SWEEP_CHILD_ROWS) clearChild(grid, row, col);
  tx.previewAt(col);
  tx.commit();
}

void SweepControls::updateParent(int col) {
  updateSweepSummary(state_.gridEls, col);
  refreshSweepingIndicator(state_);
}

}  // namespace tival
