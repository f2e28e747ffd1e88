/*
 * Drives Highlighters with a manual clock, so timed hover effects are checked at exact steps
 * without waiting. The first test asks the static row rules directly. The second sends hover and
 * leave calls and reads the last Look handed to the callback, while playback reaches the
 * highlighter only through the shared State.
 */
#include <gtest/gtest.h>

#include "document/GridModel.h"
#include "editor/Highlighters.h"
#include "ports/ManualScheduler.h"

namespace tival {
namespace {

TEST(Highlighters, WhichRowsTintAndWhichOnlyNameThemselves) {
  struct Case {
    int row;
    bool tint;
    bool name;
  };
  for (const Case& c : {Case{rows::FIRST_WATER, true, true}, Case{rows::CURTAIN, true, true},
                        Case{rows::SPEED, true, true}, Case{rows::MODULE_1, false, true},
                        Case{rows::MODULE_1 + 1, false, true}, Case{rows::PEACOCK_LIGHTS + 1, true, true},
                        Case{rows::SPOUT_HELIX_LIGHTS + 1, false, true}, Case{rows::BACK_ROW, false, true},
                        Case{rows::LIGHTS_HEADER, false, false}, Case{rows::SWEEP_CONTROLS, false, false},
                        Case{rows::RESET_FOUNTAIN, true, true}}) {
    EXPECT_EQ(Highlighters::tintsRow(c.row), c.tint) << getRowLabel(c.row);
    EXPECT_EQ(Highlighters::highlightsName(c.row), c.name) << getRowLabel(c.row);
  }
}

TEST(Highlighters, OutlinesLastThreeSecondsTintsFadeAndPlaybackClears) {
  ManualScheduler clock;
  State state;
  build(state);
  Highlighters::Look shown;
  Highlighters h(state, clock, [&](const Highlighters::Look& l) { shown = l; });
  h.hover(rows::FIRST_WATER, 12);  // not started yet
  EXPECT_EQ(shown.tintRow, -1);
  clock.advanceBy(100);
  // The same hover, repeated once the clock has moved, shows at once with no further advance.
  h.hover(rows::FIRST_WATER, 12);
  EXPECT_EQ(shown.tintRow, rows::FIRST_WATER);
  EXPECT_TRUE(shown.tint);
  EXPECT_EQ(shown.nameRow, rows::FIRST_WATER);
  EXPECT_EQ(shown.bandCol, 12);
  EXPECT_EQ(shown.headerCol, 12);
  h.leave();
  clock.advanceBy(100);
  EXPECT_EQ(shown.tintRow, -1);
  EXPECT_EQ(shown.bandCol, -1);
  EXPECT_EQ(shown.nameRow, rows::FIRST_WATER);  // the name stays its 3 s
  // 100 + 2900 makes 3000 ms since the pointer left, when name and column header go together.
  clock.advanceBy(2900);
  EXPECT_EQ(shown.nameRow, -1);
  EXPECT_EQ(shown.headerCol, -1);

  h.hover(rows::MODULE_1 + 1, 20);
  EXPECT_FALSE(shown.tint);
  EXPECT_EQ(shown.nameRow, rows::MODULE_1 + 1);
  state.isPlaying = true;
  // Setting the flag calls nothing on the highlighter, so the clock must move before the look
  // clears.
  clock.advanceBy(100);
  EXPECT_EQ(shown, Highlighters::Look{});
  h.hover(rows::FIRST_WATER, 30);  // ignored while playing
  EXPECT_EQ(shown, Highlighters::Look{});
}

}  // namespace
}  // namespace tival
