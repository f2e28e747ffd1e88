// Load level, water performance mode, their caps and rates, and the badge.
#include <gtest/gtest.h>

#include "simulator/LoadControl.h"
#include "SimTestRig.h"

namespace tival {
namespace {

using simtest::SimRig;

// Checks how the load level sets particle caps, spawn rates and size, and how the performance
// mode, stored setting and stats badge tie in with it. Level and mode write the same limits, so
// the order of calls decides which values hold. Most tests drive LoadControl or StatsBadge
// directly; those about start-up, storage and real drop counts go through a simulation rig.
TEST(SimLoadControl, CapsAndRatesFollowTheLoadLevel) {
  struct Case {
    int level;
    double sizeFactor;
    int peacockCap, peacockRate, helixCap, helixRate, spoutCap, dovesCap, dovesRate, bazCap, bazRate;
  };
  // Limits scale with level / 240 and are cut down, not rounded: doves at 150 get 1500 · 150 / 240
  // = 937.5, so 937. Size runs the other way as 2 − level / 240, giving 1.375 at 150, so fewer
  // particles are drawn larger.
  const Case cases[] = {
      {100, 1.5833, 1250, 500, 416, 166, 833, 625, 333, 333, 250},
      {150, 1.375, 1875, 750, 625, 250, 1250, 937, 500, 500, 375},
      {240, 1.0, 3000, 1200, 1000, 400, 2000, 1500, 800, 800, 600},
      {120, 1.5, 1500, 600, 500, 200, 1000, 750, 400, 400, 300},
  };
  for (const Case& c : cases) {
    LoadControl load;
    load.applyLoadLevel(c.level);
    EXPECT_NEAR(load.particleSizeFactor(), c.sizeFactor, 1e-4) << c.level;
    EXPECT_EQ(load.baseSpawnRate(), c.level);
    EXPECT_EQ(load.peacockCap, c.peacockCap) << c.level;
    EXPECT_EQ(load.peacockRate, c.peacockRate) << c.level;
    EXPECT_EQ(load.helixCap, c.helixCap) << c.level;
    EXPECT_EQ(load.helixRate, c.helixRate) << c.level;
    EXPECT_EQ(load.spoutCap, c.spoutCap) << c.level;
    EXPECT_EQ(load.dovesCap, c.dovesCap) << c.level;
    EXPECT_EQ(load.dovesRate, c.dovesRate) << c.level;
    EXPECT_EQ(load.bazookaCap, c.bazCap) << c.level;
    EXPECT_EQ(load.bazookaRate, c.bazRate) << c.level;
  }
}

// A missing, non-numeric or out-of-range value gives the default and is not clamped: 90 becomes
// 150, not 100.
TEST(SimLoadControl, StoredLevelIsReadOrFallsBackTo150) {
  const std::pair<std::optional<std::string>, int> cases[] = {
      {std::nullopt, 150}, {"90", 150}, {"250", 150}, {"abc", 150}, {"", 150},
      {"12a", 150},        {"100", 100}, {"240", 240}, {"120", 120}};
  for (const auto& [stored, expected] : cases) {
    EXPECT_EQ(LoadControl::loadLevelFromSetting(stored), expected) << stored.value_or("(none)");
  }
  // The level must be known when the pools are built, because their free lists take their bound
  // from the cap: 3000 · 120 / 240 = 1500.
  SimRig rig("120");
  EXPECT_EQ(rig.sim->load().loadLevel(), 120);
  EXPECT_EQ(rig.sim->particlePools().peacock.maxSize(), 1500u) << "free list bound = cap at start-up";
}

TEST(SimLoadControl, LastChangeOfModeOrLevelIsInForce) {
  LoadControl load;
  load.applyLoadLevel(120);
  load.setPerformanceMode("low");
  // These limits equal those that level 120 sets by itself, for example 1000 · 120 / 240 = 500 for
  // the helix.
  EXPECT_EQ(load.helixCap, 500);
  EXPECT_EQ(load.helixRate, 200);
  EXPECT_EQ(load.spoutCap, 1000);
  EXPECT_EQ(load.dovesCap, 750);
  EXPECT_EQ(load.dovesRate, 400);
  EXPECT_EQ(load.bazookaCap, 400);
  EXPECT_EQ(load.bazookaRate, 300);
  EXPECT_EQ(load.peacockCap, 1500) << "the mode leaves the peacock alone";
  load.applyLoadLevel(240);
  // The mode flag survives a level change even though the level has just overwritten the limits,
  // so flag and limits have to be read separately.
  EXPECT_TRUE(load.isLowMode());
  EXPECT_EQ(load.helixCap, 1000);
  EXPECT_EQ(load.helixRate, 400);
  // The mode only acts when it changes.
  load.setPerformanceMode("low");
  EXPECT_EQ(load.helixCap, 1000);
  load.setPerformanceMode("normal");
  EXPECT_EQ(load.helixCap, 1000);
  EXPECT_FALSE(load.isLowMode());
}

TEST(SimLoadControl, ChoosingALevelStoresItAndShowsInTheBadge) {
  SimRig rig;
  rig.sim->chooseLoadLevel(120, &rig.settings);
  EXPECT_EQ(rig.settings.get("waterSimLOD"), "120");
  EXPECT_EQ(rig.sim->load().peacockCap, 1500);
  // The badge rewrites its text at most every 250 ms, so the run has to last longer than that for
  // the new level to appear.
  rig.run(0.3);
  EXPECT_NE(rig.sim->badge().text().find("| LOD: 120"), std::string::npos) << rig.sim->badge().text();
}

// The return value tells whether the text was rewritten. The interval counts from the last
// rewrite, so 249 ms is too early and 250 ms is due. The rate stays 0 until a full second has been
// measured.
TEST(SimStatsBadge, RefreshesEvery250msAndCountsFramesPerSecond) {
  StatsBadge badge;
  EXPECT_TRUE(badge.onFrame(0, 10, 150));
  EXPECT_EQ(badge.text(), "FPS: 0 | Particles: 10 | LOD: 150");
  EXPECT_FALSE(badge.onFrame(100, 20, 150));
  EXPECT_FALSE(badge.onFrame(249, 20, 150));
  EXPECT_TRUE(badge.onFrame(250, 30, 150));
  EXPECT_EQ(badge.text(), "FPS: 0 | Particles: 30 | LOD: 150");
  // 60 frames over the first second → 60 frames per second.
  StatsBadge fps;
  // Sixty-one calls span sixty intervals. The last one, at 1000 ms, completes the second and is
  // also due for a rewrite, so the text already shows the new rate.
  for (int f = 0; f <= 60; ++f) fps.onFrame(f * 1000.0 / 60.0, 4210, 150);
  EXPECT_EQ(fps.fps(), 60);
  EXPECT_EQ(fps.text(), "FPS: 60 | Particles: 4210 | LOD: 150");
}

TEST(SimLoadControl, LowestLoadHalvesRingsThatReachedTheirHeight) {
  // Ring drops crest near 0.78 of their nominal height, so a ring only counts
  // as "reached" through a taller ring of the same module: ring 5 drops pass
  // 0.95 · 100 px and halve ring 1. Steady-state ring-1 drops scale with the
  // rate: at L = 110 about 1.1x those of L = 100 without halving, 2.2x with.
  auto ringOneDrops = [](const char* level) {
    SimRig rig(level);
    rig.playback({"001-021", "005-021"});
    rig.run(4.0);
    const ModulePool& pool = rig.sim->particlePools().module;
    double count = 0;
    for (std::size_t i = 0; i < pool.length(); ++i) {
      // Sweeps and candelabras share this pool, so both flags must be clear for a ring drop. Ring
      // indices count from 0, which makes ring 1 index 0.
      const bool isRing = pool.get(i, ModuleField::IS_SWEEP) == 0 && pool.get(i, ModuleField::IS_CANDELABRA) == 0;
      if (isRing && pool.get(i, ModuleField::RING_INDEX) == 0) ++count;
    }
    return count;
  };
  const double at100 = ringOneDrops("100");
  const double at110 = ringOneDrops("110");
  // Stops here if no drops were counted, since the ratios below divide by this number.
  ASSERT_GT(at100, 0);
  // The band surrounds the expected 2 · 1.1 = 2.2 and leaves out the 1.1 that would result if
  // level 100 did not halve the ring.
  EXPECT_GT(at110 / at100, 1.8);
  EXPECT_LT(at110 / at100, 2.6);
}

}  // namespace
}  // namespace tival
