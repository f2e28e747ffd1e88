// The wave curtain: schedules, step times, cycle lengths, valve heights and
// the curtain drops.
#include <gtest/gtest.h>

#include <cmath>

#include "simulator/WaveValves.h"
#include "SimTestRig.h"

namespace tival {
namespace {

using simtest::SimRig;
// Height that a fully risen valve reports. The tests compare it exactly while a valve stands, and
// with a tolerance only while it is rising or falling.
constexpr double PEAK = 240.0;

// Valves are picked either by module numbers or by a group name; a test passes an empty array or
// nullptr for the one it does not use.
Json action(Json modules, Json group, const char* type, const char* direction = "ltr",
            double pulsate = 0) {
  return {{"modules", std::move(modules)}, {"group", std::move(group)}, {"direction", direction},
          {"action", type}, {"pulsate", pulsate}};
}
// The type still says "wave" here; the empty modules and null group are what mark the action as
// selecting nothing.
Json noAction() { return action(Json::array(), nullptr, "wave"); }

// The default hold of 0.2 s adds to a rise of 0.2 s, so one valve is busy for 0.4 s. The step
// times expected below subtract that 0.4 from the duration.
Json wave(Json a1, Json a2, double duration, double hold = 0.2) {
  return {{"action1", std::move(a1)}, {"action2", std::move(a2)}, {"duration", duration}, {"hold", hold}};
}

// Searches from the newest message back, so a later report wins over an earlier one. Returns -1 if
// no report was posted, which no real cycle length can equal.
double lastCycleReport(const SimRig& rig) {
  for (auto it = rig.seen.rbegin(); it != rig.seen.rend(); ++it) {
    if ((*it)["type"] == "wave_cycle_length") return (*it)["data"]["cycleLength"].get<double>();
  }
  return -1;
}

TEST(SimWaveNames, DirectionsAndGroupsNormalise) {
  using namespace WaveGroups;
  // Case, outer spaces and hyphens make no difference, and empty text means left to right. An
  // unknown word comes back in lower case instead of being rejected, unlike an unknown group,
  // which gives nullopt.
  const std::pair<const char*, const char*> directions[] = {
      {" Left To Right ", "ltr"}, {"left-to-right", "ltr"}, {"", "ltr"},  {"RTL", "rtl"},
      {"right to left", "rtl"},   {"bothdirec", "both"},    {"Both Directions", "both"},
      {"off", "none"},            {"All-On", "none"},       {"Sideways", "sideways"}};
  for (const auto& [text, expected] : directions) EXPECT_EQ(normaliseDirection(text), expected) << text;
  EXPECT_EQ(normaliseGroup("All (A)"), Group::A);
  EXPECT_EQ(normaliseGroup("all-all"), Group::All);
  EXPECT_EQ(normaliseGroup(" Right Side"), Group::Right);
  EXPECT_EQ(normaliseGroup("left-right"), Group::Left);
  EXPECT_EQ(normaliseGroup("middle"), std::nullopt);
  EXPECT_EQ(groupValves(Group::Odd).size(), 25u);
  // Valve indices count from 0 while valve numbers count from 1, so the last odd valve, 49, has
  // index 48. The schedule and height checks below use indices too.
  EXPECT_EQ(groupValves(Group::Odd).back(), 48) << "valve 49";
  EXPECT_EQ(groupValves(Group::B).size(), 22u);
  EXPECT_EQ(moduleValves(4).size(), 8u);
  EXPECT_EQ(moduleValves(4).front(), 21) << "valve 22";
}

TEST(SimWave, AllLeftToRightStepsOneTenthAndReportsTheCycle) {
  SimRig rig;
  rig.post("wave_animation", wave(action(Json::array(), "all", "wave"), noAction(), 5.30));
  const CurtainSystem& curtain = rig.sim->curtainSystem();
  ASSERT_TRUE(curtain.isRunning());
  EXPECT_NEAR(curtain.plan().cycleLength, 5.30, 1e-9);
  EXPECT_NEAR(lastCycleReport(rig), 5.30, 1e-9);
  // 50 valves make 49 steps, and the last valve still needs its 0.4 s: (5.30 − 0.4) / 49 = 0.1.
  EXPECT_NEAR(curtain.plan().schedule[0]->stepBetween, 0.1, 1e-12);
  EXPECT_EQ(rig.sim->waveValves().openCount(), 50);
  // Valve 1 rises over 0.2 s, stands 0.2 s, drops; valve 50 starts at 4.9 s.
  EXPECT_EQ(curtain.valveHeight(0, 0.0), 0.0);
  // The rise eases out as a cubic: halfway through its 0.2 s the missing part is 0.5³ = 0.125, so
  // the height is 240 · 0.875 = 210.
  EXPECT_NEAR(curtain.valveHeight(0, 0.1), PEAK * (1 - 0.125), 1e-9);
  EXPECT_EQ(curtain.valveHeight(0, 0.3), PEAK);
  EXPECT_EQ(curtain.valveHeight(0, 0.41), 0.0);
  EXPECT_EQ(curtain.valveHeight(49, 4.89), 0.0);
  EXPECT_NEAR(curtain.valveHeight(49, 5.0), PEAK * (1 - 0.125), 1e-9);
  // Valve 50 starts at 4.9 s, is up at 5.1 s and stands until 5.3 s, so 5.29 is just inside its
  // hold.
  EXPECT_EQ(curtain.valveHeight(49, 5.29), PEAK);
  EXPECT_EQ(curtain.valveHeight(49, 5.31), 0.0) << "past the cycle";
}

TEST(SimWave, ModulesRunInParallelRightToLeft) {
  SimRig rig;
  rig.post("wave_animation", wave(action({2, 4}, nullptr, "wave", "rtl"), noAction(), 5.0));
  const CurtainSystem& curtain = rig.sim->curtainSystem();
  const auto& schedule = curtain.plan().schedule;
  // Both modules share the step of the longer one. M2 has seven valves, so its rightmost, at
  // position 6 from the left, gets timing index 7 − 6 = 1 instead of 0.
  const double step = (5.0 - 0.4) / 7;  // 8 steps: M4 has eight valves
  ASSERT_TRUE(schedule[28]);
  EXPECT_EQ(schedule[28]->maxTimingIndex, 7);
  EXPECT_NEAR(schedule[28]->stepBetween, step, 1e-12);
  EXPECT_FALSE(schedule[6]) << "M1 is not selected";
  EXPECT_EQ(rig.sim->waveValves().openCount(), 15);
  // Valve 29 (M4's rightmost) starts first; valve 14 (M2's rightmost) one
  // step later, together with valve 28.
  EXPECT_GT(curtain.valveHeight(28, 0.05), 0.0);
  EXPECT_EQ(curtain.valveHeight(13, step - 0.001), 0.0);
  EXPECT_EQ(curtain.valveHeight(27, step - 0.001), 0.0);
  // The three times fall in the rise, the hold and after the drop. The last gives equal zeros, so
  // the check after the loop makes sure that water really rose.
  for (double t : {step + 0.05, step + 0.3, step + 0.45}) {
    EXPECT_EQ(curtain.valveHeight(13, t), curtain.valveHeight(27, t)) << t;
  }
  EXPECT_GT(curtain.valveHeight(13, step + 0.05), 0.0);
  EXPECT_NEAR(curtain.plan().cycleLength, 5.0, 1e-9);
}

TEST(SimWave, OddSingularPulsesWalkAlongTheCurtain) {
  SimRig rig;
  rig.post("wave_animation", wave(action(Json::array(), "odd", "singular"), noAction(), 5.0));
  const CurtainSystem& curtain = rig.sim->curtainSystem();
  EXPECT_NEAR(curtain.plan().schedule[0]->stepBetween, 0.2, 1e-12);
  // 25 odd valves make 24 steps of 0.2 s, and the last pulse takes 0.4 s: 4.8 + 0.4 = 5.2, longer
  // than the 5.0 s asked for.
  EXPECT_NEAR(curtain.plan().cycleLength, 5.2, 1e-9);
  EXPECT_EQ(lastCycleReport(rig), -1) << "only a plain wave reports its cycle";
  EXPECT_EQ(curtain.valveHeight(0, 0.2), PEAK);
  // A singular pulse has no hold: it falls straight after its peak at 0.2 s. Halfway down, 0.5³ of
  // the height is left, which is 30.
  EXPECT_NEAR(curtain.valveHeight(0, 0.3), PEAK * 0.125, 1e-9);
  EXPECT_EQ(curtain.valveHeight(0, 0.41), 0.0);
  EXPECT_EQ(curtain.valveHeight(2, 0.4), PEAK) << "valve 3 peaks one step later";
  EXPECT_FALSE(rig.sim->waveValves().getValveState(1)) << "even valves stay closed";
}

TEST(SimWave, BothDirectionsMeetInTheMiddle) {
  SimRig rig;
  rig.post("wave_animation", wave(action(Json::array(), "all", "wave", "both"), noAction(), 5.30));
  const CurtainSystem& curtain = rig.sim->curtainSystem();
  // Indices v and 49 − v form a mirrored pair that starts together, so 0 goes with 49 and 10 with
  // 39.
  for (double t : {0.1, 0.3, 1.05, 2.55}) {
    EXPECT_EQ(curtain.valveHeight(0, t), curtain.valveHeight(49, t)) << t;
    EXPECT_EQ(curtain.valveHeight(10, t), curtain.valveHeight(39, t)) << t;
  }
  EXPECT_EQ(curtain.valveHeight(49, 0.3), PEAK);
  EXPECT_EQ(curtain.valveHeight(24, 2.3), 0.0);
  // The step is still 0.1 s, so index 24 starts at 2.4 s, is up at 2.6 s and stands until 2.8 s.
  EXPECT_EQ(curtain.valveHeight(24, 2.7), PEAK) << "valves 25 and 26 meet at 2.4–2.8 s";
  EXPECT_EQ(curtain.valveHeight(25, 2.7), PEAK);
}

TEST(SimWave, WaveRemoveLowersOnlyOpenValvesAndEndsByItself) {
  SimRig rig;
  for (int v = 0; v < 10; ++v) rig.sim->waveValves().setValveState(v, true);
  rig.post("wave_animation", wave(action(Json::array(), "left", "wave-remove"), noAction(), 5.0));
  const CurtainSystem& curtain = rig.sim->curtainSystem();
  int scheduled = 0;
  for (const auto& entry : curtain.plan().schedule) scheduled += entry ? 1 : 0;
  EXPECT_EQ(scheduled, 10);
  EXPECT_EQ(rig.sim->waveValves().openCount(), 10);
  // The step comes from all 25 valves of the left half, not just the ten open ones. Valve 10
  // therefore starts to fall at 9 · 0.192 = 1.725 s.
  const double step = (5.0 - 0.4) / 24;
  EXPECT_EQ(curtain.valveHeight(0, 0.0), PEAK);
  EXPECT_EQ(curtain.valveHeight(9, 9 * step - 0.01), PEAK) << "valve 10 still up";
  EXPECT_EQ(curtain.valveHeight(0, 0.25), 0.0);
  rig.run(2.0);
  EXPECT_GT(rig.sim->particlePools().curtain.length(), 0u) << "standing water still emits";
  // This brings the clock to 5.5 s, past the 5.0 s duration, so the run must have ended and closed
  // its valves without a stop message.
  rig.run(3.5);
  EXPECT_FALSE(curtain.isRunning());
  EXPECT_EQ(rig.sim->waveValves().openCount(), 0);
}

TEST(SimWave, AllOffClosesItsValvesAndRunsNothing) {
  SimRig rig;
  for (int v = 0; v < 50; ++v) rig.sim->waveValves().setValveState(v, true);
  // One all-off action decides the whole message: the wave on module 5 does not start, and that
  // module's valves close as well.
  rig.post("wave_animation", wave(action({3}, nullptr, "all-off"), action({5}, nullptr, "wave"), 5.0));
  EXPECT_FALSE(rig.sim->curtainSystem().isRunning());
  EXPECT_EQ(rig.sim->waveValves().openCount(), 50 - 14);
  // First and last index of modules 3 and 5, seven valves each; the next loop checks the
  // neighbours just outside, which must stay open.
  for (int v : {14, 20, 29, 35}) EXPECT_FALSE(rig.sim->waveValves().getValveState(v)) << v;
  for (int v : {13, 21, 28, 36}) EXPECT_TRUE(rig.sim->waveValves().getValveState(v)) << v;
  // stop_playback sends an all-off on all: every valve closes.
  rig.post("stop_playback");
  EXPECT_EQ(rig.sim->waveValves().openCount(), 0);
  bool hasSentAllOff = false;
  for (const Json& m : rig.seen) {
    hasSentAllOff |= m["type"] == "wave_animation" && m.value("source", "") == "stop_playback" &&
                     m["data"]["action1"]["action"] == "all-off";
  }
  EXPECT_TRUE(hasSentAllOff);
}

TEST(SimWave, NothingSelectedRunsTheWholeCurtain) {
  SimRig rig;
  rig.post("wave_animation", wave(noAction(), noAction(), 5.30));
  const CurtainSystem& curtain = rig.sim->curtainSystem();
  EXPECT_EQ(rig.sim->waveValves().openCount(), 50);
  ASSERT_TRUE(curtain.plan().schedule[49]);
  EXPECT_EQ(curtain.plan().schedule[49]->actionNumber, 0);
  // With no selection, the first action is spread over all 50 valves, so valve 50 has index 49 and
  // starts at 4.9 s, as in an explicit "all" wave.
  EXPECT_EQ(curtain.plan().schedule[49]->timingIndex, 49);
  EXPECT_NEAR(curtain.plan().cycleLength, 5.30, 1e-9);
  EXPECT_EQ(curtain.valveHeight(49, 5.2), PEAK);
}

TEST(SimWave, PulsateFlickersHalfOnHalfOff) {
  SimRig rig("240");
  rig.post("wave_animation", wave(action({4}, nullptr, "all-on", "ltr", 0.5), noAction(), 5.0));
  const CurtainSystem& curtain = rig.sim->curtainSystem();
  EXPECT_EQ(curtain.plan().schedule[21]->direction, "none") << "all-on has no direction";
  const CurtainPool& pool = rig.sim->particlePools().curtain;
  rig.run(1.0);  // from t = 1.0 s: on until 1.25, off until 1.5
  std::size_t before = pool.length();
  rig.run(0.2);
  EXPECT_GT(pool.length(), before) << "on phase emits";
  // Steps over the switch at 1.25 s, so that the next count is taken when emission has already
  // stopped.
  rig.run(0.06);  // t = 1.26
  before = pool.length();
  rig.run(0.2);   // t = 1.46, all in the off phase
  // Drops already in the air may land meanwhile, so the count may fall but must not grow.
  EXPECT_LE(pool.length(), before) << "off phase emits nothing";
}

TEST(SimWave, ValveCommandShowsAStandingSheet) {
  SimRig rig;
  rig.playback({"710-001"});
  rig.run(1.0);
  const CurtainPool& pool = rig.sim->particlePools().curtain;
  // Has to hold before the loop: with an empty pool the valve check would pass without testing a
  // single drop.
  ASSERT_GT(pool.length(), 60u) << "about 140 drops per second";
  float top = 1e9f;
  for (std::size_t i = 0; i < pool.length(); ++i) {
    EXPECT_EQ(pool.get(i, CurtainField::IDX), 10.0f) << "valve 11 only";
    // Y grows downwards, so the smallest Y is the highest drop; the height is measured up from
    // 390.
    top = std::min(top, pool.get(i, CurtainField::Y));
  }
  EXPECT_NEAR(390.0 - top, 250, 30) << "the sheet stands 250 px";
  rig.playback({"710-000"});
  rig.run(1.5);  // the last drops land
  EXPECT_EQ(pool.length(), 0u);
}

TEST(SimWave, StopClosesEverythingAndPreviewKeepsItsCopy) {
  SimRig rig;
  Json preview = wave(action(Json::array(), "all", "wave-hold"), noAction(), 5.30);
  preview["duringWavePreview"] = true;
  rig.post("wave_animation", preview);
  const CurtainSystem& curtain = rig.sim->curtainSystem();
  EXPECT_TRUE(curtain.isPreview());
  EXPECT_EQ(curtain.plan().schedule[3]->actionType, "wave-hold");
  // A plain wave is back at 0 once its cycle is over; wave-hold is not tied to the 5.30 s cycle
  // and is still up at 100 s.
  EXPECT_EQ(curtain.valveHeight(3, 100.0), PEAK) << "wave-hold keeps its height past the cycle";
  rig.post("wave_stop");
  EXPECT_FALSE(curtain.isRunning());
  EXPECT_FALSE(curtain.isPreview());
  EXPECT_EQ(rig.sim->waveValves().openCount(), 0);
}

TEST(SimWave, Duration090OverridesDuration) {
  SimRig rig;
  Json config = wave(action(Json::array(), "all", "wave"), noAction(), 3.0);
  // Given in tenths of a second: 53 means 5.3 s and replaces the 3.0 s in duration.
  config["duration090"] = 53;
  rig.post("wave_animation", config);
  EXPECT_NEAR(rig.sim->curtainSystem().plan().cycleLength, 5.3, 1e-9);
}

}  // namespace
}  // namespace tival
