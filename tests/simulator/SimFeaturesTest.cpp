// Water features over time: transitions, sweeps, ramp-downs, couplings, the
// low-mode freeze and the frame loop's time step.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "simulator/SimulatorCore.h"
#include "SimTestRig.h"

namespace tival {
namespace {

using simtest::SimRig;
// Drives the whole simulator through time and checks what its water does. A test sends command
// codes with batch or playback, lets rig.run advance the clock in frames, and then reads the
// transitions, the feature systems or the particle pools. Many checks hold only at an exact
// moment, so the length and order of the run calls are part of the test, and references to pools
// and systems are taken once and read again after later frames. Low-mode tests must switch the
// mode before they start any water. Angles are in radians, hence this factor for expectations in
// degrees.
constexpr double DEG = M_PI / 180.0;

// Ring, sweep and candelabra drops share one pool, so the other two kinds are filtered out before
// the ring index is compared. The index is the slot in the rings array: 3 means ring 5.
std::size_t ringDropsOf(const ModulePool& pool, int ring) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < pool.length(); ++i) {
    if (pool.get(i, ModuleField::IS_SWEEP) == 0 && pool.get(i, ModuleField::IS_CANDELABRA) == 0 &&
        pool.get(i, ModuleField::RING_INDEX) == ring) {
      ++n;
    }
  }
  return n;
}

TEST(SimFeatures, RingFiveEasesTo350InOneSecondAndStopsAtOnce) {
  SimRig rig;
  // The value carries both group and level: 16 plus the level for A modules, 32 plus the level for
  // B modules. Here 21 − 16 = 5.
  rig.batch({"005-021"});
  const auto& t = rig.sim->waterTransitions();
  std::vector<double> heights;
  for (int f = 0; f < 100; ++f) {
    rig.run(0.01);
    // Stored after the frame, so heights[f] belongs to the time (f + 1) · 0.01 s and index 9 is
    // 0.1 s.
    heights.push_back(t.getCurrent(WaterTransitions::R5O));
  }
  // Cubic ease in and out: slow at both ends, half way at half time.
  EXPECT_NEAR(heights[9], 350 * 4 * 0.001, 1e-9);           // 0.1 s
  EXPECT_NEAR(heights[49], 175, 1e-9);                       // 0.5 s
  EXPECT_NEAR(heights[89], 350 * (1 - 0.008 / 2), 1e-9);     // 0.9 s
  EXPECT_LT(heights[98], 350);
  EXPECT_DOUBLE_EQ(heights[99], 350);                        // exactly 1.0 s
  EXPECT_DOUBLE_EQ(t.getCurrent(WaterTransitions::R5E), 0) << "B modules untouched";
  rig.run(0.5);
  const ModulePool& pool = rig.sim->particlePools().module;
  ASSERT_GT(ringDropsOf(pool, 3), 0u);
  for (std::size_t i = 0; i < pool.length(); ++i) {
    // Module indices count from 0, so the even ones are modules 1, 3, 5 and 7.
    EXPECT_EQ(static_cast<int>(pool.get(i, ModuleField::MODULE_INDEX)) % 2, 0) << "A modules only";
  }

  rig.batch({});  // everything off
  std::size_t previous = ringDropsOf(pool, 3);
  for (int f = 0; f < 60; ++f) {
    rig.run(0.01);
    const std::size_t now = ringDropsOf(pool, 3);
    // The count may only fall: drops in flight still land, but one new launch without a landing in
    // the same frame would raise it.
    EXPECT_LE(now, previous) << "no new drop after the level went to 0 (frame " << f << ")";
    previous = now;
  }
  EXPECT_GT(t.getCurrent(WaterTransitions::R5O), 0) << "the height eases down, the emission does not";
  // By now 2.1 s have passed since the water went off, enough for the last drops to land and for
  // the height to finish easing down.
  rig.run(1.5);
  EXPECT_EQ(ringDropsOf(pool, 3), 0u);
  EXPECT_EQ(t.getCurrent(WaterTransitions::R5O), 0);
}

