#include <gtest/gtest.h>

#include "page/MessageBus.h"
#include "audio/WaveAnimationAPI.h"
#include "document/CellOps.h"
#include "document/GridModel.h"
#include "editor/ColumnPreview.h"
#include "ports/ManualScheduler.h"
#include "support/SampleShows.h"

namespace tival {
namespace {

struct Fixture {
  ManualScheduler clock;
  State state;
  CommandCache cache;
  WaveConfigCache configs;
  CTLGenerator generator{state, cache, configs, &state};
  MessageBus bus{&clock};
  WaveAnimationAPI waves{bus};
  ColumnPreview preview{state, generator, bus, &waves, clock};
  std::vector<Json> messages;

  Fixture() {
    sample::makeShow(state, 60.0);
    bus.addListener([this](const Json& m) { messages.push_back(m); });
  }
  void level(const char* label, int col, int value) {
    Cell& c = state.gridEls.at(*getRowIndexByLabel(label), col);
    c.setWater(value);
    c.mark = Mark::WaterLevel;
    cache.invalidateFrom(col);
  }
  Json lastCtl() const {
    for (auto it = messages.rbegin(); it != messages.rend(); ++it)
      if ((*it)["type"] == "ctl_commands") return (*it)["data"];
    return {};
  }
  std::vector<std::string> lastCommands() const { return lastCtl()["commands"].get<std::vector<std::string>>(); }
  bool has(const std::string& command) const {
    const auto c = lastCommands();
    return std::find(c.begin(), c.end(), command) != c.end();
  }
};

TEST(ColumnPreview, FixtureKeys) {
  struct Case {
    const char* command;
    bool playing;
    const char* key;
  };
  for (const Case& c : {Case{"003-020", false, "003-A"}, Case{"003-035", true, "003-B"},
                        Case{"033-065", false, "sweep-together"}, Case{"034-070", true, "sweep-opposing"},
                        Case{"705-001", false, "wave-valve-705"}, Case{"010-003", false, "010"},
                        Case{"010-003", true, "010-003"}, Case{"057-FF0000", false, "057"}})
    EXPECT_EQ(ColumnPreview::fixtureKey(c.command, c.playing), c.key) << c.command;
}

TEST(ColumnPreview, EditModeTakesTheNewestPerFixtureAcrossResets) {
  Fixture f;
  f.level("Ring 3 -> A", 10, 2);
  f.level("Ring 3 -> A", 20, 4);
  setResetMark(f.state.gridEls, 30, true);
  f.cache.invalidateAll();
  f.preview.renderToColumn(40);
  EXPECT_TRUE(f.has("003-020"));   // level 4 on A, collected across the reset
  EXPECT_FALSE(f.has("003-018"));  // the older level 2 lost to the newer
  EXPECT_TRUE(f.has("033-000"));   // no sweep values: both stopped
  EXPECT_TRUE(f.has("034-000"));
  EXPECT_TRUE(f.lastCtl()["resetLightsEnabled"].get<bool>());
  EXPECT_FALSE(f.lastCtl()["isPlayback"].get<bool>());

  // While playing, accumulation starts at the most recent reset.
  f.state.isPlaying = true;
  f.preview.renderToColumn(40);
  EXPECT_FALSE(f.has("003-020"));
  EXPECT_TRUE(f.lastCtl()["isPlayback"].get<bool>());
}

TEST(ColumnPreview, WaterNamesLightFromTheColumnAfterTheirLevel) {
  Fixture f;
  const int ring = *getRowIndexByLabel("Ring 1 -> A");
  f.level("Ring 1 -> A", 10, 3);
  f.level("Ring 1 -> A", 20, 0);
  f.preview.renderToColumn(10);
  EXPECT_FALSE(f.preview.isWaterRowActive(ring));  // set here, not yet shown
  f.preview.renderToColumn(11);
  EXPECT_TRUE(f.preview.isWaterRowActive(ring));
  f.preview.renderToColumn(20);
  EXPECT_TRUE(f.preview.isWaterRowActive(ring));   // the 0 still to come
  f.preview.renderToColumn(21);
  EXPECT_FALSE(f.preview.isWaterRowActive(ring));

  const ActiveWaterList list = f.preview.updateWaterLevelsDisplay(15);
  ASSERT_EQ(list.lines.size(), 1u);
  EXPECT_EQ(list.lines[0].text, "Ring 1 (A) Level 3");
  EXPECT_FALSE(list.lines[0].setHere);
  EXPECT_FALSE(list.sweepLine.has_value());
  setSweepValue(f.state.gridEls, rows::SPEED, 5, '4');
  setSweepValue(f.state.gridEls, rows::DIRECTION, 6, 'O');
  const ActiveWaterList withSweep = f.preview.updateWaterLevelsDisplay(10);
  EXPECT_TRUE(withSweep.lines[0].setHere);
  EXPECT_EQ(withSweep.sweepLine, "Speed: Moderato | Dir: Opposed | Dist: \xE2\x80\x94");
  EXPECT_TRUE(f.preview.updateWaterLevelsDisplay(25).lines.empty());
}

// The indicator pass keeps checkpoints of the water-row state; after edits
// anywhere before, at or after a checkpoint it must still agree with a
// replay of every earlier column.
TEST(ColumnPreview, WaterNamesStayRightAfterEditsBehindTheirCheckpoints) {
  Fixture f;
  sample::makeShow(f.state, 180.0);  // 1,800 columns: several checkpoints
  f.cache.invalidateAll();
  const char* rings[] = {"Ring 1 -> A", "Ring 3 -> B", "Peacock", "Curtain"};
  auto replay = [&](int row, int T) {
    // The latest level before T decides, level 0 switching off.
    for (int c = T - 1; c >= 0; --c)
      if (f.state.gridEls.at(row, c).hasWater()) return f.state.gridEls.at(row, c).water() > 0;
    return false;
  };
  auto check = [&](const char* when) {
    for (int T : {0, 1, 255, 256, 257, 700, 1024, 1500, 1799}) {
      f.preview.renderToColumn(T);
      for (const char* label : rings) {
        const int row = *getRowIndexByLabel(label);
        EXPECT_EQ(f.preview.isWaterRowActive(row), replay(row, T)) << when << " " << label << " T=" << T;
      }
    }
  };
  f.level("Ring 1 -> A", 100, 3);
  f.level("Peacock", 600, 2);
  f.level("Curtain", 256, 4);
  check("first");
  f.level("Ring 1 -> A", 300, 0);  // switches off behind the checkpoints at 512, 768, …
  f.level("Ring 3 -> B", 1023, 5);
  check("after edits");
  f.level("Curtain", 256, 0);  // exactly on a checkpoint column
  f.level("Peacock", 1700, 0);
  check("after more edits");
}

TEST(ColumnPreview, ModuleLightsFollowTheirParentOrTheirOwnColour) {
  Fixture f;
  Grid& g = f.state.gridEls;
  const int m2 = rows::MODULE_1 + 3;
  paintCell(f.state, &f.cache, m2 + 1, 5, 0x00FF00);  // left side green
  paintCell(f.state, &f.cache, m2, 10, 0xFF0000);     // the parent turns red
  auto lightFor = [&](int col, int row) {
    for (const auto& l : f.preview.generateEditLighting(col))
      if (l.row == row) return l.command;
    return std::string();
  };
  EXPECT_EQ(lightFor(5, m2 + 1), "302-00FF00");
  // After the side's one column the head's black (from column 0) goes out
  // again, as the export writes it.
  EXPECT_EQ(lightFor(7, m2 + 1), "302-000000");
  EXPECT_EQ(lightFor(7, m2 + 2), "310-000000");
  EXPECT_EQ(lightFor(10, m2 + 1), "302-FF0000");  // the parent overrides both
  EXPECT_EQ(lightFor(10, m2 + 2), "310-FF0000");
  g.at(m2, 12).mark = Mark::ChildrenActive;       // "A": each child its own
  EXPECT_EQ(lightFor(12, m2 + 1), "302-00FF00");
  EXPECT_EQ(lightFor(12, m2 + 2), "310-000000");
  EXPECT_EQ(lightFor(3, rows::BACK_ROW), "057-000000");

  // A black head goes out again after a side's run, as the export writes
  // it: the side does not stay red.
  paintCell(f.state, &f.cache, m2, 30, 0x000000);
  for (int c = 40; c <= 42; ++c) paintCell(f.state, &f.cache, m2 + 1, c, 0xFF0000);
  EXPECT_EQ(lightFor(41, m2 + 1), "302-FF0000");
  EXPECT_EQ(lightFor(45, m2 + 1), "302-000000");
  EXPECT_EQ(lightFor(45, m2 + 2), "310-000000");
}

TEST(ColumnPreview, StickyWaveRunsUntilTheNextPreview) {
  Fixture f;
  auto single = [](int start, const char* action) {
    WaveConfig w = sample::waveConfig(start, 1.0, action, "ltr");
    w.action2 = WaveAction{};  // only the first action takes part
    return w;
  };
  setWaveSpan(f.state.gridEls, 20, 29, single(20, "wave-hold"));
  f.preview.renderToColumn(20);
  int stops = 0;
  for (const Json& m : f.messages) stops += m["type"] == "wave_stop";
  ASSERT_GE(f.messages.size(), 2u);
  f.clock.advanceBy(60000);
  int stopsLater = 0;
  for (const Json& m : f.messages) stopsLater += m["type"] == "wave_stop";
  EXPECT_EQ(stopsLater, stops) << "a sticky wave has no stop timer";
  EXPECT_TRUE(f.lastCtl()["duringWavePreview"].get<bool>());

  // A plain wave is stopped after its time plus 3 s.
  setWaveSpan(f.state.gridEls, 40, 49, single(40, "wave"));
  f.preview.renderToColumn(40);
  f.clock.advanceBy(3999);
  EXPECT_NE(f.messages.back()["type"], "wave_stop");
  f.clock.advanceBy(1);
  EXPECT_EQ(f.messages.back()["type"], "wave_stop");
}

TEST(ColumnPreview, DebugDisplay) {
  Fixture f;
  EXPECT_EQ(ColumnPreview::debugTimeText(29), "0:2.9");
  EXPECT_EQ(ColumnPreview::debugTimeText(1234), "2:3.4");
  f.preview.updateDebugDisplay(50, std::vector<std::string>{});
  EXPECT_EQ(f.preview.debugCommands(), "No CTL commands at this time");
  f.preview.updateDebugDisplay(50, std::vector<std::string>{"001-020", "033-000"});
  EXPECT_EQ(f.preview.debugCommands(), "001-020 033-000");
  EXPECT_EQ(f.preview.debugColumn(), 50);
}

}  // namespace
}  // namespace tival
