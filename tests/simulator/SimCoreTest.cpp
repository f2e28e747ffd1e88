// The simulator's shared core: control normalisation, the fit and the
// nozzle layout with the start values.
#include <gtest/gtest.h>

#include <cmath>

#include "simulator/ControlSet.h"
#include "simulator/SimInputs.h"
#include "simulator/SimulatorCore.h"
#include "SimTestRig.h"

namespace tival {
namespace {

using simtest::SimRig;

// Checks two things: how written control values are normalised and mirrored into the typed inputs,
// and where the nozzles land for a given set of controls. Most control tests write to a bare
// ControlSet, while those that need start values or positions build a SimRig and read its
// simulator. A write passes through set, which normalises it, and then shows up both in the
// by-name readers and in the struct from inputs(). Layout values follow from the spacings and the
// fit scale, so expected positions are plain pixel numbers on a stage centred at x = 800.
TEST(SimControlSet, NormalisesEveryKindOfControl) {
  struct Case {
    const char* control;
    Json input;
    Json expected;  // as read back by ControlSet::value (null = empty)
  };
  const Case cases[] = {
      {"r1o", 7, 5.0},                      // clamped to the level range
      {"r1o", 2.6, 3.0},                    // snapped to the step
      {"r1o", "4", 4.0},                    // text from messages
      {"r1o", -3, 0.0},
      {"helixSpeed", 0.26, 0.3},            // 0.1 steps
      {"helixSpeed", 9, 2.0},
      {"peacockTurb", 150, 100.0},
      {"pt0", -200, -180.0},
      {"bazLife", 0.0, 0.02},               // range starts at 0.02
      {"m1L", "#FFAA00", "#ffaa00"},        // colours in lower case
      {"m1L", "red", "#000000"},            // anything else is black
      {"m1L", "#FFF", "#000000"},
      {"m1L", 12, "#000000"},
      {"swTempo", "Presto", "Presto"},
      {"swTempo", "presto", nullptr},       // choices match exactly; else empty
      {"swMode", "medium", nullptr},
      {"simSpacing", 1234.5, 1234.5},       // numbers without a range hold anything
      {"simSpacing", "abc", nullptr},
      {"curtainBoth", false, false},
  };
  // A new set for each case keeps one write from affecting the next, so every result comes from
  // the start values plus a single write.
  for (const Case& c : cases) {
    ControlSet controls;
    // The return value only tells whether the name is known. An unusable value such as "presto" or
    // "abc" still returns true and is stored as empty.
    ASSERT_TRUE(controls.set(c.control, c.input)) << c.control;
    EXPECT_EQ(controls.value(c.control), c.expected) << c.control << " ← " << c.input.dump();
  }
  ControlSet controls;
  EXPECT_FALSE(controls.set("noSuchControl", 1));
  controls.set("simSpacing", "abc");
  EXPECT_EQ(controls.number("simSpacing"), 0.0) << "an empty number reads as 0";
  // "Fast" is not among the choices, so the control becomes empty and the text reader turns that
  // into an empty string instead of failing.
  controls.set("swTempo", "Fast");
  EXPECT_EQ(controls.text("swTempo"), "");
}

TEST(SimControlSet, StartValuesAndForcedStartUpColours) {
  SimRig rig;
  const ControlSet& c = rig.sim->controls();
  EXPECT_EQ(c.text("swTempo"), "Moderato");
  EXPECT_EQ(c.text("swMode"), "off");
  EXPECT_EQ(c.text("swDir"), "together");
  EXPECT_DOUBLE_EQ(c.number("bazLife"), 0.80);
  EXPECT_DOUBLE_EQ(c.number("curtainDuration"), 5.30);
  EXPECT_DOUBLE_EQ(c.number("curtainSpacing"), 26);
  EXPECT_TRUE(c.flag("curtainBoth"));
  const double tilts[6] = {138, 82, 27, -22, -64, -116};
  // The loop builds the names pt0 to pt5 and pf0 to pf5, so the tilts above must stay in fixture
  // order.
  for (int f = 0; f < 6; ++f) {
    EXPECT_DOUBLE_EQ(c.number("pt" + std::to_string(f)), tilts[f]);
    EXPECT_EQ(c.text("pf" + std::to_string(f)), "#000000");
  }
  EXPECT_EQ(c.text("m4R"), "#000000");
  EXPECT_EQ(c.text("peacockGroup"), "#000000");
  // These two start white, unlike the other colours checked here, which start black.
  EXPECT_EQ(c.text("spoutHelixLeft"), "#ffffff");
  EXPECT_EQ(c.text("spoutHelixRight"), "#ffffff");
  EXPECT_EQ(rig.sim->backRowColour(), "#000000");
}

TEST(SimControlSet, TypedInputsFollowEveryWriteWithItsNormalisation) {
  struct Case {
    const char* control;
    Json input;
    // A plain function pointer is enough because the lambdas below capture nothing. Each one
    // checks a single field.
    bool (*holds)(const SimInputs&);
  };
  // Array slots do not follow the ring numbers: r3e lands in slot 1 and r5o in slot 3. Names
  // ending in o go to the A array and those ending in e to the B array. Modules and fixtures
  // differ too: m3L is slot 2, counted from one, but pf5 is slot 5.
  const Case cases[] = {
      {"r3e", 7, [](const SimInputs& in) { return in.ringLevelB[1] == 5; }},
      {"r5o", 2.6, [](const SimInputs& in) { return in.ringLevelA[3] == 3; }},
      {"swEven", "4", [](const SimInputs& in) { return in.sweepLevelB == 4; }},
      {"candOdd", -3, [](const SimInputs& in) { return in.candelabraLevelA == 0; }},
      {"swTempo", "Presto", [](const SimInputs& in) { return in.sweepTempo == SweepTempo::Presto; }},
      {"swTempo", "Fast", [](const SimInputs& in) { return in.sweepTempo == SweepTempo::None; }},
      {"swMode", "long", [](const SimInputs& in) { return in.sweepMode == SweepMode::Long; }},
      {"swDir", "opposing", [](const SimInputs& in) { return in.sweepDirection == SweepDirection::Opposing; }},
      {"helixSpeed", 0.26, [](const SimInputs& in) { return in.helixSpeed == 0.3; }},
      {"bazLife", 9, [](const SimInputs& in) { return in.bazookaLife == 5.0; }},
      {"pt2", 200, [](const SimInputs& in) { return in.fixtureTilt[2] == 180.0; }},
      {"simSpacing", "300", [](const SimInputs& in) { return in.moduleSpacing.isSet && in.moduleSpacing.value == 300; }},
      {"simSpacing", "abc", [](const SimInputs& in) { return !in.moduleSpacing.isSet && in.moduleSpacing.value == 0; }},
      {"curtainBoth", 0, [](const SimInputs& in) { return !in.isCurtainBoth; }},
      {"m3L", "#FFaa00", [](const SimInputs& in) { return in.moduleLeft[2] == 0xffaa00u; }},
      {"m7R", "red", [](const SimInputs& in) { return in.moduleRight[6] == 0u; }},
      {"pf5", "#0000FF", [](const SimInputs& in) { return in.fixtureColour[5] == 0x0000ffu; }},
      {"doveRight", "#123456", [](const SimInputs& in) { return in.doveRight == 0x123456u; }},
  };
  for (const Case& c : cases) {
    ControlSet controls;
    controls.set("m7R", "#ffffff");  // so that "red" has something to turn off
    ASSERT_TRUE(controls.set(c.control, c.input)) << c.control;
    EXPECT_TRUE(c.holds(controls.inputs())) << c.control << " ← " << c.input.dump();
  }
}

// Fails when a definition has no matching field in SimInputs, and also when such a field is left
// out of its equality operator.
TEST(SimControlSet, EveryControlHasATypedField) {
  // Writing any control a value other than its current one changes the inputs.
  ControlSet controls;
  // One set is used throughout, so each control is compared with the state left by the writes
  // before it.
  for (const ControlSet::Definition& def : controls.definitions()) {
    Json other;
    switch (def.kind) {
      case ControlSet::Kind::Level:
        // Both 1 and 3 lie inside the level range, so clamping cannot turn the new value back into
        // the old one.
        other = controls.level(def.name) == 3 ? 1 : 3;
        break;
      case ControlSet::Kind::Number:
        // A ranged number goes to its maximum, or to its minimum if it is already there. An
        // unranged one moves by 7.5, counting from 0 when it is empty.
        other = def.hasRange ? (controls.number(def.name) == def.max ? def.min : def.max)
                             : controls.number(def.name) + 7.5;
        break;
      case ControlSet::Kind::Choice:
        // Needs at least two different choices; with a single one the write would change nothing.
        other = controls.text(def.name) == def.choices.back() ? def.choices.front() : def.choices.back();
        break;
      case ControlSet::Kind::Colour:
        // Digits only, so the conversion to lower case leaves both colours as written.
        other = controls.text(def.name) == "#123456" ? "#654321" : "#123456";
        break;
      case ControlSet::Kind::Flag:
        other = !controls.flag(def.name);
        break;
    }
    // This has to be a copy. A reference would follow the write and make both sides of the
    // comparison the same object.
    const SimInputs before = controls.inputs();
    controls.set(def.name, other);
    EXPECT_FALSE(controls.inputs() == before) << def.name << " ← " << other.dump();
  }
}

TEST(SimLayout, StartValuesPlaceEveryFeature) {
  SimRig rig;
  Simulator& sim = *rig.sim;
  const Geometry& g = sim.geometry();
  EXPECT_DOUBLE_EQ(g.baselineY, 395);
  EXPECT_DOUBLE_EQ(g.peacockBaseX, 800);
  EXPECT_DOUBLE_EQ(g.peacockBaseY, 400);
  EXPECT_DOUBLE_EQ(g.scale, 1.0);
  // Neighbours are 190 px apart around module 4 at 800, so the first centre is 800 − 3 · 190 =
  // 230.
  const double centres[7] = {230, 420, 610, 800, 990, 1180, 1370};
  for (int m = 0; m < 7; ++m) EXPECT_DOUBLE_EQ(g.centers[m], centres[m]) << m;

  const auto& ring1 = sim.moduleSystem().rings[0];
  // Ring 1 is 150 px wide with 16 nozzles, which leaves 10 px between them: 230 − 75 = 155 up to
  // 230 + 75 = 305.
  EXPECT_DOUBLE_EQ(ring1.nozzleX[0][0], 155);
  EXPECT_DOUBLE_EQ(ring1.nozzleX[0][15], 305);
  EXPECT_DOUBLE_EQ(sim.moduleSystem().rings[3].nozzleX[0][0], 230) << "ring 5 is one central nozzle";
  // Sweep banks: centre ∓ (75 + 23) ± 20.
  EXPECT_DOUBLE_EQ(sim.moduleSystem().sweeps[0].nozzleX[0], 152);
  EXPECT_DOUBLE_EQ(sim.moduleSystem().sweeps[1].nozzleX[0], 308);
  EXPECT_DOUBLE_EQ(sim.moduleSystem().candelabra.leftX[0][4], 230 - 98 + 5 + 8);
  // y grows downwards, so 399 is 4 px below the baseline at 395.
  EXPECT_DOUBLE_EQ(sim.moduleSystem().candelabra.nozzleY[0][4], 399);

  // The two mirror each other about 800, each 668 px out, and their directions point inward.
  EXPECT_DOUBLE_EQ(sim.bazookaSystem().nozzles[0].x, 132);
  EXPECT_DOUBLE_EQ(sim.bazookaSystem().nozzles[1].x, 1468);
  EXPECT_DOUBLE_EQ(sim.bazookaSystem().nozzles[0].direction, 1);
  EXPECT_DOUBLE_EQ(sim.bazookaSystem().nozzles[1].direction, -1);
  // Each dove sits midway between two modules: (420 + 610) / 2 = 515 and (990 + 1180) / 2 = 1085.
  EXPECT_DOUBLE_EQ(g.doveCenters[0], 515);
  EXPECT_DOUBLE_EQ(g.doveCenters[1], 1085);
  EXPECT_DOUBLE_EQ(sim.dovesSystem().nozzles[0].y, 390);
  // Fifty valves have 49 gaps, so the ends lie 24.5 · 26 = 637 px either side of 800.
  EXPECT_DOUBLE_EQ(sim.curtainSystem().nozzleX(0), 163);
  EXPECT_DOUBLE_EQ(sim.curtainSystem().nozzleX(49), 1437);
  EXPECT_DOUBLE_EQ(sim.curtainSystem().nozzleY(), 390);
  EXPECT_DOUBLE_EQ(sim.spoutSystem().nozzleX, 800);
  EXPECT_DOUBLE_EQ(sim.helixSystem().nozzles[0].x, 835);
  EXPECT_DOUBLE_EQ(sim.helixSystem().nozzles[0].y, 375);
  EXPECT_NEAR(sim.helixSystem().nozzles[1].z, 35, 1e-9);
}

TEST(SimLayout, PeacockLaunchDirections) {
  SimRig rig;
  // Deviation from vertical per nozzle; note −24.5 against 22.5.
  const double expected[13] = {-60, -48.5, -36, -24.5, -14, -5.5, 0, 5.5, 14, 22.5, 36, 48.5, 60};
  const auto& nozzles = rig.sim->peacockSystem().nozzles;
  for (int i = 0; i < 13; ++i) {
    EXPECT_NEAR(nozzles[i].launchDeg, expected[i], 1e-9) << "nozzle " << i + 1;
  }
  // The nozzles sit on an arc of radius 50 around (800, 400), and the first is at 165°, about x =
  // 751.7.
  EXPECT_NEAR(nozzles[0].x, 800 + 50 * std::cos(165 * M_PI / 180), 1e-9);
  EXPECT_NEAR(nozzles[6].y, 350, 1e-9) << "the central nozzle tops the arc";
}

TEST(SimLayout, WideSpacingShrinksTheRowAndTheJets) {
  SimRig rig;
  rig.sim->changeControl("simSpacing", 300);
  rig.sim->resize();
  const Geometry& g = rig.sim->geometry();
  // The row needs 6 · 300 + 150 = 1950 px, six gaps plus the width of ring 1, but the stage gives
  // 1600. The scale of about 0.8205 then shrinks the module spacing to 246.15 and the 10 px nozzle
  // spacing to 8.205.
  EXPECT_NEAR(g.scale, 1600.0 / 1950.0, 1e-12);
  EXPECT_NEAR(g.effectiveSpacing, 246.15, 0.01);
  EXPECT_NEAR(g.effectiveRingSpacing, 8.205, 0.001);
  EXPECT_NEAR(g.centers[0], 800 - 3 * 246.1538, 0.001);
  // Ring 5 at level 5 targets nearest(350 · scale) = 287 px.
  rig.sim->changeControl("r5o", 5);
  EXPECT_DOUBLE_EQ(rig.sim->waterTransitions().getTarget(WaterTransitions::R5O), 287);
}

TEST(SimLayout, ResizeRestartsAccumulatorsButKeepsParticlesAndTargets) {
  SimRig rig;
  rig.playback({"001-021"});
  rig.run(1.0);
  const std::size_t live = rig.sim->particlePools().module.length();
  // Without live drops the length check after the resize would pass for an empty pool and prove
  // nothing.
  ASSERT_GT(live, 0u);
  rig.sim->resize();
  EXPECT_EQ(rig.sim->particlePools().module.length(), live);
  // Read before another frame runs, since the next one may fill the heights and accumulators
  // again.
  EXPECT_EQ(rig.sim->moduleSystem().rings[0].height[0], 0.0);
  EXPECT_EQ(rig.sim->moduleSystem().rings[0].accumulators[0][3], 0.0);
  EXPECT_DOUBLE_EQ(rig.sim->waterTransitions().getTarget(WaterTransitions::R1O), 100);
}

TEST(SimLayout, CurtainSpacingChangeRelaysTheValves) {
  SimRig rig;
  rig.sim->changeControl("curtainSpacing", 30);
  // No resize is called here: the control change alone must move the valves, to 65 and 1535.
  EXPECT_DOUBLE_EQ(rig.sim->curtainSystem().nozzleX(0), 800 - 24.5 * 30);
  EXPECT_DOUBLE_EQ(rig.sim->curtainSystem().nozzleX(49), 800 + 24.5 * 30);
}

TEST(SimNumericRules, HeightsAndLaunchSpeeds) {
  using namespace SimulatorCore;
  // A level is a fifth of the full height: 3 / 5 · 530 = 318. Level 7 is held at 5, which gives
  // the full 100.
  EXPECT_EQ(levelToHeight(3, 530), 318);
  EXPECT_EQ(levelToHeight(7, 100), 100);
  EXPECT_EQ(levelToHeight(1, 350), 70);
  // √2 instead of 2: the jet crests at 1/√2 of its nominal height.
  const double v = vyForHeight(200);
  // v² / 2g is the crest of a ballistic jet, here about 141.4 px for a nominal 200.
  EXPECT_NEAR(v * v / (2 * MODULE_GRAVITY), 200 / std::sqrt(2.0), 1e-9);
  // A negative height gives no launch speed rather than NaN. The comparison treats 0.0 and −0.0 as
  // equal, so the sign of the zero is not tested.
  EXPECT_EQ(vyForHeight(-5), -0.0);
}

}  // namespace
}  // namespace tival
