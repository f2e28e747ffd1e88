/*
 * Pins the lookups that turn row labels, sweep values, wave settings and colours into command
 * codes and text. They need no show or generator, only plain values, and give an empty result for
 * input they do not know. Most tests therefore walk a list of cases and add some unknown ones.
 * Codes and values found separately are joined by numericCommand and colorCommand, whose text is
 * compared with printf.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "ctl/CtlTables.h"

namespace tival {
namespace {

TEST(CtlTables, WaterCommandsOfEveryRowAndLevel) {
  struct Case {
    const char* label;
    int level;
    const char* command;
  };
  // The level is added to a base that depends on the row: 16 for A rows, 32 for B rows, so "Ring 4
  // -> B" at level 3 gives 004-035. Spout and Bazookas share code 007 and are told apart by their
  // bases 32 and 16 alone.
  const Case cases[] = {
      {"Ring 1 -> A", 0, "001-016"}, {"Ring 1 -> A", 1, "001-017"}, {"Ring 1 -> A", 5, "001-021"},
      {"Ring 1 -> B", 0, "001-032"}, {"Ring 1 -> B", 5, "001-037"}, {"Ring 4 -> B", 3, "004-035"},
      {"Candelabra -> A", 2, "008-018"}, {"Sweeps -> B", 1, "006-033"},
      {"Peacock", 0, "010-000"},     {"Peacock", 1, "010-001"},     {"Helix", 5, "011-005"},
      {"Helix", 0, "011-000"},       {"Spout", 0, "007-032"},       {"Spout", 4, "007-036"},
      {"Bazookas", 0, "007-016"},    {"Bazookas", 5, "007-021"},    {"Doves", 2, "013-002"},
      {"Curtain", 3, "009-019"},
  };
  for (const auto& c : cases) EXPECT_EQ(waterCommand(c.label, c.level), c.command) << c.label << " " << c.level;
  EXPECT_FALSE(waterCommand("Ring 2 -> A", 1));  // there is no ring 2
  // Levels run from 0 to 5; the two checks sit just outside each end.
  EXPECT_FALSE(waterCommand("Ring 1 -> A", 6));
  EXPECT_FALSE(waterCommand("Ring 1 -> A", -1));
}

TEST(CtlTables, SweepCommands) {
  EXPECT_EQ(sweepCommand('T', "Moderato", 'S'), "033-065");
  EXPECT_EQ(sweepCommand('O', "Presto", 'L'), "034-114");
  // Stop gives 000 for either distance; only the direction still matters, as it picks the code.
  EXPECT_EQ(sweepCommand('T', "Stop", 'L'), "033-000");
  EXPECT_EQ(sweepCommand('O', "Stop", 'S'), "034-000");
  EXPECT_EQ(sweepCommand('T', "Pause", 'S'), "033-008");
  EXPECT_EQ(sweepCommand('T', "Largo", 'L'), "033-018");
  EXPECT_FALSE(sweepCommand('X', "Largo", 'L'));
  EXPECT_FALSE(sweepCommand('T', "Largo", 'M'));
  EXPECT_FALSE(sweepCommand('T', "Vivace", 'S'));
  // Links the grid's speed character to the name that sweepCommand takes.
  EXPECT_EQ(speedName('4'), "Moderato");
  EXPECT_FALSE(speedName('8'));
}

TEST(CtlTables, WaveTargetsAndActionValues) {
  struct Case {
    const char* target;
    const char* action;
    const char* direction;
    bool pulsating;
    const char* command;  // nullptr: no command
  };
  // A direction adds 16, 32 or 48 for ltr, rtl or both, and pulsating adds 2: a wave both ways is
  // 048, pulsating 050. The all-on and all-off actions ignore both, so a pulsating all-on is still
  // 001.
  const Case cases[] = {
      {"7", "wave", "both", false, "232-048"},   {"7", "wave", "both", true, "232-050"},
      {"1", "wave", "ltr", true, "217-018"},     {"all-b", "all-off", "none", false, "250-000"},
      {"all-b", "singular", "rtl", false, "250-288"}, {"all-b", "singular", "both", true, "250-306"},
      {"all", "all-on", "", false, "255-001"},   {"odd", "all-on", "ltr", true, "253-001"},
      {"even", "wave-hold", "rtl", false, "254-096"}, {"left", "wave-remove", "both", false, "251-177"},
      {"right", "wave-remove", "ltr", false, "252-145"}, {"all-a", "wave", "rtl", false, "249-032"},
      {"6", "wave", "none", false, nullptr},     {"6", "wave", "", false, nullptr},
      {"8", "wave", "ltr", false, nullptr},      {"3", "sparkle", "ltr", false, nullptr},
  };
  for (const auto& c : cases) {
    const auto code = waveTargetCode(c.target);
    const auto value = waveActionValue(c.action, c.direction, c.pulsating);
    if (!c.command) {
      // One missing half is enough: "8" has no target code, while "sparkle" has a target but no
      // value.
      EXPECT_FALSE(code && value) << c.target << " " << c.action;
      continue;
    }
    ASSERT_TRUE(code && value) << c.target << " " << c.action;
    EXPECT_EQ(numericCommand(*code, *value), c.command);
  }
}

TEST(CtlTables, LightCodesIncludingOldLabelVariants) {
  struct Case {
    const char* label;
    int color;
    int timer;  // -1: none
  };
  // Left sides are 300 plus the module number and right sides 308 plus it. Where a timer code
  // exists, it is the colour code plus 100.
  const Case cases[] = {
      {"Module 1", 17, 117},  {"Module 7", 23, 123},  {"Module 1 - Left Side", 301, 401},
      {"Module 7 - Left Side", 307, 407}, {"Module 1 - Right Side", 309, 409},
      {"Module 7 - Right Side", 315, 415}, {"Peacock Lights", 27, 127}, {"Light 1", 536, -1},
      {"Light 6", 541, -1},   {"Peacock Light 3", 538, -1}, {"Spout/Helix Left", 542, 642},
      {"Spout/Helix Right", 543, 643}, {"Dove Left", 544, 644}, {"Doves Right", 545, 645},
      {"Back Row", 57, 157},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lightColorCode(c.label), c.color) << c.label;
    if (c.timer < 0) EXPECT_FALSE(gradientTimerCode(c.label)) << c.label;
    else EXPECT_EQ(gradientTimerCode(c.label), c.timer) << c.label;
  }
  // Near misses of valid labels: a pair without its side, a seventh light and a water row must not
  // match by their beginning.
  for (const char* none : {"Spout/Helix", "Dove", "Peacock", "Peacock Light 7", "Ring 1 -> A"})
    EXPECT_FALSE(lightColorCode(none)) << none;
  EXPECT_EQ(colorCommand(57, 0xFF8800), "057-FF8800");
  EXPECT_EQ(numericCommand(90, 1350), "090-1350");
}

// Command text is "%03d-%03d" / "%03d-%06X" for every code and value, the
// short ones written without printf and the rest with it.
TEST(CtlTables, CommandTextEqualsItsPrintfForm) {
  char want[48];
  // Three digits are a minimum width and not a limit, so 12345 is kept whole, and the sign counts
  // towards the width: -1 becomes -01.
  for (int code : {0, 7, 42, 99, 100, 255, 999, 1000, 12345, -1}) {
    for (long long value : {0LL, 5LL, 10LL, 99LL, 100LL, 999LL, 1000LL, 1350LL, -3LL}) {
      std::snprintf(want, sizeof want, "%03d-%03lld", code, value);
      EXPECT_EQ(numericCommand(code, value), want) << code << " " << value;
    }
    // The last value has bits above the colour, which must be dropped, leaving ABCDEF.
    for (std::uint32_t rgb : {0x000000u, 0x00000Au, 0x0A0B0Cu, 0xFF8800u, 0xFFFFFFu, 0x12ABCDEFu}) {
      std::snprintf(want, sizeof want, "%03d-%06X", code, rgb & 0xFFFFFFu);
      EXPECT_EQ(colorCommand(code, rgb), want) << code << " " << rgb;
    }
  }
}

TEST(CtlTables, WaveModulesAndGroupsOfWaterRows) {
  EXPECT_EQ(waterRowWaveModule("Ring 1 -> B"), 1);
  EXPECT_EQ(waterRowWaveModule("Sweeps -> A"), 6);
  // Module 8 exists for water rows although waves cannot name it as a single target; it is reached
  // through groups such as "even" and "right".
  EXPECT_EQ(waterRowWaveModule("Candelabra -> B"), 8);
  EXPECT_FALSE(waterRowWaveModule("Peacock"));
  // The groups all-a and all-b go by the letter in the label, odd and even by the module number.
  EXPECT_TRUE(waveGroupCoversRow("all-a", 3, "Ring 3 -> A"));
  EXPECT_FALSE(waveGroupCoversRow("all-a", 3, "Ring 3 -> B"));
  EXPECT_TRUE(waveGroupCoversRow("even", 8, "Candelabra -> A"));
  EXPECT_TRUE(waveGroupCoversRow("right", 8, "Candelabra -> A"));
  EXPECT_FALSE(waveGroupCoversRow("left", 5, "Ring 5 -> A"));
  EXPECT_TRUE(waveGroupCoversRow("odd", 1, "Ring 1 -> A"));
}

}  // namespace
}  // namespace tival
