/*
 * Turns pointer presses, moves, releases and right-clicks on the grid into selections, drags and
 * undoable edits. A press picks the gesture from the cell's kind and the modifiers, and stores it
 * as a note, wave or cell drag, or as a growing selection. Moves update that gesture's target, and
 * the release carries it out and then runs the click if the pointer is still on the pressed cell.
 * Edits open a transaction, touch the cells they will alter, change the grid and commit, in that
 * order. While a selection is being dragged, a repeating timer scrolls the view near its edges.
 */
#include "editor/GridOps.h"

#include <algorithm>
#include <set>
#include <sstream>

#include "colour/ColorLib.h"
#include "document/CellOps.h"
#include "document/CommandCache.h"
#include "document/GridModel.h"
#include "document/WaterRules.h"
#include "editor/CellTools.h"
#include "editor/ColourOps.h"
#include "editor/ColumnPreview.h"
#include "editor/Editor.h"
#include "editor/WaveSelection.h"
#include "editor/RangeTransfer.h"
#include "editor/SweepControls.h"
#include "editor/Water.h"
#include "page/MessageBus.h"
#include "audio/WaveAnimationAPI.h"
#include "ports/Dialogs.h"
#include "ports/Scheduler.h"

namespace tival {
namespace {


bool isSweepChildRow(int row) { return row == rows::SPEED || row == rows::DIRECTION || row == rows::DISTANCE; }
// Only the Speed row of the sweep controls can be selected.
bool isUnselectableRow(int row) { return row == rows::DIRECTION || row == rows::DISTANCE; }

// A cell without extras counts as having no gradient, so callers need no null test of their own.
GradientRole gradientRole(const Grid& grid, int row, int col) {
  const CellExtras* e = grid.extras(row, col);
  return e ? e->gradientRole : GradientRole::None;
}

// Removes the level but leaves marks other than WaterLevel in place, so a blocked mark survives.
// The tooltip in column 0 is kept.
void clearLevel(Grid& grid, int row, int col) {
  Cell& c = grid.at(row, col);
  c.clearWater();
  if (c.mark == Mark::WaterLevel) c.mark = Mark::None;
  if (col != 0) grid.setTooltip(row, col, "");
}

// Everything a light cell shows: colour, look, text and gradient.
void clearLightCell(Grid& grid, int row, int col) {
  clearCellColor(grid, row, col);
  Cell& c = grid.at(row, col);
  // A blocked mark belongs to the exclusion rules and not to the light, so clearing the light must
  // not lift it.
  if (c.mark != Mark::Blocked) c.mark = Mark::None;
}

// The children emptied with their group parent by a single-cell clear.
std::vector<int> clearedChildren(int row) {
  // The loop relies on child rows following directly below their parent and stops at the first row
  // with another parent. Other rows give an empty list.
  if (row == rows::PEACOCK_LIGHTS || row == rows::SPOUT_HELIX_LIGHTS || row == rows::DOVE_LIGHTS) {
    std::vector<int> out;
    for (int r = row + 1; r < ROW_COUNT && rowSpec(r).parent == row; ++r) out.push_back(r);
    return out;
  }
  return {};
}

}  // namespace

GridOps::GridOps(Editor& editor)
    : editor_(editor),
      state_(editor.state()),
      water_(editor.water()),
      exclusion_(editor.exclusion()),
      dialogs_(editor.dialogs()),
      scheduler_(editor.scheduler()) {}

// The timer's callback holds this object's pointer, so it must be cancelled before the object goes
// away.
GridOps::~GridOps() { stopAutoScroll(); }

// The order of the tests decides cells that fit several kinds. An import marker on a water row is
// Import and not Water, and a light cell with a gradient role is Gradient and not Light. A Wave
// cell flagged as a start but without a stored config is neither WaveStart nor WaveStretch and
// falls through to the later tests.
CellKind GridOps::kindOf(int row, int col) const {
  const Grid& grid = state_.gridEls;
  const Cell& c = grid.at(row, col);
  if (row == rows::WATER_HEADER) return CellKind::Note;
  if (row == rows::SWEEP_CONTROLS) return CellKind::SweepParent;
  if (isSweepChildRow(row)) return CellKind::SweepChild;
  if (row == rows::WAVE && c.has(cellflags::WAVE_START)) {
    const CellExtras* e = grid.extras(row, col);
    if (e && e->waveConfig) return CellKind::WaveStart;
  }
  if (row == rows::WAVE && c.has(cellflags::WAVE_MARKED) && !c.has(cellflags::WAVE_START)) return CellKind::WaveStretch;
  if (c.has(cellflags::IMPORT_MARKER) || c.mark == Mark::ImportMarker) return CellKind::Import;
  if (isWaterRow(row)) return CellKind::Water;
  if (isLightRow(row) && gradientRole(grid, row, col) != GradientRole::None) return CellKind::Gradient;
  if (row == rows::RESET_FOUNTAIN) return CellKind::Reset;
  if (row == rows::FIREWORKS_SYNC) return CellKind::Fireworks;
  if (isLightRow(row)) return CellKind::Light;
  return CellKind::Header;
}

// --- Press ---------------------------------------------------------------------------

void GridOps::press(std::optional<CellPos> cell, PointerButton button, PointerMods mods) {
  // Forgetting the last press first means that a press which returns early below cannot be taken
  // for a click by release().
  pressCell_.reset();
  const bool left = button == PointerButton::Left;
  // Comes before the playback test, so a range can still be marked on the header row while the
  // song plays.
  if (state_.rangeSelection.active && cell && cell->row == rows::WATER_HEADER) {
    editor_.ranges().handleTimelineClick(cell->col);
    return;
  }
  if (!cell || !state_.gridEls.contains(cell->row, cell->col)) return;
  if (state_.isPlaying) return;
  const int row = cell->row, col = cell->col;
  WaveSelection& waveTools = editor_.waveSelection();
  // While an import is being placed, the Wave row belongs to it: a left press puts down the next
  // step and the other buttons are swallowed.
  if (row == rows::WAVE && waveTools.importInProgress()) {
    if (left) waveTools.applyNextStep(col);
    return;
  }
  // A sequence waiting to be pasted takes a press with any button. It returns before pressCell_ is
  // set, so no click follows.
  if (state_.sequenceReadyToPaste && state_.clip) {
    host().openSequencePastePopup(row, col);
    return;
  }
  // Only left presses are remembered, so the other buttons never lead to click(). The returns
  // further down still leave a click possible, because this is already set.
  if (left) pressCell_ = cell;
  const CellKind kind = kindOf(row, col);
  const Cell& c = state_.gridEls.at(row, col);
  const bool cmd = mods.cmdOrCtrl;
  auto hideMenu = [this] { host().hideLevelMenu(); };

  // A blocked cell starts no drag or selection, but releasing on it still runs click(), which
  // shows its column and seeks there.
  if (left && isWaterCategoryRow(row) && exclusion_.isCellBlocked(row, col)) return;
  // The parent row holds no values itself, so the drag carries copies of the three child values in
  // the order Speed, Direction, Distance. releaseMoveDrag() walks the rows in the same order.
  if (left && kind == CellKind::SweepParent && c.mark == Mark::SweepsSet) {
    MoveDrag d;
    d.kind = MoveDrag::Kind::Sweep;
    d.source = *cell;
    const int sweepRows[3] = {rows::SPEED, rows::DIRECTION, rows::DISTANCE};
    for (int i = 0; i < 3; ++i) d.sweep[i] = state_.gridEls.at(sweepRows[i], col).sweep;
    hideMenu();
    moveDrag_ = std::move(d);
    return;
  }
  // The Wave row's own selection, for the Wave Builder (Cmd/Ctrl keeps
  // the grid's drags of stretches and imports).
  if (left && !cmd && row == rows::WAVE) {
    hideMenu();
    waveTools.press(col, mods);
    return;
  }
  // Tested before the drags below, so Shift over a water level or a coloured light selects the
  // cell instead of moving it. It works with any button.
  if (mods.shift) {
    if (isUnselectableRow(row)) return;
    hideMenu();
    startSelection(*cell);
    return;
  }
  // A plain press on Speed opens its control at once, so selecting Speed cells takes Shift.
  if (left && kind == CellKind::SweepChild) {
    editor_.sweeps().openFor(row, col);
    return;
  }
  if (left && cmd && kind == CellKind::Note && c.mark == Mark::Note) {
    hideMenu();
    noteDrag_ = NoteDrag{col, noteText(state_.gridEls, col), std::nullopt};
    return;
  }
  // A negative waveStart or waveEnd means the bound is not stored; the pressed column then stands
  // in, giving a wave one column wide.
  if (left && cmd && kind == CellKind::WaveStart) {
    const WaveCellData& w = state_.gridEls.wave(col);
    const CellExtras* e = state_.gridEls.extras(row, col);
    hideMenu();
    waveDrag_ = WaveDrag{col, w.waveStart >= 0 ? w.waveStart : col, w.waveEnd >= 0 ? w.waveEnd : col,
                         e && e->waveConfig ? *e->waveConfig : std::string(), std::nullopt};
    changed();
    return;
  }
  // Needs no Cmd/Ctrl, unlike the import and light drags. A plain press on a filled water cell is
  // therefore a drag, and does not reach the level menu that releaseSelection() opens.
  if (left && isWaterRow(row) && c.hasWater()) {
    MoveDrag d;
    d.kind = MoveDrag::Kind::Water;
    d.source = *cell;
    d.level = c.water();
    hideMenu();
    moveDrag_ = std::move(d);
    changed();
    return;
  }
  if (left && cmd && kind == CellKind::Import) {
    MoveDrag d;
    d.kind = MoveDrag::Kind::Import;
    d.source = *cell;
    d.importStep = state_.gridEls.wave(col).importStep;
    if (const CellExtras* e = state_.gridEls.extras(row, col)) d.waveCtl = e->waveCtl;
    hideMenu();
    moveDrag_ = std::move(d);
    changed();
    return;
  }
  // Tests the cell's own colour, so a group child that merely shows its parent's colour cannot be
  // dragged.
  if (left && cmd && isLightRow(row) && hasColor(c.color)) {
    MoveDrag d;
    d.kind = MoveDrag::Kind::Lighting;
    d.source = *cell;
    d.color = c.color;
    d.shown = c.shown;
    hideMenu();
    moveDrag_ = std::move(d);
    changed();
    return;
  }
  if (left) {
    if (isUnselectableRow(row)) return;
    hideMenu();
    startSelection(*cell);
  }
}

void GridOps::startSelection(CellPos cell) {
  // The row is held to the last selectable one here and in updateSelectionTo(), so both corners of
  // the selection stay within the same limit.
  anchor_ = {std::min(cell.row, sel::maxRow(state_)), cell.col};
  selecting_ = true;
  selectionMoved_ = false;
  sel::set(state_, anchor_, anchor_);
  changed();
}

void GridOps::updateSelectionTo(CellPos cell) {
  const CellPos to{std::min(cell.row, sel::maxRow(state_)), cell.col};
  // Without this test, the small moves within one cell during a click would set selectionMoved_,
  // and releaseSelection() would no longer treat it as a single-cell press.
  if (to == state_.selection.end && state_.selection.active) return;
  sel::set(state_, anchor_, to);
  selectionMoved_ = true;
  changed();
}

// --- Move ----------------------------------------------------------------------------

bool GridOps::emptyForDrop(int row, int col) const {
  // A level of 0 counts as empty, so a drop may replace it; a level of 1 or more may not be
  // replaced.
  const Cell& c = state_.gridEls.at(row, col);
  if (c.hasWater() && c.water() > 0) return false;
  if (hasColor(c.color)) return false;
  if (c.has(cellflags::IMPORT_MARKER) || c.mark == Mark::ImportMarker) return false;
  return !exclusion_.isCellBlocked(row, col);
}

// Water may land on an occupied cell of its row and replaces the level there, while imports and
// lights need an empty one. The cell being dragged from is itself occupied, so for those two kinds
// hovering over the source gives no target.
bool GridOps::moveTargetAllowed(const MoveDrag& drag, CellPos cell) const {
  switch (drag.kind) {
    case MoveDrag::Kind::Sweep: return cell.row == rows::SWEEP_CONTROLS;
    case MoveDrag::Kind::Water: return cell.row == drag.source.row;
    case MoveDrag::Kind::Import:
    case MoveDrag::Kind::Lighting: return cell.row == drag.source.row && emptyForDrop(cell.row, cell.col);
  }
  return false;
}

void GridOps::move(std::optional<CellPos> cell, int x, int y) {
  // Kept for autoScrollTick(), which must know where the pointer rests when no further move events
  // arrive.
  lastX_ = x;
  lastY_ = y;
  // A position outside the grid is treated like no cell at all, which clears a drag's target.
  if (cell && !state_.gridEls.contains(cell->row, cell->col)) cell.reset();
  if (noteDrag_) {
    noteDrag_->target = cell && cell->row == rows::WATER_HEADER ? cell : std::nullopt;
    changed();
    return;
  }
  if (waveDrag_) {
    waveDrag_->target = cell && cell->row == rows::WAVE ? cell : std::nullopt;
    changed();
    return;
  }
  if (moveDrag_) {
    const std::optional<CellPos> target = cell && moveTargetAllowed(*moveDrag_, *cell) ? cell : std::nullopt;
    // Redraws only when the target changes, not on each pixel of movement.
    if (target != moveDrag_->target) {
      moveDrag_->target = target;
      changed();
    }
    return;
  }
  if (editor_.waveSelection().dragging()) {
    // Leaving the Wave row keeps the last column reached instead of ending the drag.
    if (cell && cell->row == rows::WAVE) editor_.waveSelection().dragTo(cell->col);
    return;
  }
  if (!selecting_) return;
  if (cell) updateSelectionTo(*cell);
  const auto [w, h] = host().areaSize();
  const bool nearEdge = x < AUTO_SCROLL_EDGE_PX || y < AUTO_SCROLL_EDGE_PX || x > w - AUTO_SCROLL_EDGE_PX ||
                        y > h - AUTO_SCROLL_EDGE_PX;
  // A timer id of 0 means none is running, so moves along the edge do not start a second one.
  if (nearEdge && !autoScrollTimer_) {
    autoScrollTimer_ = scheduler_.repeating(AUTO_SCROLL_MS, [this] { autoScrollTick(); });
  } else if (!nearEdge) {
    stopAutoScroll();
  }
}

void GridOps::autoScrollTick() {
  if (!selecting_) {
    stopAutoScroll();
    return;
  }
  const auto [w, h] = host().areaSize();
  int dx = 0, dy = 0;
  if (lastY_ < AUTO_SCROLL_EDGE_PX) dy = -AUTO_SCROLL_STEP_PX;
  else if (lastY_ > h - AUTO_SCROLL_EDGE_PX) dy = AUTO_SCROLL_STEP_PX;
  if (lastX_ < AUTO_SCROLL_EDGE_PX) dx = -AUTO_SCROLL_STEP_PX;
  else if (lastX_ > w - AUTO_SCROLL_EDGE_PX) dx = AUTO_SCROLL_STEP_PX;
  // After a scroll the resting pointer lies over a different cell, so the selection has to be
  // extended from here. When nothing scrolled, it stays as it is.
  if ((dx || dy) && host().scrollBy(dx, dy)) {
    if (auto cell = host().cellAt(lastX_, lastY_); cell && state_.gridEls.contains(cell->row, cell->col))
      updateSelectionTo(*cell);
  }
}

// May be called with no timer running; setting the id to 0 lets move() start a new one.
void GridOps::stopAutoScroll() {
  if (autoScrollTimer_) scheduler_.cancel(autoScrollTimer_);
  autoScrollTimer_ = 0;
}

// --- Release -------------------------------------------------------------------------

void GridOps::release(std::optional<CellPos> cell, PointerMods mods) {
  // Scrolling ends before the gesture is carried out, so no tick can extend the selection
  // afterwards.
  stopAutoScroll();
  editor_.waveSelection().release();
  if (cell && !state_.gridEls.contains(cell->row, cell->col)) cell.reset();
  if (noteDrag_) {
    const NoteDrag d = *noteDrag_;
    noteDrag_.reset();
    // A note dropped on its own column or off the header row stays where it was. Otherwise it
    // replaces the note at the target, and one undo brings back both texts.
    if (d.target && d.target->col != d.sourceCol) {
      EditTransaction tx = editor_.begin(EditKind::NoteMove);
      tx.touch(rows::WATER_HEADER, d.target->col);
      tx.touch(rows::WATER_HEADER, d.sourceCol);
      setNote(state_.gridEls, d.target->col, d.text);
      setNote(state_.gridEls, d.sourceCol, "");
      tx.commit();
    }
    changed();
  } else if (waveDrag_) {
    releaseWaveDrag();
  } else if (moveDrag_) {
    releaseMoveDrag();
  } else if (selecting_) {
    releaseSelection();
  }
  // The click comes after the gesture has ended, so one press on an empty water cell both opens
  // the level menu and moves the song position. Playback is tested again because it may have begun
  // since the press.
  const std::optional<CellPos> pressed = pressCell_;
  pressCell_.reset();
  if (pressed && cell && *pressed == *cell && !state_.isPlaying) click(*cell, mods);
}

void GridOps::releaseWaveDrag() {
  const WaveDrag d = *waveDrag_;
  waveDrag_.reset();
  changed();
  if (!d.target || d.target->col == d.sourceCol) return;
  Grid& grid = state_.gridEls;
  const int offset = d.target->col - d.sourceCol;
  const int newStart = d.waveStart + offset, newEnd = d.waveEnd + offset;
  std::vector<CellPos> cells;
  // The set merges the old and new columns where they overlap. A wave on 10 to 14 dragged from
  // column 10 to 13 has offset 3 and lands on 13 to 17, so columns 10 to 17 are each touched once.
  std::set<int> cols;
  for (int c = d.waveStart; c <= d.waveEnd; ++c) cols.insert(c);
  for (int c = newStart; c <= newEnd; ++c) cols.insert(c);
  for (int c : cols)
    if (grid.contains(rows::WAVE, c)) cells.push_back({rows::WAVE, c});
  EditTransaction tx = editor_.begin(EditKind::MoveWave, "Move wave" + std::string(BULLET) + "Row " + std::to_string(rows::WAVE));
  tx.touch(cells);
  // The old span must go before the new one is written; in the other order, a short move would
  // wipe the columns the two have in common.
  for (int c = d.waveStart; c <= d.waveEnd; ++c) clearWaveCell(grid, c);
  // Cells past the grid's end are left out.
  if (newStart < grid.cols()) setWaveSpanText(grid, newStart, newEnd, d.config);
  // When the new start lies outside the grid there is no column to show, so the old start is
  // previewed.
  tx.previewAt(grid.contains(rows::WAVE, newStart) ? newStart : d.waveStart);
  tx.commit();
}

void GridOps::releaseMoveDrag() {
  // The drag is copied and dropped first, so the redraw no longer shows it, even when the move
  // below is refused.
  const MoveDrag d = *moveDrag_;
  moveDrag_.reset();
  changed();
  if (!d.target || *d.target == d.source) return;
  Grid& grid = state_.gridEls;
  const int row = d.source.row, a = d.source.col, b = d.target->col;
  const std::string label = getRowLabel(row);
  switch (d.kind) {
    case MoveDrag::Kind::Sweep: {
      if (a == b) return;
      const int sweepRows[3] = {rows::SPEED, rows::DIRECTION, rows::DISTANCE};
      std::string tips[3];
      // Read before the loop clears the source cells, since the drag carries only the values.
      for (int i = 0; i < 3; ++i) tips[i] = grid.tooltip(sweepRows[i], a);
      std::vector<CellPos> cells;
      for (int r : sweepRows) cells.push_back({r, b});
      for (int r : sweepRows) cells.push_back({r, a});
      EditTransaction tx = editor_.begin(EditKind::SweepMove, "Move Sweep Controls" + std::string(BULLET) + "col " +
                                                                  std::to_string(a) + " \xE2\x86\x92 " + std::to_string(b));
      tx.touch(cells);
      for (int i = 0; i < 3; ++i) {
        const int r = sweepRows[i];
        // The target is cleared even when the source has no value for that row, so the target ends
        // up as an exact copy and does not keep a mix of old and new settings.
        clearSweepValue(grid, r, b);
        if (d.sweep[i] && setSweepValue(grid, r, b, d.sweep[i])) grid.setTooltip(r, b, tips[i]);
        clearSweepValue(grid, r, a);
      }
      tx.previewAt(b);
      tx.commit();
      // The drag ran on the parent row, but the selection goes to Speed, the one sweep row that
      // can be selected.
      sel::set(state_, {rows::SPEED, b}, {rows::SPEED, b});
      break;
    }
    case MoveDrag::Kind::Water: {
      // The level set and the clear are edits of their own; the move is a
      // third entry over both cells, so undoing it alone restores both.
      EditTransaction tx = editor_.begin(EditKind::MoveWater, "Move water" + std::string(BULLET) + label);
      tx.touch(row, b);
      tx.touch(row, a);
      water_.set(row, b, d.level);
      water_.clear(row, a);
      tx.commit();
      sel::set(state_, *d.target, *d.target);
      break;
    }
    case MoveDrag::Kind::Import: {
      EditTransaction tx = editor_.begin(EditKind::MoveImport, "Move import" + std::string(BULLET) + label);
      // The marker functions take only a column, so the Wave cells of both columns are recorded
      // along with those of the dragged row.
      tx.touch({{row, b}, {row, a}, {rows::WAVE, b}, {rows::WAVE, a}});
      clearImportMarker(grid, a);
      setImportMarker(grid, b, d.importStep, d.waveCtl);
      tx.previewAt(b);
      tx.commit();
      sel::set(state_, *d.target, *d.target);
      break;
    }
    case MoveDrag::Kind::Lighting: {
      EditTransaction tx = editor_.begin(EditKind::MoveLighting, "Move lighting" + std::string(BULLET) + label);
      tx.touch({{row, b}, {row, a}});
      Cell& target = grid.at(row, b);
      // Both colours move: color is the cell's own and shown is what it displays. The tooltip is
      // built anew from the own colour.
      target.color = d.color;
      target.shown = d.shown;
      grid.setTooltip(row, b, formatColor(colorRgb(d.color)));
      Cell& source = grid.at(row, a);
      source.color = 0;
      source.shown = 0;
      grid.setTooltip(row, a, "");
      tx.previewAt(b);
      tx.commit();
      sel::set(state_, *d.target, *d.target);
      break;
    }
  }
  changed();
}

void GridOps::releaseSelection() {
  selecting_ = false;
  const auto b = sel::bounds(state_);
  if (!b) return;
  const int row = b->r0, col = b->c0;
  // The selection never left its first cell, so it acts as a press on that cell. A Speed cell gets
  // here through Shift.
  if (!selectionMoved_) {
    const CellKind kind = kindOf(row, col);
    if (kind == CellKind::SweepChild) {
      editor_.sweeps().openFor(row, col);
    } else if (kind == CellKind::Water) {
      if (exclusion_.isCellBlocked(row, col)) {
        dialogs_.customAlert(row == exclusion_.getSpoutRowIndex() ? SPOUT_BLOCKED_MESSAGE : HELIX_BLOCKED_MESSAGE);
      } else {
        host().openLevelMenu(row, col);
      }
    }
    return;
  }
  // A drag along Speed over several columns opens the control for the last one: columns 4 to 9
  // open it at 9. A selection covering more rows opens nothing.
  if (b->r0 == b->r1 && b->r0 == rows::SPEED && b->c1 > b->c0) editor_.sweeps().openFor(rows::SPEED, b->c1);
}

// --- Click ---------------------------------------------------------------------------

bool GridOps::pickColour(CellPos cell, PointerMods mods) {
  const Grid& grid = state_.gridEls;
  const Cell& c = grid.at(cell.row, cell.col);
  // Returning true tells click() to skip the seek and the paint. Shift+Alt picks without the
  // eyedropper and takes only the cell's own colour, returning true even when there is none.
  if (mods.shift && mods.alt) {
    if (hasColor(c.color)) host().setCurrentColour(formatColor(colorRgb(c.color)));
    return true;
  }
  if (!state_.eyedropperActive) return false;
  if (kindOf(cell.row, cell.col) != CellKind::Water) {
    // Falls back to the displayed colour, so a group child whose own colour is 0 can still be
    // picked.
    const PackedColor found = hasColor(c.color) ? c.color : c.shown;
    if (hasColor(found)) host().setCurrentColour(formatColor(colorRgb(found)));
  }
  // The eyedropper is good for one click, whether or not it found a colour.
  state_.eyedropperActive = false;
  host().eyedropperEnded();
  return true;
}

bool GridOps::paintByClick(CellPos cell, const std::string& hex) {
  // Text that is not a colour leaves the cell alone and returns false, as does a paint that
  // changes nothing; click() then does not redraw the column.
  const auto parsed = ColorLib::parseRgb(hex);
  if (!parsed) return false;
  const std::uint32_t value = *parsed;
  Grid& grid = state_.gridEls;
  EditTransaction tx = editor_.begin(EditKind::ClickPaint);
  tx.touch(cell.row, cell.col);
  setCellColorWithTooltip(grid, cell.row, cell.col, value);
  Cell& c = grid.at(cell.row, cell.col);
  // The mark says that children are lit, which no longer fits once the parent has a colour of its
  // own.
  if (c.mark == Mark::ChildrenActive) c.mark = Mark::None;
  return tx.commit() > 0;
}

void GridOps::click(CellPos cell, PointerMods mods) {
  Grid& grid = state_.gridEls;
  const int row = cell.row, col = cell.col;
  const CellKind kind = kindOf(row, col);
  const GradientRole role = gradientRole(grid, row, col);
  // The middle and end cells of a gradient ignore clicks completely: no paint, no seek and no
  // preview.
  if (role == GradientRole::Middle || role == GradientRole::End) return;
  const bool plain = !mods.cmdOrCtrl && !mods.alt;
  // Column 0 is never painted by a click.
  const bool lightTarget = (kind == CellKind::Light || kind == CellKind::Gradient) && col > 0;
  const std::optional<std::string> colour = host().currentColour();

  // The palette's paint: one undo entry.
  if (host().paletteOpen() && colour && !state_.eyedropperActive && plain && lightTarget) {
    if (const auto parsed = ColorLib::parseRgb(*colour)) {
      const std::uint32_t value = *parsed;
      // The parent and its children are touched together, so one undo restores the whole group.
      // The parent is cells[0], which is why the loop over the children starts at 1.
      if (row == rows::SPOUT_HELIX_LIGHTS || row == rows::DOVE_LIGHTS) {
        std::vector<CellPos> cells{{row, col}};
        for (int r = row + 1; r < ROW_COUNT && rowSpec(r).parent == row; ++r) cells.push_back({r, col});
        EditTransaction tx = editor_.begin(EditKind::PaintGroup, "Paint" + std::string(BULLET) + getRowLabel(row));
        tx.touch(cells);
        setCellColorWithTooltip(grid, row, col, value);
        grid.at(row, col).mark = Mark::None;
        for (std::size_t i = 1; i < cells.size(); ++i) {
          // The children show the group's colour; the parent sends it.
          setCellColorWithTooltip(grid, cells[i].row, col, value);
          grid.at(cells[i].row, col).color = 0;
        }
        tx.commit();
      } else {
        editor_.colours().paintByClick(row, col, *colour);
      }
    }
  }

  const bool picked = pickColour(cell, mods);
  if (!picked) {
    refresh(col);
    state_.lastEditedColumn = col;
    // The cast keeps the fraction: at 10 columns per second, for example, column 25 is 2.5 s,
    // where whole-number division would give 2.
    host().seekTo(col / static_cast<double>(COLS_PER_SEC));
  }

  if (kind == CellKind::Reset) {
    if (col > 0) {
      EditTransaction tx = editor_.begin(EditKind::ResetMark);
      tx.touch(row, col);
      toggleResetMark(grid, col);
      tx.previewAt(col);
      tx.commit();
    }
  } else if (kind == CellKind::Fireworks) {
    editor_.cellTools().openDmxDialog(col);
  } else if (col == 0 && !state_.hasColumn0Data && !state_.isImportingFountain) {
    dialogs_.customAlert(COLUMN_0_RESERVED_MESSAGE);
  }

  // Click-to-paint from the current colour: not recorded for undo.
  // Group parents (Spout/Helix, Dove) are light cells too: a click paints
  // the parent cell itself, with or without the palette open.
  if (!picked && plain && lightTarget && colour) {
    // With the palette's paint just done the cell already holds the colour:
    // nothing changes, and the column shown above stands.
    if (paintByClick(cell, *colour)) refresh(col);
  }

  if (kind == CellKind::Note) editor_.cellTools().noteClicked(col);
  changed();
}

// --- Right-click ---------------------------------------------------------------------

void GridOps::contextMenu(std::optional<CellPos> cell, PointerMods mods) {
  if (state_.isPlaying) return;
  if (cell && !state_.gridEls.contains(cell->row, cell->col)) cell.reset();
  // press() has already opened the paste popup for this button, so the right-click must not clear
  // anything beneath it.
  if (state_.sequenceReadyToPaste && state_.clip) return;
  // Column 0 is only shown by a right-click; clearing there needs Cmd/Ctrl.
  if (cell && cell->col == 0 && !mods.cmdOrCtrl) {
    refresh(0);
    return;
  }
  // A selection wins over the cell under the pointer: it is cleared even when the right-click
  // lands outside it or off the grid.
  if (auto rect = sel::bounds(state_)) {
    host().hideLevelMenu();
    clearSelection(*rect);
    if (cell) refresh(cell->col);
    return;
  }
  if (!cell) return;
  const int row = cell->row, col = cell->col;
  const CellKind kind = kindOf(row, col);
  bool didChange = false;
  if (kind == CellKind::SweepChild) {
    // didChange stays false for the sweep rows, so the column is redrawn after the sweep tools
    // have done their work.
    editor_.sweeps().clearChildCell(row, col);
  } else if (kind == CellKind::SweepParent) {
    editor_.sweeps().clearAtCol(col);
  } else if (kind == CellKind::Gradient) {
    EditTransaction tx = editor_.begin(EditKind::Clear, "Clear" + std::string(BULLET) + getRowLabel(row));
    tx.touch(row, col);
    clearCellColor(state_.gridEls, row, col);
    tx.previewAt(col);
    didChange = tx.commit() > 0;
  } else {
    host().hideLevelMenu();
    didChange = clearSingleCell(row, col);
  }
  // A right-click that changed nothing still shows its column.
  if (!didChange) refresh(col);
  changed();
}

// True means the commit changed something and the column's preview needs no further help. The
// import and wave branches return false although they clear, so that contextMenu() redraws the
// column.
bool GridOps::clearSingleCell(int row, int col) {
  Grid& grid = state_.gridEls;
  const CellKind kind = kindOf(row, col);
  const Cell& c = grid.at(row, col);
  if (kind == CellKind::Reset && col == 0) return false;
  if (kind == CellKind::Import) {
    // Must run before clearImportMarker(), while the command text is still there. In "712-80
    // 750-10 abc", 712 is closed, 750 is out of range and "abc" has no dash. A word such as "-5"
    // has nothing before the dash, so the conversion throws and the word is skipped.
    if (const CellExtras* e = grid.extras(row, col)) {
      std::istringstream words(e->waveCtl);
      for (std::string word; words >> word;) {
        const auto dash = word.find('-');
        if (dash == std::string::npos) continue;
        int code = -1;
        try {
          code = std::stoi(word.substr(0, dash));
        } catch (const std::exception&) {
          continue;
        }
        if (code >= 700 && code <= 749) closeWaveValve(code);
      }
    }
    EditTransaction tx = editor_.begin(EditKind::ClearImport);
    tx.touch({{row, col}, {rows::WAVE, col}});
    clearImportMarker(grid, col);
    tx.commit();
    editor_.preview().updateDebugDisplay(col);
    return false;
  }
  // The last test catches a cell that carries the start mark but has no config, which kindOf()
  // does not report as WaveStart.
  if (kind == CellKind::WaveStart || kind == CellKind::WaveStretch || (row == rows::WAVE && c.mark == Mark::WaveStart)) {
    // The whole wave goes, through the wave tools; the right-click then
    // shows its column.
    editor_.waveSelection().removeWaveMarking(col);
    return false;
  }
  const std::string label = getRowLabel(row);
  const std::string description = "Clear" + std::string(BULLET) + label;
  EditTransaction tx = editor_.begin(EditKind::Clear, description);
  tx.previewAt(col);
  // A cell with a level loses just that and returns; the light clearing below is for the other
  // cells.
  if (c.hasWater()) {
    tx.touch(row, col);
    clearLevel(grid, row, col);
    return tx.commit() > 0;
  }
  // The children are touched and cleared with their parent, so they do not go on showing its
  // colour.
  std::vector<CellPos> cells{{row, col}};
  for (int child : clearedChildren(row)) cells.push_back({child, col});
  tx.touch(cells);
  for (const CellPos& p : cells) clearLightCell(grid, p.row, p.col);
  return tx.commit() > 0;
}

// --- Selection operations ------------------------------------------------------------

void GridOps::applyValueToSelection(int level) {
  const auto b = sel::bounds(state_);
  if (!b || level < 0 || level > 5) return;
  // When no cell took the level there is no edit to bring up a preview, so the rightmost column is
  // shown directly.
  if (water_.setOnRect(b->r0, b->c0, b->r1, b->c1, level) == 0) refresh(b->c1);
  changed();
}

void GridOps::clearSelection(std::optional<SelBounds> rect) {
  // Works on the rectangle passed in, or on the current selection when there is none.
  if (!rect) rect = sel::bounds(state_);
  if (!rect) return;
  Grid& grid = state_.gridEls;
  const int r0 = std::max(0, rect->r0), r1 = std::min(ROW_COUNT - 1, rect->r1);
  const int c0 = std::max(0, rect->c0), c1 = std::min(grid.cols() - 1, rect->c1);
  std::vector<CellPos> cells;
  std::set<std::pair<int, int>> queued;
  bool wavesCleared = false;
  // Keeps each cell once, in order. With a group parent and its first child selected over 2
  // columns, the child's 2 cells come up in both loops below but are queued once, so the count in
  // the undo text is right.
  auto queue = [&](int r, int c) {
    if (queued.insert({r, c}).second) cells.push_back({r, c});
  };
  for (int r = r0; r <= r1; ++r)
    for (int c = c0; c <= c1; ++c) queue(r, c);
  // The children of a selected group parent are cleared even when their rows lie outside the
  // rectangle.
  for (int parent : {rows::SPOUT_HELIX_LIGHTS, rows::DOVE_LIGHTS})
    if (parent >= r0 && parent <= r1)
      for (int child = parent + 1; child < ROW_COUNT && rowSpec(child).parent == parent; ++child)
        for (int c = c0; c <= c1; ++c) queue(child, c);
  EditTransaction tx = editor_.begin(EditKind::Clear, "Clear " + std::to_string(cells.size()) + " cell(s)");
  tx.touch(cells);
  for (const CellPos& p : cells) {
    const CellKind kind = kindOf(p.row, p.col);
    const Cell& c = grid.at(p.row, p.col);
    // Also catches Wave cells that have lost their flags but still store a start or end column.
    const bool hasWave = p.row == rows::WAVE && (c.has(cellflags::WAVE_MARKED) || c.has(cellflags::WAVE_START) ||
                                                 grid.wave(p.col).waveStart >= 0 || grid.wave(p.col).waveEnd >= 0);
    if (kind == CellKind::SweepChild) {
      clearSweepValue(grid, p.row, p.col);
    } else if (kind == CellKind::Water) {
      clearLevel(grid, p.row, p.col);
    } else if (kind == CellKind::Import) {
      clearImportMarker(grid, p.col);
    } else if (hasWave) {
      clearWaveCell(grid, p.col);
      // The animation and the wave selection are dealt with once after the commit, not for each
      // cell.
      wavesCleared = true;
    } else if (p.row != rows::WATER_HEADER && p.row != rows::RESET_FOUNTAIN && p.row != rows::FIREWORKS_SYNC &&
               !isCategoryHeader(p.row)) {
      // Notes, reset marks, fireworks cells and category headers fall through all the branches and
      // stay as they are, although they are counted and touched.
      clearLightCell(grid, p.row, p.col);
    }
  }
  // Each column's preview replaces the previous one, so the rightmost
  // column's is the one that stands.
  tx.previewAt(c1);
  tx.commit();
  if (wavesCleared) {
    // The wave animation may be absent, so it is tested before use.
    if (editor_.waves()) editor_.waves()->stopWaveAnimation();
    editor_.waveSelection().clearWaveSelection();
  }
  sel::clear(state_);
  changed();
}

// Goes further than clearSelection(): it lifts the blocked flag and applies the light clearing to
// every non-water row, headers included. It keeps to the rectangle and does not reach out to group
// children.
void GridOps::clearSelectionAndReset() {
  const auto b = sel::bounds(state_);
  if (!b) return;
  Grid& grid = state_.gridEls;
  const int c0 = std::max(0, b->c0), c1 = std::min(grid.cols() - 1, b->c1);
  std::vector<CellPos> cells;
  for (int r = std::max(0, b->r0); r <= std::min(ROW_COUNT - 1, b->r1); ++r)
    for (int c = c0; c <= c1; ++c) cells.push_back({r, c});
  EditTransaction tx =
      editor_.begin(EditKind::ClearReset, "Clear & Reset " + std::to_string(cells.size()) + " cell(s)");
  tx.touch(cells);
  for (const CellPos& p : cells) {
    Cell& c = grid.at(p.row, p.col);
    if (p.row == rows::WAVE) clearWaveCell(grid, p.col);
    c.set(cellflags::BLOCKED, false);
    if (isWaterRow(p.row)) {
      clearLevel(grid, p.row, p.col);
      // clearLevel() leaves the displayed colour alone, so it is reset here.
      c.shown = 0;
    } else {
      clearLightCell(grid, p.row, p.col);
    }
  }
  tx.previewAt(c1);
  tx.commit();
  sel::clear(state_);
  changed();
}

// --- Helpers -------------------------------------------------------------------------

void GridOps::refresh(int col) { editor_.preview().renderToColumn(col); }

void GridOps::closeWaveValve(int code) {
  // Sends value 0 to the code's address as a bus message, outside the edit transaction that clears
  // the marker.
  editor_.bus().post({{"type", "apply_ctl_command"},
                      {"source", "r25_import_sequence"},
                      {"target", "water"},
                      {"data", {{"address", code}, {"value", 0}}}});
}

void GridOps::changed() { host().looksChanged(); }

}  // namespace tival
