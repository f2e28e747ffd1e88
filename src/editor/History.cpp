#include "editor/History.h"

#include <cstring>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>

#include "document/State.h"

namespace tival {

History::History(State& state, std::function<std::int64_t()> nowMs, std::function<std::uint32_t()> random)
    : state_(state), nowMs_(std::move(nowMs)), random_(std::move(random)) {
  if (!random_) {
    random_ = [engine = std::mt19937(std::random_device{}())]() mutable { return static_cast<std::uint32_t>(engine()); };
  }
}

std::string History::makeId(std::int64_t ts) {
  static const char* digits = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string id = std::to_string(ts) + "-";
  for (int i = 0; i < 5; ++i) id += digits[random_() % 36];
  return id;
}

std::optional<CellSnapshot> History::snapshotCell(int row, int col) const {
  const Grid& grid = state_.gridEls;
  if (!grid.contains(row, col)) return std::nullopt;
  CellSnapshot s;
  s.row = row;
  s.col = col;
  s.cell = grid.at(row, col);
  if (const CellExtras* e = grid.extras(row, col)) s.extras = *e;
  if (row == rows::WAVE) s.wave = grid.wave(col);
  return s;
}

void History::applySnapshot(const CellSnapshot& s) {
  Grid& grid = state_.gridEls;
  if (!grid.contains(s.row, s.col)) return;  // the cell no longer exists
  suppress_ = true;
  Cell& cell = grid.at(s.row, s.col);
  const bool hadExtras = cell.has(cellflags::HAS_EXTRAS);
  cell = s.cell;
  cell.set(cellflags::HAS_EXTRAS, false);
  if (s.extras && !s.extras->empty()) {
    grid.extrasFor(s.row, s.col) = *s.extras;
  } else if (hadExtras) {
    grid.extrasFor(s.row, s.col) = CellExtras{};
    grid.dropExtrasIfEmpty(s.row, s.col);
  }
  if (s.wave) grid.wave(s.col) = *s.wave;
  const RowSpec& info = rowSpec(s.row);
  if (info.kind == RowKind::LightChild && info.parent >= rows::MODULE_1 && info.parent < rows::PEACOCK_LIGHTS &&
      hooks_.updateGroupParent)
    hooks_.updateGroupParent(s.row, s.col);
  suppress_ = false;
}

void History::record(const std::string& type, const std::string& description, std::vector<HistoryChange> changes) {
  if (suppress_ || state_.isImportingFountain || changes.empty()) return;
  HistoryEntry entry;
  entry.ts = nowMs_ ? nowMs_() : 0;
  entry.id = makeId(entry.ts);
  entry.type = type;
  entry.description = description;
  entry.changes = std::move(changes);
  stack_.push_back(std::move(entry));
  if (stack_.size() > MAX) stack_.erase(stack_.begin());
}

bool History::recordAroundCell(int row, int col, const std::string& type, const std::string& description,
                               const std::function<bool()>& mutator) {
  if (state_.isImportingFountain) return mutator();
  auto before = snapshotCell(row, col);
  if (!mutator()) return false;
  auto after = snapshotCell(row, col);
  if (before && after) record(type, description, {{row, col, *before, *after}});
  return true;
}

namespace {
bool sameCell(const CellSnapshot& a, const CellSnapshot& b) {
  if (std::memcmp(&a.cell, &b.cell, sizeof(Cell)) != 0) return false;
  if (a.extras.has_value() != b.extras.has_value()) return false;
  if (a.extras) {
    const CellExtras& x = *a.extras;
    const CellExtras& y = *b.extras;
    const bool sameConfig = x.waveConfig == y.waveConfig || (x.waveConfig && y.waveConfig && *x.waveConfig == *y.waveConfig);
    const bool sameGradient = x.gradient.has_value() == y.gradient.has_value() &&
                              (!x.gradient || (x.gradient->startCol == y.gradient->startCol &&
                                               x.gradient->count == y.gradient->count &&
                                               x.gradient->startColor == y.gradient->startColor &&
                                               x.gradient->endColor == y.gradient->endColor));
    if (x.tooltip != y.tooltip || !sameConfig || x.waveCtl != y.waveCtl || x.note != y.note || !sameGradient ||
        x.gradientRole != y.gradientRole)
      return false;
  }
  if (a.wave.has_value() != b.wave.has_value()) return false;
  return !a.wave || (a.wave->waveStart == b.wave->waveStart && a.wave->waveEnd == b.wave->waveEnd &&
                     a.wave->importStep == b.wave->importStep);
}
}  // namespace

void History::recordAroundCells(const std::string& type, const std::string& description,
                                const std::vector<CellPos>& cells, const std::function<void()>& apply) {
  if (state_.isImportingFountain) {
    apply();
    return;
  }
  std::vector<std::optional<CellSnapshot>> before;
  before.reserve(cells.size());
  for (const CellPos& p : cells) before.push_back(snapshotCell(p.row, p.col));
  apply();
  std::vector<HistoryChange> changes;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    auto after = snapshotCell(cells[i].row, cells[i].col);
    if (before[i] && after && !sameCell(*before[i], *after))
      changes.push_back({cells[i].row, cells[i].col, *before[i], *after});
  }
  record(type, description, std::move(changes));
}

