#include "editor/Editor.h"

#include <algorithm>
#include <chrono>
#include <set>

#include "document/CellOps.h"
#include "page/MessageBus.h"
#include "document/CommandCache.h"
#include "document/WaterRules.h"
#include "editor/CellTools.h"
#include "editor/ColourOps.h"
#include "editor/ColumnPreview.h"
#include "editor/GridOps.h"
#include "editor/WavePreview.h"
#include "editor/WaveSelection.h"
#include "editor/RangeTransfer.h"
#include "editor/SweepControls.h"
#include "editor/Water.h"

namespace tival {
namespace {

std::int64_t systemNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

bool isPeacockRow(int row) { return row == rows::PEACOCK_LIGHTS || rowSpec(row).parent == rows::PEACOCK_LIGHTS; }
bool isSweepRow(int row) { return row >= rows::SWEEP_CONTROLS && row <= rows::DISTANCE; }
bool isModuleChildRow(int row) {
  const RowSpec& info = rowSpec(row);
  return info.kind == RowKind::LightChild && info.parent >= rows::MODULE_1 && info.parent < rows::PEACOCK_LIGHTS;
}

}  // namespace

Editor::Editor(Services s)
    : state_(s.state), cache_(s.cache), generator_(s.generator), bus_(s.bus), scheduler_(s.scheduler), dialogs_(s.dialogs), waves_(s.waves), analysis_(s.analysis) {
  history_ = std::make_unique<History>(s.nowMs ? s.nowMs : systemNowMs, s.random);
  exclusion_ = std::make_unique<SpoutHelixExclusion>(state_);
  exclusion_->initialize();
  preview_ = std::make_unique<ColumnPreview>(state_, s.generator, bus_, waves_, scheduler_);
  preview_->setIndicatorsChanged([this] { host_->indicatorsChanged(); });
  preview_->setRendered([this](int col) { host_->previewShown(col); });
  water_ = std::make_unique<Water>(*this);
  colours_ = std::make_unique<ColourOps>(*this);
  sweeps_ = std::make_unique<SweepControls>(*this);
  cellTools_ = std::make_unique<CellTools>(*this);
  ranges_ = std::make_unique<RangeTransfer>(*this, s.picker, s.files);
  pointer_ = std::make_unique<GridOps>(*this);
  waveSelection_ = std::make_unique<WaveSelection>(*this, s.picker, s.files);
  wavePreview_ = std::make_unique<WavePreview>(*this, s.clock);
}

Editor::~Editor() = default;

// Group parents first, then the module heads' transitions: both write
// cells, so they run before the undo snapshots are taken.
void Editor::runCellStages(const EditRule& rule, const std::vector<CellPos>& touched, std::optional<int> span0,
                           std::optional<int> span1) {
  if (rule.stages & stage::GROUP_PARENTS) {
    std::set<int> cols;
    for (const CellPos& s : touched) {
      const bool counts = rule.groupScope == GroupScope::ModuleChild ? isModuleChildRow(s.row) : isLightRow(s.row);
      if (counts) cols.insert(s.col);
    }
    for (int col : cols) updateGroupParents(state_, col);
  }
  if ((rule.stages & stage::PARENT_TRANSITIONS) && span0 && span1) updateParentTransitions(state_, *span0, *span1);
}

void Editor::runAfterStages(const EditRule& rule, const std::vector<CellPos>& touched,
                            std::optional<int> previewCol, std::optional<int> span0,
                            std::optional<int> span1) {
  TouchedArea area;
  int spoutHelixFrom = -1;
  int peacockFrom = -1;
  std::set<int> sweepCols;
  for (const CellPos& s : touched) {
    if (area.empty()) {
      area = {s.row, s.row, s.col, s.col, false, false};
    } else {
      area.rowMin = std::min(area.rowMin, s.row);
      area.rowMax = std::max(area.rowMax, s.row);
      area.colMin = std::min(area.colMin, s.col);
      area.colMax = std::max(area.colMax, s.col);
    }
    area.touchesNotes |= s.row == rows::WATER_HEADER;
    if ((s.row == rows::SPOUT || s.row == rows::HELIX) && (spoutHelixFrom < 0 || s.col < spoutHelixFrom))
      spoutHelixFrom = s.col;
    if (isPeacockRow(s.row) && (peacockFrom < 0 || s.col < peacockFrom)) peacockFrom = s.col;
    if (isSweepRow(s.row)) sweepCols.insert(s.col);
  }
  // Only columns from the first touched Spout or Helix cell on can change.
  // Each of the three reaches from its first touched column (at or after
  // the area's first) to the end of the show.
  if ((rule.stages & stage::SPOUT_HELIX) && spoutHelixFrom >= 0) {
    exclusion_->updateRowStatesFrom(spoutHelixFrom);
    area.reachesEnd = true;
  }
  if ((rule.stages & stage::SWEEPS) && !sweepCols.empty()) {
    for (int col : sweepCols) updateSweepSummary(state_.gridEls, col);
    refreshSweepingIndicator(state_);
    area.reachesEnd = true;
  }
  if ((rule.stages & stage::PEACOCK) && peacockFrom >= 0) {
    updatePeacockLightsIndicators(state_, peacockFrom);
    area.reachesEnd = true;
  }
  // A module head's colour may have been re-sent just past a column of the
  // edit's span.
  if ((rule.stages & stage::PARENT_TRANSITIONS) && span0 && span1 && !area.empty()) {
    area.colMin = std::min(area.colMin, std::max(0, *span0));
    area.colMax = std::max(area.colMax, *span1 + 1);
  }
  // Debounced, so it costs nothing while keys repeat: run for every edit.
  if (rule.stages & stage::PEACOCK_LATER) cellTools_->schedulePeacockLightsUpdate();
  if ((rule.stages & stage::COMMAND_CACHE) && !area.empty()) cache_.invalidateFrom(std::max(0, area.colMin));
  if (rule.stages & stage::REVISION) ++state_.revision;
  if ((rule.stages & stage::PREVIEW) && previewCol) preview_->renderToColumn(*previewCol);
  if (rule.stages & stage::REDRAW) {
    host_->cellsChanged(area);
    if (area.touchesNotes) host_->noteMarksChanged();
  }
}

int Editor::undo(int count) {
  std::vector<HistoryEntry> popped = history_->popNewest(count);
  if (popped.empty()) return 0;
  putBack(EditKind::Undo, popped);
  const int n = static_cast<int>(popped.size());
  history_->pushUndone(std::move(popped));
  return n;
}

int Editor::redo(int count) {
  std::vector<HistoryEntry> popped = history_->popUndone(count);
  if (popped.empty()) return 0;
  putBack(EditKind::Redo, popped);
  const int n = static_cast<int>(popped.size());
  history_->pushRedone(std::move(popped));
  return n;
}

// An undo is handed the entries newest first and puts each one's "before"
// back from its last change to its first, so a cell listed twice ends on its
// first "before". A redo is the exact reverse: the entries oldest first,
// each one's "after" from its first change to its last.
void Editor::putBack(EditKind kind, const std::vector<HistoryEntry>& entries) {
  const bool isUndo = kind == EditKind::Undo;
  EditTransaction tx = begin(kind);
  int rightmost = -1;
  auto put = [&](const HistoryChange& c, const CellSnapshot& snapshot) {
    tx.touchChanged(c.row, c.col);
    History::applySnapshot(state_, snapshot);
    rightmost = std::max(rightmost, c.col);
  };
  for (const HistoryEntry& entry : entries) {
    if (isUndo) {
      for (auto it = entry.changes.rbegin(); it != entry.changes.rend(); ++it) put(*it, it->before);
    } else {
      for (const HistoryChange& c : entry.changes) put(c, c.after);
    }
  }
  if (rightmost >= 0) tx.previewAt(rightmost);
  tx.commit();
}

FountainFilesHooks Editor::loadStages() {
  FountainFilesHooks hooks;
  // The entries hold cells of the show before the load: undoing or redoing
  // them would write those into the loaded one.
  // The wave selection too: its columns may be marked cells of the file.
  hooks.forgetEdits = [this] {
    history_->clear();
    waveSelection_->clearWaveSelection();
  };
  // Before column 0 is set up again: the peacock marks as the file has them.
  hooks.refreshPeacockIndicators = [this] {
    updatePeacockLightsIndicators(state_);
    host_->noteMarksChanged();
  };
  hooks.refreshSpoutHelixExclusion = [this] {
    exclusion_->updateRowStates();
    host_->cellsChanged(TouchedArea{});
  };
  // Every water feature of the simulator goes to 0.
  hooks.postResetAnimation = [this] {
    bus_.post({{"type", "reset_animation"}, {"source", "audio"}, {"target", "water"}});
  };
  hooks.renderPreview = [this](int col) { preview_->renderToColumn(col); };
  return hooks;
}

void Editor::copySelection() {
  if (sel::copy(state_)) sel::clear(state_);
  host_->looksChanged();
}

void Editor::cutSelection() {
  if (sel::copy(state_)) pointer_->clearSelection();
}

void Editor::pasteSelection() {
  if (!sel::bounds(state_) || !state_.clip) return;
  sel::paste(*this);
  sel::clear(state_);
  host_->looksChanged();
}

sel::PasteResult Editor::pasteClip(const Json& clip, int row, int col) { return sel::pasteClip(*this, clip, row, col); }

}  // namespace tival
