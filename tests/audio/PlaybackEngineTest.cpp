/*
 * Runs PlaybackEngine on a scheduler moved by hand and a fake song clock, and checks which columns
 * it handles and what it posts on the message bus. A bus listener gathers the messages and a debug
 * hook records the handled columns, while ctlMessages and commandsAt pick out the parts a test
 * needs. Several tests start with playFrom, pause the song and then set its time themselves, so
 * that a 100 ms advance makes the engine tick at a known position.
 */
#include <gtest/gtest.h>

#include "page/MessageBus.h"
#include "audio/PlaybackEngine.h"
#include "ctl/CtlTables.h"
#include "document/CellOps.h"
#include "document/GridModel.h"
#include "support/FakeSongClock.h"
#include "support/SampleShows.h"

namespace tival {
namespace {

struct Fixture {
  // Members are built in the order they are declared, so the clock, state, caches and bus must
  // stay above the objects that take them in their initialisers.
  ManualScheduler clock;
  testing::FakeSongClock song{clock, 60};
  State state;
  CommandCache cache;
  WaveConfigCache waveConfigs;
  CTLGenerator generator{state, cache, waveConfigs, &state};
  MessageBus bus{&clock};
  WaveAnimationAPI waves{bus};
  PlaybackEngine engine{state, generator, song, clock, bus, waves};
  std::vector<int> hostColumns;
  std::vector<int> debugColumns;
  std::vector<Json> messages;