bool History::recordMulti(const std::string& type, const std::string& description, const std::vector<Step>& steps) {
  if (state_.isImportingFountain) {
    for (const Step& s : steps)
      if (!s.mutator()) return false;
    return true;
  }
  std::vector<std::optional<CellSnapshot>> before;
  before.reserve(steps.size());
  for (const Step& s : steps) before.push_back(snapshotCell(s.row, s.col));
  for (const Step& s : steps)
    if (!s.mutator()) return false;  // the steps already run stay applied, unrecorded
  std::vector<HistoryChange> changes;
  changes.reserve(steps.size());  // a pasted rectangle has thousands of steps
  for (std::size_t i = 0; i < steps.size(); ++i) {
    auto after = snapshotCell(steps[i].row, steps[i].col);
    if (before[i] && after)
      changes.push_back({steps[i].row, steps[i].col, std::move(*before[i]), std::move(*after)});
  }
  record(type, description, std::move(changes));
  return true;
}

int History::undo(int count) {
  if (stack_.empty()) return 0;
  const int n = std::max(1, std::min<int>(count, static_cast<int>(stack_.size())));
  int rightmost = -1;
  std::set<int> columns;
  std::set<int> sweepColumns;
  for (int i = 0; i < n; ++i) {
    HistoryEntry entry = std::move(stack_.back());
    stack_.pop_back();
    for (auto it = entry.changes.rbegin(); it != entry.changes.rend(); ++it) {
      applySnapshot(it->before);
      rightmost = std::max(rightmost, it->col);
      columns.insert(it->col);
      if (it->row >= rows::SWEEP_CONTROLS && it->row <= rows::DISTANCE) sweepColumns.insert(it->col);
    }
  }
  if (hooks_.refreshSpoutHelix) hooks_.refreshSpoutHelix();
  if (!sweepColumns.empty() && hooks_.sweepColumnsRestored)
    hooks_.sweepColumnsRestored({sweepColumns.begin(), sweepColumns.end()});
  if (hooks_.invalidateColumn)
    for (int col : columns) hooks_.invalidateColumn(col);
  if (rightmost >= 0 && hooks_.renderToColumn) hooks_.renderToColumn(rightmost);
  if (hooks_.updatePeacockLightsIndicators) hooks_.updatePeacockLightsIndicators();
  return n;
}

std::vector<int> History::getEditedColumnsSorted() const {
  std::set<int> cols;
  for (const HistoryEntry& e : stack_)
    for (const HistoryChange& c : e.changes) cols.insert(c.col);
  return {cols.begin(), cols.end()};
}

std::optional<int> History::nearestPrevNextEditedColumn(double currentCol, int dir) const {
  if (!std::isfinite(currentCol) || dir == 0) return std::nullopt;
  std::optional<int> best;
  for (int col : getEditedColumnsSorted()) {
    if (dir < 0 && col < currentCol) best = col;
    if (dir > 0 && col > currentCol) return col;
  }
  return dir < 0 ? best : std::nullopt;
}

}  // namespace tival
