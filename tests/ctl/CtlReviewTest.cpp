/*
 * Checks the review of an exported CTL text: the colour of each command, the command count in the
 * title and the search results. Colours are tested on single commands without a review object. The
 * rest runs on real exports of a short show, first empty and then with a few cells painted, and
 * each search replaces the result of the one before.
 */
#include <gtest/gtest.h>

#include "ctl/CTLGenerator.h"
#include "ctl/CtlReview.h"
#include "document/CellOps.h"
#include "document/GridModel.h"

namespace tival {
namespace {

TEST(CtlReview, CommandColoursByFirstMatchingRule) {
  struct Case {
    const char* command;
    std::uint32_t color;
    bool bold;
  };
  // RESET is found inside a longer word and in either case. The shape counts as well: 118-015 is a
  // timer, but the four digits of 118-1500 drop it to the default grey.
  const Case cases[] = {
      {"RESET", 0xFF4444, true},    {"xreset", 0xFF4444, true},  {"FWC-001", 0xBB44FF, true},
      {"099-000", 0xFF4444, true},  {"090-350", 0xFF8800, false}, {"089-030", 0xFF8800, false},
      {"033-065", 0xFFFF00, false}, {"040-001", 0xFFFF00, false}, {"128-004", 0xFFFFFF, false},
      {"001-019", 0x4488FF, false}, {"011-000", 0x4488FF, false}, {"642-010", 0xFFFF00, false},
      {"118-015", 0xFF8800, false}, {"118-1500", 0xDDDDDD, false}, {"255-000", 0xDDDDDD, false},
      {"217-016", 0xDDDDDD, false}, {"abc", 0xDDDDDD, false},
  };
  for (const auto& c : cases) {
    const auto pieces = CtlReview::colorCommand(c.command);
    ASSERT_EQ(pieces.size(), 1u) << c.command;
    EXPECT_EQ(pieces[0].color, c.color) << c.command;
    EXPECT_EQ(pieces[0].isBold, c.bold) << c.command;
  }
  const auto light = CtlReview::colorCommand("057-FF8800");
  // A light command is split so that its hex part can be shown in the very colour it sends.
  ASSERT_EQ(light.size(), 2u);
  EXPECT_EQ(light[0].text, "057-");
  EXPECT_EQ(light[0].color, 0x44FF44u);
  EXPECT_EQ(light[1].text, "FF8800");
  EXPECT_EQ(light[1].color, 0xFF8800u);
  EXPECT_TRUE(light[1].isBold);
}

TEST(CtlReview, CountTitleAndSearch) {
  State state;
  setDuration(state, 5.0);
  build(state);
  CommandCache cache;
  WaveConfigCache waves;
  CTLGenerator gen(state, cache, waves);
  CtlReview empty(gen.generateCTLFile());
  // The nine are the commands of column 0, two resets and seven module heads; the header and the
  // time are not counted.
  EXPECT_EQ(empty.title(), "CTL File Review - Commands = 9");
  ASSERT_EQ(empty.lines().size(), 2u);
  EXPECT_TRUE(empty.lines()[0].pieces[0].isItalic);

  // Two red columns give a single command, as only changes are exported. With the red module head
  // that makes the two matches for "ff0000", which is trimmed and compared without regard to case.
  for (int c = 10; c < 12; ++c) paintCell(state, nullptr, rows::BACK_ROW, c, 0xFF0000);
  paintCell(state, nullptr, rows::MODULE_1, 20, 0xFF0000);
  paintCell(state, nullptr, rows::MODULE_1, 30, 0x00FF00);
  CtlReview review(gen.generateCTLFile());
  EXPECT_EQ(review.search("  ff0000 "), 2);
  EXPECT_EQ(review.resultText(), "2 matches");
  EXPECT_EQ(review.search("057-"), 1);
  EXPECT_EQ(review.resultText(), "1 match");
  EXPECT_EQ(review.search("00:01"), 0) << "times are not searched";
  EXPECT_EQ(review.resultText(), "No matches");
  EXPECT_EQ(review.resultColor(), 0xFF4444u);
  EXPECT_EQ(review.search("norvane"), 1) << "the header is searched";
  review.search("");
  EXPECT_EQ(review.resultText(), "");
  for (const auto& line : review.lines())
    for (const auto& p : line.pieces) EXPECT_FALSE(p.isHighlighted);
  EXPECT_EQ(CtlReview::legend().size(), 9u);
}

}  // namespace
}  // namespace tival