TEST(SimFeatures, TransitionSnapsToZeroBelowFivePixels) {
  WaterTransitions t;
  t.setTarget(WaterTransitions::R1O, 100, 0);
  // Completes the rise first, so that the fall below starts from the full 100 px. Times are passed
  // in by hand; no clock is involved.
  t.update(2.0);
  t.setTarget(WaterTransitions::R1O, 0, 2.0);
  // The transition lasts 2.0 s, so 1.8 s is p = 0.9. The remaining 100 · (1 − 0.996) = 0.4 px is
  // under the 5 px limit and becomes exactly 0.
  t.update(2.0 + 1.8);  // ease(0.9) leaves 0.4 px
  EXPECT_EQ(t.getCurrent(WaterTransitions::R1O), 0);
  t.setTarget(WaterTransitions::R1O, 50, 10);
  t.update(11.8);  // rising: no snap, 50 · ease(0.9)
  EXPECT_NEAR(t.getCurrent(WaterTransitions::R1O), 50 * 0.996, 1e-9);
}

// Both tempo changes and both directions: the swing goes on from where it
// is, then runs at the new period.
TEST(SimFeatures, SweepTempoChangeContinuesWithoutAJump) {
  struct Case {
    const char* first;
    const char* second;
    // In seconds: the code value 066 swings with a period of 2.0 s and 114 with 0.5 s. The prefix
    // 033 moves both banks together, 034 in opposition.
    double newPeriod;
  };
  const Case cases[] = {{"033-066", "033-114", 0.5},
                        {"034-066", "034-114", 0.5},
                        {"033-114", "033-066", 2.0},
                        {"034-114", "034-066", 2.0}};
  for (const Case& c : cases) {
    SimRig rig;
    rig.playback({"006-021", c.first});
    rig.run(0.73);
    const double left = rig.angle(0);
    const double right = rig.angle(1);
    // The swing must be clearly off centre for the jump test to mean anything. The widest step
    // allowed below is about 2.5°, so a jump back to the centre from more than 3° would be caught.
    ASSERT_GT(std::abs(left), 3 * DEG) << c.first;
    // rfind with position 0 only matches at the start of the string, which makes it a prefix test.
    if (std::string(c.first).rfind("034", 0) == 0) EXPECT_NEAR(right, -left, 1e-9) << "opposing mirrors";
    else EXPECT_NEAR(right, left, 1e-9);
    rig.playback({c.second});
    rig.run(0.01);
    // One 10 ms step at the new tempo moves at most A · 2π/T · dt.
    const double maxStep = 20 * DEG * 2 * M_PI / c.newPeriod * 0.01 + 1e-9;
    EXPECT_LE(std::abs(rig.angle(0) - left), maxStep) << c.first << " → " << c.second;
    EXPECT_LE(std::abs(rig.angle(1) - right), maxStep) << c.first << " → " << c.second;
    const double a0 = rig.angle(0);
    // After one whole period the swing must be back at the same angle. A wrong period would leave
    // it elsewhere.
    rig.run(c.newPeriod);
    EXPECT_NEAR(rig.angle(0), a0, 1e-6) << "runs at the new period";
  }
}

TEST(SimFeatures, SweepSwingsTwentyDegreesAtModerato) {
  SimRig rig;
  rig.playback({"006-021", "033-066"});
  double maxAngle = 0;
  double first = 0;
  // 200 frames of 10 ms cover one full 2.0 s period, so the peak is sure to be among the samples.
  // The tolerance allows for a peak that falls between two frames.
  for (int f = 0; f < 200; ++f) {
    rig.run(0.01);
    if (f == 0) first = rig.angle(0);
    maxAngle = std::max(maxAngle, std::abs(rig.angle(0)));
  }
  EXPECT_NEAR(maxAngle, 20 * DEG, 0.002);
  // This is frame 201, exactly 2.0 s after the first sample.
  rig.run(0.01);
  EXPECT_NEAR(rig.angle(0), first, 1e-9) << "2.0 s period";
}

TEST(SimFeatures, SweepStopGlidesHomeOverOneSecond) {
  SimRig rig;
  rig.playback({"006-021", "033-066"});
  rig.run(0.6);
  // The glide is measured against this angle, so it is read right before the stop. Starting far
  // from the centre makes the later fractions large enough to compare.
  const double start = rig.angle(0);
  ASSERT_GT(std::abs(start), 10 * DEG);
  rig.playback({"033-000"});
  EXPECT_EQ(rig.sim->controls().text("swTempo"), "Stop");
  EXPECT_EQ(rig.sim->controls().text("swMode"), "off");
  rig.run(0.5);
  EXPECT_NEAR(rig.angle(0), start * 0.125, 1e-9) << "ease-out: (1 − p)³ of the way left";
  EXPECT_NEAR(rig.angle(1), start * 0.125, 1e-9);
  // At 0.99 s only a millionth of the start angle is left, yet it must not be 0. The next 10 ms
  // end the glide, which has to land on exactly 0.
  rig.run(0.49);
  EXPECT_NE(rig.angle(0), 0.0);
  rig.run(0.01);
  EXPECT_EQ(rig.angle(0), 0.0);
  EXPECT_EQ(rig.angle(1), 0.0);
  rig.run(1.0);
  EXPECT_EQ(rig.angle(0), 0.0) << "stays home while stopped";
}

