/*
 * Keeps commands in a map ordered by column, so dropping a column and all later ones is a single
 * range erase. Each invalidation also reports its column through `noteChanged`.
 */
#include "document/CommandCache.h"

namespace tival {

// The pointer leads into the map, so it must not be used after its entry is erased.
const CommandCache::Commands* CommandCache::get(int col) const {
  auto it = entries_.find(col);
  if (it == entries_.end() || it->second.version != version_) return nullptr;
  return &it->second.commands;
}

void CommandCache::set(int col, const Commands& commands) {
  entries_[col] = Entry{version_, commands};
}

void CommandCache::invalidateColumn(int col) {
  entries_.erase(col);
  noteChanged(col);
}

void CommandCache::invalidateAll() {
  ++version_;
  entries_.clear();
  noteChanged(0);
}

void CommandCache::invalidateFrom(int col) {
  entries_.erase(entries_.lower_bound(col), entries_.end());
  noteChanged(col);
}

std::optional<int> CommandCache::takeChangedFrom() {
  std::optional<int> from = changedFrom_;
  changedFrom_.reset();
  return from;
}

}  // namespace tival
