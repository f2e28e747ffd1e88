#pragma once
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tival {

// The 50 wave valves of the water curtain, numbered 1–50 from the left
// (index 0–49): open or closed, all closed at start.
class SimWaveValves {
 public:
  static constexpr int count = 50;

  bool getValveState(int index) const { return index >= 0 && index < count && states_[index]; }
  // Indices outside 0–49 are ignored.
  void setValveState(int index, bool isOpen) {
    if (index >= 0 && index < count) states_[index] = isOpen;
  }
  void resetAll() { states_.fill(false); }
  int openCount() const;

 private:
  std::array<bool, count> states_{};
};

// The valves behind each module (master groups) and the wave groups (super
// groups), as zero-based valve indices in ascending order.
namespace WaveGroups {

// Module 1–7 → its valves; M4 has eight, the others seven.
std::pair<int, int> moduleRange(int module);  // [first, last] zero-based
std::vector<int> moduleValves(int module);

enum class Group { All, A, B, Odd, Even, Left, Right };
std::vector<int> groupValves(Group group);

// "all", "All (A)", "left side", … → the group; nothing when not a group name.
std::optional<Group> normaliseGroup(const std::string& text);
// "left to right" → "ltr", "both-directions" → "both", "" → "ltr", other
// text passes through in lower case.
std::string normaliseDirection(const std::string& text);

std::string trimLower(const std::string& text);

}  // namespace WaveGroups

// Ramp time per effect kind. Every kind a wave can be given ramps its valves
// in 0.20 s; the candelabra kind (1.80 s) is never chosen for a wave.
class WaveTiming {
 public:
  WaveTiming() { reset(); }
  void reset();
  double get(const std::string& kind) const;
  void set(const std::string& kind, double seconds);

 private:
  std::vector<std::pair<std::string, double>> values_;
};

}  // namespace tival
