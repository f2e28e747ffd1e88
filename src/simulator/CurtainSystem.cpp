/*
 * Turns a wave configuration into a plan of per-valve timings, then each frame converts that plan
 * into valve heights and drops. startWave() picks the valves, spaces their turns and stores the
 * result in live_, with a copy in frozen_ for a preview. emitParticles() reads whichever plan()
 * returns, asks valveHeight() for each open valve and feeds per-valve accumulators that release
 * drops into the pool; move() then advances them. The valve states in valves_ are shared with code
 * outside this class. setParameters() has to come before layout() for a new spacing to reach the
 * nozzles.
 */
#include "simulator/CurtainSystem.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "simulator/ParticleMotion.h"
#include "simulator/SimulatorCore.h"
#include "util/Log.h"

namespace tival {

using namespace SimulatorCore;

namespace {

// Full height of a scheduled valve. A standing sheet outside a run uses MAX_HEIGHT instead.
constexpr double PEAK = CURTAIN_SPECS.PEAK_HEIGHT;

// Cubic rise that is fast at first: x = 0.5 already gives 0.875. Falling water uses 1 minus this,
// so it is down to 0.125 at the halfway point.
double easeOut(double x) {
  if (x < 0) return 0.0;
  if (x > 1) return 1.0;
  const double q = 1.0 - x;
  return 1.0 - q * q * q;
}

// Only a JSON boolean true counts; the number 1 or the text "true" reads as false.
bool isTrue(const Json& object, const char* key) {
  if (!object.is_object()) return false;
  auto it = object.find(key);
  return it != object.end() && it->is_boolean() && it->get<bool>();
}

std::string textField(const Json& object, const char* key) {
  if (!object.is_object()) return {};
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

// A number written as text also gives the fallback.
double numberField(const Json& object, const char* key, double fallback) {
  if (!object.is_object()) return fallback;
  auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return fallback;
  return it->get<double>();
}

bool isReverseWord(const std::string& text) {
  const std::string t = WaveGroups::trimLower(text);
  return t == "rtl" || t == "reverse" || t == "descending" || t == "right-to-left" ||
         t == "right to left";
}

// Unknown text passes through unchanged, and entryHeight() gives such a type the plain wave shape.
std::string actionType(const Json& action) {
  const std::string t = WaveGroups::trimLower(textField(action, "action"));
  return t.empty() ? "wave" : t;
}

// The action's own direction text comes before the config's, then the both flag, then the reverse
// hints, and all-on overrides them all.
std::string actionDirection(const Json& action, const Json& config) {
  std::string raw = textField(action, "direction");
  if (raw.empty()) raw = textField(config, "direction");
  std::string direction = WaveGroups::normaliseDirection(raw);
  // An action's own flag hides the config's, even when it is false. A false flag does not undo a
  // direction text that already says "both".
  const bool hasOwnBothFlag = action.is_object() && action.contains("bothDirections") &&
                              action["bothDirections"].is_boolean();
  if (hasOwnBothFlag ? isTrue(action, "bothDirections") : isTrue(config, "bothDirections")) {
    direction = "both";
  }
  // One reverse hint in either object is enough to turn the wave round, even against an explicit
  // left-to-right direction.
  if (direction != "both" && direction != "none") {
    for (const Json* source : {&action, &config}) {
      for (const char* key : {"order", "dir", "directionMode"}) {
        if (isReverseWord(textField(*source, key))) direction = "rtl";
      }
      for (const char* key : {"rtl", "isRTL", "reverse"}) {
        if (isTrue(*source, key)) direction = "rtl";
      }
    }
  }
  if (actionType(action) == "all-on") direction = "none";
  return direction;
}

// Keeps the first mention of each module in the order given: [3, "1", 3, 9] gives 3, 1. Text that
// is not a number converts to 0 and drops out with the range check.
std::vector<int> actionModules(const Json& action) {
  std::vector<int> modules;
  if (!action.is_object()) return modules;
  auto it = action.find("modules");
  if (it == action.end() || !it->is_array()) return modules;
  for (const Json& m : *it) {
    int value = 0;
    if (m.is_number()) value = m.get<int>();
    else if (m.is_string()) value = std::atoi(m.get<std::string>().c_str());
    if (value >= 1 && value <= 7 &&
        std::find(modules.begin(), modules.end(), value) == modules.end()) {
      modules.push_back(value);
    }
  }
  return modules;
}

// One action's selection: valves with their timing index, and the number of
// steps of its sequence.
struct Selection {
  std::vector<std::pair<int, int>> valves;  // (valve index, timing index)
  int stepCount = 0;
};

// The timing index restarts at 0 in each module, so the first valves of all the modules open
// together. The longest module sets the step count.
void addModulesInParallel(Selection& s, const std::vector<int>& modules) {
  for (int m : modules) {
    const auto [first, last] = WaveGroups::moduleRange(m);
    for (int v = first; v <= last; ++v) s.valves.emplace_back(v, v - first);
    s.stepCount = std::max(s.stepCount, last - first + 1);
  }
}

// Modules take precedence over the group, which is read only when no valid module is listed.
Selection buildSelection(const Json& action) {
  Selection s;
  const std::vector<int> modules = actionModules(action);
  const std::string type = actionType(action);
  const bool isAllOn = type == "all-on";
  if (!modules.empty()) {
    if (isAllOn) {
      for (int m : modules) {
        // All valves share index 0 and a single step, so startWave() puts no delay between them.
        for (int v : WaveGroups::moduleValves(m)) s.valves.emplace_back(v, 0);
      }
      s.stepCount = 1;
    } else {
      addModulesInParallel(s, modules);
    }
    return s;
  }
  const bool hasGroupField = action.is_object() && action.contains("group");
  // Null differs from a missing group, which falls through to All with a warning. An action absent
  // from the config arrives as an empty object, so it takes the missing-group path.
  if (hasGroupField && action["group"].is_null()) return s;  // selects nothing
  std::optional<WaveGroups::Group> group;
  if (hasGroupField && action["group"].is_string()) {
    group = WaveGroups::normaliseGroup(action["group"].get<std::string>());
  }
  if (!group) {
    Log::warn("Unrecognised wave group, using All: " +
              (hasGroupField ? action["group"].dump() : std::string("(missing)")));
    group = WaveGroups::Group::All;
  }
  if (isAllOn) {
    for (int v : WaveGroups::groupValves(*group)) s.valves.emplace_back(v, 0);
    s.stepCount = 1;
  } else if (*group == WaveGroups::Group::A) {
    addModulesInParallel(s, {1, 3, 5, 7});
  } else if (*group == WaveGroups::Group::B) {
    addModulesInParallel(s, {2, 4, 6});
  } else {
    // The timing index is the position in the whole list, so the wave crosses modules without
    // restarting.
    const std::vector<int> valves = WaveGroups::groupValves(*group);
    for (std::size_t i = 0; i < valves.size(); ++i) s.valves.emplace_back(valves[i], static_cast<int>(i));
    s.stepCount = static_cast<int>(valves.size());
  }
  return s;
}

// Valves an all-off action names: its modules, else a recognised group.
std::vector<int> allOffValves(const Json& action) {
  const std::vector<int> modules = actionModules(action);
  std::vector<int> out;
  if (!modules.empty()) {
    for (int m : modules) {
      for (int v : WaveGroups::moduleValves(m)) out.push_back(v);
    }
    return out;
  }
  if (action.is_object() && action.contains("group") && action["group"].is_string()) {
    if (auto group = WaveGroups::normaliseGroup(action["group"].get<std::string>())) {
      return WaveGroups::groupValves(*group);
    }
  }
  // Empty means nothing was named. Unlike buildSelection(), an unrecognised group does not become
  // All here.
  return out;
}

}  // namespace

// These values do not touch a plan already made: runLength_ and hold_ are read by the next
// startWave(), and spacing_ by the next layout().
void CurtainSystem::setParameters(double spacing, double runLength, double ramp, double hold,
                                  bool isBoth) {
  spacing_ = spacing;
  runLength_ = runLength;
  rampParameter_ = ramp;
  hold_ = hold;
  isBoth_ = isBoth;
}

void CurtainSystem::layout(const Geometry& geometry) {
  // Centres the 50 nozzles on x = 800: with a spacing of 26 the first is at 163 and the last at
  // 1437.
  for (int n = 1; n <= N; ++n) nozzleX_[n - 1] = 800.0 + (n - 25.5) * spacing_;
  nozzleY_ = geometry.baselineY - 5.0;
  accumulators_.fill(0.0);
}

// Leaves the valves and live_ alone, so valves still open go on as a standing sheet.
void CurtainSystem::stopRun() {
  isRunning_ = false;
  isRemoveRun_ = false;
}

void CurtainSystem::stopWave() {
  isPreview_ = false;
  frozen_.reset();
  stopRun();
  valves_.resetAll();
}

// nowSec must come from the same clock as FrameContext::nowSec, because emitParticles() subtracts
// one from the other to get run time.
CurtainSystem::StartResult CurtainSystem::startWave(const Json& config, double nowSec,
                                                    CurtainPool& pool) {
  const Json empty = Json::object();
  const Json& action1 = config.is_object() && config.contains("action1") ? config["action1"] : empty;
  const Json& action2 = config.is_object() && config.contains("action2") ? config["action2"] : empty;
  const std::string type1 = actionType(action1);
  const std::string type2 = actionType(action2);
  const bool isRemove = type1 == "wave-remove" || type2 == "wave-remove";

  // 1. A new wave always replaces the run in progress. A wave-remove keeps
  // the water that is already up.
  stopRun();
  if (!isRemove) {
    pool.clear();
    accumulators_.fill(0.0);
  }
  // plan() prefers the frozen copy, so an old preview would otherwise hide the new run.
  frozen_.reset();
  isPreview_ = isTrue(config, "duringWavePreview");

  // 2. Run length and hold.
  const double duration090 = numberField(config, "duration090", 0.0);
  // duration090 counts tenths of a second, so 53 means 5.3 s, and a positive value wins over
  // duration. The result stays in runLength_ for later waves that give no duration, whereas a hold
  // given here applies to this wave only.
  const double d = duration090 > 0 ? duration090 * 0.1 : numberField(config, "duration", 0.0);
  if (d > 0) runLength_ = d;
  const double runLength = runLength_;
  const double hold = numberField(config, "hold", hold_);

  // 3. All-off closes what it names and nothing else happens.
  if (type1 == "all-off" || type2 == "all-off") {
    // Both actions contribute valves, even if only one of them is all-off. If neither names any,
    // every valve is reset.
    std::vector<int> valves = allOffValves(action1);
    for (int v : allOffValves(action2)) valves.push_back(v);
    if (valves.empty()) {
      valves_.resetAll();
    } else {
      for (int v : valves) valves_.setValveState(v, false);
    }
    live_.schedule = {};
    return {};
  }

  // 4.
  if (!isRemove) valves_.resetAll();

  // 5–7. Selections, ramp and step times.
  const Selection selections[2] = {buildSelection(action1), buildSelection(action2)};
  const Json* actions[2] = {&action1, &action2};
  const std::string types[2] = {type1, type2};
  // The ramp comes from the timing table, not from rampParameter_.
  const double ramp = timing_.get("curtain");
  double steps[2] = {0.0, 0.0};
  for (int k = 0; k < 2; ++k) {
    const int count = selections[k].stepCount;
    // The plain step makes the last valve finish exactly at the run length: 50 valves, 5.3 s, ramp
    // 0.2 and hold 0.2 give 4.9 / 49 = 0.1 s. Singular divides the whole length by the count
    // instead, giving 0.106 s.
    if (count <= 1) steps[k] = 0.0;
    else if (types[k] == "singular") steps[k] = std::max(0.01, runLength / count);
    else steps[k] = (runLength - ramp - hold) / (count - 1);
  }

  // 8. Schedule: action 1 first, then the valves action 2 adds.
  live_ = RunPlan{};
  live_.ramp = ramp;
  live_.hold = hold;
  bool hasScheduled = false;
  for (int k = 0; k < 2; ++k) {
    const std::string direction = actionDirection(*actions[k], config);
    const double pulsate = numberField(*actions[k], "pulsate", 0.0);
    for (const auto& [valve, index] : selections[k].valves) {
      // The first claim on a valve wins, so action 2 cannot retime a valve action 1 has scheduled.
      if (live_.schedule[valve]) continue;
      // Only open valves can be removed. A closed one stays unclaimed, so action 2 may still take
      // it.
      if (types[k] == "wave-remove" && !valves_.getValveState(valve)) continue;
      ScheduleEntry entry;
      entry.timingIndex = index;
      entry.direction = direction;
      entry.actionType = types[k];
      entry.bothDirections = direction == "both";
      entry.stepBetween = steps[k];
      entry.maxTimingIndex = selections[k].stepCount - 1;
      entry.actionNumber = k + 1;
      entry.pulsate = pulsate;
      live_.schedule[valve] = entry;
      hasScheduled = true;
      // The valve opens now although its turn may come later, because emitParticles() skips closed
      // valves; until then its height is 0.
      if (types[k] != "wave-remove") valves_.setValveState(valve, true);
    }
  }

  // 9. Cycle length.
  double cycle = ramp + hold;
  for (int k = 0; k < 2; ++k) {
    const int count = selections[k].stepCount;
    if (count <= 0) continue;
    // A singular valve falls for a second ramp where the others hold, so its tail is the ramp.
    const double tail = types[k] == "singular" ? ramp : hold;
    cycle = std::max(cycle, (count - 1) * steps[k] + ramp + tail);
  }

  // 10. Nothing selected: the whole curtain runs left to right.
  if (!hasScheduled) {
    // There are 49 gaps between 50 valves, and the cycle below works out to the run length itself.
    const double step = (runLength - ramp - hold) / 49.0;
    for (int v = 0; v < N; ++v) {
      valves_.setValveState(v, true);
      ScheduleEntry entry;
      entry.timingIndex = v;
      entry.direction = "ltr";
      entry.actionType = type1;
      entry.stepBetween = step;
      entry.maxTimingIndex = 49;
      entry.actionNumber = 0;
      live_.schedule[v] = entry;
    }
    cycle = 49.0 * step + ramp + hold;
  }
  live_.cycleLength = cycle;

  // 11.
  if (!isRemove) {
    pool.clear();
    accumulators_.fill(0.0);
  }
  isRunning_ = true;
  isRemoveRun_ = isRemove;
  live_.startTime = nowSec;

  // 12. A preview's timing must not move under later commands.
  if (isPreview_) frozen_ = live_;

  // 13.
  return {type1 == "wave", cycle};
}

double CurtainSystem::entryHeight(const ScheduleEntry& entry, double t, const RunPlan& plan) {
  const double r = plan.ramp;
  const double h = plan.hold;
  auto heightAt = [&](int e) {
    // Time since this place's turn began. With a step of 0.1 s, place 10 starts at 1.0 s; at t =
    // 1.1 with a ramp of 0.2 it is halfway up the ramp, at 0.875 of the peak.
    const double d = t - e * entry.stepBetween;
    const std::string& type = entry.actionType;
    if (type == "wave-remove") {
      // Water waiting for removal is still fully up before its turn.
      if (d < 0) return PEAK;
      if (d <= r) return PEAK * (1.0 - easeOut(d / r));
      return 0.0;
    }
    if (type == "all-on") {
      // Uses run time rather than the valve's turn, and like wave-hold stays up after the cycle
      // ends.
      if (t < 0) return 0.0;
      if (t <= r) return PEAK * easeOut(t / r);
      return PEAK;
    }
    if (type == "wave-hold") {
      if (d < 0) return 0.0;
      if (d <= r) return PEAK * easeOut(d / r);
      return PEAK;
    }
    if (t < 0 || t > plan.cycleLength) return 0.0;
    if (type == "singular") {
      if (d >= 0 && d <= r) return PEAK * easeOut(d / r);
      if (d > r && d <= 2 * r) return PEAK * (1.0 - easeOut((d - r) / r));
      return 0.0;
    }
    // A plain wave rises, holds, then cuts to 0 with no eased fall.
    if (d >= 0 && d <= r) return PEAK * easeOut(d / r);
    if (d > r && d <= r + h) return PEAK;
    return 0.0;
  };
  int e = entry.timingIndex;
  if (entry.direction == "rtl") e = entry.maxTimingIndex - entry.timingIndex;
  double height = heightAt(e);
  // The valve also takes the mirrored turn and shows the higher result: index 10 of 50 rises at
  // turns 10 and 39. For wave-remove this means the water stays until the later turn.
  if (entry.bothDirections) height = std::max(height, heightAt(entry.maxTimingIndex - e));
  return height;
}

double CurtainSystem::valveHeight(int index, double t) const {
  if (index < 0 || index >= N) return 0.0;
  const RunPlan& p = plan();
  if (p.schedule[index]) return entryHeight(*p.schedule[index], t, p);
  // In a remove run, open valves outside the schedule keep their water up. In other runs an
  // unscheduled valve gives nothing, even when open.
  return (isRunning_ && isRemoveRun_ && valves_.getValveState(index)) ? PEAK : 0.0;
}

void CurtainSystem::emitValve(const FrameContext& ctx, int i, double height, CurtainPool& pool) {
  if (height <= 0.0) return;
  double& acc = accumulators_[i];
  // The accumulator carries fractions of a drop between frames: at 0.4 per frame the first drop
  // leaves on the third frame, with 0.2 left over.
  acc += CURTAIN_SPECS.BASE_SPAWN * (height / CURTAIN_SPECS.MAX_HEIGHT) * ctx.dt;
  // Launch speed that just reaches the height under gravity, so four times the height needs twice
  // the speed.
  const double speed = std::sqrt(2.0 * CURTAIN_SPECS.GRAVITY * height);
  while (acc >= 1.0) {
    acc -= 1.0;
    const std::size_t k = pool.acquire();
    pool.set(k, CurtainField::X, nozzleX_[i]);
    pool.set(k, CurtainField::Y, nozzleY_);
    pool.set(k, CurtainField::VY, -speed + ctx.jitter(-40, 40));
    pool.set(k, CurtainField::VX, ctx.jitter(-6, 6));
    // move() picks the shimmer by IDX and retires the drop by BASE_Y, so a later layout() does not
    // affect drops in flight.
    pool.set(k, CurtainField::IDX, i);
    pool.set(k, CurtainField::BASE_Y, nozzleY_);
  }
}

namespace {
// The 50 % on/off flicker of a pulsating valve.
bool isPulseOff(double pulsate, double t) {
  if (pulsate <= 0.0001) return false;
  // A pulsate of 0.5 s is on for the first 0.25 s and off for the rest. fmod keeps the sign of t,
  // hence the shift for a negative phase below.
  const double phase = std::fmod(t, pulsate) / pulsate;
  return (phase < 0 ? phase + 1.0 : phase) >= 0.5;
}
}  // namespace

void CurtainSystem::emitParticles(const FrameContext& ctx, CurtainPool& pool) {
  if (isRunning_) {
    const RunPlan& p = plan();
    const double t = ctx.nowSec - p.startTime;
    for (int i = 0; i < N; ++i) {
      if (!valves_.getValveState(i)) continue;  // a closed valve emits nothing
      double height = valveHeight(i, t);
      if (p.schedule[i] && isPulseOff(p.schedule[i]->pulsate, t)) height = 0.0;
      emitValve(ctx, i, height, pool);
    }
    // Only a remove run ends by itself. Other runs stay active past their cycle until stopped or
    // replaced, which is how wave-hold keeps its water up.
    if (isRemoveRun_ && t > p.cycleLength) {
      // The removed water is down: close those valves and end the run.
      for (int i = 0; i < N; ++i) {
        if (live_.schedule[i] && live_.schedule[i]->actionType == "wave-remove") {
          valves_.setValveState(i, false);
          // Without this, a valve reopened later would still flicker with the removed entry's
          // pulsate.
          live_.schedule[i].reset();
        }
      }
      // In a preview p refers to this copy, so it must not be read after the reset.
      frozen_.reset();
      stopRun();
    }
    return;
  }
  for (int i = 0; i < N; ++i) {
    if (!valves_.getValveState(i)) continue;
    double height = CURTAIN_SPECS.MAX_HEIGHT;
    // Outside a run the last schedule's pulsate still applies, but its phase follows the clock
    // rather than the run time.
    if (live_.schedule[i] && isPulseOff(live_.schedule[i]->pulsate, ctx.nowSec)) height = 0.0;
    emitValve(ctx, i, height, pool);
  }
}

void CurtainSystem::move(const FrameContext& ctx, CurtainPool& pool) {
  // Scales the sideways push to the frame time: at 60 frames a second the factor is 0.2.
  const double shimmerScale = 0.2 * ctx.dt * 60.0;
  // One shimmer value per valve per frame instead of one sine per drop.
  std::array<float, N> shimmer;
  for (int v = 0; v < N; ++v) {
    shimmer[v] = static_cast<float>(std::sin(7.0 * ctx.nowSec + v) * shimmerScale);
  }
  namespace F = CurtainField;
  const float* y = pool.column(F::Y);
  float* vx = pool.column(F::VX);
  const float* idx = pool.column(F::IDX);
  const float* baseY = pool.column(F::BASE_Y);
  // y grows downwards, so the last test fails once a drop is more than 8 below its nozzle: past
  // 398 for a base of 390.
  moveParticles<MotionFields{.x = F::X, .y = F::Y, .vx = F::VX, .vy = F::VY}>(
      pool, static_cast<float>(ctx.dt), static_cast<float>(CURTAIN_SPECS.GRAVITY * ctx.dt),
      [&](std::size_t i) { vx[i] += shimmer[static_cast<int>(idx[i])]; },
      [&](std::size_t i) { return !(y[i] > baseY[i] + 8.0f); });
}

}  // namespace tival