  // The listener and the hooks capture this, so a Fixture must stay where it was built and not be
  // copied or moved.
  Fixture() {
    sample::makeShow(state, 60.0);
    bus.addListener([this](const Json& m) { messages.push_back(m); });
    PlaybackEngine::Hooks h;
    h.sendToHost = [this](int col, const std::vector<std::string>&) { hostColumns.push_back(col); };
    h.updateDebugDisplay = [this](int col, const std::vector<std::string>&) { debugColumns.push_back(col); };
    engine.setHooks(h);
  }
  void playFrom(double t) {
    song.setTime(t);
    song.play({});
    // A column is a tenth of a second: 12.34 s gives column 123. The 1e-9 keeps a time that falls
    // a rounding error short of a tenth in its own column.
    engine.start(static_cast<int>(std::floor(t * 10 + 1e-9)));
  }
  std::vector<Json> ctlMessages() const {
    std::vector<Json> out;
    for (const Json& m : messages)
      if (m["type"] == "ctl_commands") out.push_back(m);
    return out;
  }
  // Returns the commands of the first message for the column. The list is also empty when no
  // message was posted for it.
  std::vector<std::string> commandsAt(int col) const {
    for (const Json& m : ctlMessages())
      if (m["data"]["column"] == col) return m["data"]["commands"].get<std::vector<std::string>>();
    return {};
  }
};

TEST(PlaybackEngine, FirstTickHandlesTheStartColumnAndCatchesUpAfterAStall) {
  Fixture f;
  f.playFrom(12.34);
  // Starting at column 123 leaves the last column one behind, so the first tick still sees 123 as
  // new.
  EXPECT_EQ(f.engine.lastPlaybackColumn(), 122);
  f.song.pause();
  f.clock.advanceBy(100);
  EXPECT_EQ(f.debugColumns, (std::vector<int>{123}));
  // A stall: the song is found three columns on.
  f.song.setTime(12.65);
  // 12.65 s is column 126, so this single tick has to work through 124, 125 and 126 in order.
  f.clock.advanceBy(100);
  EXPECT_EQ(f.debugColumns, (std::vector<int>{123, 124, 125, 126}));
  // Jumping back sends nothing until the song passes the last column.
  f.song.setTime(12.0);
  f.clock.advanceBy(300);
  EXPECT_EQ(f.debugColumns.size(), 4u);
}

TEST(PlaybackEngine, SweepCommandOnlyAtAChangeWithAllThreeValuesKnown) {
  Fixture f;
  Grid& g = f.state.gridEls;
  setSweepValue(g, rows::DISTANCE, 5, 'L');
  setSweepValue(g, rows::DIRECTION, 10, 'T');
  setSweepValue(g, rows::SPEED, 40, '3');
  f.playFrom(3.0);
  // Starting at column 30 looks back over the grid: the direction from column 10 and the distance
  // from column 5 are known, but the first speed comes at column 40. No full command can be made
  // before then.
  EXPECT_FALSE(f.engine.cachedSweepState().speedVal.has_value());
  EXPECT_EQ(f.engine.cachedSweepState().dirVal, 'T');
  f.song.pause();
  for (int col = 30; col <= 41; ++col) {
    f.song.setTime(col / 10.0);
    f.clock.advanceBy(100);
  }
  const auto expected = sweepCommand('T', "Andante", 'L');
  ASSERT_TRUE(expected);
  for (int col = 30; col < 40; ++col) {
    const auto cmds = f.commandsAt(col);
    EXPECT_EQ(std::find(cmds.begin(), cmds.end(), *expected), cmds.end()) << col;
  }
  const auto at40 = f.commandsAt(40);
  EXPECT_NE(std::find(at40.begin(), at40.end(), *expected), at40.end());
  // All three values still hold at column 41, but none of them changes there, so the command must
  // not be repeated.
  const auto at41 = f.commandsAt(41);
  EXPECT_EQ(std::find(at41.begin(), at41.end(), *expected), at41.end());

  using S = PlaybackEngine::SweepState;
  EXPECT_EQ(PlaybackEngine::sweepCommandFor(S{'0', 'O', 'S'}), "034-000");
  EXPECT_EQ(PlaybackEngine::sweepCommandFor(S{'0', 'T', 'L'}), "033-000");
  // A stop needs neither direction nor distance, as in the export.
  EXPECT_EQ(PlaybackEngine::sweepCommandFor(S{'0', std::nullopt, std::nullopt}), "033-000");
  // A moving speed, unlike a stop, gives no command while the distance is unknown.
  EXPECT_FALSE(PlaybackEngine::sweepCommandFor(S{'4', 'T', std::nullopt}));
}

TEST(PlaybackEngine, WaveHoldsItsFlagAndFiltersValveCommands) {
  Fixture f;
  Grid& g = f.state.gridEls;
  WaveConfig wave = sample::waveConfig(20, 2.5, "wave-left", "ltr");
  setWaveSpan(g, 20, 44, wave);
  f.playFrom(2.0);
  // The song stays at 2.0 s from here on, so the end of the wave can only come from the
  // scheduler's time, not from the song passing the last wave column.
  f.song.pause();
  f.clock.advanceBy(100);
  ASSERT_TRUE(f.engine.playbackWaveActive());
  int waveMessages = 0;
  for (const Json& m : f.messages) waveMessages += m["type"] == "wave_animation";
  EXPECT_EQ(waveMessages, 1);
  // 7.5 s after the wave started (at the first tick) it ends and is stopped.
  f.clock.advanceBy(7499);
  EXPECT_TRUE(f.engine.playbackWaveActive());
  f.clock.advanceBy(1);
  EXPECT_FALSE(f.engine.playbackWaveActive());
  EXPECT_EQ(f.messages.back()["type"], "wave_stop");
  for (const Json& m : f.ctlMessages())
    for (const auto& c : m["data"]["commands"]) {
      // The first three characters of a command are its number. Those tested here must be absent
      // from every message of the run, not just from the first.
      const int code = std::stoi(c.get<std::string>().substr(0, 3));
      EXPECT_FALSE(code == 89 || code == 90 || (code >= 217 && code <= 255)) << c;
    }
}

TEST(PlaybackEngine, LightingRecordsAreSentOnlyWhenTheyChange) {
  Fixture f;
  Grid& g = f.state.gridEls;
  paintCell(f.state, &f.cache, rows::BACK_ROW, 5, 0xFF0000);
  paintCell(f.state, &f.cache, rows::BACK_ROW, 7, 0x00FF00);
  f.playFrom(0.5);
  for (int col = 5; col <= 8; ++col) {
    f.song.setTime(col / 10.0);
    f.clock.advanceBy(100);
  }
  std::vector<std::string> backRow;
  for (const Json& m : f.ctlMessages())
    for (const Json& rec : m["data"]["lightingCommands"])
      if (rec["module"] == "Back Row") backRow.push_back(rec["command"]);
  // Columns 6 and 8 are unpainted and must add no Back Row record, neither a repeat of the colour
  // nor a black.
  ASSERT_EQ(backRow.size(), 2u) << "red once, green once";
  EXPECT_NE(backRow[0], backRow[1]);
  (void)g;
}

// The export's side-run case: module 2 green from column 10, its left side
// red over 20..22. Playback, like the file, sends the module's green again
// when the side's run ends, and no colour in between.
TEST(PlaybackEngine, ModuleColourGoesOutAgainWhenASideRunEnds) {
  Fixture f;
  // A module takes three rows here, its own and then its two sides, so module 2 starts three rows
  // after module 1.
  const int module2 = rows::MODULE_1 + 3;
  for (int c = 10; c <= 40; ++c) paintCell(f.state, &f.cache, module2, c, 0x00FF00);
  for (int c = 20; c <= 22; ++c) paintCell(f.state, &f.cache, module2 + 1, c, 0xFF0000);
  // A side painted black overrides nothing: the fountain keeps the module's
  // colour there, so playback must not send that black either.
  paintCell(f.state, &f.cache, module2 + 2, 30, 0x000000);
  // Priming at 10 must not count column 10 as already sent, since its green is expected below. The
  // columns are then handled directly, without the song or the clock.
  f.engine.prime(10);
  std::vector<std::pair<int, std::string>> sent;
  for (int col = 10; col <= 35; ++col) {
    // Clearing the messages before each column lets every record found afterwards be paired with
    // that column.
    f.messages.clear();
    f.engine.handleColumn(col);
    for (const Json& m : f.ctlMessages()) {
      for (const Json& rec : m["data"]["lightingCommands"]) sent.emplace_back(col, rec["command"]);
      // A colour command such as 018-00FF00 has ten characters. Colours must go out as lighting
      // records only, and not a second time among the plain commands.
      for (const Json& c : m["data"]["commands"]) EXPECT_NE(c.get<std::string>().size(), 10u) << col << " " << c;
    }
  }
  std::vector<std::pair<int, std::string>> modules;
  for (const auto& s : sent)
    if (s.second.rfind("018-", 0) == 0 || s.second.rfind("302-", 0) == 0 || s.second.rfind("310-", 0) == 0)
      modules.push_back(s);
  EXPECT_EQ(modules, (std::vector<std::pair<int, std::string>>{
                         {10, "018-00FF00"}, {20, "302-FF0000"}, {23, "018-00FF00"}}));
}

TEST(PlaybackEngine, OnlyOneTickRunsAndStopEndsTheWave) {
  Fixture f;
  f.playFrom(1.0);
  f.engine.start(10);  // a second start replaces the first tick
  f.song.pause();
  f.clock.advanceBy(100);
  EXPECT_EQ(f.debugColumns, (std::vector<int>{10}));
  f.engine.stop();
  EXPECT_FALSE(f.engine.isRunning());
  // The song plays on for ten columns with the engine stopped, so a tick left scheduled would add
  // to the list.
  f.song.play({});
  f.clock.advanceBy(1000);
  EXPECT_EQ(f.debugColumns.size(), 1u);
}

TEST(PlaybackEngine, LightHelperRaisesTheRingsAndRedrawsOnSwitchingOff) {
  Fixture f;
  f.engine.setLightHelper(true, {});
  ASSERT_FALSE(f.ctlMessages().empty());
  const Json data = f.ctlMessages().back()["data"];
  EXPECT_EQ(data["column"], -1);
  EXPECT_EQ(data["commands"], Json::parse(R"(["001-021","001-037","005-021","005-037"])"));
  EXPECT_TRUE(data["duringWavePreview"].get<bool>());
  EXPECT_TRUE(data["lightHelper"].get<bool>());
  EXPECT_TRUE(f.state.lightHelperActive);
  f.song.setTime(4.25);
  int redrawn = -1;
  f.engine.setLightHelper(false, [&](int col) { redrawn = col; });
  // The callback gets the column at the song's present time: 4.25 s is column 42.
  EXPECT_EQ(redrawn, 42);
  EXPECT_FALSE(f.state.lightHelperActive);
}

TEST(WaveAnimationAPI, MessageCarriesBothActionsWithIntegerModules) {
  WaveAction a;
  a.individual = {"2", "4"};
  a.direction = "rtl";
  a.action = "wave";
  // The second action is left at its defaults. It must still appear in the message, with a null
  // group.
  const Json m = WaveAnimationAPI::waveAnimationMessage({a, {}, 5.3, true});
  EXPECT_EQ(m["type"], "wave_animation");
  EXPECT_EQ(m["source"], "r25_wave_builder");
  EXPECT_EQ(m["target"], "water");
  EXPECT_EQ(m["data"]["action1"]["modules"], Json::parse("[2,4]"));
  EXPECT_TRUE(m["data"]["action2"]["group"].is_null());
  EXPECT_DOUBLE_EQ(m["data"]["duration"].get<double>(), 5.3);
  EXPECT_TRUE(m["data"]["duringWavePreview"].get<bool>());
}

}  // namespace
}  // namespace tival
