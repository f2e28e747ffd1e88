#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "util/Json.h"

namespace tival {

// One of the two actions of a wave configuration.
struct WaveAction {
  std::vector<std::string> individual;  // module numbers "1".."7", in the order chosen
  std::optional<std::string> group;     // all, all-a, all-b, odd, even, left, right
  std::optional<std::string> direction; // none, ltr, rtl, both
  std::optional<std::string> action;    // all-on, all-off, wave, wave-hold, wave-remove, singular
  double pulsate = 0.0;                 // seconds, 0..1.0

  // An action with neither modules nor a group takes no part.
  bool takesPart() const { return !individual.empty() || group.has_value(); }
  // No action chosen ("none" or nothing).
  bool isNone() const { return !action || action->empty() || *action == "none"; }
  bool operator==(const WaveAction&) const = default;
};

// The CTL writes timers as whole hundredths of a second, at most this many;
// a larger value read from a file is clamped.
inline constexpr long long MAX_TIMER_HUNDREDTHS = 1000000000000000;
// `seconds` in hundredths, clamped to ±MAX_TIMER_HUNDREDTHS; 0 for NaN.
long long timerHundredths(double seconds);

// The record carried by every cell of a wave stretch on the Wave row.
struct WaveConfig {
  WaveAction action1;
  WaveAction action2;
  double timer = 0.1;  // seconds, at least 0.1
  int startCol = 0;

  // Columns spanned from the first: max(1, round(timer × 10)).
  int spanColumns() const;
  // Whether the CTL carries the wave duration timer (code 090): only for a
  // timer above 0 and a record with an action.
  bool exportsDurationTimer() const { return timer > 0 && !(action1.isNone() && action2.isNone()); }
  // One line per timer the CTL export writes other than the record says:
  // clamped to the largest value, or left out for not being above 0.
  std::vector<std::string> exportNotes() const;

  // Object form (the fountain file) with the fields in record order.
  Json toJson() const;
  // JSON text form (the grid cells).
  std::string toText() const;

  // Reads the object form; nothing when a member has the wrong type.
  static std::optional<WaveConfig> fromJson(const Json& json, std::string* error = nullptr);
  static std::optional<WaveConfig> parse(const std::string& text, std::string* error = nullptr);

  bool operator==(const WaveConfig&) const = default;
};

// Parses each distinct configuration text once. A text that does not parse
// yields nothing and logs "Error parsing wave config:" with the reason.
class WaveConfigCache {
 public:
  std::shared_ptr<const WaveConfig> get(const std::string& text);
  void clear() { cache_.clear(); }
  std::size_t size() const { return cache_.size(); }

 private:
  std::map<std::string, std::shared_ptr<const WaveConfig>, std::less<>> cache_;
};

}  // namespace tival
