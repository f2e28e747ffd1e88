#pragma once
#include <array>
#include <optional>
#include <string_view>

namespace tival {

// Eased transitions of the smoothly ramped targets: a new target starts from
// the present value and follows a cubic ease in and out over the feature's
// duration (the candelabra fall faster than they rise).
class WaterTransitions {
 public:
  enum Id {
    R1O, R1E, R3O, R3E, R4O, R4E, R5O, R5E, SW_ODD, SW_EVEN, CAND_ODD, CAND_EVEN, PEACOCK,
    BAZOOKAS, COUNT
  };

  struct Transition {
    double current = 0.0;
    double target = 0.0;
    double start = 0.0;
    double startTime = 0.0;  // seconds
    double duration = 1.0;   // seconds
    double durationDown = -1.0;  // seconds; negative when the fall uses `duration`
  };

  WaterTransitions();

  void setTarget(Id id, double target, double nowSec);
  void update(double nowSec);
  double getCurrent(Id id) const { return transitions_[id].current; }
  double getTarget(Id id) const { return transitions_[id].target; }
  const Transition& transition(Id id) const { return transitions_[id]; }
  bool hasAnyActive() const;

  static std::optional<Id> idFromName(std::string_view name);
  static double ease(double p);

 private:
  std::array<Transition, COUNT> transitions_;
};

}  // namespace tival
