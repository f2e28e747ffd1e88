/*
 * Turns wave configurations into JSON and back, and reports where the CTL export differs from the
 * record. Reading runs from the cache or a direct parse() call through fromJson() to one helper
 * per action. The first member of a wrong type stops it, and the reason travels back through the
 * error text. Writing goes the other way through actionToJson() and cannot fail. The cache keeps
 * results by their exact text, failures included.
 */
#include "document/WaveConfig.h"

#include <algorithm>
#include <cmath>

#include "util/Log.h"

namespace tival {
namespace {

// An unset text is written as null and reads back as unset; a set but empty text is written as ""
// and also reads back as unset.
Json optionalText(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }

Json actionToJson(const WaveAction& a) {
  Json j = Json::object();
  j["individual"] = a.individual;
  j["group"] = optionalText(a.group);
  j["direction"] = optionalText(a.direction);
  j["action"] = optionalText(a.action);
  j["pulsate"] = a.pulsate;
  return j;
}

// A missing key, null and "" all leave `out` unset and count as success. Only a value of another
// type fails, and then `out` keeps what it had.
bool readOptionalText(const Json& obj, const char* key, std::optional<std::string>& out,
                      std::string& error) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) {
    out.reset();
    return true;
  }
  if (!it->is_string()) {
    error = std::string("'") + key + "' is not a text";
    return false;
  }
  const auto& s = it->get_ref<const std::string&>();
  if (s.empty()) out.reset();
  else out = s;
  return true;
}

bool actionFromJson(const Json& j, WaveAction& a, std::string& error) {
  if (j.is_null()) {
    a = WaveAction{};
    return true;
  }
  if (!j.is_object()) {
    error = "an action is not an object";
    return false;
  }
  // Starting from the defaults means a member left out of the object gets its default, not what
  // `a` held before.
  a = WaveAction{};
  if (auto it = j.find("individual"); it != j.end() && !it->is_null()) {
    if (!it->is_array()) {
      error = "'individual' is not a list";
      return false;
    }
    for (const auto& m : *it) {
      // Module numbers may be texts or whole numbers: 3 is stored as "3", while 3.5 and true are
      // rejected.
      if (m.is_string()) a.individual.push_back(m.get<std::string>());
      else if (m.is_number_integer()) a.individual.push_back(std::to_string(m.get<long long>()));
      else {
        error = "'individual' holds a value that is not a module number";
        return false;
      }
    }
  }
  if (!readOptionalText(j, "group", a.group, error)) return false;
  if (!readOptionalText(j, "direction", a.direction, error)) return false;
  if (!readOptionalText(j, "action", a.action, error)) return false;
  if (auto it = j.find("pulsate"); it != j.end() && !it->is_null()) {
    if (!it->is_number()) {
      error = "'pulsate' is not a number";
      return false;
    }
    a.pulsate = it->get<double>();
    // A pulsate that is not finite becomes 0, while fromJson() rejects such a timer.
    if (!std::isfinite(a.pulsate)) a.pulsate = 0;
  }
  return true;
}

}  // namespace

// NaN is tested first because it would pass through the clamp. Clamping comes before llround(),
// whose result is unspecified outside the range of long long. Halves round away from zero: 0.125 s
// is 12.5 and gives 13.
long long timerHundredths(double seconds) {
  if (std::isnan(seconds)) return 0;
  const double h = std::clamp(seconds * 100.0, -static_cast<double>(MAX_TIMER_HUNDREDTHS),
                              static_cast<double>(MAX_TIMER_HUNDREDTHS));
  return std::llround(h);
}

