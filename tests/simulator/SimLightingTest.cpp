// The lighting model: which light a particle sits in and how lights mix.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "SimTestRig.h"
#include "simulator/Lighting.h"
#include "simulator/SimulatorCore.h"

namespace tival {
namespace {

using simtest::SimRig;

constexpr Rgb RED{255, 0, 0};
constexpr Rgb GREEN{0, 255, 0};
constexpr Rgb BLUE{0, 0, 255};
constexpr Rgb WHITE{255, 255, 255};
constexpr Rgb BLACK{0, 0, 0};

// Spells a colour out for failure messages.
std::string show(Rgb c) {
  return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

TEST(SimLighting, ParsesColoursAndTreatsAnythingElseAsBlack) {
  EXPECT_EQ(parseHexColour("#ff8000"), (Rgb{255, 128, 0}));
  EXPECT_EQ(parseHexColour("#FF8000"), (Rgb{255, 128, 0}));
  // In turn: empty, no '#', five digits, seven digits, digits that are not hexadecimal, and a
  // colour name.
  for (const char* bad : {"", "ff8000", "#ff800", "#ff80000", "#gg0000", "red"}) {
    EXPECT_TRUE(parseHexColour(bad).isBlack()) << bad;
  }
}

// One light setting, one particle, the colour it must take.
struct LightCase {
  const char* name;
  // Runs on a fresh rig, so whatever it leaves alone keeps its start-up light.
  std::function<void(SimRig&)> setUp;
  // Runs after the lighting has been refreshed from the rig, and picks which of the colour rules
  // the case is about.
  std::function<Rgb(const Lighting&)> colourOf;
  Rgb expected;
};

class SimLightingCases : public ::testing::TestWithParam<LightCase> {};

TEST_P(SimLightingCases, ParticleTakesTheLightItSitsIn) {
  const LightCase& c = GetParam();
  SimRig rig;
  c.setUp(rig);
  Lighting lighting;
  // Must follow setUp: the lighting answers from what it took over at the last refresh, not from
  // the rig's present state.
  lighting.refresh(*rig.sim);
  const Rgb got = c.colourOf(lighting);
  EXPECT_EQ(got, c.expected) << c.name << ": got " << show(got) << ", want " << show(c.expected);
}

// Applies the controls in the order given, which matters where a group colour and single fixtures
// are both set.
void lights(SimRig& rig, std::initializer_list<std::pair<const char*, const char*>> values) {
  for (const auto& [name, value] : values) rig.sim->changeControl(name, value);
}

// Module centres with the start layout: 230, 420, 610, 800, 990, 1180, 1370;
// dove units at 515 and 1085; the bottom of the view is y = 450.
const LightCase LIGHT_CASES[] = {
    {"seam centre is the rounded mix of both sides",
     [](SimRig& r) { lights(r, {{"m1L", "#ff0000"}, {"m1R", "#0000ff"}}); },
     [](const Lighting& l) { return l.closestModuleLight(230); }, Rgb{128, 0, 128}},
    {"20 px left of the centre is pure left light",
     [](SimRig& r) { lights(r, {{"m1L", "#ff0000"}, {"m1R", "#0000ff"}}); },
     [](const Lighting& l) { return l.closestModuleLight(210); }, RED},
    {"a quarter into the seam",
     [](SimRig& r) { lights(r, {{"m1L", "#ff0000"}, {"m1R", "#0000ff"}}); },
     [](const Lighting& l) { return l.closestModuleLight(220); }, Rgb{191, 0, 64}},
    {"midway between modules 1 and 2 takes module 1's right light",
     [](SimRig& r) { lights(r, {{"m1R", "#00ff00"}, {"m2L", "#0000ff"}}); },
     [](const Lighting& l) { return l.curtainDropColour(325, 300); }, GREEN},
    {"just past the midpoint takes module 2's left light",
     [](SimRig& r) { lights(r, {{"m1R", "#00ff00"}, {"m2L", "#0000ff"}}); },
     [](const Lighting& l) { return l.curtainDropColour(325.5, 300); }, BLUE},
    {"start-up: module 4 drops near its centre are white", [](SimRig&) {},
     [](const Lighting& l) { return l.moduleDropColour(770, 300); }, WHITE},
    {"start-up: module 4 drops right of its centre are white", [](SimRig&) {},
     [](const Lighting& l) { return l.moduleDropColour(840, 300); }, WHITE},
    {"start-up: module 4 drops beyond 40 px are dark", [](SimRig&) {},
     [](const Lighting& l) { return l.moduleDropColour(841, 300); }, BLACK},
    {"start-up: helix is white", [](SimRig&) {},
     [](const Lighting& l) { return l.helixColour(780); }, WHITE},
    {"start-up: spout is white", [](SimRig&) {},
     [](const Lighting& l) { return l.spoutColour(800, 100); }, WHITE},
    {"spout/helix left half ends 9 px left of the centre",
     [](SimRig& r) { lights(r, {{"spoutHelixLeft", "#ff0000"}, {"spoutHelixRight", "#0000ff"}}); },
     [](const Lighting& l) { return l.helixColour(791); }, BLUE},
    {"spout/helix lights off: module 4's own light",
     [](SimRig& r) {
       // Black on both sides counts as off, so the helix falls back to its module. At 770, 30 px
       // left of module 4's centre, that is the left light alone.
       lights(r, {{"spoutHelixLeft", "#000000"}, {"spoutHelixRight", "#000000"}, {"m4L", "#00ff00"}});
     },
     [](const Lighting& l) { return l.helixColour(770); }, GREEN},
    {"back row 36 % at 50 px above the bottom",
     [](SimRig& r) { r.sim->setBackRowColour("#0000ff"); },
     [](const Lighting& l) { return l.curtainDropColour(230, 400); }, Rgb{0, 0, 91}},
    {"back row full at 400 px up", [](SimRig& r) { r.sim->setBackRowColour("#0000ff"); },
     [](const Lighting& l) { return l.moduleDropColour(230, 50); }, BLUE},
    {"back row 25 % at the bottom over a red front",
     [](SimRig& r) {
       // A quarter blue over three quarters red: 255 * 0.25 = 63.75 gives 64, and 255 * 0.75 =
       // 191.25 gives 191. At x = 100 the front light is module 1's left one, well clear of the
       // seam.
       r.sim->setBackRowColour("#0000ff");
       lights(r, {{"m1L", "#ff0000"}});
     },
     [](const Lighting& l) { return l.curtainDropColour(100, 450); }, Rgb{191, 0, 64}},
    {"back row never washes the peacock",
     [](SimRig& r) {
       // The same back row would tint a curtain or module drop; here the red must come through
       // unchanged. At x = 750 the point is past module 4's seam, on the left light alone.
       r.sim->setBackRowColour("#0000ff");
       lights(r, {{"m4L", "#ff0000"}});
     },
     [](const Lighting& l) { return l.peacockColour(750, 100); }, RED},
    {"dove light over module 2's red at the unit centre",
     [](SimRig& r) { lights(r, {{"doveLeft", "#00ff00"}, {"m2R", "#ff0000"}}); },
     [](const Lighting& l) { return l.doveParticleColour(0, 515, 300); }, Rgb{64, 191, 0}},
    {"dove light reaches 100 px, not further",
     [](SimRig& r) { lights(r, {{"doveLeft", "#00ff00"}, {"m2R", "#ff0000"}}); },
     [](const Lighting& l) { return l.doveParticleColour(0, 616, 300); }, RED},
    {"right dove light over module 5 drops",
     [](SimRig& r) { lights(r, {{"doveRight", "#0000ff"}}); },
     [](const Lighting& l) { return l.moduleDropColour(1085, 300); }, Rgb{0, 0, 191}},
    {"bazooka takes the closest module light",
     [](SimRig& r) { lights(r, {{"m7R", "#ff0000"}}); },
     [](const Lighting& l) { return l.bazookaColour(1468); }, RED},
    {"all fixtures red, modules dark, outside every beam: black",
     [](SimRig& r) {
       // Lit fixtures count only inside their beams, so six red ones add nothing at this point,
       // and the dark module light is what remains.
       for (int f = 0; f < 6; ++f) r.sim->changeControl("pf" + std::to_string(f), "#ff0000");
     },
     [](const Lighting& l) { return l.peacockColour(800, 440); }, BLACK},
    {"on a red fixture's axis beside an off neighbour: pure red",
     [](SimRig& r) { lights(r, {{"pf2", "#ff0000"}}); },
     [](const Lighting& l) {
       // Angles run anticlockwise from the right while y grows downwards, hence the minus before
       // the sine. On the axis at 200 px the weight is 1 / (1 + 200 / 400) = 0.667, but the sum is
       // divided by the total weight, so the red is 255 again. The neighbour is black and does not
       // enter the total.
       const auto& f = l.fixture(2);
       const double a = f.directionDeg * M_PI / 180.0;
       return l.peacockColour(f.x + 200 * std::cos(a), f.y - 200 * std::sin(a));
     },
     RED},
    {"a lit fixture adds its full light to a lit module",
     [](SimRig& r) { lights(r, {{"pf2", "#ff0000"}, {"m4L", "#0000c8"}, {"m4R", "#0000c8"}}); },
     [](const Lighting& l) {
       // The fixture's 255 red is added to the module's 200 blue (c8) without dimming either. Both
       // sides of module 4 are set alike, so the side the point falls on makes no difference.
       const auto& f = l.fixture(2);
       const double a = f.directionDeg * M_PI / 180.0;
       return l.peacockColour(f.x + 100 * std::cos(a), f.y - 100 * std::sin(a));
     },
     Rgb{255, 0, 200}},
    {"group yellow, fixtures then black: pure yellow where modules are dark",
     [](SimRig& r) {
       // The group goes first because it also colours each fixture; blackening the fixtures
       // afterwards leaves only the group's own light to be seen.
       lights(r, {{"peacockGroup", "#ffff00"}});
       for (int f = 0; f < 6; ++f) r.sim->changeControl("pf" + std::to_string(f), "#000000");
     },
     [](const Lighting& l) { return l.peacockColour(800, 200); }, Rgb{255, 255, 0}},
    {"group yellow, fixtures then black: 15 % where modules are lit",
     [](SimRig& r) {
       // Here the group is mixed in and not added: 255 * 0.15 = 38.25 gives 38 for red and green,
       // and the module's blue keeps 255 * 0.85 = 216.75, so 217.
       lights(r, {{"peacockGroup", "#ffff00"}, {"m4R", "#0000ff"}});
       for (int f = 0; f < 6; ++f) r.sim->changeControl("pf" + std::to_string(f), "#000000");
     },
     [](const Lighting& l) { return l.peacockColour(850, 200); }, Rgb{38, 38, 217}},
};

// ValuesIn copies the table during static initialisation, so the table has to be defined above
// this line. Each entry runs as a test of its own.
INSTANTIATE_TEST_SUITE_P(Rules, SimLightingCases, ::testing::ValuesIn(LIGHT_CASES));

TEST(SimLighting, GroupColourReachesEveryFixtureAndBeamsFanOutFromTheirTilts) {
  SimRig rig;
  rig.sim->changeControl("peacockGroup", "#00ff00");
  Lighting lighting;
  lighting.refresh(*rig.sim);
  // With the start tilts the beams fan from horizontal-left to low-right.
  const double expected[6] = {179.5, 147.5, 111.5, 73.5, 48.5, 22.5};
  for (int f = 0; f < 6; ++f) {
    EXPECT_EQ(lighting.fixture(f).colour, GREEN) << f;
    EXPECT_NEAR(lighting.fixture(f).directionDeg, expected[f], 1e-9) << f;
  }
  // A tilt of 0 turns this beam by 22 degrees, from 73.5 to 95.5.
  rig.sim->changeControl("pt3", 0);
  lighting.refresh(*rig.sim);
  EXPECT_NEAR(lighting.fixture(3).directionDeg, 95.5, 1e-9);
  // A colour change is seen only once the caches are rebuilt for the frame.
  rig.sim->changeControl("peacockGroup", "#000000");
  // Still green although the control is already black: a caller that skips refresh() draws with
  // the previous frame's lights.
  EXPECT_EQ(lighting.fixture(0).colour, GREEN);
  lighting.refresh(*rig.sim);
  EXPECT_TRUE(lighting.fixture(0).colour.isBlack());
}

TEST(SimLighting, ClosestModuleTiesGoToTheLowerModule) {
  SimRig rig;
  Lighting lighting;
  lighting.refresh(*rig.sim);
  // Indices count from 0. Points left of the first centre or right of the last go to the end
  // modules, as 0 and 1600 show.
  EXPECT_EQ(lighting.closestModule(0), 0);
  // 325 is exactly halfway between the centres 230 and 420, and 895 between 800 and 990; in both
  // cases the lower index wins.
  EXPECT_EQ(lighting.closestModule(325), 0);
  EXPECT_EQ(lighting.closestModule(325.01), 1);
  EXPECT_EQ(lighting.closestModule(895), 3);
  EXPECT_EQ(lighting.closestModule(1600), 6);
}

// A fixture's beam is a 45° cone: just inside its edge the fixture's light,
// just outside (and far outside) none, on either side of the axis.
TEST(SimLighting, APeacockBeamEndsAtItsHalfAngle) {
  SimRig rig;
  // One lit fixture over dark modules, so a point is either pure red or black. At 22.4 degrees the
  // weight is only about 0.004, yet dividing by the total weight brings back the full red.
  lights(rig, {{"pf2", "#ff0000"}});
  Lighting lighting;
  lighting.refresh(*rig.sim);
  const auto& f = lighting.fixture(2);
  const struct {
    double offDeg;
    Rgb expected;
  } cases[] = {{0, RED},        {22.4, RED},    {-22.4, RED},  {22.6, BLACK}, {-22.6, BLACK},
               {23.4, BLACK},   {23.6, BLACK},  {-24, BLACK},  {60, BLACK},   {170, BLACK}};
  for (const auto& c : cases) {
    // Near the fixture, midway and close to the beam's end, since the edge angle must not depend
    // on the distance.
    for (double d : {5.0, 200.0, 690.0}) {
      const double a = (f.directionDeg + c.offDeg) * M_PI / 180.0;
      const Rgb got = lighting.peacockColour(f.x + d * std::cos(a), f.y - d * std::sin(a));
      EXPECT_EQ(got, c.expected) << c.offDeg << "° off the axis, " << d << " px out: got " << show(got);
    }
  }
}

// The beam rule written out plainly, every fixture in turn: the rule's
// two-at-a-time screening of fixtures must light every point the same.
Rgb peacockByRule(const Lighting& l, double x, double y) {
  // The light where no beam reaches. The rule knows nothing of peacockGroup, so a test that
  // compares with it must colour the fixtures one by one.
  const Rgb m = l.closestModuleLight(x);
  double total = 0.0, sumR = 0.0, sumG = 0.0, sumB = 0.0;
  for (int i = 0; i < Lighting::FIXTURES; ++i) {
    const Lighting::Fixture& f = l.fixture(i);
    // A black fixture is left out of the total as well, so it does not darken its lit neighbours.
    if (f.colour.isBlack()) continue;
    const double dx = x - f.x, dy = y - f.y;
    const double d = std::sqrt(dx * dx + dy * dy);
    if (d > Lighting::BEAM_LENGTH) continue;
    // fmod keeps the sign, so one correction each way is enough to bring the difference into
    // (-180, 180]. A point at -170 degrees against a beam at 179.5 gives -349.5, which becomes
    // 10.5; without this, beams near horizontal-left would lose one side.
    double delta = std::fmod(std::atan2(-dy, dx) * (180.0 / 3.14159265358979323846) - f.directionDeg, 360.0);
    if (delta <= -180.0) delta += 360.0;
    if (delta > 180.0) delta -= 360.0;
    const double off = std::abs(delta);
    if (off > Lighting::BEAM_HALF_ANGLE_DEG) continue;
    // Falls linearly to 0 at the edge and by half at 400 px: halfway to the edge at 400 px gives
    // 0.5 / 2 = 0.25.
    const double w = (1.0 - off / Lighting::BEAM_HALF_ANGLE_DEG) / (1.0 + d / 400.0);
    sumR += w * f.colour.r;
    sumG += w * f.colour.g;
    sumB += w * f.colour.b;
    total += w;
  }
  // True when no lit beam reaches the point, and also exactly on the edge, where the weight is 0;
  // this guards the division below.
  if (total <= 0.0) return m;
  auto channel = [](double v) { return static_cast<int>(SimulatorCore::nearest(v)); };
  // The weights only decide the mix between overlapping beams. A point in a single beam gets that
  // fixture's full colour at any distance within reach.
  const double pr = sumR / total, pg = sumG / total, pb = sumB / total;
  if (m.isBlack()) return {channel(pr), channel(pg), channel(pb)};
  // Over a lit module the light is added and capped per channel: 200 from the module and 100 from
  // the beams give 255.
  return {std::min(255, channel(m.r + pr)), std::min(255, channel(m.g + pg)), std::min(255, channel(m.b + pb))};
}

TEST(SimLighting, PeacockLightMatchesTheBeamRuleEverywhere) {
  SimRig rig;
  // Five lit fixtures of different colours and one off; some module light.
  const char* colours[] = {"#ff0000", "#000000", "#00ff00", "#0000ff", "#ffff00", "#80c0ff"};
  for (int f = 0; f < 6; ++f) rig.sim->changeControl("pf" + std::to_string(f), colours[f]);
  // Turns one beam away from its start direction, so the comparison does not rest on the start
  // layout alone.
  rig.sim->changeControl("pt2", 30);
  // Lights two module sides and leaves the others dark, so both the adding and the replacing
  // branch of the rule are reached.
  lights(rig, {{"m3R", "#402000"}, {"m4L", "#0000c8"}});
  Lighting lighting;
  lighting.refresh(*rig.sim);
  int checked = 0, lit = 0;
  auto check = [&](double x, double y) {
    const Rgb want = peacockByRule(lighting, x, y);
    const Rgb got = lighting.peacockColour(x, y);
    ++checked;
    // Counts the points where the beams change the module light, for the check at the end.
    lit += want != lighting.closestModuleLight(x);
    // Inside a lambda this leaves only the lambda, so the sweep goes on after a mismatch and
    // reports each one.
    ASSERT_EQ(got, want) << "at (" << x << ", " << y << "): got " << show(got) << ", want " << show(want);
  };
  // Over and around the view.
  for (double y = -200.0; y <= 650.0; y += 3.7) {
    // About 230 rows of 512 points; the fractional steps keep the samples off a whole-pixel grid.
    for (double x = -300.0; x <= 1900.0; x += 4.3) check(x, y);
  }
  // Along each beam's edges and at its end, where the screening is closest.
  for (int i = 0; i < Lighting::FIXTURES; ++i) {
    const Lighting::Fixture& f = lighting.fixture(i);
    for (double offDeg : {-23.5, -22.5, -22.49, 0.0, 22.49, 22.5, 23.5}) {
      const double a = (f.directionDeg + offDeg) * M_PI / 180.0;
      // At distance 0 the point is the fixture itself, where atan2 yields angle 0, so the fixture
      // counts there only if its beam points nearly to the right. The last three distances bracket
      // the beam's end.
      for (double d : {0.0, 1.0, 350.0, 699.999, 700.0, 700.001}) check(f.x + d * std::cos(a), f.y - d * std::sin(a));
    }
  }
  // Comparisons with NaN are false, so in the plain rule neither the distance nor the angle check
  // skips a lit fixture.
  check(std::nan(""), 100.0);
  check(800.0, std::nan(""));
  // Without this the comparison could pass on module light alone; more than 5 % of the points must
  // be changed by a beam.
  EXPECT_GT(lit, checked / 20) << "too few points lit by a beam to tell";
}

}  // namespace
}  // namespace tival
