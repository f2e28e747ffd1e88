#pragma once
#include <array>
#include <cstdint>

namespace tival {

// The water-brightness rule for stroke colours, with a bounded cache.
//
// A colour whose channels are all at most 2 is black and stays black at any
// brightness (the black of an unlit jet must not light up); any other colour
// has each channel multiplied by the brightness, rounded half up, capped at
// 255. Results are cached per (colour, opacity): at most CAPACITY entries,
// the oldest inserted one dropped beyond that, all dropped when the
// brightness changes. The table is fixed-size, so a frame never allocates.
//
// The cache is written on nearly every new style of a frame by the thread
// placing strokes, while other threads read what lies around it (the
// frame's lighting and tint tables), so it keeps whole cache lines to
// itself.
class alignas(64) StrokeColourCache {
 public:
  static constexpr int CAPACITY = 1000;

  StrokeColourCache() { clear(); }

  // 0xRRGGBB in, 0xRRGGBB out. opacity256 is the stroke's opacity in 1/256
  // steps; it is part of the key because a stroke's style is colour and
  // opacity together.
  std::uint32_t strokeColour(std::uint32_t rgb, int opacity256);
  static std::uint32_t applyBrightness(std::uint32_t rgb, double brightness);

  void setBrightness(double brightness);
  double brightness() const { return brightness_; }
  int size() const { return count_; }
  bool contains(std::uint32_t rgb, int opacity256) const;
  void clear();

 private:
  // Open addressing without deletions: an entry dropped from the cache stays
  // in its slot, only no longer counted (its insertion serial is too old),
  // and is written over when its key comes back. Once USED_LIMIT slots are
  // taken the table is rebuilt from the ring of the last CAPACITY
  // insertions, so probe chains stay short and nothing is ever shifted.
  static constexpr int SLOTS = 4096;
  static constexpr int USED_LIMIT = 2304;
  static constexpr std::uint32_t REBUILD_AFTER = 1u << 30;  // insertions
  static constexpr std::uint64_t EMPTY = ~0ull;
  struct Slot {
    std::uint64_t key = EMPTY;
    std::uint32_t value = 0;
    std::uint32_t serial = 0;  // insertion number
  };
  struct Inserted {
    std::uint64_t key = EMPTY;
    std::uint32_t value = 0;
  };
  static std::uint64_t keyOf(std::uint32_t rgb, int opacity256) {
    return (static_cast<std::uint64_t>(opacity256 & 0x1ff) << 24) | (rgb & 0xffffff);
  }
  // One of the last count_ insertions.
  bool isLive(const Slot& slot) const { return inserted_ - slot.serial <= static_cast<std::uint32_t>(count_); }
  // The slot holding key, or else the free slot that ends its probe chain.
  int probe(std::uint64_t key) const;
  void remember(int slot, std::uint64_t key, std::uint32_t value);
  void rebuild();

  double brightness_ = 1.0;
  std::array<Slot, SLOTS> slots_{};
  int used_ = 0;                                 // slots taken, live or not
  std::array<Inserted, CAPACITY> insertions_{};  // ring, the next one written at next_
  int next_ = 0;
  std::uint32_t inserted_ = 0;  // insertions so far (wraps; only differences count)
  std::uint32_t rebuiltAt_ = 0;
  int count_ = 0;
};

}  // namespace tival
