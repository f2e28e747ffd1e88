#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "page/MessageBus.h"
#include "ports/ManualScheduler.h"
#include "ports/SettingsStore.h"
#include "simulator/Simulator.h"
#include "simulator/SimulatorCTL.h"
#include "util/Json.h"

namespace tival::simtest {

// A simulator on a virtual clock with its command interface on a message
// bus, as the page wires it. Frames are driven by hand: run() moves the
// clock and ticks the frame loop at the given frame interval.
struct SimRig {
  ManualScheduler clock{1000.0};
  MemorySettingsStore settings;
  MessageBus bus;
  std::unique_ptr<Simulator> sim;
  std::unique_ptr<SimulatorCTL> ctl;
  std::vector<Json> seen;  // every message posted on the bus

  explicit SimRig(std::optional<std::string> storedLoadLevel = std::nullopt,
                  std::uint64_t seed = 1) {
    if (storedLoadLevel) settings.set("waterSimLOD", *storedLoadLevel);
    sim = std::make_unique<Simulator>(clock, &settings, seed);
    ctl = std::make_unique<SimulatorCTL>(*sim, bus);
    bus.addListener([this](const Json& m) { seen.push_back(m); });
  }

  void post(const std::string& type, Json data = Json::object(), const char* target = "water",
            const char* source = nullptr) {
    Json m = {{"type", type}};
    if (target) m["target"] = target;
    if (source) m["source"] = source;
    m["data"] = std::move(data);
    bus.post(m);
  }

  // An edit-mode batch unless flags say otherwise.
  void batch(std::vector<std::string> commands, Json flags = Json::object(),
             Json lights = Json::array()) {
    Json data = {{"column", 0}, {"time", 0}, {"commands", commands}, {"lightingCommands", lights}};
    for (auto& [k, v] : flags.items()) data[k] = v;
    post("ctl_commands", data);
  }
  void playback(std::vector<std::string> commands, Json lights = Json::array()) {
    batch(std::move(commands), {{"isPlayback", true}}, std::move(lights));
  }

  // Advances the clock by `seconds` in frames of frameMs, ticking each.
  void run(double seconds, double frameMs = 10.0) {
    const double endMs = clock.nowMs() + seconds * 1000.0;
    while (clock.nowMs() + 1e-9 < endMs) {
      clock.advanceBy(std::min(frameMs, endMs - clock.nowMs()));
      sim->tick(clock.nowMs());
    }
  }

  double angle(int bank) { return sim->moduleSystem().sweeps[bank].currentAngle; }
  std::string colour(const char* name) { return sim->controls().text(name); }
  int level(const char* name) { return sim->controls().level(name); }
};

inline Json lightRecord(const std::string& module, const std::string& hex) {
  return {{"module", module}, {"hex", hex}, {"command", ""}, {"row", 0}, {"col", 0},
          {"simulatorOnly", false}};
}

}  // namespace tival::simtest
