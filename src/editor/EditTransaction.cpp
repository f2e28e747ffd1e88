#include "editor/EditTransaction.h"

#include <algorithm>
#include <array>

#include "document/CellOps.h"
#include "editor/Editor.h"

namespace tival {
namespace {

using namespace stage;

// One row per edit kind. A kind leaves a stage out only where the edit
// itself says so:
//  - a Fill sends no preview, and the colour tools refresh the peacock
//    indicators debounced, since keys repeat them in bursts;
//  - a Spout/Helix or Dove parent painted with its children, and a gradient
//    over a group head row, keep the heads as painted (no group parents);
//  - an undo or a redo updates the parents of restored module sides only;
//  - a DMX value is neither saved nor exported: it is only shown;
//  - removing a wave, or a cell of one, does not redraw the simulator (the
//    running wave animation is stopped instead).
// Kinds that are not recorded: the quick paint of a click, Fill, single notes,
// DMX values and reset marks are not undo steps; an undo, a redo and a load
// are not edits of their own (undo and redo move the entries they put back
// between the history's two stacks).
constexpr std::array<EditRule, 33> RULES{{
    {EditKind::Paint, "paint", true, false, false, ALL, GroupScope::AnyLightRow},
    {EditKind::PaintGroup, "paint", true, false, false, ALL & ~GROUP_PARENTS, GroupScope::AnyLightRow},
    {EditKind::ClickPaint, "paint", false, false, false, ALL, GroupScope::AnyLightRow},
    {EditKind::Fill, "fill", false, false, false, (ALL & ~PREVIEW & ~PEACOCK) | PEACOCK_LATER, GroupScope::AnyLightRow},
    {EditKind::Fade, "fade", true, false, false, (ALL & ~GROUP_PARENTS & ~PEACOCK) | PEACOCK_LATER, GroupScope::AnyLightRow},
    {EditKind::Gradient, "gradient", true, false, false, (ALL & ~PEACOCK) | PEACOCK_LATER, GroupScope::AnyLightRow},
    {EditKind::GradientOverHeads, "gradient", true, false, false, (ALL & ~GROUP_PARENTS & ~PEACOCK) | PEACOCK_LATER,
     GroupScope::AnyLightRow},
    {EditKind::Water, "water", true, false, false, ALL, GroupScope::AnyLightRow},
    {EditKind::WaterEach, "water", true, true, false, ALL, GroupScope::AnyLightRow},
    {EditKind::WaterSelection, "water", true, false, false, ALL, GroupScope::AnyLightRow},
    {EditKind::Sweep, "sweep", true, false, false, ALL, GroupScope::AnyLightRow},
    {EditKind::SweepMove, "sweep", true, false, false, ALL, GroupScope::AnyLightRow},
    {EditKind::MoveWave, "move", true, false, false, ALL, GroupScope::AnyLightRow},
    {EditKind::MoveWater, "move", true, false, false, ALL, GroupScope::AnyLightRow},
    {EditKind::MoveImport, "move", true, false, false, ALL, GroupScope::AnyLightRow},
    {EditKind::MoveLighting, "move", true, false, false, ALL, GroupScope::AnyLightRow},
    {EditKind::NoteMove, "note", false, false, false, ALL, GroupScope::AnyLightRow},
    {EditKind::Note, "note", false, false, false, ALL, GroupScope::AnyLightRow},
    {EditKind::LyricNotes, "note", true, false, false, ALL, GroupScope::AnyLightRow},
    {EditKind::Dmx, "dmx", false, false, false, REDRAW, GroupScope::AnyLightRow},
    {EditKind::ResetMark, "reset", false, false, false, ALL, GroupScope::AnyLightRow},
    {EditKind::ClearImport, "clear", false, false, false, ALL, GroupScope::AnyLightRow},
    {EditKind::Clear, "clear", true, false, false, ALL, GroupScope::AnyLightRow},
    {EditKind::ClearReset, "clear-reset", true, false, false, ALL, GroupScope::AnyLightRow},
    {EditKind::Paste, "paste", true, false, true, ALL, GroupScope::AnyLightRow},
    {EditKind::PasteRange, "paste-range", true, false, true, ALL, GroupScope::AnyLightRow},
    {EditKind::AddWave, "wave", true, false, false, ALL, GroupScope::AnyLightRow},
    {EditKind::RemoveWave, "wave", true, false, false, ALL & ~PREVIEW, GroupScope::AnyLightRow},
    {EditKind::UnmarkWaveCell, "wave", true, false, false, ALL & ~PREVIEW, GroupScope::AnyLightRow},
    {EditKind::WaveStep, "wave", true, false, false, ALL, GroupScope::AnyLightRow},
    {EditKind::Undo, "undo", false, false, false, ALL, GroupScope::ModuleChild},
    {EditKind::Redo, "redo", false, false, false, ALL, GroupScope::ModuleChild},
    {EditKind::Load, "load", false, false, false, ALL & ~GROUP_PARENTS & ~PARENT_TRANSITIONS, GroupScope::AnyLightRow},
}};

constexpr bool rulesInKindOrder() {
  for (std::size_t i = 0; i < RULES.size(); ++i)
    if (static_cast<std::size_t>(RULES[i].kind) != i) return false;
  return true;
}
static_assert(rulesInKindOrder(), "one rule per EditKind, in the enum's order");

std::int64_t keyOf(int row, int col) { return (static_cast<std::int64_t>(col) << 8) | row; }

}  // namespace

const EditRule& editRule(EditKind kind) { return RULES[static_cast<std::size_t>(kind)]; }

EditTransaction::EditTransaction(Editor& editor, EditKind kind, std::string label)
    : editor_(&editor), kind_(kind), label_(std::move(label)) {}

EditTransaction::EditTransaction(EditTransaction&& other) noexcept
    : editor_(other.editor_),
      kind_(other.kind_),
      label_(std::move(other.label_)),
      before_(std::move(other.before_)),
      known_(std::move(other.known_)),
      index_(std::move(other.index_)),
      cellLabels_(std::move(other.cellLabels_)),
      previewCol_(other.previewCol_),
      span0_(other.span0_),
      span1_(other.span1_),
      open_(other.open_) {
  other.open_ = false;
}

EditTransaction::~EditTransaction() {
  if (open_) rollback();
}

void EditTransaction::touchSnapshot(int row, int col) {
  // Kinds that list every touched cell keep a change per touch, the same
  // cell again included; the others keep the first "before" of a cell.
  if (!editRule(kind_).keepsEveryTouchedCell) {
    const auto [it, isNew] = index_.try_emplace(keyOf(row, col), before_.size());
    if (!isNew) return;
    if (auto s = History::snapshotCell(editor_->state(), row, col)) {
      before_.push_back(std::move(*s));
    } else {
      index_.erase(it);
    }
    return;
  }
  if (auto s = History::snapshotCell(editor_->state(), row, col)) before_.push_back(std::move(*s));
}

void EditTransaction::touch(int row, int col) {
  if (open_) touchSnapshot(row, col);
}

void EditTransaction::touchChanged(int row, int col) {
  if (open_) known_.push_back({row, col});
}

void EditTransaction::touch(const std::vector<CellPos>& cells) {
  if (!open_) return;
  before_.reserve(before_.size() + cells.size());
  for (const CellPos& p : cells) touchSnapshot(p.row, p.col);
}

void EditTransaction::labelCell(int row, int col, std::string label) {
  cellLabels_[keyOf(row, col)] = std::move(label);
}

void EditTransaction::rollback() {
  if (!open_) return;
  open_ = false;
  for (auto it = before_.rbegin(); it != before_.rend(); ++it) History::applySnapshot(editor_->state(), *it);
}

// The before snapshots move into the changes: an edit of thousands of
// cells copies none of their texts.
std::vector<HistoryChange> EditTransaction::takeChanges(bool keepEvery) {
  std::vector<HistoryChange> changes;
  changes.reserve(before_.size());
  bool anyChanged = false;
  for (CellSnapshot& before : before_) {
    auto after = History::snapshotCell(editor_->state(), before.row, before.col);
    if (!after) continue;
    const bool changed = !History::sameCell(before, *after);
    anyChanged |= changed;
    if (changed || keepEvery) {
      const int row = before.row, col = before.col;
      changes.push_back({row, col, std::move(before), std::move(*after)});
    }
  }
  if (!anyChanged) changes.clear();
  before_.clear();
  return changes;
}

int EditTransaction::commit() {
  if (!open_) return 0;
  const EditRule& rule = editRule(kind_);
  open_ = false;
  std::vector<CellPos> cells;
  cells.reserve(before_.size() + known_.size());
  for (const CellSnapshot& b : before_) cells.push_back({b.row, b.col});
  cells.insert(cells.end(), known_.begin(), known_.end());
  editor_->runCellStages(rule, cells, span0_, span1_);
  std::vector<HistoryChange> changes = takeChanges(rule.keepsEveryTouchedCell);
  const int changed = static_cast<int>(changes.size() + known_.size());
  if (changed == 0) return 0;
  if (rule.isRecorded) {
    History& history = editor_->history();
    if (rule.isEntryPerCell) {
      for (HistoryChange& c : changes) {
        const auto label = cellLabels_.find(keyOf(c.row, c.col));
        history.record(rule.historyType, label != cellLabels_.end() ? label->second : label_, {std::move(c)});
      }
    } else {
      history.record(rule.historyType, label_, std::move(changes));
    }
  }
  editor_->runAfterStages(rule, cells, previewCol_, span0_, span1_);
  return changed;
}

}  // namespace tival
