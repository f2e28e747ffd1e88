#include "editor/EditTransaction.h"

#include <algorithm>
#include <array>
#include <set>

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
//  - an undo updates the parents of restored module sides only.
// Kinds that are not recorded: the quick paint of a click, Fill, notes,
// DMX values and reset marks are not undo steps; an undo and a load are not
// edits of their own.
constexpr std::array<EditRule, 27> RULES{{
    {EditKind::Paint, "paint", true, false, ALL, GroupScope::AnyLightRow},
    {EditKind::PaintGroup, "paint", true, false, ALL & ~GROUP_PARENTS, GroupScope::AnyLightRow},
    {EditKind::ClickPaint, "paint", false, false, ALL, GroupScope::AnyLightRow},
    {EditKind::Fill, "fill", false, false, (ALL & ~PREVIEW & ~PEACOCK) | PEACOCK_LATER, GroupScope::AnyLightRow},
    {EditKind::Fade, "fade", true, false, (ALL & ~GROUP_PARENTS & ~PEACOCK) | PEACOCK_LATER, GroupScope::AnyLightRow},
    {EditKind::Gradient, "gradient", true, false, (ALL & ~PEACOCK) | PEACOCK_LATER, GroupScope::AnyLightRow},
    {EditKind::GradientOverHeads, "gradient", true, false, (ALL & ~GROUP_PARENTS & ~PEACOCK) | PEACOCK_LATER,
     GroupScope::AnyLightRow},
    {EditKind::Water, "water", true, false, ALL, GroupScope::AnyLightRow},
    {EditKind::WaterEach, "water", true, true, ALL, GroupScope::AnyLightRow},
    {EditKind::WaterSelection, "water", true, false, ALL, GroupScope::AnyLightRow},
    {EditKind::Sweep, "sweep", true, false, ALL, GroupScope::AnyLightRow},
    {EditKind::SweepMove, "sweep", true, false, ALL, GroupScope::AnyLightRow},
    {EditKind::MoveWave, "move", true, false, ALL, GroupScope::AnyLightRow},
    {EditKind::MoveWater, "move", true, false, ALL, GroupScope::AnyLightRow},
    {EditKind::MoveImport, "move", true, false, ALL, GroupScope::AnyLightRow},
    {EditKind::MoveLighting, "move", true, false, ALL, GroupScope::AnyLightRow},
    {EditKind::NoteMove, "note", false, false, ALL, GroupScope::AnyLightRow},
    {EditKind::Note, "note", false, false, ALL, GroupScope::AnyLightRow},
    {EditKind::Dmx, "dmx", false, false, ALL, GroupScope::AnyLightRow},
    {EditKind::ResetMark, "reset", false, false, ALL, GroupScope::AnyLightRow},
    {EditKind::ClearImport, "clear", false, false, ALL, GroupScope::AnyLightRow},
    {EditKind::Clear, "clear", true, false, ALL, GroupScope::AnyLightRow},
    {EditKind::ClearReset, "clear-reset", true, false, ALL, GroupScope::AnyLightRow},
    {EditKind::Paste, "paste", true, false, ALL, GroupScope::AnyLightRow},
    {EditKind::PasteRange, "paste-range", true, false, ALL, GroupScope::AnyLightRow},
    {EditKind::Undo, "undo", false, false, ALL, GroupScope::ModuleChild},
    {EditKind::Load, "load", false, false, ALL & ~GROUP_PARENTS & ~PARENT_TRANSITIONS, GroupScope::AnyLightRow},
}};

constexpr bool rulesInKindOrder() {
  for (std::size_t i = 0; i < RULES.size(); ++i)
    if (static_cast<std::size_t>(RULES[i].kind) != i) return false;
  return true;
}
static_assert(rulesInKindOrder(), "one rule per EditKind, in the enum's order");

std::int64_t keyOf(int row, int col) { return (static_cast<std::int64_t>(col) << 8) | row; }

bool isModuleChildRow(int row) {
  const RowSpec& info = rowSpec(row);
  return info.kind == RowKind::LightChild && info.parent >= rows::MODULE_1 && info.parent < rows::PEACOCK_LIGHTS;
}

}  // namespace

const EditRule& editRule(EditKind kind) { return RULES[static_cast<std::size_t>(kind)]; }

EditTransaction::EditTransaction(Editor& editor, EditKind kind, std::string label)
    : editor_(&editor), kind_(kind), label_(std::move(label)) {}

EditTransaction::EditTransaction(EditTransaction&& other) noexcept
    : editor_(other.editor_),
      kind_(other.kind_),
      label_(std::move(other.label_)),
      before_(std::move(other.before_)),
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
  const auto [it, isNew] = index_.try_emplace(keyOf(row, col), before_.size());
  if (!isNew) return;  // the first "before" stands
  if (auto s = History::snapshotCell(editor_->state(), row, col)) {
    before_.push_back(std::move(*s));
  } else {
    index_.erase(it);
  }
}

void EditTransaction::touch(int row, int col) {
  if (open_) touchSnapshot(row, col);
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

// The group heads the cell stages may write, touched now so that their
// "before" is taken while they are still as they were.
void EditTransaction::touchStageCells() {
  const EditRule& rule = editRule(kind_);
  const std::size_t n = before_.size();
  if (rule.stages & stage::GROUP_PARENTS) {
    std::set<int> cols;
    for (std::size_t i = 0; i < n; ++i) {
      const int row = before_[i].row;
      const bool counts = rule.groupScope == GroupScope::ModuleChild ? isModuleChildRow(row) : isLightRow(row);
      if (counts) cols.insert(before_[i].col);
    }
    for (int col : cols)
      for (int head = 0; head < ROW_COUNT; ++head)
        if (rowSpec(head).kind == RowKind::LightGroup) touchSnapshot(head, col);
  }
  if ((rule.stages & stage::PARENT_TRANSITIONS) && span0_ && span1_) {
    const int last = std::min(*span1_ + 1, editor_->state().gridEls.cols() - 1);
    for (int c = std::max(0, *span0_); c <= last; ++c)
      for (int n7 = 0; n7 < 7; ++n7) touchSnapshot(rows::MODULE_1 + 3 * n7, c);
  }
}

std::vector<HistoryChange> EditTransaction::changedCells() const {
  std::vector<HistoryChange> changes;
  for (const CellSnapshot& before : before_) {
    auto after = History::snapshotCell(editor_->state(), before.row, before.col);
    if (after && !History::sameCell(before, *after)) changes.push_back({before.row, before.col, before, *after});
  }
  return changes;
}

int EditTransaction::commit() {
  if (!open_) return 0;
  const EditRule& rule = editRule(kind_);
  touchStageCells();
  open_ = false;
  editor_->runCellStages(rule, before_, span0_, span1_);
  std::vector<HistoryChange> changes = changedCells();
  if (changes.empty()) return 0;
  const int changed = static_cast<int>(changes.size());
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
  editor_->runAfterStages(rule, before_, previewCol_);
  return changed;
}

}  // namespace tival