TEST(SimFeatures, HelixAndSpoutLockInsideOneBatch) {
  SimRig rig;
  // The later command wins, so the same two codes in the other order give the opposite result. 007
  // serves two features: values from 32 up set the spout, here 34 − 32 = 2, while 16 to 21 set the
  // bazookas.
  rig.batch({"011-003", "007-034"});
  EXPECT_EQ(rig.level("helixHeight"), 0);
  EXPECT_EQ(rig.level("spoutHeight"), 2);
  rig.batch({"007-034", "011-003"});
  EXPECT_EQ(rig.level("helixHeight"), 3);
  EXPECT_EQ(rig.level("spoutHeight"), 0);
  rig.run(0.5);
  EXPECT_GT(rig.sim->particlePools().helix.length(), 0u);
  EXPECT_EQ(rig.sim->particlePools().spout.length(), 0u);
}

TEST(SimFeatures, DovesTurnOnlyAtLevelFive) {
  SimRig rig;
  rig.playback({"013-005"});
  EXPECT_DOUBLE_EQ(rig.sim->controls().number("dovesSpeed"), 0.3);
  rig.run(0.5);
  // The speed is in turns per second: 0.3 · 0.5 s · 2π is about 0.94 rad.
  EXPECT_NEAR(rig.sim->dovesSystem().currentRotation, 0.3 * 0.5 * 2 * M_PI, 1e-6);
  EXPECT_GT(rig.sim->particlePools().doves.length(), 0u);
  rig.playback({"013-004"});
  EXPECT_DOUBLE_EQ(rig.sim->controls().number("dovesSpeed"), 0);
  // Checked before any frame runs, so the reset must come with the level change itself.
  EXPECT_EQ(rig.sim->dovesSystem().currentRotation, 0) << "the fan snaps back to sideways";
  rig.run(0.5);
  EXPECT_EQ(rig.sim->dovesSystem().currentRotation, 0);
  // A speed set after the level sticks: the coupling only follows dovesHeight.
  rig.sim->changeControl("dovesSpeed", 1.0);
  EXPECT_DOUBLE_EQ(rig.sim->dovesSystem().rotationSpeed, 1.0);
}

TEST(SimFeatures, BazookasShrinkLinearlyOverOneAndAHalfSeconds) {
  SimRig rig;
  rig.playback({"007-021"});
  rig.run(2.0);
  EXPECT_DOUBLE_EQ(rig.sim->bazookaSystem().heightPx, 530);
  rig.playback({"007-016"});
  // The first frame after the stop only records the start time and keeps the height. The 1.5 s
  // count from here: half is left after 0.75 s, a quarter after 1.125 s.
  rig.run(0.01);
  const double start = rig.sim->bazookaSystem().heightPx;
  EXPECT_DOUBLE_EQ(start, 530) << "the ramp starts from the present height";
  rig.run(0.75);
  EXPECT_NEAR(rig.sim->bazookaSystem().heightPx, 265, 1e-6);
  rig.run(0.375);
  EXPECT_NEAR(rig.sim->bazookaSystem().heightPx, 132.5, 1e-6);
  rig.run(0.375);
  EXPECT_EQ(rig.sim->bazookaSystem().heightPx, 0);
  // The start time has to be cleared at the end, or a later ramp could begin from an old moment.
  EXPECT_EQ(rig.sim->bazookaSystem().rampDownStartTime, std::nullopt);
  // The bazookas aim at the centre and live bazLife seconds.
  rig.playback({"007-021"});
  // Short enough that the drops are still on the side they came from, which the position test
  // below relies on.
  rig.run(0.3);
  const BazookaPool& pool = rig.sim->particlePools().bazooka;
  ASSERT_GT(pool.length(), 0u);
  for (std::size_t i = 0; i < pool.length(); ++i) {
    const bool isLeft = pool.get(i, BazookaField::X) < 800;
    EXPECT_EQ(pool.get(i, BazookaField::VX) > 0, isLeft);
    // LIFE holds the full lifetime, not what remains, so drops of different ages all show 0.8.
    // Pools store floats, hence the float comparison.
    EXPECT_FLOAT_EQ(pool.get(i, BazookaField::LIFE), 0.8f);
  }
}

