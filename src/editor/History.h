#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "document/Grid.h"
#include "document/State.h"

namespace tival {

struct State;

// Everything of one cell at one moment, enough to put it back exactly.
struct CellSnapshot {
  int row = -1;
  int col = -1;
  Cell cell;
  std::optional<CellExtras> extras;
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

// The last 50 grid edits as before/after snapshots of the cells they
// touched. Undo pops entries and puts their cells back; there is no redo.
class History {
 public:
  static constexpr std::size_t MAX = 50;

  struct Hooks {
    std::function<void()> refreshSpoutHelix;                // recompute the exclusion
    std::function<void(int col)> invalidateColumn;          // cached commands of a changed column
    std::function<void(int col)> renderToColumn;            // the rightmost changed column
    std::function<void()> updatePeacockLightsIndicators;
    std::function<void(int row, int col)> updateGroupParent;  // module child restored
    // Sweep cells were restored in these columns (ascending): their summaries
    // and the sweeping mark follow.
    std::function<void(const std::vector<int>& cols)> sweepColumnsRestored;
  };

  History(State& state, std::function<std::int64_t()> nowMs, std::function<std::uint32_t()> random = {});

  void setHooks(Hooks hooks) { hooks_ = std::move(hooks); }
  const Hooks& hooks() const { return hooks_; }

  std::optional<CellSnapshot> snapshotCell(int row, int col) const;
  void applySnapshot(const CellSnapshot& snapshot);

  void record(const std::string& type, const std::string& description, std::vector<HistoryChange> changes);
  bool recordAroundCell(int row, int col, const std::string& type, const std::string& description,
                        const std::function<bool()>& mutator);
  // One entry around `apply`, which may change any of `cells`; cells that
  // come out unchanged are left out of the entry (none changed: no entry).
  void recordAroundCells(const std::string& type, const std::string& description, const std::vector<CellPos>& cells,
                         const std::function<void()>& apply);
  struct Step {
    int row;
    int col;
    std::function<bool()> mutator;
  };
  bool recordMulti(const std::string& type, const std::string& description, const std::vector<Step>& steps);

  // Undoes the `count` newest entries (at least one); returns how many.
  int undo(int count = 1);

  const std::vector<HistoryEntry>& entries() const { return stack_; }
  std::vector<int> getEditedColumnsSorted() const;
  std::optional<int> nearestPrevNextEditedColumn(double currentCol, int dir) const;

 private:
  std::string makeId(std::int64_t ts);

  State& state_;
  std::function<std::int64_t()> nowMs_;
  std::function<std::uint32_t()> random_;
  Hooks hooks_;
  std::vector<HistoryEntry> stack_;
  bool suppress_ = false;
};

}  // namespace tival
