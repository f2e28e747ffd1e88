// The simulator's command interface: code tables, batches in their order,
// and the in-page messages it accepts and sends.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "host/EventHub.h"
#include "SimTestRig.h"

namespace tival {
namespace {

using simtest::lightRecord;
using simtest::SimRig;

TEST(SimCtlCodes, TableLookupsBothWays) {
  struct Case {
    const char* command;
    const char* control;
    int level;
  };
  // In the rows that share an address between two controls, the value is a base plus the level: 16
  // for one and 32 for the other. So 001-019 is r1o at 3 (16 + 3) and 001-037 is r1e at 5 (32 +
  // 5), while 007 carries bazHeight from 16 and spoutHeight from 32. Addresses such as 010 and 011
  // hold the bare level.
  const Case cases[] = {
      {"001-016", "r1o", 0},          {"001-019", "r1o", 3},
      {"001-037", "r1e", 5},          {"005-021", "r5o", 5},
      {"008-033", "candEven", 1},     {"006-020", "swOdd", 4},
      {"010-000", "peacockHeight", 0}, {"011-005", "helixHeight", 5},
      {"007-035", "spoutHeight", 3},  {"007-019", "bazHeight", 3},
      {"013-002", "dovesHeight", 2},  {"015-004", "curtainDuration", 4},
  };
  for (const Case& c : cases) {
    const auto found = SimulatorCTL::findControlFromCTL(c.command);
    ASSERT_TRUE(found) << c.command;
    EXPECT_EQ(found->controlId, c.control) << c.command;
    EXPECT_EQ(found->level, c.level) << c.command;
    EXPECT_EQ(SimulatorCTL::getCTLCode(c.control, c.level), c.command);
  }
  // This would be r1o at level 6 (16 + 6), one above the highest level, so no control is found.
  EXPECT_FALSE(SimulatorCTL::findControlFromCTL("001-022"));
  EXPECT_FALSE(SimulatorCTL::findControlFromCTL("009-017")) << "the curtain row's code is not the simulator's";
  // In the other direction a level that is too high is clamped, 7 to 5, and a missing level counts
  // as 0. A control without a code, such as swMode, yields nothing.
  EXPECT_EQ(SimulatorCTL::getCTLCode("r1o", 7), "001-021");
  EXPECT_EQ(SimulatorCTL::getCTLCode("r1o", std::nullopt), "001-016");
  EXPECT_FALSE(SimulatorCTL::getCTLCode("swMode", 1));
  EXPECT_EQ(SimulatorCTL::getAllMappings().size(), 18u);

  SimRig rig;
  rig.playback({"004-035"});
  EXPECT_EQ(rig.ctl->getCurrentCTLCode("r4e"), "004-035");
  const Json all = rig.ctl->getAllCurrentCTLCodes();
  ASSERT_EQ(all.size(), 18u);
  // The position is part of the check: the list keeps a fixed order, with r4e in sixth place. Its
  // code 035 is 32 + 3.
  EXPECT_EQ(all[5], (Json{{"controlId", "r4e"}, {"level", 3}, {"ctlCode", "004-035"}}));
}

TEST(SimCtlBatch, EditModeBatchStartsFromStillWater) {
  SimRig rig;
  rig.playback({"005-021", "011-002", "301-FF0000"});
  rig.sim->changeControl("helixSpeed", 1.5);
  // Without the playback flag a batch describes the whole state of the water, so whatever it does
  // not name falls to 0 before its own commands apply. The helix speed also returns from 1.5 to
  // 0.5.
  rig.batch({"001-019"});
  EXPECT_EQ(rig.level("r1o"), 3);
  EXPECT_EQ(rig.level("r5o"), 0);
  EXPECT_EQ(rig.level("helixHeight"), 0);
  EXPECT_DOUBLE_EQ(rig.sim->controls().number("helixSpeed"), 0.5);
  EXPECT_EQ(rig.colour("m1L"), "#ff0000") << "lights keep their colours";
}

TEST(SimCtlBatch, EditModeResetSignalsOnlyControlsThatWereNotZero) {
  // A signal for dovesHeight would couple dovesSpeed back to 0; doves that
  // were already off are not signalled, so a speed set by hand survives.
  SimRig rig;
  rig.sim->changeControl("dovesSpeed", 1.0);
  rig.batch({"001-017"});
  EXPECT_DOUBLE_EQ(rig.sim->controls().number("dovesSpeed"), 1.0);
  // The last signal came from the batch's own command, with none for the doves after it.
  EXPECT_EQ(rig.sim->lastChangedControl(), "r1o");
  rig.playback({"013-003"});
  // The speed is set again after the doves are switched on, so that the 0 below can only come from
  // the reset. An empty edit batch still resets.
  rig.sim->changeControl("dovesSpeed", 1.0);
  rig.batch({});
  EXPECT_DOUBLE_EQ(rig.sim->controls().number("dovesSpeed"), 0.0) << "doves were on: signalled";
}

TEST(SimCtlBatch, RepeatedLevelDoesNotRestartTheRise) {
  SimRig rig;
  rig.playback({"005-021"});
  rig.run(0.5);
  // The same level again must leave the running rise alone. The two half seconds then count as one
  // full second, which brings the row to 350; a restart here would leave only the last half second
  // for the rise.
  rig.playback({"005-021"});
  rig.run(0.5);
  EXPECT_DOUBLE_EQ(rig.sim->waterTransitions().getCurrent(WaterTransitions::R5O), 350);
}

TEST(SimCtlBatch, PlaybackBatchesAccumulate) {
  SimRig rig;
  rig.playback({"005-021"});
  // Unlike an edit batch, a playback batch changes only what it names, so r5o keeps its level and
  // goes on rising while r1o starts.
  rig.playback({"001-019"});
  EXPECT_EQ(rig.level("r5o"), 5);
  EXPECT_EQ(rig.level("r1o"), 3);
  rig.run(1.0);
  EXPECT_GT(rig.sim->waterTransitions().getCurrent(WaterTransitions::R5O), 0);
  EXPECT_GT(rig.sim->waterTransitions().getCurrent(WaterTransitions::R1O), 0);
}

TEST(SimCtlBatch, ResetKeepsTheLightsTheBatchSets) {
  SimRig rig;
  // The lights this test looks at start in colours other than black, so any black found later
  // comes from the reset.
  for (int m = 1; m <= 7; ++m) {
    rig.sim->changeControl("m" + std::to_string(m) + "L", "#ffffff");
    rig.sim->changeControl("m" + std::to_string(m) + "R", "#ffffff");
  }
  rig.sim->changeControl("doveLeft", "#00ff00");
  rig.sim->changeControl("peacockGroup", "#0000ff");
  rig.sim->setBackRowColour("#123456");
  rig.playback({"005-021"});
  // The reset command and the light records travel in one batch. Lights named by the records are
  // kept out of the reset, so module 3 and the back row end in the batch's colours while the rest
  // go dark.
  rig.batch({"099-000"}, {{"isPlayback", true}}, Json::array({lightRecord("Module 3", "FF0000"),
                                                               lightRecord("Back Row", "00FF00")}));
  EXPECT_EQ(rig.level("r5o"), 0);
  for (int m = 1; m <= 7; ++m) {
    const std::string expected = m == 3 ? "#ff0000" : "#000000";
    EXPECT_EQ(rig.sim->controls().text("m" + std::to_string(m) + "L"), expected) << m;
    EXPECT_EQ(rig.sim->controls().text("m" + std::to_string(m) + "R"), expected) << m;
  }
  EXPECT_EQ(rig.colour("spoutHelixLeft"), "#000000");
  EXPECT_EQ(rig.colour("doveLeft"), "#000000");
  EXPECT_EQ(rig.colour("peacockGroup"), "#000000");
  EXPECT_EQ(rig.colour("pf3"), "#000000") << "the group takes its fixtures with it";
  EXPECT_EQ(rig.sim->backRowColour(), "#00ff00");
}

TEST(SimCtlBatch, ResetLeavesLightsWhenTheyAreNotToBeReset) {
  SimRig rig;
  rig.sim->changeControl("m2L", "#ffffff");
  // The flag protects the lights; without it, the same reset command would turn them black.
  rig.batch({"099-000"}, {{"isPlayback", true}, {"resetLightsEnabled", false}});
  EXPECT_EQ(rig.colour("m2L"), "#ffffff");
  // A side record keeps its whole module out of the reset.
  rig.batch({"099-000"}, {{"isPlayback", true}}, Json::array({lightRecord("Module 2 - Right Side", "0000FF")}));
  // The right-side record spares the left side too, which therefore keeps the white it had before
  // either reset.
  EXPECT_EQ(rig.colour("m2L"), "#ffffff");
  EXPECT_EQ(rig.colour("m2R"), "#0000ff");
}

TEST(SimCtlBatch, ResetIsSkippedDuringAWavePreview) {
  SimRig rig;
  rig.playback({"005-021"});
  rig.sim->changeControl("m4L", "#ffffff");
  // The reset command is dropped, but the command after it still acts. The batch has no playback
  // flag, yet r5o keeps its level, so the still-water start of an edit batch is left out as well.
  rig.batch({"099-000", "001-019"}, {{"duringWavePreview", true}});
  EXPECT_EQ(rig.level("r5o"), 5);
  EXPECT_EQ(rig.level("r1o"), 3);
  EXPECT_EQ(rig.colour("m4L"), "#ffffff");
}

TEST(SimCtlBatch, SweepDirectionChangeJumpsToCentre) {
  SimRig rig;
  rig.playback({"006-021", "033-066"});
  rig.run(0.6);
  // The sweep has to be away from the centre first, or the zeros below would prove nothing.
  ASSERT_GT(std::abs(rig.angle(0)), 0.1);
  rig.playback({"034-066"});
  // Exactly zero with no time run in between: the jump belongs to the command itself and is not a
  // movement back. Address 033 sweeps together and 034 opposing; the value 066 is the same in
  // both, so only the direction changes.
  EXPECT_EQ(rig.angle(0), 0.0);
  EXPECT_EQ(rig.angle(1), 0.0);
  EXPECT_EQ(rig.colour("swDir"), "opposing");
  EXPECT_EQ(rig.colour("swTempo"), "Moderato");
  EXPECT_EQ(rig.colour("swMode"), "long");
  rig.run(0.3);
  EXPECT_NEAR(rig.angle(1), -rig.angle(0), 1e-12);
  // Two angles stuck at zero would also pass as mirror images, so the movement is checked
  // separately.
  EXPECT_GT(std::abs(rig.angle(0)), 0.05);
}

TEST(SimCtlBatch, SweepValuesDecode) {
  struct Case {
    const char* command;
    bool isValid;
    const char* tempo;
    const char* mode;
    const char* direction;
  };
  // The valid values other than 008 fit 16 times a tempo step plus 1 for short or 2 for long: 017
  // is 16 + 1, 050 is 3 * 16 + 2 and 114 is 7 * 16 + 2. By the same sum 019 leaves 3 and 130 needs
  // step 8, and both are refused. The last rows fail for another address, a letter among the
  // digits and a missing dash.
  const Case cases[] = {
      {"033-017", true, "Largo", "short", "together"},
      {"034-114", true, "Presto", "long", "opposing"},
      {"033-008", true, "Stop", "short", "together"},
      {"034-050", true, "Andante", "long", "opposing"},
      {"033-019", false, "", "", ""},
      {"033-130", false, "", "", ""},
      {"035-066", false, "", "", ""},
      {"033-06x", false, "", "", ""},
      {"033066", false, "", "", ""},
  };
  for (const Case& c : cases) {
    // A new rig for each case, set to a tempo that no valid row uses, makes both a change and its
    // absence visible.
    SimRig rig;
    rig.playback({"033-081"});  // Allegretto short together
    EXPECT_EQ(rig.ctl->executeSweepCTL(c.command), c.isValid) << c.command;
    if (c.isValid) {
      EXPECT_EQ(rig.colour("swTempo"), c.tempo) << c.command;
      EXPECT_EQ(rig.colour("swMode"), c.mode) << c.command;
      EXPECT_EQ(rig.colour("swDir"), c.direction) << c.command;
    } else {
      EXPECT_EQ(rig.colour("swTempo"), "Allegretto") << c.command << " changes nothing";
      EXPECT_EQ(rig.colour("swMode"), "short") << c.command;
    }
  }
}

TEST(SimCtlBatch, ValveCodesSwitchTheirValve) {
  SimRig rig;
  // The valve number is the address less 700, so 705 is valve 5 and 749 is valve 49.
  rig.playback({"705-001"});
  EXPECT_TRUE(rig.sim->waveValves().getValveState(5));
  EXPECT_EQ(rig.sim->waveValves().openCount(), 1);
  rig.playback({"705-000"});
  EXPECT_FALSE(rig.sim->waveValves().getValveState(5));
  rig.batch({"749-002"});  // edit mode leaves valves alone, any non-zero opens
  EXPECT_TRUE(rig.sim->waveValves().getValveState(49));
  rig.playback({"750-001", "699-001"});
  // Addresses on both sides of the valve range, 699 and 750, open nothing. The one open valve is
  // still number 49.
  EXPECT_EQ(rig.sim->waveValves().openCount(), 1);
}

TEST(SimCtlBatch, PeacockParentAndChildrenOrder) {
  // Playback: the fixture wins over the group, others keep their colours.
  SimRig rig;
  for (int f = 0; f < 6; ++f) rig.sim->changeControl("pf" + std::to_string(f), "#00ff00");
  rig.playback({}, Json::array({lightRecord("Peacock Lights", "FF0000"), lightRecord("Peacock Light 2", "0000FF")}));
  // Record names count the fixtures from one and the controls from zero, so "Peacock Light 2" is
  // pf1.
  EXPECT_EQ(rig.colour("pf1"), "#0000ff");
  for (int f : {0, 2, 3, 4, 5}) EXPECT_EQ(rig.sim->controls().text("pf" + std::to_string(f)), "#00ff00") << f;

  // Playback with a child as a light code: the group record is skipped too.
  rig.playback({"538-FFFF00"}, Json::array({lightRecord("Peacock", "FF0000")}));
  // Code 538 names pf2. One fixture named in either way, by code or by record, is enough to keep
  // the group's colour off the other five.
  EXPECT_EQ(rig.colour("pf2"), "#ffff00");
  EXPECT_EQ(rig.colour("pf0"), "#00ff00");

  // Edit mode, child then parent: the parent comes last and wins.
  rig.batch({}, Json::object(), Json::array({lightRecord("Peacock Light 2", "0000FF"), lightRecord("Peacock Lights", "FF0000")}));
  // Edit mode applies the records in the order given, so the group overwrites the blue that its
  // fixture had just received.
  for (int f = 0; f < 6; ++f) EXPECT_EQ(rig.sim->controls().text("pf" + std::to_string(f)), "#ff0000") << f;
  EXPECT_EQ(rig.colour("peacockGroup"), "#ff0000");
}

TEST(SimCtlBatch, LightCodesAndRecords) {
  SimRig rig;
  rig.playback({"301-AABBCC", "315-112233", "308-FF0000", "541-00FF00"});
  EXPECT_EQ(rig.colour("m1L"), "#aabbcc");
  EXPECT_EQ(rig.colour("m7R"), "#112233");
  EXPECT_EQ(rig.colour("pf5"), "#00ff00");
  for (int m = 1; m <= 7; ++m) {
    // Module 1 got its colour from code 301 above, so it cannot serve as evidence here.
    if (m == 1) continue;
    EXPECT_EQ(rig.sim->controls().text("m" + std::to_string(m) + "L"), "#000000") << "308 sets nothing";
  }
  // A parent record overrides the light codes, unless the batch also names
  // one of its sides.
  rig.playback({"302-FFFFFF"}, Json::array({lightRecord("Module 2", "FF0000"), lightRecord("Module 5", "00FF00"),
                                            lightRecord("Module 5 - Left Side", "0000FF"),
                                            lightRecord("Spout/Helix Right", "ABCDEF"), lightRecord("Dove Right", "FEDCBA"),
                                            lightRecord("Doves Left", "FFFFFF")}));
  EXPECT_EQ(rig.colour("m2L"), "#ff0000");
  // A record for the whole module sets both sides, and the white from code 302 is gone.
  EXPECT_EQ(rig.colour("m2R"), "#ff0000");
  EXPECT_EQ(rig.colour("m5L"), "#0000ff");
  // Naming the left side drops the module 5 record entirely: the right side stays black and does
  // not turn green.
  EXPECT_EQ(rig.colour("m5R"), "#000000");
  EXPECT_EQ(rig.colour("spoutHelixRight"), "#abcdef");
  EXPECT_EQ(rig.colour("doveRight"), "#fedcba");
  EXPECT_EQ(rig.colour("doveLeft"), "#000000") << "unknown fixture names are ignored";
}

TEST(SimMessages, OnlyWaterTargetedMessagesAct) {
  SimRig rig;
  rig.post("ctl_commands", {{"commands", {"001-021"}}, {"isPlayback", true}}, "editor");
  // A message without a target is ignored just like one addressed to the editor.
  rig.post("ctl_commands", {{"commands", {"001-021"}}, {"isPlayback", true}}, nullptr);
  EXPECT_EQ(rig.level("r1o"), 0);
  rig.post("setPerformanceMode", {{"mode", "low"}}, nullptr);
  EXPECT_TRUE(rig.sim->load().isLowMode());

  // The host's ctl-commands event comes back as an untargeted message.
  EventHub hub;
  // A second controller on the same simulator and bus, this one also connected to the host's
  // events. It passes the event on to the bus, where neither controller may act on it because it
  // carries no target.
  SimulatorCTL withHub(*rig.sim, rig.bus, &hub);
  // Emptied so that the last message seen is certain to be the one the event caused.
  rig.seen.clear();
  hub.emitEvent("ctl-commands", {{"commands", {"001-021"}}, {"isPlayback", true}});
  ASSERT_FALSE(rig.seen.empty());
  EXPECT_EQ(rig.seen.back()["type"], "ctl_commands");
  EXPECT_FALSE(rig.seen.back().contains("target"));
  EXPECT_EQ(rig.level("r1o"), 0);
}

TEST(SimMessages, EveryMessageTypeReachesItsHandlerOnlyWhenAddressedToTheWater) {
  // A message that acts changes what observe() sees; one addressed elsewhere
  // leaves it alone, except setPerformanceMode, which needs no target.
  struct Case {
    const char* type;
    Json data;
    const char* source;
    bool needsWaterTarget;
  };
  // Used twice: it starts the wave that runs before each case, and it is the data of the
  // wave_animation case.
  const Json wave = {{"action1", {{"modules", Json::array()}, {"group", "all"}, {"direction", "both"}, {"action", "wave"}}},
                     {"action2", {{"modules", Json::array()}, {"group", nullptr}, {"action", "wave"}}},
                     {"duration", 5.3},
                     {"hold", 0.2}};
  const Case cases[] = {
      {"apply_ctl_command", {{"address", 705}, {"value", 0}}, "wave_off", true},  // the wave opened it
      {"control_update", {{"controlType", "r3o"}, {"value", 2}}, nullptr, true},
      {"ctl_commands", {{"commands", {"004-021"}}, {"isPlayback", true}}, nullptr, true},
      {"peacock_lighting", {{"parent", {{"hex", "#112233"}}}}, nullptr, true},
      {"reset_all", Json::object(), nullptr, true},
      {"reset_animation", Json::object(), nullptr, true},
      {"reset_fountain", Json::object(), nullptr, true},
      {"setPerformanceMode", {{"mode", "low"}}, nullptr, false},
      {"set_module_lighting", {{"moduleId", "module2"}, {"leftRGB", "#ff0000"}}, nullptr, true},
      {"show_brightness_dialog", Json::object(), nullptr, true},
      {"stop_playback", Json::object(), nullptr, true},
      {"water_cell_update", {{"controlId", "r4e"}, {"value", 3}}, nullptr, true},
      {"water_sync", {{"columnValues", {{"r5e", 4}}}}, nullptr, true},
      {"wave_animation", wave, nullptr, true},
      {"wave_stop", Json::object(), nullptr, true},
  };
  // A new rig for each type, because many of these messages would undo the state the next one
  // needs.
  for (const Case& c : cases) {
    SimRig rig;
    int dialogs = 0;
    rig.ctl->onShowBrightnessDialog = [&] { ++dialogs; };
    // Water at level 5, an open valve and a running wave give the reset and stop messages
    // something to change.
    rig.playback({"001-021", "715-001"});
    rig.post("wave_animation", wave);
    // What the simulator sent back itself (rig.seen also holds the test's posts).
    auto sentBack = [&] {
      return std::count_if(rig.seen.begin(), rig.seen.end(), [](const Json& m) {
        return m["type"] == "wave_cycle_length" || m.value("source", "") == "stop_playback";
      });
    };
    // The messages take effect in different places, so a single value would miss some. The state
    // hash is joined by the replies on the bus, the dialog count, the performance mode and whether
    // the curtain is running.
    auto observe = [&] {
      return std::make_tuple(rig.sim->stateHash(), sentBack(), dialogs, rig.sim->load().isLowMode(),
                             rig.sim->curtainSystem().isRunning());
    };
    // One snapshot serves both comparisons: as long as the message to the editor changes nothing,
    // it is still the right starting point for the one to the water.
    const auto start = observe();
    rig.post(c.type, c.data, "editor", c.source);
    if (c.needsWaterTarget) {
      EXPECT_EQ(observe(), start) << c.type << " addressed to the editor";
    } else {
      EXPECT_NE(observe(), start) << c.type << " needs no target";
      // This message has already acted on its first posting, so sending it again would not show a
      // further change.
      continue;
    }
    rig.post(c.type, c.data, "water", c.source);
    EXPECT_NE(observe(), start) << c.type;
  }

  // Types the simulator does not handle change nothing, even addressed to the water.
  for (const char* type : {"wave_off_preview", "audio_state", "status_update", "no_such_message"}) {
    SimRig rig;
    rig.playback({"001-021"});
    const std::uint64_t hash = rig.sim->stateHash();
    // Cleared after the set-up, so the single message counted below is the test's own post.
    rig.seen.clear();
    rig.post(type, {{"modules", Json::array()}, {"group", "all"}});
    EXPECT_EQ(rig.sim->stateHash(), hash) << type;
    EXPECT_EQ(rig.seen.size(), 1u) << type << ": nothing sent back";
  }
}

TEST(SimMessages, ControlMessages) {
  SimRig rig;
  // Levels may arrive as numbers or as text: "2" is read as 2.
  rig.post("water_sync", {{"columnValues", {{"r3o", 4}, {"r3e", nullptr}, {"helixHeight", "2"}}}});
  EXPECT_EQ(rig.level("r3o"), 4);
  EXPECT_EQ(rig.level("helixHeight"), 2);
  // An empty cell means level 0, so r3o drops from 4.
  rig.post("water_cell_update", {{"controlId", "r3o"}, {"value", ""}, {"column", 3}, {"row", 4}});
  EXPECT_EQ(rig.level("r3o"), 0);
  rig.post("control_update", {{"controlType", "swTempo"}, {"value", "Allegro"}});
  EXPECT_EQ(rig.colour("swTempo"), "Allegro");
  // The module name is matched without regard to case, and a message that carries one side leaves
  // the other as it was. The short form "mod4" below is not recognised and changes nothing.
  rig.post("set_module_lighting", {{"moduleId", "MODULE4"}, {"leftRGB", "#FF0000"}});
  EXPECT_EQ(rig.colour("m4L"), "#ff0000");
  EXPECT_EQ(rig.colour("m4R"), "#000000");
  rig.post("set_module_lighting", {{"moduleId", "mod4"}, {"leftRGB", "#00FF00"}});
  EXPECT_EQ(rig.colour("m4L"), "#ff0000");
  // The parent colour reaches the fixtures first and the child entry then overrides its own. Light
  // number 3 is pf2, and the colour is accepted without its leading #.
  rig.post("peacock_lighting", {{"parent", {{"hex", "#112233"}}}, {"children", {{{"lightNum", 3}, {"hex", "445566"}}}}});
  EXPECT_EQ(rig.colour("peacockGroup"), "#112233");
  EXPECT_EQ(rig.colour("pf0"), "#112233");
  EXPECT_EQ(rig.colour("pf2"), "#445566");
  rig.playback({"005-021", "010-003"});
  rig.post("reset_animation");
  EXPECT_EQ(rig.level("r5o"), 0);
  EXPECT_EQ(rig.level("peacockHeight"), 0);
}

TEST(SimMessages, ResetAllAndResetFountain) {
  SimRig rig;
  // Sets something in each area the two resets treat differently: water levels, sweep, helix,
  // doves and valve 10.
  rig.playback({"005-021", "033-114", "011-004", "013-005", "710-001"});
  rig.sim->changeControl("helixSpeed", 2);
  rig.run(0.5);
  // Without live particles at this point, finding none after the reset would say nothing.
  ASSERT_GT(rig.sim->particlePools().totalLive(), 0u);

  // The lighter reset stops the water and removes its particles but leaves the settings that shape
  // it. The checks run in this order because reset_all afterwards clears those settings too.
  rig.post("reset_fountain");
  EXPECT_EQ(rig.level("r5o"), 0);
  EXPECT_EQ(rig.level("helixHeight"), 0);
  EXPECT_EQ(rig.sim->particlePools().totalLive(), 0u);
  EXPECT_DOUBLE_EQ(rig.sim->controls().number("bazLife"), 0.08);
  EXPECT_EQ(rig.colour("swTempo"), "Presto") << "sweep settings stay";
  EXPECT_DOUBLE_EQ(rig.sim->controls().number("helixSpeed"), 2) << "speeds stay";
  EXPECT_TRUE(rig.sim->waveValves().getValveState(10)) << "valves stay";
  EXPECT_EQ(rig.colour("m1L"), "#000000");

  rig.post("reset_all");
  EXPECT_EQ(rig.colour("swTempo"), "Moderato");
  EXPECT_EQ(rig.colour("swMode"), "off");
  EXPECT_DOUBLE_EQ(rig.sim->controls().number("helixSpeed"), 0.5);
  EXPECT_DOUBLE_EQ(rig.sim->controls().number("curtainDuration"), 5.30);
  EXPECT_FALSE(rig.sim->waveValves().getValveState(10));
  // The full reset ends with white module lights, where reset_fountain left them black.
  EXPECT_EQ(rig.colour("m1L"), "#ffffff");
  EXPECT_EQ(rig.colour("m7R"), "#ffffff");
  // The speed must reach the helix itself and not just its control, which had been set to 2.
  EXPECT_DOUBLE_EQ(rig.sim->helixSystem().rotationSpeed, 0.5) << "applyLevels ran";
}

TEST(SimMessages, ValveMessagesNeedAKnownSourceAndAValveAddress) {
  SimRig rig;
  // Address and value may be text with leading zeros: "712" and "001" open valve 12.
  rig.post("apply_ctl_command", {{"address", "712"}, {"value", "001"}}, "water", "r25_import_sequence");
  EXPECT_TRUE(rig.sim->waveValves().getValveState(12));
  rig.post("apply_ctl_command", {{"address", 712}, {"value", 0}}, "water", "wave_off");
  EXPECT_FALSE(rig.sim->waveValves().getValveState(12));
  // The address and value would open valve 13, so the unknown source alone is what stops the
  // message.
  rig.post("apply_ctl_command", {{"address", 713}, {"value", 1}}, "water", "someone_else");
  EXPECT_FALSE(rig.sim->waveValves().getValveState(13));
  // Address 650 lies below the valve range. Valve 12 was closed earlier, so the count must be 0.
  rig.post("apply_ctl_command", {{"address", 650}, {"value", 1}}, "water", "wave_builder_off");
  EXPECT_EQ(rig.sim->waveValves().openCount(), 0);
}

}  // namespace
}  // namespace tival