std::vector<std::string> WaveConfig::exportNotes() const {
  std::vector<std::string> notes;
  auto number = [](double v) { return Json(v).dump(); };
  const bool hasAction = !(action1.isNone() && action2.isNone());
  // Written as !(timer > 0) so that NaN gets this note too, as well as 0 and negative values.
  if (hasAction && !(timer > 0))
    notes.push_back("wave timer " + number(timer) + " is not above 0; the CTL has no 090 command for it");
  else if (hasAction && timer * 100.0 > static_cast<double>(MAX_TIMER_HUNDREDTHS))
    notes.push_back("wave timer " + number(timer) + " is clamped to " + std::to_string(MAX_TIMER_HUNDREDTHS) +
                    " hundredths in the CTL");
  // Pulsate is checked whether or not an action is chosen; exactly 0 gives no note.
  for (const WaveAction* a : {&action1, &action2}) {
    if (a->pulsate * 100.0 > static_cast<double>(MAX_TIMER_HUNDREDTHS))
      notes.push_back("pulsate timer " + number(a->pulsate) + " is clamped to " +
                      std::to_string(MAX_TIMER_HUNDREDTHS) + " hundredths in the CTL");
    else if (a->pulsate < 0)
      notes.push_back("pulsate timer " + number(a->pulsate) + " is below 0; the CTL has no 089 command for it");
  }
  return notes;
}

int WaveConfig::spanColumns() const {
  const double cols = std::round(timer * 10.0);
  // The limits are applied before the cast, since converting a double outside the range of int is
  // undefined. A timer of 0.25 gives 2.5, rounded to 3 columns; 0.04 gives 0 and so 1 column.
  if (!std::isfinite(cols) || cols < 1) return 1;
  return cols > 1e9 ? 1000000000 : static_cast<int>(cols);
}

Json WaveConfig::toJson() const {
  Json j = Json::object();
  j["action1"] = actionToJson(action1);
  j["action2"] = actionToJson(action2);
  j["timer"] = timer;
  j["startCol"] = startCol;
  return j;
}

std::string WaveConfig::toText() const { return toJson().dump(); }

std::optional<WaveConfig> WaveConfig::fromJson(const Json& j, std::string* errorOut) {
  std::string error;
  auto fail = [&]() -> std::optional<WaveConfig> {
    if (errorOut) *errorOut = error;
    return std::nullopt;
  };
  if (!j.is_object()) {
    error = "not an object";
    return fail();
  }
  WaveConfig c;
  // contains() comes first because reading a missing key of a const object with [] is undefined. A
  // missing action is read like null, as the default action.
  if (!actionFromJson(j.contains("action1") ? j["action1"] : Json(), c.action1, error)) return fail();
  if (!actionFromJson(j.contains("action2") ? j["action2"] : Json(), c.action2, error)) return fail();
  // A missing timer keeps the default 0.1, but an explicit null fails, unlike a null action.
  if (auto it = j.find("timer"); it != j.end()) {
    if (!it->is_number() || !std::isfinite(it->get<double>())) {
      error = "'timer' is not a number";
      return fail();
    }
    c.timer = it->get<double>();
  }
  if (auto it = j.find("startCol"); it != j.end()) {
    if (!it->is_number() || !std::isfinite(it->get<double>())) {
      error = "'startCol' is not a number";
      return fail();
    }
    const double v = it->get<double>();
    // Fractions are cut off, so 3.7 gives 3; a value beyond ±1e9 becomes 0 and not the nearest
    // limit.
    c.startCol = (v < -1e9 || v > 1e9) ? 0 : static_cast<int>(v);
  }
  return c;
}

std::optional<WaveConfig> WaveConfig::parse(const std::string& text, std::string* errorOut) {
  Json j = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded()) {
    if (errorOut) *errorOut = "not valid JSON";
    return std::nullopt;
  }
  return fromJson(j, errorOut);
}

// A failed parse is stored as a null pointer, so the same bad text is logged once until clear().
// Callers share the parsed object, which stays alive for them after clear().
std::shared_ptr<const WaveConfig> WaveConfigCache::get(const std::string& text) {
  auto it = cache_.find(text);
  if (it != cache_.end()) return it->second;
  std::string error;
  auto parsed = WaveConfig::parse(text, &error);
  std::shared_ptr<const WaveConfig> value;
  if (parsed) value = std::make_shared<const WaveConfig>(std::move(*parsed));
  else Log::error("Error parsing wave config: " + error);
  cache_.emplace(text, value);
  return value;
}

}  // namespace tival
