/*
 * Ramps a fixed set of values towards their targets. Setting a target records the starting value
 * and time, and each update works out the present value from those rather than adding steps, so
 * both calls must be given the same clock.
 */
#include "simulator/WaterTransitions.h"

#include <algorithm>
#include <cmath>

namespace tival {

namespace {
// Listed in the order of Id, because idFromName casts the index straight to it.
constexpr std::string_view NAMES[WaterTransitions::COUNT] = {
    "r1o", "r1e", "r3o", "r3e", "r4o", "r4e", "r5o", "r5e", "swOdd", "swEven", "candOdd",
    "candEven", "peacock", "bazookas"};
}

WaterTransitions::WaterTransitions() {
  const double durations[COUNT] = {2.0, 2.0, 1.5, 1.5, 1.2, 1.2, 1.0, 1.0,
                                   1.5, 1.5, 1.8, 1.8, 1.2, 1.5};
  for (int i = 0; i < COUNT; ++i) transitions_[i].duration = durations[i];
  transitions_[CAND_ODD].durationDown = 1.0;
  transitions_[CAND_EVEN].durationDown = 1.0;
}

std::optional<WaterTransitions::Id> WaterTransitions::idFromName(std::string_view name) {
  for (int i = 0; i < COUNT; ++i) {
    if (NAMES[i] == name) return static_cast<Id>(i);
  }
  return std::nullopt;
}

// Two cubic halves that meet at 0.5: 0.25 gives 0.0625 and 0.75 gives 0.9375.
double WaterTransitions::ease(double p) {
  if (p < 0.5) return 4.0 * p * p * p;
  const double q = 2.0 - 2.0 * p;
  return 1.0 - q * q * q / 2.0;
}

void WaterTransitions::setTarget(Id id, double target, double nowSec) {
  Transition& t = transitions_[id];
  // Repeating the same target must not restart the ramp, or a caller doing so every frame would
  // hold it at its start.
  if (t.target == target) return;
  t.start = t.current;
  t.target = target;
  t.startTime = nowSec;
}

void WaterTransitions::update(double nowSec) {
  for (Transition& t : transitions_) {
    if (t.current == 0.0 && t.target == 0.0) continue;
    if (std::abs(t.current - t.target) > 0.01) {
      const bool isFalling = t.target < t.start;
      // A candelabra value falling from 200 to 0 is at 100 after 0.5 s; rising to 200 it needs 0.9
      // s to get there.
      const double d = (isFalling && t.durationDown > 0) ? t.durationDown : t.duration;
      const double p = std::min(1.0, (nowSec - t.startTime) / d);
      t.current = t.start + (t.target - t.start) * ease(p);
      // The last few pixels of a jet going to 0 are not worth a slow tail.
      if (t.target == 0.0 && t.current < 5.0) t.current = 0.0;
    } else {
      t.current = t.target;
    }
  }
}

bool WaterTransitions::hasAnyActive() const {
  // Checking the target too counts a ramp that was just set and has not moved yet.
  return std::any_of(transitions_.begin(), transitions_.end(),
                     [](const Transition& t) { return t.current > 0.01 || t.target > 0.01; });
}

}  // namespace tival
