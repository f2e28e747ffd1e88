#pragma once
#include <cstdint>

namespace tival {

// The simulator's one source of randomness. It is a small seeded generator
// (SplitMix64) owned by the simulator and handed to every emitter, so a run
// with the same seed and the same inputs is the same run, frame for frame.
class Random {
 public:
  explicit Random(std::uint64_t seed = 0x5eedf00d7a11ull) : state_(seed) {}

  void reseed(std::uint64_t seed) { state_ = seed; }
  std::uint64_t state() const { return state_; }

  // Uniform in [0, 1).
  double next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) * 0x1.0p-53;
  }

  // Uniform in [a, b); `jitter` and `rand` of the feature rules.
  double range(double a, double b) { return a + (b - a) * next(); }

 private:
  std::uint64_t state_;
};

}  // namespace tival