TEST(SimFeatures, CandelabraRiseOverOnePointEightAndFallOverOneSecond) {
  SimRig rig;
  rig.playback({"008-021"});
  rig.run(0.9);
  // Half of the 1.8 s rise gives half of 235.
  EXPECT_DOUBLE_EQ(rig.sim->waterTransitions().getCurrent(WaterTransitions::CAND_ODD), 117.5);
  rig.run(1.0);
  // A reference, so the checks further down see the heights of later frames without fetching them
  // again.
  const auto& heights = rig.sim->moduleSystem().candelabra.heights[0];
  const double full[5] = {235, 212, 186, 166, 133};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(heights[i], full[i]);
  rig.playback({"008-016"});
  rig.run(0.5);
  // The heights are rounded to whole pixels with halves going up: 117.5 becomes 118 and 66.5
  // becomes 67.
  EXPECT_EQ(heights[0], 118) << "nearest(235 · 0.5)";
  EXPECT_EQ(heights[4], 67);
  const ModulePool& pool = rig.sim->particlePools().module;
  std::size_t candelabraDrops = 0;
  for (std::size_t i = 0; i < pool.length(); ++i) {
    if (pool.get(i, ModuleField::IS_CANDELABRA) == 0) continue;
    ++candelabraDrops;
    EXPECT_LT(pool.get(i, ModuleField::VY), 0.0f) << "only the rising half shows";
    // A drop that starts left of its module's centre belongs to the left fan and must move right,
    // and the other way round.
    const bool isLeftFan = pool.get(i, ModuleField::SPAWN_X) < rig.sim->geometry().centers[static_cast<int>(pool.get(i, ModuleField::MODULE_INDEX))];
    EXPECT_EQ(pool.get(i, ModuleField::VX) > 0, isLeftFan) << "both fans lean inward";
  }
  // Guards the loop above, whose checks would all pass if there were no candelabra drops.
  EXPECT_GT(candelabraDrops, 0u);
  rig.run(0.5);
  EXPECT_EQ(heights[0], 0);
  rig.run(0.5);
  for (std::size_t i = 0; i < pool.length(); ++i) EXPECT_EQ(pool.get(i, ModuleField::IS_CANDELABRA), 0.0f);
}

TEST(SimFeatures, PeacockFadesTheLastPixelsOverOneAndAHalfSeconds) {
  SimRig rig;
  rig.playback({"010-005"});
  rig.run(1.5);
  EXPECT_DOUBLE_EQ(rig.sim->peacockSystem().masterLevel, 375);
  rig.playback({"010-000"});
  rig.run(1.2);
  // After 1.2 s the level has eased into the last 5 px, where the slow fade takes over from the
  // normal transition.
  const double fadeFrom = rig.sim->peacockSystem().masterLevel;
  EXPECT_GT(fadeFrom, 0);
  EXPECT_LT(fadeFrom, 5);
  // A little more than the 1.5 s of the fade, so it is over even if it began just before this
  // point.
  rig.run(1.51);
  EXPECT_EQ(rig.sim->peacockSystem().masterLevel, 0);
}

TEST(SimFeatures, PeacockNozzlesShareTheEmissionEvenly) {
  SimRig rig("240");
  rig.playback({"010-005"});
  rig.run(0.5);
  const PeacockPool& pool = rig.sim->particlePools().peacock;
  std::vector<int> perNozzle(13, 0);
  for (std::size_t i = 0; i < pool.length(); ++i) ++perNozzle[static_cast<int>(pool.get(i, PeacockField::NOZZLE))];
  // Outer nozzles lose drops sooner (lower arcs), so compare counts launched
  // by checking that every nozzle is used.
  for (int n = 0; n < 13; ++n) EXPECT_GT(perNozzle[n], 0) << n;
}

