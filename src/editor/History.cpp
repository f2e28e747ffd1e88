/*
 * Keeps two capped stacks of edits, one to undo and one to redo, and the static helpers that copy,
 * restore and compare single cells. An undo takes entries with popNewest and hands them to
 * pushUndone; a redo goes back through popUndone and pushRedone. Both pops reverse the order, so
 * entries return to their stack as they were. Recording a new edit empties the redo stack.
 */
#include "editor/History.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <set>

namespace tival {

History::History(std::function<std::int64_t()> nowMs, std::function<std::uint32_t()> random)
    : nowMs_(std::move(nowMs)), random_(std::move(random)) {
  if (!random_) {
    random_ = [engine = std::mt19937(std::random_device{}())]() mutable { return static_cast<std::uint32_t>(engine()); };
  }
}

// Each random number is reduced modulo 36 to pick one digit, so 37 gives "1" and 35 gives "z".
std::string History::makeId(std::int64_t ts) {
  static const char* digits = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string id = std::to_string(ts) + "-";
  for (int i = 0; i < 5; ++i) id += digits[random_() % 36];
  return id;
}

// The extras are copied, so later edits to the grid do not reach the snapshot. A position outside
// the grid gives nullopt.
std::optional<CellSnapshot> History::snapshotCell(const Show& show, int row, int col) {
  const Grid& grid = show.gridEls;
  if (!grid.contains(row, col)) return std::nullopt;
  CellSnapshot s;
  s.row = row;
  s.col = col;
  s.cell = grid.at(row, col);
  if (const CellExtras* e = grid.extras(row, col)) s.extras = std::make_shared<const CellExtras>(*e);
  if (row == rows::WAVE) s.wave = grid.wave(col);
  return s;
}

void History::applySnapshot(Show& show, const CellSnapshot& s) {
  Grid& grid = show.gridEls;
  if (!grid.contains(s.row, s.col)) return;  // the cell no longer exists
  Cell& cell = grid.at(s.row, s.col);
  // Must be read before the next line overwrites the cell and its flags.
  const bool hadExtras = cell.has(cellflags::HAS_EXTRAS);
  cell = s.cell;
  // The copied flag is dropped so that the cell does not claim extras before the branches below
  // have settled them.
  cell.set(cellflags::HAS_EXTRAS, false);
  if (s.extras && !s.extras->empty()) {
    grid.extrasFor(s.row, s.col) = *s.extras;
  } else if (hadExtras) {
    // The snapshot has no extras but the cell did: they are emptied first so that
    // dropExtrasIfEmpty finds nothing to keep.
    grid.extrasFor(s.row, s.col) = CellExtras{};
    grid.dropExtrasIfEmpty(s.row, s.col);
  }
  if (s.wave) grid.wave(s.col) = *s.wave;
}

bool History::sameCell(const CellSnapshot& a, const CellSnapshot& b) {
  constexpr std::uint32_t LOOKS = cellflags::SELECTED | cellflags::RANGE_HIGHLIGHT;
  Cell x = a.cell, y = b.cell;
  x.flags &= ~LOOKS;
  y.flags &= ~LOOKS;
  if (!(x == y)) return false;
  if (static_cast<bool>(a.extras) != static_cast<bool>(b.extras)) return false;
  // Snapshots sharing one extras object are equal without looking inside it.
  if (a.extras && a.extras != b.extras) {
    const CellExtras& p = *a.extras;
    const CellExtras& q = *b.extras;
    // The wave config is held through a pointer, so two separate copies with equal content still
    // count as the same.
    const bool sameConfig = p.waveConfig == q.waveConfig || (p.waveConfig && q.waveConfig && *p.waveConfig == *q.waveConfig);
    const bool sameGradient = p.gradient.has_value() == q.gradient.has_value() &&
                              (!p.gradient || (p.gradient->startCol == q.gradient->startCol &&
                                               p.gradient->count == q.gradient->count &&
                                               p.gradient->startColor == q.gradient->startColor &&
                                               p.gradient->endColor == q.gradient->endColor));
    if (p.tooltip != q.tooltip || !sameConfig || p.waveCtl != q.waveCtl || p.note != q.note || !sameGradient ||
        p.gradientRole != q.gradientRole)
      return false;
  }
  if (a.wave.has_value() != b.wave.has_value()) return false;
  return !a.wave || (a.wave->waveStart == b.wave->waveStart && a.wave->waveEnd == b.wave->waveEnd &&
                     a.wave->importStep == b.wave->importStep);
}

namespace {

// Moves the `count` (at least one) last entries of `from` out, last first.
std::vector<HistoryEntry> popLast(std::vector<HistoryEntry>& from, int count) {
  std::vector<HistoryEntry> out;
  if (from.empty()) return out;
  // A count of 0 or less still takes one entry, and one that is too large takes what is there: 10
  // asked of 3 gives 3. The empty case has already returned, so back() is valid.
  const int n = std::max(1, std::min<int>(count, static_cast<int>(from.size())));
  out.reserve(n);
  for (int i = 0; i < n; ++i) {
    out.push_back(std::move(from.back()));
    from.pop_back();
  }
  return out;
}

// Appends the entries in order; beyond MAX the oldest go.
void pushCapped(std::vector<HistoryEntry>& to, std::vector<HistoryEntry>& entries) {
  // Undoing A, B, C arrives as C, B, A and is stored that way, which leaves A at the back as the
  // next to redo.
  for (HistoryEntry& e : entries) {
    to.push_back(std::move(e));
    if (to.size() > History::MAX) to.erase(to.begin());
  }
}

}  // namespace

void History::record(const std::string& type, const std::string& description, std::vector<HistoryChange> changes) {
  // Returns before the redo stack is cleared, so an edit that changed nothing does not end what
  // could be redone.
  if (changes.empty()) return;
  HistoryEntry entry;
  entry.ts = nowMs_ ? nowMs_() : 0;
  entry.id = makeId(entry.ts);
  entry.type = type;
  entry.description = description;
  entry.changes = std::move(changes);
  stack_.push_back(std::move(entry));
  if (stack_.size() > MAX) stack_.erase(stack_.begin());
  redo_.clear();
}

std::vector<HistoryEntry> History::popNewest(int count) { return popLast(stack_, count); }

void History::pushUndone(std::vector<HistoryEntry> entries) { pushCapped(redo_, entries); }

std::vector<HistoryEntry> History::popUndone(int count) { return popLast(redo_, count); }

void History::pushRedone(std::vector<HistoryEntry> entries) { pushCapped(stack_, entries); }

void History::clear() {
  stack_.clear();
  redo_.clear();
}

std::vector<int> History::getEditedColumnsSorted() const {
  std::set<int> cols;
  // Undone entries are left out; the set removes duplicate columns and sorts them.
  for (const HistoryEntry& e : stack_)
    for (const HistoryChange& c : e.changes) cols.insert(c.col);
  return {cols.begin(), cols.end()};
}

// The current column itself never counts: with edits in 10, 20 and 30 and the position at 20, dir
// -1 gives 10 and dir 1 gives 30. Without an edit on that side, or for a position that is not
// finite, the result is nullopt.
std::optional<int> History::nearestPrevNextEditedColumn(double currentCol, int dir) const {
  if (!std::isfinite(currentCol) || dir == 0) return std::nullopt;
  std::optional<int> best;
  for (int col : getEditedColumnsSorted()) {
    // Columns come in ascending order, so the last one that passes is the nearest below.
    if (dir < 0 && col < currentCol) best = col;
    if (dir > 0 && col > currentCol) return col;
  }
  return dir < 0 ? best : std::nullopt;
}

}  // namespace tival
