#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tival {

// Live CTL commands last generated per column. Entries carry the version
// current when stored; `invalidateAll` bumps the version, so an entry from
// before it can never be read again even if it is still stored.
class CommandCache {
 public:
  using Commands = std::vector<std::string>;

  const Commands* get(int col) const;
  void set(int col, const Commands& commands);
  void invalidateColumn(int col);
  void invalidateAll();
  // Drops every entry at or after `col` (a column's commands depend on the
  // columns before it: colours and sweep values persist until changed).
  void invalidateFrom(int col);

  std::uint64_t version() const { return version_; }
  // Moves on with every invalidation of any kind: state derived from the
  // grid that was built at one count is current while the count stays.
  std::uint64_t changeCount() const { return changeCount_; }
  // The lowest column invalidated since the previous call (0 after
  // `invalidateAll` and before the first call), or none when nothing was.
  // Lets one reader keep state derived from the columns' commands (the
  // water-row indicator checkpoints) and redo only what may have changed.
  std::optional<int> takeChangedFrom();
  std::size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    std::uint64_t version;
    Commands commands;
  };
  void noteChanged(int col) {
    ++changeCount_;
    if (!changedFrom_ || col < *changedFrom_) changedFrom_ = col;
  }
  std::uint64_t version_ = 0;
  std::uint64_t changeCount_ = 0;
  std::optional<int> changedFrom_ = 0;
  std::map<int, Entry> entries_;
};

}  // namespace tival