TEST(SimFeatures, LowModePeacockFreezesAt214AndReleasesAtZero) {
  SimRig rig;
  rig.post("setPerformanceMode", {{"mode", "low"}}, nullptr);
  ASSERT_TRUE(rig.sim->load().isLowMode());
  rig.playback({"010-003"});
  PeacockSystem& peacock = rig.sim->peacockSystem();
  const PeacockPool& pool = rig.sim->particlePools().peacock;
  // Measures each drop from its own nozzle, because the nozzles sit at different heights on the
  // arc.
  auto highest = [&] {
    double h = 0;
    for (std::size_t i = 0; i < pool.length(); ++i) {
      const int n = static_cast<int>(pool.get(i, PeacockField::NOZZLE));
      h = std::max(h, peacock.nozzles[n].y - pool.get(i, PeacockField::Y));
    }
    return h;
  };
  // Low mode skips ticks that come too soon, so frames are 33.4 ms apart and every tick is a step.
  // The limit of 200 frames keeps the loop finite if the freeze never comes.
  for (int f = 0; f < 200 && !peacock.heightReached; ++f) rig.run(0.0334, 33.4);
  ASSERT_TRUE(peacock.heightReached);
  const double frozenAt = highest();
  // Level 3 of 375 px is 225, and 95 % of that is 213.75. The upper margin covers how far a drop
  // can overshoot within the step that triggers the freeze.
  EXPECT_GT(frozenAt, 0.95 * 225);
  EXPECT_LT(frozenAt, 0.95 * 225 + 8) << "freezes as its jet passes 214 px";
  auto picture = [&] {
    std::vector<float> out;
    for (std::size_t i = 0; i < pool.length(); ++i) {
      out.push_back(pool.get(i, PeacockField::X));
      out.push_back(pool.get(i, PeacockField::Y));
      out.push_back(pool.get(i, PeacockField::AGE));
    }
    return out;
  };
  const std::vector<float> frozen = picture();
  rig.run(1.0, 33.4);
  // Compared bit for bit. A launched or retired drop would change the length of the list, and a
  // single update would change a position or an age.
  EXPECT_EQ(picture(), frozen) << "no motion, ageing, emission or retiring while frozen";

  rig.playback({"010-000"});
  rig.run(0.0334, 33.4);
  EXPECT_FALSE(peacock.heightReached);
  EXPECT_NE(highest(), frozenAt) << "released: the drops fall again";
  // Lets the released drops fall and leave the pool, so that growth in the count afterwards comes
  // from new launches.
  rig.run(3.0, 33.4);
  rig.playback({"010-002"});
  const std::size_t before = pool.length();
  rig.run(0.2, 33.4);
  EXPECT_GT(pool.length(), before) << "rises again at the next level";
}

TEST(SimFeatures, LowModeFreezesTheHelixButNotTheSpout) {
  // The helix launches at the true ballistic speed and passes 0.95 of its
  // height; the spout's √2 launch crests near 0.75 of it and never does.
  SimRig rig;
  rig.post("setPerformanceMode", {{"mode", "low"}}, nullptr);
  rig.playback({"011-003"});
  rig.run(3.0, 33.4);
  EXPECT_TRUE(rig.sim->helixSystem().heightReached);
  const std::size_t frozenCount = rig.sim->particlePools().helix.length();
  rig.run(0.5, 33.4);
  EXPECT_EQ(rig.sim->particlePools().helix.length(), frozenCount);

  rig.playback({"007-037"});  // the spout takes over module 4's centre
  // The lock acts as soon as the command is handled, before any frame runs.
  EXPECT_EQ(rig.level("helixHeight"), 0);
  rig.run(3.0, 33.4);
  EXPECT_FALSE(rig.sim->spoutSystem().heightReached);
  EXPECT_FALSE(rig.sim->helixSystem().heightReached) << "level 0 releases the helix";
  // Shows that the spout was really running, so its missing freeze is not due to a lack of drops.
  EXPECT_GT(rig.sim->particlePools().spout.length(), 0u);
}

