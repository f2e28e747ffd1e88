#pragma once
// The simulator's full-load scene for the step and render benchmarks, and a
// count of the heap allocations the measured code makes. Include it from one
// benchmark file per program only: it replaces the global operator new.
#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "page/MessageBus.h"
#include "ports/ManualScheduler.h"
#include "ports/SettingsStore.h"
#include "simulator/Simulator.h"
#include "simulator/SimulatorCTL.h"

inline std::atomic<long long> allocationCount{0};

void* operator new(std::size_t size) {
  allocationCount.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace tival::bench {

// Every water feature at level 5 (spout over helix, they share module 4's
// centre), both sweep banks swinging at Presto, and a both-direction wave on
// the whole curtain, restarted every run length.
inline Json fullLoadWaterCommands() {
  return {"001-021", "001-037", "003-021", "003-037", "004-021", "004-037", "005-021", "005-037", "006-021",
          "006-037", "008-021", "008-037", "010-005", "011-005", "007-037", "013-005", "007-021", "033-114"};
}

// The water of the full load, fourteen module sides and six peacock
// fixtures each in its own colour.
inline Json fullLoadLitCommands() {
  Json commands = fullLoadWaterCommands();
  const char* const palette[] = {"FF0000", "FF8000", "FFFF00", "80FF00", "00FF00", "00FF80", "00FFFF",
                                 "0080FF", "0000FF", "8000FF", "FF00FF", "FF0080", "FFFFFF", "FF4040"};
  for (int m = 0; m < 7; ++m) {
    commands.push_back(std::to_string(301 + m) + "-" + palette[m]);
    commands.push_back(std::to_string(309 + m) + "-" + palette[13 - m]);
  }
  for (int f = 0; f < 6; ++f) commands.push_back(std::to_string(536 + f) + "-" + palette[(f * 5) % 14]);
  return commands;
}

// Spout/helix and dove lights, and the back row.
inline Json fullLoadLights() {
  auto light = [](const char* name, const char* hex) { return Json{{"module", name}, {"hex", hex}}; };
  return Json::array({light("Spout/Helix Left", "#40C0FF"), light("Spout/Helix Right", "#FFC040"),
                      light("Dove Left", "#C040FF"), light("Dove Right", "#40FFC0"),
                      light("Back Row", "#2040FF")});
}

// The whole scene as the editor sends it: one playback batch.
inline Json fullLoadBatchMessage(const Json& commands, const Json& lights) {
  return {{"type", "ctl_commands"},
          {"target", "water"},
          {"data", {{"isPlayback", true}, {"commands", commands}, {"lightingCommands", lights}}}};
}

// The curtain's both-direction wave.
inline Json fullLoadWaveMessage() {
  return {{"type", "wave_animation"},
          {"target", "water"},
          {"data",
           {{"action1", {{"modules", Json::array()}, {"group", "all"}, {"direction", "both"}, {"action", "wave"}}},
            {"action2", {{"modules", Json::array()}, {"group", nullptr}, {"action", "wave"}}},
            {"duration", 5.3},
            {"hold", 0.2}}}};
}

// Display frames on a hand-driven clock, the curtain wave restarted every
// run length (input to the frame, not frame work).
struct WaveRestarts {
  static constexpr double RUN_MS = 5300.0;
  double startMs = 0.0;

  void start(ManualScheduler& clock, MessageBus& bus) {
    startMs = clock.nowMs();
    bus.post(fullLoadWaveMessage());
  }
  // Moves the clock one display frame on.
  void nextFrame(ManualScheduler& clock, MessageBus& bus) {
    clock.advanceBy(1000.0 / 60.0);
    if (clock.nowMs() - startMs > RUN_MS) start(clock, bus);
  }
};

struct FullLoadWater {
  ManualScheduler clock{0.0};
  MemorySettingsStore settings;
  MessageBus bus;
  std::unique_ptr<Simulator> sim;
  std::unique_ptr<SimulatorCTL> ctl;
  WaveRestarts wave;

  // `commands` and `lights` go to the simulator as one playback batch.
  FullLoadWater(int loadLevel, const Json& commands, const Json& lights = Json::array()) {
    settings.set("waterSimLOD", std::to_string(loadLevel));
    sim = std::make_unique<Simulator>(clock, &settings, 42);
    ctl = std::make_unique<SimulatorCTL>(*sim, bus);
    bus.post(fullLoadBatchMessage(commands, lights));
    wave.start(clock, bus);
  }

  void nextFrameTime() { wave.nextFrame(clock, bus); }
};

}  // namespace tival::bench
