// A run is a function of its seed and its inputs: the same scripted hour of
// batches gives the same state, bit for bit.
#include <gtest/gtest.h>

#include <random>

#include "SimTestRig.h"

namespace tival {
namespace {

using simtest::SimRig;

// One hour of a show at the playback tick (a batch every 100 ms), with a
// frame after each batch. The script itself comes from a fixed generator.
std::uint64_t scriptedRun(std::uint64_t simulatorSeed, int columns = 36000) {
  SimRig rig("150", simulatorSeed);
  std::mt19937_64 script(20261215);
  auto pick = [&](int n) { return static_cast<int>(script() % static_cast<std::uint64_t>(n)); };
  const char* waterCodes[] = {"001", "003", "004", "005", "008", "006"};
  char buffer[16];
  for (int column = 0; column < columns; ++column) {
    std::vector<std::string> commands;
    if (column % 600 == 0) commands.push_back("099-000");
    for (int k = pick(3); k > 0; --k) {
      const int level = pick(6);
      const bool isB = pick(2) == 1;
      std::snprintf(buffer, sizeof buffer, "%s-%03d", waterCodes[pick(6)], level + (isB ? 32 : 16));
      commands.push_back(buffer);
    }
    if (pick(20) == 0) {
      const char* centre[] = {"010", "011", "013"};
      std::snprintf(buffer, sizeof buffer, "%s-%03d", centre[pick(3)], pick(6));
      commands.push_back(buffer);
    }
    if (pick(30) == 0) {
      std::snprintf(buffer, sizeof buffer, "007-%03d", (pick(2) ? 16 : 32) + pick(6));
      commands.push_back(buffer);
    }
    if (pick(40) == 0) {
      const int values[] = {0, 8, 17, 34, 66, 81, 114};
      std::snprintf(buffer, sizeof buffer, "%s-%03d", pick(2) ? "033" : "034", values[pick(7)]);
      commands.push_back(buffer);
    }
    if (pick(25) == 0) {
      std::snprintf(buffer, sizeof buffer, "%d-%03d", 700 + pick(50), pick(2));
      commands.push_back(buffer);
    }
    if (pick(10) == 0) {
      std::snprintf(buffer, sizeof buffer, "%d-%06X", 301 + pick(7), static_cast<unsigned>(script() & 0xFFFFFF));
      commands.push_back(buffer);
    }
    rig.batch(commands, {{"isPlayback", pick(50) != 0}});
    if (pick(300) == 0) {
      rig.post("wave_animation",
               {{"action1", {{"modules", Json::array()}, {"group", pick(2) ? "all" : "odd"},
                             {"direction", pick(2) ? "both" : "rtl"}, {"action", pick(2) ? "wave" : "singular"}}},
                {"action2", {{"modules", Json::array({1 + pick(7)})}, {"group", nullptr}, {"action", "wave-hold"}}},
                {"duration", 2.0 + pick(40) * 0.1},
                {"hold", 0.2}});
    }
    rig.run(0.1, 100.0);
  }
  return rig.sim->stateHash();
}

TEST(SimDeterminism, SameSeedAndScriptGiveTheSameState) {
  const std::uint64_t first = scriptedRun(7);
  const std::uint64_t second = scriptedRun(7);
  EXPECT_EQ(first, second);
  // A minute is enough to show the hash sees the random source.
  EXPECT_NE(scriptedRun(8, 600), scriptedRun(7, 600));
}

}  // namespace
}  // namespace tival
