/*
 * Runs the fountain from control writes to moving particles. A control change is stored in
 * `controls_`, then turned by `applyLevels` into transition targets and feature settings, and
 * `tick` later passes the elapsed time to `step`, which advances those transitions, emits
 * particles and moves them. Layout has to come before levels, because the ring, sweep and
 * candelabra heights are multiplied by `geometry_.scale`. The feature systems share one random
 * generator, so the order of calls within a step is part of a repeatable run, and `stateHash`
 * condenses the result into one number for comparing runs.
 */
#include "simulator/Simulator.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <exception>

#include "ports/Scheduler.h"
#include "ports/SettingsStore.h"
#include "simulator/SimulatorCore.h"
#include "util/Log.h"

namespace tival {

using namespace SimulatorCore;

namespace {

// Returns a ready `LoadControl` by value so the constructor's initialiser list can use it. With
// null settings or a store that throws, `stored` stays empty and `loadLevelFromSetting` picks the
// level.
LoadControl loadFromSettings(const SettingsStore* settings) {
  LoadControl load;
  std::optional<std::string> stored;
  if (settings) {
    try {
      stored = settings->get(LoadControl::SETTING_KEY);
    } catch (const std::exception&) {
      stored.reset();  // an unreadable store means the default level
    }
  }
  load.applyLoadLevel(LoadControl::loadLevelFromSetting(stored));
  return load;
}

// Room for the full-load population of the uncapped pools (measured at
// L = 240 with every feature at level 5 and a wave on the whole curtain).
constexpr std::size_t MODULE_RESERVE = 28000;
constexpr std::size_t CURTAIN_RESERVE = 8000;

// The cast to `unsigned char` is needed because `std::tolower` is undefined for negative values,
// which a plain `char` above 127 can have.
std::string toLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// `%g` keeps six significant digits and drops trailing zeros, so 0.30 prints as "0.3" and 120.0 as
// "120".
std::string formatNumber(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", v);
  return buffer;
}

}  // namespace

// The caps are read from `load` once, here. A level chosen later changes `load_` but does not
// rebuild the pools, so their bounds stay those of start-up.
ParticlePools::ParticlePools(const LoadControl& load)
    : module(5000, MODULE_RESERVE),
      peacock(static_cast<std::size_t>(load.peacockCap), PEACOCK_SPECS.maxParticles),
      helix(static_cast<std::size_t>(load.helixCap), HELIX_SPECS.MAX_PARTICLES),
      spout(static_cast<std::size_t>(load.spoutCap), SPOUT_SPECS.MAX_PARTICLES),
      bazooka(static_cast<std::size_t>(load.bazookaCap), BAZOOKA_SPECS.MAX_PARTICLES),
      doves(static_cast<std::size_t>(load.dovesCap), DOVES_SPECS.MAX_PARTICLES),
      curtain(3000, CURTAIN_RESERVE) {}

std::size_t ParticlePools::totalLive() const {
  return module.length() + peacock.length() + helix.length() + spout.length() +
         bazooka.length() + doves.length() + curtain.length();
}

void ParticlePools::clearAll() {
  module.clear();
  peacock.clear();
  helix.clear();
  spout.clear();
  bazooka.clear();
  doves.clear();
  curtain.clear();
}

// Members are built in the order the class declares them, not the order of this list. `load_` must
// stay declared before `pools_`, `random_` before `peacockSystem_` and `waveValves_` before
// `curtainSystem_`, since each later one is constructed from the earlier.
Simulator::Simulator(const Scheduler& clock, const SettingsStore* settings, std::uint64_t seed)
    : clock_(clock),
      random_(seed),
      load_(loadFromSettings(settings)),
      pools_(load_),
      peacockSystem_(random_),
      curtainSystem_(waveValves_) {
  // Starting from the clock makes the first `tick` measure the time since construction instead of
  // the time since the clock's zero.
  lastFrameMs_ = clock_.nowMs();
  // A failure is logged and not passed on. `isInitialized_` then stays false, so `tick` returns
  // false for every frame.
  try {
    init();
  } catch (const std::exception& e) {
    Log::error(std::string("Initialization error: ") + e.what());
  }
}

double Simulator::nowSec() const { return clock_.nowMs() / 1000.0; }

void Simulator::init() {
  curtainSystem_.timing().reset();
  // The lights always start dark, whatever a previous page left in them;
  // the spout/helix lights keep their white.
  for (int m = 1; m <= 7; ++m) {
    // These writes go straight to `controls_` without a signal, so `hasControlChanged_` stays
    // false and `applyLevels` below still takes its start-up branch for the doves.
    controls_.set("m" + std::to_string(m) + "L", "#000000");
    controls_.set("m" + std::to_string(m) + "R", "#000000");
  }
  controls_.set("peacockGroup", "#000000");
  for (int f = 0; f < 6; ++f) controls_.set("pf" + std::to_string(f), "#000000");
  setBackRowColour("#000000");
  applyHelixSpoutLock();
  resize();
  computeFit();
  moduleSystem_.layout(geometry_);
  peacockSystem_.layout(geometry_);
  helixSystem_.layout(geometry_);
  curtainSystem_.layout(geometry_);
  applyLevels();
  updateOutputs();
  // Set last, so that a throw in any step above leaves the frame loop switched off.
  isInitialized_ = true;
}

// ---- control changes ------------------------------------------------------

void Simulator::changeControl(std::string_view name, const Json& value) {
  controls_.set(name, value);
  signalControlChanged(name);
}

void Simulator::signalControlChanged(std::string_view name) {
  // Recorded first because both the helix/spout lock and the doves rule in `applyLevels` decide by
  // the name of the last change.
  lastChangedControl_ = std::string(name);
  hasControlChanged_ = true;
  applyHelixSpoutLock();
  applyLevels();
  updateOutputs();
  // Must follow `applyLevels`, which hands the new spacing to the curtain through `setParameters`;
  // laying out earlier would use the old spacing.
  if (name == "curtainSpacing") curtainSystem_.layout(geometry_);
  if (name == "simParticleSize") moduleParticleSize_ = inputs().particleSize.value;
  if (name == "peacockGroup") {
    // The group fixture drives all six peacock lights, black included.
    const std::string colour = controls_.text("peacockGroup");
    // Each light goes through the full change path, so this calls `signalControlChanged` again,
    // one level deep. Afterwards the last changed control is "pf5", not "peacockGroup".
    for (int f = 0; f < 6; ++f) changeControl("pf" + std::to_string(f), colour);
  }
}

void Simulator::setBackRowColour(const Json& colour) {
  backRowColour_ = ControlSet::normaliseColour(colour);
  // Drops the leading '#' and reads the rest as hexadecimal: "#0000ff" gives 255. It relies on
  // `normaliseColour` returning that form, as `std::stoul` throws on text with no digits.
  backRowLight_ = static_cast<std::uint32_t>(std::stoul(backRowColour_.substr(1), nullptr, 16));
}

// Writes without a signal, so it cannot call itself again. It has to run before `applyLevels` for
// the zeroed level to take effect in the same change.
void Simulator::applyHelixSpoutLock() {
  if (inputs().helixLevel > 0 && inputs().spoutLevel > 0) {
    // Helix and spout share module 4's centre: the one changed last wins.
    if (toLower(lastChangedControl_).find("spout") != std::string::npos) {
      controls_.set("helixHeight", 0);
    } else {
      controls_.set("spoutHeight", 0);
    }
  }
}

void Simulator::applyLevels() {
  // A reference to the live fields, not a copy, so the `dovesSpeed` written further down is
  // already visible when `in.dovesSpeed` is read.
  const SimInputs& in = inputs();
  const double now = nowSec();
  const double scale = geometry_.scale;
  const double r1 = nearest(BASE_SPECS.ring.r1 * scale);
  const double r3 = nearest(BASE_SPECS.ring.r3 * scale);
  const double r4 = nearest(BASE_SPECS.ring.r4 * scale);
  const double r5 = nearest(BASE_SPECS.ring.r5 * scale);
  const double s = nearest(BASE_SPECS.sweepMax * scale);
  const double c = nearest(BASE_SPECS.candelabraMax * scale);
  using Id = WaterTransitions::Id;
  // Turns a level into a height and gives it to the transition as a target; the current height
  // only moves when `step` updates the transitions.
  auto target = [&](Id id, int level, double maxHeight) {
    transitions_.setTarget(id, levelToHeight(level, maxHeight), now);
  };
  // Ring indices 0 to 3 stand for rings 1, 3, 4 and 5. The O targets take the A levels (odd
  // modules) and the E targets the B levels (even modules).
  target(Id::R1O, in.ringLevelA[0], r1);
  target(Id::R1E, in.ringLevelB[0], r1);
  target(Id::R3O, in.ringLevelA[1], r3);
  target(Id::R3E, in.ringLevelB[1], r3);
  target(Id::R4O, in.ringLevelA[2], r4);
  target(Id::R4E, in.ringLevelB[2], r4);
  target(Id::R5O, in.ringLevelA[3], r5);
  target(Id::R5E, in.ringLevelB[3], r5);
  target(Id::SW_ODD, in.sweepLevelA, s);
  target(Id::SW_EVEN, in.sweepLevelB, s);
  target(Id::CAND_ODD, in.candelabraLevelA, c);
  target(Id::CAND_EVEN, in.candelabraLevelB, c);

  // The level indexes the table directly, so it must already be within 0–5. Unlike the ring
  // heights, this height is not multiplied by the layout scale.
  peacockSystem_.targetLevel = PEACOCK_SPECS.HEIGHT_LEVELS[in.peacockLevel];
  transitions_.setTarget(Id::PEACOCK, peacockSystem_.targetLevel, now);
  peacockSystem_.turbAmount = in.peacockTurbulence;

  // Commands land between frames, so "at once" and "from the next frame"
  // both mean the next frame sees the new level.
  helixSystem_.rotationSpeed = in.helixSpeed;
  helixSystem_.masterLevel = in.helixLevel;

  // This transition runs in level units, not pixels, so its current value passes through fractions
  // of a level on the way.
  transitions_.setTarget(Id::BAZOOKAS, in.bazookaLevel, now);
  bazookaSystem_.angleDeg = BAZOOKA_SPECS.DEFAULT_ANGLE_DEG;
  bazookaSystem_.lifeSec = in.bazookaLife;

  const int dovesLevel = in.dovesLevel;
  // Only start-up or a `dovesHeight` change couples the speed to the level. Raising the doves to 5
  // sets 0.3 rps; a `dovesSpeed` written afterwards with `changeControl` is kept, because the last
  // changed name is then different.
  if (!hasControlChanged_ || lastChangedControl_ == "dovesHeight") {
    // Full doves turn; any lower level stands the fans still, sideways.
    if (dovesLevel == 5) {
      controls_.set("dovesSpeed", 0.3);
    } else {
      controls_.set("dovesSpeed", 0);
      dovesSystem_.currentRotation = 0.0;
    }
  }
  dovesSystem_.rotationSpeed = in.dovesSpeed;
  dovesSystem_.masterLevel = dovesLevel;

  spoutSystem_.masterLevel = in.spoutLevel;

  curtainSystem_.setParameters(in.curtainSpacing.value, in.curtainDuration.value, in.curtainRamp.value,
                               in.curtainHold.value, in.isCurtainBoth);
}

// Hidden status fields; nothing in the simulator reads them back, so a
// control change only marks them stale and a reader formats them.
void Simulator::updateOutputs() { outputsStale_ = true; }

// Rebuilds the cached text only when it is stale, which is why the map and the flag are mutable.
// The returned reference is to that cache, so a later read after a control change rewrites the
// same strings.
const std::map<std::string, std::string>& Simulator::outputs() const {
  if (!outputsStale_) return outputs_;
  outputsStale_ = false;
  const std::pair<const char*, int> heights[] = {
      {"r1o", BASE_SPECS.ring.r1}, {"r1e", BASE_SPECS.ring.r1}, {"r3o", BASE_SPECS.ring.r3},
      {"r3e", BASE_SPECS.ring.r3}, {"r4o", BASE_SPECS.ring.r4}, {"r4e", BASE_SPECS.ring.r4},
      {"r5o", BASE_SPECS.ring.r5}, {"r5e", BASE_SPECS.ring.r5}, {"swOdd", BASE_SPECS.sweepMax},
      {"swEven", BASE_SPECS.sweepMax}, {"candOdd", BASE_SPECS.candelabraMax},
      {"candEven", BASE_SPECS.candelabraMax}, {"helixHeight", HELIX_SPECS.MAX_HEIGHT},
      {"spoutHeight", SPOUT_SPECS.MAX_HEIGHT}, {"dovesHeight", DOVES_SPECS.MAX_HEIGHT},
      {"bazHeight", BAZOOKA_SPECS.MAX_HEIGHT}};
  for (const auto& [name, maxHeight] : heights) {
    // Formats as height/maximum from the unscaled specification heights, so these figures do not
    // follow the window's layout scale.
    outputs_[name] = formatNumber(levelToHeight(controls_.level(name), maxHeight)) + "/" +
                     std::to_string(maxHeight);
  }
  const int peacockLevel = controls_.level("peacockHeight");
  outputs_["peacockHeight"] = std::to_string(peacockLevel) + " (" +
                              std::to_string(PEACOCK_SPECS.HEIGHT_LEVELS[peacockLevel]) + " px)";
  outputs_["helixSpeed"] = formatNumber(controls_.number("helixSpeed")) + " rps";
  outputs_["dovesSpeed"] = formatNumber(controls_.number("dovesSpeed")) + " rps";
  for (const auto& def : controls_.definitions()) {
    if (def.kind == ControlSet::Kind::Colour) outputs_[def.name] = upper(controls_.text(def.name));
  }
  return outputs_;
}

// ---- layout ---------------------------------------------------------------

void Simulator::computeFit() {
  const SimInputs& in = inputs();
  // An unset number reads as 0, so NAN is passed instead to keep "nothing entered" distinct from a
  // real 0.
  const double spacing = in.moduleSpacing.isSet ? in.moduleSpacing.value : NAN;
  const double width = in.strokeWidth.isSet ? in.strokeWidth.value : NAN;
  // The qualifier is required: inside the class, plain `computeFit` names this member function and
  // hides the free one.
  tival::computeFit(geometry_, spacing, width);
  peacockSystem_.lineWidth = geometry_.effectiveStroke;
}

void Simulator::resize() {
  // The fit and the centres come first because the nozzle layouts are all computed from
  // `geometry_`. Targets are not recalculated here, so heights pick up a new scale when
  // `applyLevels` next runs.
  computeFit();
  layoutCenters(geometry_);
  moduleSystem_.layout(geometry_);
  peacockSystem_.layout(geometry_);
  helixSystem_.layout(geometry_);
  dovesSystem_.layout(geometry_);
  spoutSystem_.layout(geometry_);
  bazookaSystem_.layout(geometry_);
  curtainSystem_.layout(geometry_);
}

// ---- frame loop -------------------------------------------------------------

bool Simulator::tick(double frameMs) {
  if (!isInitialized_) return false;
  // Low mode runs the loop at about 30 frames per second.
  if (load_.isLowMode() && frameMs - lastFrameMs_ < 33.0) return false;
  // A timestamp that goes backwards gives a step of 0, and a long pause gives at most `MAX_DT`, so
  // features do not jump after a stall.
  const double dt = std::clamp((frameMs - lastFrameMs_) / 1000.0, 0.0, MAX_DT);
  lastFrameMs_ = frameMs;
  step(dt, frameMs);
  badge_.onFrame(frameMs, pools_.totalLive(), load_.loadLevel());
  return true;
}

void Simulator::step(double dt, double frameMs) {
  const double now = frameMs / 1000.0;
  FrameContext ctx;
  ctx.dt = dt;
  ctx.nowSec = now;
  ctx.nowMs = frameMs;
  ctx.geometry = &geometry_;
  ctx.load = &load_;
  ctx.random = &random_;

  peacockSystem_.updateRampDown(now);
  bazookaSystem_.updateRampDown(now);
  // Must come before the `setFrameHeight` calls, which read the current transition values;
  // otherwise the features would run one frame behind.
  transitions_.update(now);

  moduleSystem_.setFrameHeights(transitions_, geometry_);
  peacockSystem_.setFrameHeight(transitions_.getCurrent(WaterTransitions::PEACOCK), now);
  bazookaSystem_.setFrameHeight(transitions_.getCurrent(WaterTransitions::BAZOOKAS), now);

  // Keep the order of emit and move calls from here on. Emitters draw from the shared `random_`,
  // so swapping two of them gives each different numbers and changes the run for the same seed.
  curtainSystem_.emitParticles(ctx, pools_.curtain);

  // A particle emitted in this frame is moved once before it is first drawn.
  const SimInputs& in = inputs();
  curtainSystem_.move(ctx, pools_.curtain);
  moduleSystem_.emitRings(ctx, in, pools_.module);
  moduleSystem_.emitSweeps(ctx, in, pools_.module);
  moduleSystem_.emitCandelabra(ctx, pools_.module);
  moduleSystem_.move(ctx, pools_.module);
  peacockSystem_.emitParticles(ctx, in.peacockLevel, pools_.peacock);
  peacockSystem_.move(ctx, pools_.peacock);
  // A throw while emitting the helix costs only the rest of its new particles for this frame; the
  // other features still run and existing helix particles still move.
  try {
    helixSystem_.emitParticles(ctx, pools_.helix);
  } catch (const std::exception& e) {
    Log::error(std::string("Helix spawn error: ") + e.what());
  }
  bazookaSystem_.emitParticles(ctx, in.bazookaLevel, pools_.bazooka);
  helixSystem_.move(ctx, pools_.helix);
  bazookaSystem_.move(ctx, pools_.bazooka);
  try {
    dovesSystem_.emitParticles(ctx, pools_.doves);
  } catch (const std::exception& e) {
    Log::error(std::string("Doves spawn error: ") + e.what());
  }
  dovesSystem_.move(ctx, pools_.doves);
  spoutSystem_.emitParticles(ctx, pools_.spout);
  spoutSystem_.move(ctx, pools_.spout);
}

// ---- resets -------------------------------------------------------------------

void Simulator::resetAll() {
  // All writes here bypass the signal, so levels are applied once at the end rather than after
  // each control.
  for (const char* name : {"r1o", "r1e", "r3o", "r3e", "r4o", "r4e", "r5o", "r5e", "swOdd",
                           "swEven", "candOdd", "candEven"}) {
    controls_.set(name, 0);
  }
  controls_.set("simWidth", 1.2);
  controls_.set("swMode", "off");
  controls_.set("swTempo", "Moderato");
  controls_.set("swDir", "together");
  controls_.set("peacockHeight", 0);
  controls_.set("peacockTurb", 0);
  controls_.set("helixHeight", 0);
  controls_.set("helixSpeed", 0.5);
  controls_.set("bazHeight", 0);
  controls_.set("bazLife", 0.08);
  controls_.set("dovesHeight", 0);
  controls_.set("dovesSpeed", 0);
  controls_.set("spoutHeight", 0);
  controls_.set("curtainDuration", 5.30);
  controls_.set("curtainRamp", 0.20);
  controls_.set("curtainHold", 0.2);
  controls_.set("curtainSpacing", 26);
  controls_.set("curtainBoth", true);
  for (int m = 1; m <= 7; ++m) {
    controls_.set("m" + std::to_string(m) + "L", "#ffffff");
    controls_.set("m" + std::to_string(m) + "R", "#ffffff");
  }
  // Emptying the pools removes water already in the air, which would otherwise fly on after the
  // levels drop to 0.
  pools_.clearAll();
  curtainSystem_.stopRun();
  curtainSystem_.timing().reset();
  waveValves_.resetAll();
  applyLevels();
  updateOutputs();
  applyHelixSpoutLock();
}

void Simulator::resetFountain() {
  // A narrower reset than `resetAll`: it zeroes the water levels and turns the module lights black
  // instead of white, but leaves the sweep mode, tempo and direction, the curtain settings and the
  // wave valves as they are.
  for (const char* name : {"r1o", "r1e", "r3o", "r3e", "r4o", "r4e", "r5o", "r5e", "swOdd",
                           "swEven", "candOdd", "candEven", "peacockHeight", "helixHeight",
                           "bazHeight", "dovesHeight", "spoutHeight"}) {
    controls_.set(name, 0);
  }
  controls_.set("bazLife", 0.08);
  for (int m = 1; m <= 7; ++m) {
    controls_.set("m" + std::to_string(m) + "L", "#000000");
    controls_.set("m" + std::to_string(m) + "R", "#000000");
  }
  pools_.clearAll();
  curtainSystem_.stopRun();
  applyLevels();
  updateOutputs();
  applyHelixSpoutLock();
}

// ---- load control ---------------------------------------------------------------

void Simulator::chooseLoadLevel(int level, SettingsStore* settings) {
  // Applied before saving, so the new level holds for this run even with null settings or a store
  // that throws.
  load_.applyLoadLevel(std::clamp(level, LoadControl::MIN_LEVEL, LoadControl::MAX_LEVEL));
  if (!settings) return;
  try {
    settings->set(LoadControl::SETTING_KEY, std::to_string(load_.loadLevel()));
  } catch (const std::exception& e) {
    Log::warn(std::string("Could not save LOD setting: ") + e.what());
  }
}

// ---- determinism digest ---------------------------------------------------------

namespace {
// A 64-bit FNV-1a hash: each byte is XORed in before the multiplication, so the result depends on
// the order of the bytes as well as their values.
struct Fnv {
  std::uint64_t h = 0xcbf29ce484222325ull;
  void bytes(const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) {
      h ^= p[i];
      h *= 0x100000001b3ull;
    }
  }
  // Hashes the raw bytes of the double, so the smallest rounding difference shows, and 0.0 and
  // -0.0 count as different.
  void number(double v) { bytes(&v, sizeof v); }
  void text(const std::string& s) { bytes(s.data(), s.size()); }
  template <std::size_t F>
  void pool(const ParticlePool<F>& p) {
    // The live count goes in first, then only the live part of each column, so leftover values
    // beyond `length()` cannot affect the digest.
    number(static_cast<double>(p.length()));
    for (std::size_t f = 0; f < F; ++f) bytes(p.column(f), p.length() * sizeof(float));
  }
};
}  // namespace

