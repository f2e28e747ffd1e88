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
class StrokeColourCache {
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
  bool contains(std::uint32_t rgb, int opacity256) const { return find(keyOf(rgb, opacity256)) >= 0; }
  void clear();

 private:
  static constexpr int SLOTS = 2048;  // open addressing, at most half full
  static constexpr std::uint64_t EMPTY = ~0ull;
  struct Slot {
    std::uint64_t key = EMPTY;
    std::uint32_t value = 0;
  };
  static std::uint64_t keyOf(std::uint32_t rgb, int opacity256) {
    return (static_cast<std::uint64_t>(opacity256 & 0x1ff) << 24) | (rgb & 0xffffff);
  }
  int find(std::uint64_t key) const;
  void erase(std::uint64_t key);

  double brightness_ = 1.0;
  std::array<Slot, SLOTS> slots_{};
  std::array<std::uint64_t, CAPACITY> insertionOrder_{};  // ring of keys, oldest at head_
  int head_ = 0;
  int count_ = 0;
};

}  // namespace tival
