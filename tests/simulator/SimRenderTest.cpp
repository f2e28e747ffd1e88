// Drawing a frame: stroke styles, brightness, the sky, layer order, and the
// view's stored settings and height handle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "SimTestRig.h"
#include "simulator/FrameRenderer.h"
#include "simulator/StrokeColour.h"
#include "simulator/ViewSettings.h"

namespace tival {
namespace {

using simtest::SimRig;

int red(std::uint32_t p) { return (p >> 16) & 0xff; }
int green(std::uint32_t p) { return (p >> 8) & 0xff; }
int blue(std::uint32_t p) { return p & 0xff; }

// ---- stroke colour and brightness ---------------------------------------------

TEST(SimRender, WaterBrightnessScalesChannelsButLeavesBlackAlone) {
  struct Case {
    std::uint32_t rgb;
    double brightness;
    std::uint32_t expected;
  };
  const Case cases[] = {
      {0xc86432, 2.0, 0xffc864},  // (200, 100, 50) at 200 % → (255, 200, 100)
      {0xc86432, 0.0, 0x000000},  // 0 %: everything black
      {0xc86432, 1.0, 0xc86432},
      {0x010305, 1.5, 0x020508},  // halves round up: 1.5 → 2, 4.5 → 5, 7.5 → 8
      {0x020202, 2.0, 0x000000},  // all channels ≤ 2 is black, untouched
      {0x030000, 2.0, 0x060000},  // one channel above 2 is a colour
  };
  for (const Case& c : cases) {
    EXPECT_EQ(strokeColour(c.rgb, c.brightness), c.expected)
        << std::hex << c.rgb << " at " << c.brightness;
  }
}

// ---- the sky ------------------------------------------------------------------------

TEST(SimRender, SkyGradientStopsFollowTheBackgroundBrightness) {
  struct Case {
    double brightness, t;
    int grey;
    double alpha;
  };
  const Case cases[] = {
      {1.0, 0.0, 33, 1.0}, {1.0, 0.7, 20, 0.9}, {1.0, 1.0, 0, 0.8}, {1.0, 0.35, 27, 0.95},
      {2.0, 0.0, 66, 1.0}, {2.0, 0.7, 40, 0.9}, {0.0, 0.0, 0, 1.0}, {0.0, 0.7, 0, 0.9},
      {9.0, 0.0, 255, 1.0},
  };
  for (const Case& c : cases) {
    const auto s = FrameRenderer::backgroundAt(c.t, c.brightness);
    EXPECT_EQ(s.grey, c.grey) << c.brightness << " @ " << c.t;
    EXPECT_NEAR(s.alpha, c.alpha, 1e-12) << c.brightness << " @ " << c.t;
  }
}

TEST(SimRender, SkyIsPaintedOverThePreviousFrameLeavingTrailsBelow) {
  for (double brightness : {0.0, 1.0, 2.0}) {
    FrameRenderer renderer;
    renderer.setBackgroundBrightness(brightness);
    renderer.frame().fill(0xffffff);
    renderer.paintBackground();
    const auto& f = renderer.frame();
    const int top = FrameRenderer::backgroundAt(0, brightness).grey;
    // The top is opaque sky; the bottom keeps about 20 % of what was there.
    EXPECT_NEAR(red(f.pixel(800, 0)), top, 1) << brightness;
    EXPECT_NEAR(red(f.pixel(800, 449)), 51, 2) << brightness;
    EXPECT_GT(red(f.pixel(800, 315)), FrameRenderer::backgroundAt(0.7, brightness).grey) << brightness;
    // Painted again and again it settles on the sky itself.
    for (int i = 0; i < 60; ++i) renderer.paintBackground();
    EXPECT_NEAR(red(f.pixel(800, 0)), top, 1) << brightness;
    EXPECT_NEAR(green(f.pixel(10, 315)), FrameRenderer::backgroundAt(315.5 / 450, brightness).grey, 1);
    EXPECT_NEAR(blue(f.pixel(1599, 449)), 0, 1) << brightness;
  }
}

TEST(SimRender, AGradientDroppedUnderMemoryPressureIsBuiltAgainForTheNextSky) {
  FrameRenderer kept, dropped;
  for (FrameRenderer* r : {&kept, &dropped}) {
    r->setBackgroundBrightness(1.5);
    r->frame().fill(0x808080);
  }
  EXPECT_TRUE(dropped.dropBackgroundGradient());
  EXPECT_FALSE(dropped.dropBackgroundGradient());  // nothing left to drop
  kept.paintBackground();
  dropped.paintBackground();
  const std::size_t count = static_cast<std::size_t>(kept.frame().width()) * kept.frame().height();
  EXPECT_TRUE(std::equal(kept.frame().pixels(), kept.frame().pixels() + count, dropped.frame().pixels()));
}

// ---- module drops -------------------------------------------------------------------

TEST(SimRender, ModuleDropStyleFollowsSpeedHeightAndTheBackRow) {
  // Start-up stroke 1.2, particle size 1, load level 150 (size factor 1.375).
  const double stroke = 1.2, size = 1.0, factor = 1.375;
  const auto rest = FrameRenderer::moduleDropStyle(0, 0, 0, false, stroke, size, factor);
  EXPECT_DOUBLE_EQ(rest.opacity, 0.85);
  EXPECT_DOUBLE_EQ(rest.width, FrameRenderer::widthSteps(0.8 * stroke * size * factor));  // 1.32 → 1.5
  EXPECT_DOUBLE_EQ(rest.width, 1.5);
  EXPECT_DOUBLE_EQ(rest.streakLength, 1.0);

  const auto fast = FrameRenderer::moduleDropStyle(0, 900, 250, true, stroke, size, factor);
  EXPECT_NEAR(fast.opacity, 1.1, 1e-12);  // drawn opaque
  EXPECT_DOUBLE_EQ(fast.streakLength, 8.0);
  EXPECT_DOUBLE_EQ(fast.width, 2.0);  // 1.2 · 1.2 · 1.1 · 1.375 = 2.178

  const auto mid = FrameRenderer::moduleDropStyle(300, -400, 100, true, stroke, size, 1.0);
  EXPECT_NEAR(mid.opacity, 0.6 + 0.2 * 0.5 + 0.3 * 1.0, 1e-12);
  EXPECT_DOUBLE_EQ(mid.streakLength, 5.0);
}

TEST(SimRender, WaterTintAndQuantisation) {
  EXPECT_EQ(FrameRenderer::waterTint({255, 255, 255}), (Rgb{249, 252, 255}));
  EXPECT_EQ(FrameRenderer::waterTint({0, 0, 0}), (Rgb{0, 0, 9}));
  EXPECT_EQ(FrameRenderer::waterTint({200, 100, 50}), (Rgb{194, 97, 59}));
  EXPECT_EQ(FrameRenderer::quantise5({128, 0, 127}), (Rgb{130, 0, 125}));
  EXPECT_EQ(FrameRenderer::quantise5({252, 253, 2}), (Rgb{250, 255, 0}));
  EXPECT_DOUBLE_EQ(FrameRenderer::opacitySteps(0.93, 0.7), 0.65);   // 13.02 → 13
  EXPECT_DOUBLE_EQ(FrameRenderer::opacitySteps(0.75, 0.9), 0.7);    // 13.5 → 14
  EXPECT_DOUBLE_EQ(FrameRenderer::widthSteps(2.24), 2.0);
  EXPECT_DOUBLE_EQ(FrameRenderer::widthSteps(2.25), 2.5);
}

// ---- whole frames ---------------------------------------------------------------------

// A particle of every layer placed by hand, so the frame is known exactly.
struct PlacedFrame {
  SimRig rig;
  FrameRenderer renderer;