// Digests are comparable only between builds that feed the same items in the same order; adding,
// removing or moving a line here changes every result.
std::uint64_t Simulator::stateHash() const {
  Fnv fnv;
  for (const auto& def : controls_.definitions()) fnv.text(controls_.value(def.name).dump());
  // Casting the counter to an `Id` relies on the ids running from 0 to `COUNT - 1` without gaps.
  for (int i = 0; i < WaterTransitions::COUNT; ++i) {
    fnv.number(transitions_.getCurrent(static_cast<WaterTransitions::Id>(i)));
  }
  fnv.pool(pools_.module);
  fnv.pool(pools_.peacock);
  fnv.pool(pools_.helix);
  fnv.pool(pools_.spout);
  fnv.pool(pools_.bazooka);
  fnv.pool(pools_.doves);
  fnv.pool(pools_.curtain);
  for (const auto& bank : moduleSystem_.sweeps) fnv.number(bank.currentAngle);
  fnv.number(peacockSystem_.masterLevel);
  fnv.number(bazookaSystem_.heightPx);
  fnv.number(dovesSystem_.currentRotation);
  fnv.number(helixSystem_.currentRotation);
  for (int v = 0; v < SimWaveValves::count; ++v) fnv.number(waveValves_.getValveState(v) ? 1 : 0);
  fnv.number(static_cast<double>(random_.state()));
  fnv.text(backRowColour_);
  return fnv.h;
}

}  // namespace tival
