#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "simulator/BazookaSystem.h"
#include "simulator/ControlSet.h"
#include "simulator/CurtainSystem.h"
#include "simulator/DovesSystem.h"
#include "simulator/Geometry.h"
#include "simulator/HelixSystem.h"
#include "simulator/LoadControl.h"
#include "simulator/ModuleSystem.h"
#include "simulator/ParticlePool.h"
#include "simulator/PeacockSystem.h"
#include "simulator/Random.h"
#include "simulator/SpoutSystem.h"
#include "simulator/WaterTransitions.h"
#include "simulator/WaveValves.h"
#include "util/Json.h"

namespace tival {

class Scheduler;
class SettingsStore;

// The seven particle pools. The capped pools keep the cap at the start-up
// load level as their free-list bound; every pool reserves room for its
// full-load population so the steady state never touches the heap.
struct ParticlePools {
  explicit ParticlePools(const LoadControl& load);

  ModulePool module;
  PeacockPool peacock;
  HelixPool helix;
  SpoutPool spout;
  BazookaPool bazooka;
  DovesPool doves;
  CurtainPool curtain;

  std::size_t totalLive() const;
  void clearAll();
};

// The fountain simulator's UI-free core: the control set, the layout, every
// water feature, the particle pools, the wave curtain and the frame loop.
// Time comes in from outside (the clock for command times, the frame
// timestamp for tick) and randomness from a seeded generator, so a run is
// repeatable. Drawing reads the public state after each tick.
class Simulator {
 public:
  static constexpr std::uint64_t DEFAULT_SEED = 0x7157a1ull;

  // Start-up: reads the load level from `waterSimLOD` (settings may be
  // null), makes the pools and runs init (lights forced to their start
  // values, layout, levels, outputs). The frame loop is the caller's
  // display-frame callback calling tick().
  Simulator(const Scheduler& clock, const SettingsStore* settings = nullptr,
            std::uint64_t seed = DEFAULT_SEED);

  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  // ---- control changes ----------------------------------------------------
  // The single entry point for a state change: write and signal.
  void changeControl(std::string_view name, const Json& value);
  // Write without a signal (resets, the helix/spout lock, couplings).
  bool setControl(std::string_view name, const Json& value) { return controls_.set(name, value); }
  // The signal: last changed control, helix/spout lock, applyLevels, outputs.
  // Any page input may signal, so the name need not be a control.
  void signalControlChanged(std::string_view name);

  void applyLevels();
  void applyHelixSpoutLock();
  void updateOutputs();

  // ---- layout -----------------------------------------------------------
  // Lays the row out again from the current simSpacing and simWidth: the
  // fit, the module centres, then the nozzles of the modules, peacock, helix,
  // doves, spout, bazookas and curtain. Restarts the module emission
  // accumulators, heights and height-reached flags, the dove nozzle cursor
  // and the curtain accumulators; particles in flight and every target stay.
  // The view runs it whenever its size changes.
  void resize();
  void computeFit();

  // ---- frame loop -----------------------------------------------------------
  // One display frame at timestamp frameMs (same clock as the Scheduler).
  // False when the low-mode 33 ms gate skipped the frame.
  bool tick(double frameMs);
  // One simulation step of dt seconds at frame time frameMs: everything the
  // frame loop does between the gate and the drawing.
  void step(double dt, double frameMs);

  // ---- resets (command interface) ----------------------------------------
  void resetAll();
  void resetFountain();

  // ---- load control ---------------------------------------------------------
  // Applies a user-chosen level and stores it; the store failing is logged.
  void chooseLoadLevel(int level, SettingsStore* settings);
  void setPerformanceMode(const std::string& mode) { load_.setPerformanceMode(mode); }

  // ---- state, read access ---------------------------------------------------
  double nowSec() const;
  ControlSet& controls() { return controls_; }
  const ControlSet& controls() const { return controls_; }
  // The controls as typed fields: what the frame step and the drawing read.
  const SimInputs& inputs() const { return controls_.inputs(); }
  const std::string& lastChangedControl() const { return lastChangedControl_; }
  const Geometry& geometry() const { return geometry_; }
  WaterTransitions& waterTransitions() { return transitions_; }
  ParticlePools& particlePools() { return pools_; }
  const ParticlePools& particlePools() const { return pools_; }
  ModuleSystem& moduleSystem() { return moduleSystem_; }
  PeacockSystem& peacockSystem() { return peacockSystem_; }
  const PeacockSystem& peacockSystem() const { return peacockSystem_; }
  HelixSystem& helixSystem() { return helixSystem_; }
  SpoutSystem& spoutSystem() { return spoutSystem_; }
  DovesSystem& dovesSystem() { return dovesSystem_; }
  BazookaSystem& bazookaSystem() { return bazookaSystem_; }
  CurtainSystem& curtainSystem() { return curtainSystem_; }
  SimWaveValves& waveValves() { return waveValves_; }
  WaveTiming& timing() { return curtainSystem_.timing(); }
  LoadControl& load() { return load_; }
  const LoadControl& load() const { return load_; }
  StatsBadge& badge() { return badge_; }
  const std::string& backRowColour() const { return backRowColour_; }
  // The back-row light as 0xRRGGBB (0 is off).
  std::uint32_t backRowLight() const { return backRowLight_; }
  void setBackRowColour(const Json& colour);
  double moduleParticleSize() const { return moduleParticleSize_; }
  // The status fields, brought up to date when read.
  const std::map<std::string, std::string>& outputs() const;
  bool initialized() const { return isInitialized_; }
  Random& random() { return random_; }

  // A digest of the whole simulation state (controls, features, particles,
  // valves, random state) for determinism checks.
  std::uint64_t stateHash() const;

 private:
  void init();

  const Scheduler& clock_;
  Random random_;
  ControlSet controls_;
  std::string lastChangedControl_;
  bool hasControlChanged_ = false;
  Geometry geometry_;
  LoadControl load_;
  WaterTransitions transitions_;
  ParticlePools pools_;
  ModuleSystem moduleSystem_;
  PeacockSystem peacockSystem_;
  HelixSystem helixSystem_;
  SpoutSystem spoutSystem_;
  DovesSystem dovesSystem_;
  BazookaSystem bazookaSystem_;
  SimWaveValves waveValves_;
  CurtainSystem curtainSystem_;
  StatsBadge badge_;
  std::string backRowColour_ = "#000000";
  std::uint32_t backRowLight_ = 0;
  double moduleParticleSize_ = 1.0;
  mutable std::map<std::string, std::string> outputs_;
  mutable bool outputsStale_ = true;
  double lastFrameMs_ = 0.0;
  bool isInitialized_ = false;
};

}  // namespace tival
