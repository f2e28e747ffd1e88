// The module drops' rule styled four at a time must give exactly what it
// gives one drop at a time: keys and shapes bit for bit, in every light.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "SimTestRig.h"
#include "simulator/FrameRenderer.h"
#include "util/CpuFeatures.h"

namespace tival {
namespace {

using simtest::SimRig;

struct Drops {
  std::vector<float> x, y, vx, vy, baseY;
  FrameRenderer::ModuleDrops view(double stroke, double size, double factor) const {
    return {x.data(), y.data(), vx.data(), vy.data(), baseY.data(), stroke, size, factor};
  }
};

// Random drops, with many on the edges the rule tells apart: seams, module
// midpoints, the spout/helix reach, the doves' reach, the top and bottom of
// the view, drops at rest and straight up.
Drops makeDrops(std::mt19937& random, const FrameRenderer& renderer, std::size_t count) {
  const Lighting& light = renderer.lighting();
  std::vector<float> edges;
  for (int m = 0; m < Lighting::MODULES; ++m) {
    const double c = light.moduleCentre(m);
    for (double d : {-40.0, -20.0, -9.0, 0.0, 20.0, 40.0, 95.0, 100.0}) edges.push_back(static_cast<float>(c + d));
    if (m + 1 < Lighting::MODULES) edges.push_back(static_cast<float>((c + light.moduleCentre(m + 1)) / 2));
  }
  for (double c : {515.0, 1085.0})
    for (double d : {-100.0, 100.0}) edges.push_back(static_cast<float>(c + d));
  std::uniform_real_distribution<float> across(0, 1600), down(-60, 470), speed(-900, 900);
  Drops drops;
  for (std::size_t i = 0; i < count; ++i) {
    const int kind = static_cast<int>(random() % 8);
    const float x = kind == 0 ? edges[random() % edges.size()] : across(random);
    const float y = kind == 1 ? (random() % 2 ? 450.0f : 100.0f) : down(random);
    float vx = speed(random), vy = speed(random);
    if (kind == 2) vx = vy = 0;
    if (kind == 3) vx = 0;
    drops.x.push_back(x);
    drops.y.push_back(y);
    drops.vx.push_back(vx);
    drops.vy.push_back(vy);
    drops.baseY.push_back(kind == 4 ? y : 430.0f - static_cast<float>(random() % 300));
  }
  return drops;
}

struct LightSet {
  const char* name;
  std::vector<std::pair<std::string, std::string>> controls;
  const char* backRow;  // nullptr: off
};

TEST(ModuleDropRule, FourAtATimeMatchesOneAtATimeBitForBit) {
  if (!hasAvx2()) GTEST_SKIP() << "this processor has no AVX2";
  const LightSet sets[] = {
      {"start-up lights", {}, nullptr},
      {"every module in its own colours, back row on",
       {{"m1L", "#ff0000"}, {"m1R", "#0000ff"}, {"m2L", "#12ab34"}, {"m2R", "#fe01dc"}, {"m3L", "#808080"},
        {"m3R", "#010203"}, {"m4L", "#ffffff"}, {"m4R", "#00ff00"}, {"m5L", "#7f7f00"}, {"m5R", "#0f0f0f"},
        {"m6L", "#abcdef"}, {"m6R", "#fedcba"}, {"m7L", "#ff8000"}, {"m7R", "#0080ff"}},
       "#3050ff"},
      {"spout/helix and doves lit",
       {{"m2L", "#ff0000"}, {"m5R", "#00ff00"}, {"spoutHelixLeft", "#ff00ff"}, {"spoutHelixRight", "#00ffff"},
        {"doveLeft", "#ffff00"}, {"doveRight", "#8000ff"}},
       nullptr},
      {"right-hand lights only, back row on",
       {{"spoutHelixLeft", "#000000"}, {"spoutHelixRight", "#a0a0a0"}, {"doveRight", "#ff0080"}},
       "#ffffff"},
  };
  std::mt19937 random(7);
  for (const LightSet& set : sets) {
    SimRig rig;
    for (const auto& [name, value] : set.controls) rig.sim->changeControl(name, value);
    if (set.backRow) rig.sim->setBackRowColour(set.backRow);
    FrameRenderer renderer;
    renderer.lighting().refresh(*rig.sim);
    for (double stroke : {1.0, 1.37}) {
      const Drops drops = makeDrops(random, renderer, 4003);
      const auto view = drops.view(stroke, 1.25, 0.8);
      const std::size_t n = drops.x.size();
      std::vector<std::uint64_t> oneKeys(n, 1), fourKeys(n, 1);
      std::vector<FrameRenderer::Shape> oneShapes(n), fourShapes(n);
      renderer.styleModuleDrops(view, 0, n, oneKeys.data(), oneShapes.data(), false);
      // From an odd start, so the scalar tail and the four-wide steps meet
      // at another place.
      renderer.styleModuleDrops(view, 0, 1, fourKeys.data(), fourShapes.data(), true);
      renderer.styleModuleDrops(view, 1, n, fourKeys.data(), fourShapes.data(), true);
      int drawn = 0;
      for (std::size_t i = 0; i < n; ++i) {
        ASSERT_EQ(oneKeys[i], fourKeys[i]) << set.name << ", drop " << i << " at " << drops.x[i] << "," << drops.y[i];
        if (oneKeys[i] == 0) continue;
        ++drawn;
        ASSERT_EQ(std::memcmp(&oneShapes[i], &fourShapes[i], sizeof(FrameRenderer::Shape)), 0)
            << set.name << ", drop " << i;
      }
      EXPECT_GT(drawn, static_cast<int>(n / 2)) << set.name;
    }
  }
}

}  // namespace
}  // namespace tival