  PlacedFrame() {
    auto& pools = rig.sim->particlePools();
    auto put = [](auto& pool, std::initializer_list<std::pair<std::size_t, double>> fields) {
      const std::size_t i = pool.acquire();
      for (const auto& [field, value] : fields) pool.set(i, field, value);
    };
    put(pools.module, {{ModuleField::X, 810.5}, {ModuleField::Y, 200.5}, {ModuleField::BASE_Y, 395}});
    put(pools.spout, {{SpoutField::X, 810}, {SpoutField::Y, 100}, {SpoutField::PX, 810},
                      {SpoutField::PY, 110}, {SpoutField::A, 1}});
    put(pools.helix, {{HelixField::X, 790}, {HelixField::Y, 150}, {HelixField::PX, 790},
                      {HelixField::PY, 155}, {HelixField::A, 0.95}, {HelixField::THICK, 2.3}});
    put(pools.bazooka, {{BazookaField::X, 140}, {BazookaField::Y, 300}, {BazookaField::PX, 138},
                        {BazookaField::PY, 304}, {BazookaField::A, 1}, {BazookaField::THICK, 2.3}});
    put(pools.doves, {{DovesField::X, 515}, {DovesField::Y, 250}, {DovesField::Z, 25},
                      {DovesField::PX, 515}, {DovesField::PY, 255}, {DovesField::PZ, -25},
                      {DovesField::A, 0.9}, {DovesField::THICK, 2}});
    put(pools.curtain, {{CurtainField::X, 810}, {CurtainField::Y, 200}});
    put(pools.peacock, {{PeacockField::X, 810}, {PeacockField::Y, 200}, {PeacockField::PX, 808},
                        {PeacockField::PY, 205}, {PeacockField::A, 0.9}, {PeacockField::THICK, 2.2}});
    // A retired-looking peacock particle with no opacity is not drawn.
    put(pools.peacock, {{PeacockField::X, 400}, {PeacockField::Y, 200}, {PeacockField::A, 0}});
    renderer.setStrokeRecording(true);
  }
};

TEST(SimRender, LayersAreDrawnBackToFrontWithTheirOwnStrokeRules) {
  PlacedFrame f;
  f.rig.sim->changeControl("m1L", "#00ff00");  // the bazooka's light
  f.renderer.draw(*f.rig.sim);
  const auto& s = f.renderer.recordedStrokes();
  ASSERT_EQ(s.size(), 7u);
  using L = FrameRenderer::Layer;
  const L order[] = {L::Peacock, L::Curtain, L::Doves, L::Bazookas, L::Helix, L::Spout, L::ModuleDrops};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(s[i].layer, order[i]) << i;

  // Peacock: o(0.7) of 0.9 = 0.65, width 2.2 → 2, previous → current.
  EXPECT_NEAR(s[0].opacity, 0.65, 1.0 / 256);
  EXPECT_FLOAT_EQ(s[0].width, 2.0f);
  EXPECT_FLOAT_EQ(s[0].x0, 808);
  EXPECT_FLOAT_EQ(s[0].y0, 205);
  // Curtain: a dot 1 px long, width 3, opacity 0.8.
  EXPECT_FLOAT_EQ(s[1].y1 - s[1].y0, 1.0f);
  EXPECT_FLOAT_EQ(s[1].width, 3.0f);
  EXPECT_NEAR(s[1].opacity, 0.8, 1.0 / 256);
  // Doves: depth 25 shifts 4 px right, −25 shifts 4 px left.
  EXPECT_FLOAT_EQ(s[2].x0, 511);
  EXPECT_FLOAT_EQ(s[2].x1, 519);
  EXPECT_NEAR(s[2].opacity, 0.7, 1.0 / 256);  // o(0.8) of 0.9 = 0.72 → 0.7
  // Bazooka in module 1's green light, o(0.95) of 1 → 0.95.
  EXPECT_EQ(s[3].colour, 0x00ff00u);
  EXPECT_NEAR(s[3].opacity, 0.95, 1.0 / 256);
  // Helix white at start-up, width 2.3 → 2.5.
  EXPECT_EQ(s[4].colour, 0xffffffu);
  EXPECT_FLOAT_EQ(s[4].width, 2.5f);
  // Spout always 4 wide.
  EXPECT_FLOAT_EQ(s[5].width, 4.0f);
  // Module drop at rest: a 1 px tail, tinted white, opacity 0.85.
  EXPECT_FLOAT_EQ(s[6].x0, 809.5);
  EXPECT_FLOAT_EQ(s[6].y0, 200.5);
  EXPECT_EQ(s[6].colour, 0xf9fcffu);
  EXPECT_NEAR(s[6].opacity, 0.85, 1.0 / 256);
}

TEST(SimRender, FrontLayersCoverBackLayers) {
  // At (810, 200) a peacock stroke, a curtain dot and a module drop overlap.
  // Module 4's right light is blue, the right spout/helix light red: the
  // curtain dot is blue, the module drop (in the spout/helix light) red.
  PlacedFrame f;
  f.rig.sim->changeControl("m4R", "#0000ff");
  f.rig.sim->changeControl("spoutHelixRight", "#ff0000");
  f.renderer.draw(*f.rig.sim);
  const std::uint32_t p = f.renderer.frame().pixel(809, 200);
  EXPECT_GT(red(p), 170);
  EXPECT_LT(blue(p), 90);
}

TEST(SimRender, BrightnessAppliesToStrokesAndADeviceRatioScalesTheFrame) {
  PlacedFrame f;
  // Both sides, so the seam at the module centre mixes nothing in.
  f.rig.sim->changeControl("m4L", "#c86432");
  f.rig.sim->changeControl("m4R", "#c86432");
  f.renderer.setWaterBrightness(2.0);
  f.renderer.setDevicePixelRatio(2.0);
  f.renderer.draw(*f.rig.sim);
  EXPECT_EQ(f.renderer.frame().width(), 3200);
  EXPECT_EQ(f.renderer.frame().height(), 900);
  const auto& s = f.renderer.recordedStrokes();
  EXPECT_EQ(s[1].colour, 0xffc864u);  // the curtain dot: (200, 100, 50) → (255, 200, 100)
  // Still in logical pixels; drawn at twice the size.
  EXPECT_FLOAT_EQ(s[1].x0, 810);
  const std::uint32_t p = f.renderer.frame().pixel(1620, 401);
  EXPECT_GT(red(p), 200);

  f.renderer.setWaterBrightness(0.0);
  f.renderer.draw(*f.rig.sim);
  for (const auto& stroke : f.renderer.recordedStrokes()) EXPECT_EQ(stroke.colour, 0u);
}

TEST(SimRender, AFullFountainFillsTheFrameWithLitWater) {
  SimRig rig;
  std::vector<std::string> commands = {"001-021", "005-037"};
  for (int code = 301; code <= 315; ++code) {
    if (code != 308) commands.push_back(std::to_string(code) + "-FF0000");
  }
  rig.batch(commands);
  rig.run(2.0, 1000.0 / 60);
  FrameRenderer renderer;
  renderer.draw(*rig.sim);
  EXPECT_GT(renderer.lastStrokeCount(), 1000u);
  EXPECT_LT(renderer.lastBatchCount(), renderer.lastStrokeCount() / 4);  // batching works
  // Somewhere in the frame there is bright water.
  int bright = 0;
  const auto& frame = renderer.frame();
  for (int y = 0; y < frame.height(); y += 2) {
    for (int x = 0; x < frame.width(); x += 2) bright += red(frame.pixel(x, y)) > 120 ? 1 : 0;
  }
  EXPECT_GT(bright, 200);
}

// The frame is shared out over threads (each styles and places a share of
// every layer, the shares merged in order; the tiles painted in runs): with
// any number of them, at either device ratio and over several frames (each
// drawn over the last one's trails, the shares moving between frames), the
// picture must be the same to the bit, and so must the strokes in their
// batches' order.
TEST(SimRender, ParallelTilesPaintTheSameFrameAsOneThread) {
  SimRig rig;
  std::vector<std::string> commands = {"001-021", "003-021", "004-037", "005-037", "006-021"};
  for (int code = 301; code <= 315; ++code) {
    // A colour per light, so that lights blending give the frame many
    // styles.
    char colour[8];
    std::snprintf(colour, sizeof colour, "%02X%02X%02X", (code * 97) % 256, (code * 53) % 256, (code * 29) % 256);
    if (code != 308) commands.push_back(std::to_string(code) + "-" + colour);
  }
  rig.batch(commands);
  rig.run(2.0, 1000.0 / 60);
  for (const double ratio : {1.0, 2.0}) {
    const int workerCounts[] = {1, 2, 3, 4};
    std::vector<std::unique_ptr<FrameRenderer>> renderers;
    for (const int workers : workerCounts) {
      renderers.push_back(std::make_unique<FrameRenderer>());
      renderers.back()->setDevicePixelRatio(ratio);
      renderers.back()->setWorkers(workers);
      renderers.back()->setStrokeRecording(true);
      EXPECT_EQ(renderers.back()->workers(), workers);
    }
    for (int frame = 0; frame < 6; ++frame) {
      for (auto& r : renderers) r->draw(*rig.sim);
      const FrameBuffer& one = renderers[0]->frame();
      const std::size_t count = static_cast<std::size_t>(one.width()) * one.height();
      ASSERT_GT(renderers[0]->lastStrokeCount(), 1000u);
      for (std::size_t k = 1; k < renderers.size(); ++k) {
        const FrameBuffer& many = renderers[k]->frame();
        ASSERT_EQ(many.width(), one.width());
        ASSERT_EQ(many.height(), one.height());
        const auto mismatch = std::mismatch(one.pixels(), one.pixels() + count, many.pixels());
        EXPECT_EQ(mismatch.first, one.pixels() + count)
            << workerCounts[k] << " workers, ratio " << ratio << ", frame " << frame << ", pixel "
            << (mismatch.first - one.pixels());
        const auto& strokes = renderers[0]->recordedStrokes();
        const auto& others = renderers[k]->recordedStrokes();
        ASSERT_EQ(others.size(), strokes.size());
        int differ = 0;
        for (std::size_t s = 0; s < strokes.size(); ++s) {
          const auto& a = strokes[s];
          const auto& b = others[s];
          differ += a.colour != b.colour || a.opacity != b.opacity || a.width != b.width || a.x0 != b.x0 ||
                    a.y0 != b.y0 || a.x1 != b.x1 || a.y1 != b.y1 || a.layer != b.layer;
        }
        EXPECT_EQ(differ, 0) << workerCounts[k] << " workers, frame " << frame;
      }
      rig.run(0.05, 1000.0 / 60);
    }
  }
}

// ---- stored settings and the height handle -----------------------------------------

TEST(SimViewSettings, StoredValuesAreReadOrReplacedByTheirDefaults) {
  using namespace ViewSettings;
  struct Case {
    std::optional<std::string> stored;
    int height, brightness;
  };
  const Case cases[] = {
      {std::nullopt, 450, 100}, {"300", 300, 200}, {"200", 200, 200}, {"450", 450, 200},
      {"500", 450, 200},        {"199", 450, 199}, {"abc", 450, 100}, {"", 450, 100},
      {"250.5", 450, 200},      {"75", 450, 75},   {"-5", 450, 0},    {"12abc", 450, 100},
      {"4e32", 450, 200},       {"-4e32", 450, 0},  // far outside an int
  };
  for (const Case& c : cases) {
    EXPECT_EQ(heightFromSetting(c.stored), c.height) << c.stored.value_or("<none>");
    EXPECT_EQ(brightnessPercentFromSetting(c.stored), c.brightness) << c.stored.value_or("<none>");
  }
  EXPECT_EQ(percentText(100), "100%");
}

TEST(SimViewSettings, HeightHandleStopsAt200And450AndScalesTheView) {
  using namespace ViewSettings;
  EXPECT_EQ(dragHeight(450, -300), 200);
  EXPECT_NEAR(viewScale(dragHeight(450, -300)), 0.444, 0.0005);
  EXPECT_EQ(frameWidth(200), 3600);
  EXPECT_EQ(dragHeight(300, 400), 450);
  EXPECT_EQ(dragHeight(300, -50), 250);
  EXPECT_EQ(frameWidth(450), 1600);
  EXPECT_EQ(frameWidth(333), 2162);  // 2162.16
}

}  // namespace
}  // namespace tival
