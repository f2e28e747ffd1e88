#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "document/Grid.h"
#include "document/State.h"

namespace tival {

// The separator of undo labels: "Move wave • Row 1".
inline constexpr const char* BULLET = " \xE2\x80\xA2 ";

// Everything of one cell at one moment, enough to put it back exactly.
struct CellSnapshot {
  int row = -1;
  int col = -1;
  Cell cell;
  // Most cells have none; a large edit keeps two snapshots per cell, so the
  // rare extras live apart, shared by snapshots that hold the same ones.
  std::shared_ptr<const CellExtras> extras;
  std::optional<WaveCellData> wave;  // wave-row cells only
};

struct HistoryChange {
  int row = -1;
  int col = -1;
  CellSnapshot before;
  CellSnapshot after;
};

struct HistoryEntry {
  std::string id;  // "<ms>-<five base-36 characters>"
  std::int64_t ts = 0;
  std::string type;
  std::string description;
  std::vector<HistoryChange> changes;
};

// The last 50 edits as before/after snapshots of the cells they changed,
// and the last 50 undone ones for redo. Edits are recorded by the commit of
// their EditTransaction, and undone and redone through one (Editor::undo,
// Editor::redo), so all of them run the same after-stages; the history
// itself only keeps the entries. An undone entry keeps its snapshots on the
// redo stack until a new edit is recorded; loading another show clears both.
class History {
 public:
  static constexpr std::size_t MAX = 50;

  explicit History(std::function<std::int64_t()> nowMs, std::function<std::uint32_t()> random = {});

  static std::optional<CellSnapshot> snapshotCell(const Show& show, int row, int col);
  // Puts the cell back as the snapshot has it (a cell that no longer
  // exists is skipped).
  static void applySnapshot(Show& show, const CellSnapshot& snapshot);
  // Whether two snapshots hold the same cell. The selection and range
  // highlight looks are not part of the show and do not count.
  static bool sameCell(const CellSnapshot& a, const CellSnapshot& b);

  // Pushes an entry (none for an empty `changes`); the 51st drops the oldest.
  // A new edit ends what could be redone.
  void record(const std::string& type, const std::string& description, std::vector<HistoryChange> changes);
  // Takes the `count` newest entries (at least one), newest first.
  std::vector<HistoryEntry> popNewest(int count);
  // Keeps undone entries, given newest first as popNewest hands them out,
  // for redo: the last of them (the oldest edit) is the next to redo.
  void pushUndone(std::vector<HistoryEntry> entries);
  // Takes the `count` most recently undone entries (at least one), in the
  // order they are redone: the oldest edit first.
  std::vector<HistoryEntry> popUndone(int count);
  // Puts redone entries back on the undo stack, in the order popUndone
  // handed them out; what is left to redo stays.
  void pushRedone(std::vector<HistoryEntry> entries);
  // Forgets every entry, undone ones included (another show was loaded).
  void clear();

  const std::vector<HistoryEntry>& entries() const { return stack_; }
  // The undone entries, the next to redo last.
  const std::vector<HistoryEntry>& undone() const { return redo_; }
  std::vector<int> getEditedColumnsSorted() const;
  std::optional<int> nearestPrevNextEditedColumn(double currentCol, int dir) const;

 private:
  std::string makeId(std::int64_t ts);

  std::function<std::int64_t()> nowMs_;
  std::function<std::uint32_t()> random_;
  std::vector<HistoryEntry> stack_;
  std::vector<HistoryEntry> redo_;
};

}  // namespace tival
