/*
 * Computes brightness-scaled stroke colours and keeps recent results in a hash table paired with a
 * ring of insertions. A miss or an expired entry is computed and written to both. Expiry needs no
 * work of its own, since each new insertion ages the serials of the others; the ring supplies the
 * live entries when the table is rebuilt.
 */
#include "simulator/StrokeColourCache.h"

#include <algorithm>
#include <cmath>

namespace tival {

namespace {

// The key fills bits 0–32, so bits 40 and up of the product depend on all of it. The mask works
// only while slots is a power of two.
std::uint32_t slotOf(std::uint64_t key, int slots) {
  std::uint64_t h = key * 0x9e3779b97f4a7c15ull;
  return static_cast<std::uint32_t>(h >> 40) & static_cast<std::uint32_t>(slots - 1);
}

}  // namespace

std::uint32_t StrokeColourCache::applyBrightness(std::uint32_t rgb, double brightness) {
  const int r = (rgb >> 16) & 0xff, g = (rgb >> 8) & 0xff, b = rgb & 0xff;
  if (r <= 2 && g <= 2 && b <= 2) return 0;
  if (brightness == 1.0) return rgb & 0xffffffu;  // nearest(c · 1) is c
  // At brightness 1.5 the channels 100, 200 and 10 become 150, 255 (capped from 300) and 15.
  auto scale = [brightness](int c) {
    return static_cast<std::uint32_t>(std::min(255.0, std::floor(c * brightness + 0.5)));
  };
  return (scale(r) << 16) | (scale(g) << 8) | scale(b);
}

void StrokeColourCache::setBrightness(double brightness) {
  if (brightness == brightness_) return;
  brightness_ = brightness;
  clear();
}

void StrokeColourCache::clear() {
  for (Slot& s : slots_) s.key = EMPTY;
  used_ = 0;
  count_ = 0;
}

// Ends only because free slots remain: a rebuild follows as soon as more than USED_LIMIT of them
// are taken.
int StrokeColourCache::probe(std::uint64_t key) const {
  std::uint32_t i = slotOf(key, SLOTS);
  while (slots_[i].key != key && slots_[i].key != EMPTY) i = (i + 1) & (SLOTS - 1);
  return static_cast<int>(i);
}

bool StrokeColourCache::contains(std::uint32_t rgb, int opacity256) const {
  const Slot& slot = slots_[probe(keyOf(rgb, opacity256))];
  // A free slot's leftover serial can pass isLive, so its key has to be checked as well.
  return slot.key != EMPTY && isLive(slot);
}

void StrokeColourCache::remember(int slot, std::uint64_t key, std::uint32_t value) {
  // The serial is taken before the increment, so the newest entry is at distance 1 and, with a
  // full cache, the one at distance 1000 is the last live one.
  slots_[slot] = {key, value, inserted_};
  insertions_[next_] = {key, value};
  next_ = next_ + 1 == CAPACITY ? 0 : next_ + 1;
  ++inserted_;
  count_ = std::min(count_ + 1, CAPACITY);
}

void StrokeColourCache::rebuild() {
  for (Slot& s : slots_) s.key = EMPTY;
  used_ = 0;
  rebuiltAt_ = inserted_;
  // The live entries are the last count_ insertions, each key once: a key
  // is inserted again only after it has dropped out.
  int k = next_;
  for (int back = 1; back <= count_; ++back) {
    k = k == 0 ? CAPACITY - 1 : k - 1;
    const Inserted& entry = insertions_[k];
    const int slot = probe(entry.key);
    slots_[slot] = {entry.key, entry.value, inserted_ - static_cast<std::uint32_t>(back)};
    ++used_;
  }
}

std::uint32_t StrokeColourCache::strokeColour(std::uint32_t rgb, int opacity256) {
  const std::uint64_t key = keyOf(rgb, opacity256);
  const int slot = probe(key);
  if (slots_[slot].key == key) {
    if (isLive(slots_[slot])) return slots_[slot].value;
    // Dropped earlier: insert it again where it still sits. Slots never
    // revisited are cleared by a rebuild long before serials wrap round.
    const std::uint32_t value = applyBrightness(rgb, brightness_);
    remember(slot, key, value);
    if (inserted_ - rebuiltAt_ > REBUILD_AFTER) rebuild();
    return value;
  }
  const std::uint32_t value = applyBrightness(rgb, brightness_);
  remember(slot, key, value);
  // A rebuild leaves at most 1000 slots taken, so at least 1305 new ones must fill before this
  // triggers again.
  if (++used_ > USED_LIMIT) rebuild();
  return value;
}

}  // namespace tival
