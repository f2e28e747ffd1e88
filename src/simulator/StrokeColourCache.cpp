#include "simulator/StrokeColourCache.h"

#include <algorithm>
#include <cmath>

namespace tival {

namespace {

std::uint32_t slotOf(std::uint64_t key, int slots) {
  std::uint64_t h = key * 0x9e3779b97f4a7c15ull;
  return static_cast<std::uint32_t>(h >> 40) & static_cast<std::uint32_t>(slots - 1);
}

}  // namespace

std::uint32_t StrokeColourCache::applyBrightness(std::uint32_t rgb, double brightness) {
  const int r = (rgb >> 16) & 0xff, g = (rgb >> 8) & 0xff, b = rgb & 0xff;
  if (r <= 2 && g <= 2 && b <= 2) return 0;
  if (brightness == 1.0) return rgb & 0xffffffu;  // nearest(c · 1) is c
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
  head_ = 0;
  count_ = 0;
}

int StrokeColourCache::find(std::uint64_t key) const {
  for (std::uint32_t i = slotOf(key, SLOTS);; i = (i + 1) & (SLOTS - 1)) {
    if (slots_[i].key == key) return static_cast<int>(i);
    if (slots_[i].key == EMPTY) return -1;
  }
}

void StrokeColourCache::erase(std::uint64_t key) {
  int i = find(key);
  if (i < 0) return;
  // Backward-shift deletion keeps every probe chain unbroken without
  // tombstones.
  int j = i;
  for (;;) {
    slots_[i].key = EMPTY;
    for (;;) {
      j = (j + 1) & (SLOTS - 1);
      if (slots_[j].key == EMPTY) return;
      const int home = static_cast<int>(slotOf(slots_[j].key, SLOTS));
      // Move j back to i unless its home lies cyclically in (i, j].
      const bool stays = (i <= j) ? (i < home && home <= j) : (i < home || home <= j);
      if (!stays) break;
    }
    slots_[i] = slots_[j];
    i = j;
  }
}

std::uint32_t StrokeColourCache::strokeColour(std::uint32_t rgb, int opacity256) {
  const std::uint64_t key = keyOf(rgb, opacity256);
  const int found = find(key);
  if (found >= 0) return slots_[found].value;
  const std::uint32_t value = applyBrightness(rgb, brightness_);
  if (count_ == CAPACITY) {
    erase(insertionOrder_[head_]);
    head_ = (head_ + 1) % CAPACITY;
    --count_;
  }
  insertionOrder_[(head_ + count_) % CAPACITY] = key;
  ++count_;
  std::uint32_t i = slotOf(key, SLOTS);
  while (slots_[i].key != EMPTY) i = (i + 1) & (SLOTS - 1);
  slots_[i] = {key, value};
  return value;
}

}  // namespace tival
