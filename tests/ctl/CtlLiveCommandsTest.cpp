#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include "ctl/CTLGenerator.h"
#include "document/CellOps.h"
#include "document/GridModel.h"

namespace tival {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class LiveCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    setDuration(state, 10.0);
    build(state);
  }
  State state;
  CommandCache cache;
  WaveConfigCache waves;
  CTLGenerator gen{state, cache, waves, &state};
};

TEST_F(LiveCommands, ColumnZeroResetsAndReportsEveryInitialLight) {
  const auto cmds = gen.generateColumnCommands(0);
  ASSERT_GE(cmds.size(), 2u);
  EXPECT_EQ(cmds[0], "099-000");
  EXPECT_EQ(cmds[1], "255-000");
  // Module heads give the module code and hide their sides; the Peacock
  // Lights head is not reported at column 0; the peacock lights and green
  // rows are.
  EXPECT_THAT(std::vector<std::string>(cmds.begin() + 2, cmds.end()),
              ElementsAre("017-000000", "018-000000", "019-000000", "020-000000", "021-000000",
                          "022-000000", "023-000000", "536-000000", "537-000000", "538-000000",
                          "539-000000", "540-000000", "541-000000", "542-000000", "543-000000",
                          "544-000000", "545-000000", "057-000000"));
}

TEST_F(LiveCommands, CachedUntilInvalidatedAndNeverWhilePlaying) {
  paintCell(state, nullptr, rows::BACK_ROW, 5, 0xFF0000);
  EXPECT_THAT(gen.generateColumnCommands(5), ElementsAre("057-FF0000"));
  // Without invalidation the cached list is returned as it was.
  state.gridEls.at(rows::BACK_ROW, 5).color = packColor(0x00FF00);
  EXPECT_THAT(gen.generateColumnCommands(5), ElementsAre("057-FF0000"));
  invalidateCaches(cache, 5);
  EXPECT_THAT(gen.generateColumnCommands(5), ElementsAre("057-00FF00"));

  state.isPlaying = true;
  cache.invalidateAll();
  gen.generateColumnCommands(6);
  EXPECT_EQ(cache.get(6), nullptr);
}

TEST_F(LiveCommands, RunningAllOffWaveSilencesTheWaterOfItsModules) {
  WaveConfig cfg;
  cfg.timer = 2.0;
  cfg.startCol = 10;
  cfg.action1 = {{"4"}, "all-a", "none", "all-off", 0};
  setWaveSpan(state.gridEls, 10, 29, cfg);
  Grid& g = state.gridEls;
  g.at(rows::FIRST_WATER, 15).setWater(3);      // Ring 1 -> A: in all-a
  g.at(rows::FIRST_WATER + 1, 15).setWater(3);  // Ring 1 -> B: not targeted
  g.at(rows::FIRST_WATER + 5, 15).setWater(2);  // Ring 4 -> B: module 4
  g.at(rows::PEACOCK, 15).setWater(1);          // no wave module
  EXPECT_THAT(gen.generateColumnCommands(15), ElementsAre("001-035", "010-001"));
  EXPECT_THAT(gen.generateColumnCommands(10), ElementsAre("090-200", "220-000", "249-000"));
  g.at(rows::FIRST_WATER, 30).setWater(3);
  EXPECT_THAT(gen.generateColumnCommands(30), ElementsAre("001-019"));
}

TEST_F(LiveCommands, StartMarkerWithoutRecordGivesNoWaveCommands) {
  setWaveSpanText(state.gridEls, 20, 22, "not a record");
  EXPECT_THAT(gen.generateColumnCommands(20), IsEmpty());
}

TEST_F(LiveCommands, ModuleHeadShowingChildrenActiveSendsItsSides) {
  Grid& g = state.gridEls;
  const int head = rows::MODULE_1;
  paintCell(state, nullptr, head + 1, 8, 0x0000FF);  // left side; the head shows "A"
  ASSERT_EQ(g.at(head, 8).mark, Mark::ChildrenActive);
  EXPECT_THAT(gen.generateColumnCommands(8), ElementsAre("301-0000FF"));
  // A head carrying a colour and "A" (as a file may) sends the sides instead.
  g.at(head, 8).color = packColor(0x111111);
  cache.invalidateAll();
  EXPECT_THAT(gen.generateColumnCommands(8), ElementsAre("301-0000FF", "309-000000"));
}

TEST_F(LiveCommands, GradientMiddleCellsAreSilent) {
  const int backRow = rows::BACK_ROW;
  for (int c = 40; c < 45; ++c) paintCell(state, nullptr, backRow, c, 0x100000 * (c - 39));
  setGradientSpan(state.gridEls, backRow, 40, GradientData{40, 5, "#100000", "#500000"});
  EXPECT_THAT(gen.generateColumnCommands(40), ElementsAre("057-100000"));
  EXPECT_THAT(gen.generateColumnCommands(42), IsEmpty());
  EXPECT_THAT(gen.generateColumnCommands(44), IsEmpty());
}

}  // namespace
}  // namespace tival