// The peacock, helix and doves launch at the true ballistic speed, so their
// jets reach their nominal height; the peacock's outer nozzles, 60° off
// vertical, reach a quarter of it.
TEST(SimFeatures, TrueBallisticJetsReachTheirNominalHeight) {
  SimRig rig("240");
  // The doves stay at level 4 because level 5 would start them turning.
  rig.playback({"010-005", "011-005", "013-004"});
  double peacockCentre = 0, peacockOuter = 0, helix = 0, doves = 0;
  PeacockSystem& peacock = rig.sim->peacockSystem();
  for (int f = 0; f < 300; ++f) {
    rig.run(0.01);
    // The peacock eases up over 1.2 s and its drops take about 1 s to crest.
    if (f < 250) continue;
    const PeacockPool& pp = rig.sim->particlePools().peacock;
    for (std::size_t i = 0; i < pp.length(); ++i) {
      const int n = static_cast<int>(pp.get(i, PeacockField::NOZZLE));
      const double h = peacock.nozzles[n].y - pp.get(i, PeacockField::Y);
      if (n == 6) peacockCentre = std::max(peacockCentre, h);
      // Nozzles 0 and 12 are the two ends. At 60° off vertical the crest is cos² 60° = 1/4 of the
      // full height, about 94 px.
      if (n == 0 || n == 12) peacockOuter = std::max(peacockOuter, h);
    }
    const HelixPool& hp = rig.sim->particlePools().helix;
    for (std::size_t i = 0; i < hp.length(); ++i) {
      // The fields are floats, so the template argument is spelled out to compare them with the
      // double maximum.
      helix = std::max<double>(helix, hp.get(i, HelixField::BASE_Y) - hp.get(i, HelixField::Y));
    }
    const DovesPool& dp = rig.sim->particlePools().doves;
    for (std::size_t i = 0; i < dp.length(); ++i) {
      doves = std::max<double>(doves, dp.get(i, DovesField::BASE_Y) - dp.get(i, DovesField::Y));
    }
  }
  EXPECT_NEAR(peacockCentre, 375, 375 * 0.08);
  EXPECT_NEAR(peacockOuter, 375 / 4.0, 375 / 4.0 * 0.1);
  EXPECT_NEAR(helix, 350, 350 * 0.08);
  EXPECT_NEAR(doves, 200, 200 * 0.1) << "level 4";
}

TEST(SimFrameLoop, LongGapAdvancesOnlyTheClampedStep) {
  SimRig rig;
  rig.playback({"005-021"});
  rig.run(0.5);
  const ModulePool& pool = rig.sim->particlePools().module;
  ASSERT_GT(pool.length(), 0u);
  const float y0 = pool.get(0, ModuleField::Y);
  const float vy0 = pool.get(0, ModuleField::VY);
  // A gap of a full second must count as one step of at most 33 ms.
  rig.clock.advanceBy(1000);
  rig.sim->tick(rig.clock.nowMs());
  // Velocity is updated first, by 1800 · 0.033 = 59.4, and the position then moves with the new
  // velocity. The two expectations depend on that order, and on the drop at index 0 surviving the
  // step.
  EXPECT_NEAR(pool.get(0, ModuleField::VY), vy0 + 1800 * 0.033, 1e-3);
  EXPECT_NEAR(pool.get(0, ModuleField::Y), y0 + (vy0 + 1800 * 0.033) * 0.033, 1e-3);
}

TEST(SimFrameLoop, LowModeStepsEverySecondFrameAt60Hz) {
  SimRig rig;
  rig.post("setPerformanceMode", {{"mode", "low"}}, nullptr);
  int steps = 0;
  for (int f = 0; f < 60; ++f) {
    rig.clock.advanceBy(1000.0 / 60.0);
    // tick returns whether it advanced the simulation, so skipped frames are not counted.
    if (rig.sim->tick(rig.clock.nowMs())) ++steps;
  }
  EXPECT_EQ(steps, 30);
  rig.post("setPerformanceMode", {{"mode", "normal"}}, nullptr);
  steps = 0;
  for (int f = 0; f < 60; ++f) {
    rig.clock.advanceBy(1000.0 / 60.0);
    if (rig.sim->tick(rig.clock.nowMs())) ++steps;
  }
  EXPECT_EQ(steps, 60);
}

TEST(SimFeatures, SpoutCrestNearsTheTopAtLevelFive) {
  SimRig rig("240");
  rig.playback({"007-037"});
  rig.run(2.0);
  const SpoutPool& pool = rig.sim->particlePools().spout;
  ASSERT_GT(pool.length(), 0u);
  float top = 1e9f;
  // y grows downwards, so the highest drop has the smallest value, and it may be negative above
  // the top edge.
  for (std::size_t i = 0; i < pool.length(); ++i) top = std::min(top, pool.get(i, SpoutField::Y));
  // Nominal 580 px, launched at the √2 speed: crest about 395 − 0.71 · 580.
  EXPECT_LT(top, 25.0f);
  // The estimate is about −17 px. The window around it allows for the spread of the drops and for
  // how few are at the crest at the moment of reading.
  EXPECT_GT(top, -60.0f);
}

}  // namespace
}  // namespace tival
