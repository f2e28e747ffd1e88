/*
 * Checks how memory readings become the status bar item: number format, pressure levels, the timed
 * checks and the parsing of process figures. A manual clock drives the monitor, and the reading
 * and the clean-up are supplied by the test.
 */
#include <gtest/gtest.h>

#include "page/MemoryMonitor.h"
#include "page/StatusBarModel.h"
#include "ports/Executor.h"
#include "ports/ManualScheduler.h"
#include "util/CrashLogger.h"
#include "util/Log.h"

namespace tival {
namespace {

constexpr std::uint64_t MB = 1024 * 1024;

TEST(MemoryMonitorTest, FormatsBytesInWholeKilobytesOrMegabytes) {
  // Halves round up: 1535 bytes is just under 1.5 KB and gives 1KB, 1536 gives 2KB. The unit is
  // chosen before rounding, so one byte under a megabyte reads 1024KB.
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "0KB"}, {1535, "1KB"}, {1536, "2KB"}, {MB - 1, "1024KB"}, {MB, "1MB"}, {MB * 3 / 2, "2MB"}, {4096 * MB, "4096MB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(MemoryMonitor::formatBytes(bytes), text) << bytes;
}

TEST(MemoryMonitorTest, ShowsPressureLevelsAtTheThresholds) {
  struct Case {
    std::uint64_t used;
    const char* text;
    const char* tooltip;
    MemoryMonitor::Level level;
  };
  // The level uses the exact ratio, not the rounded text: 699 of 1000 is 69.9%, shown as 70% but
  // still Healthy, while 700 is Elevated.
  const Case cases[] = {
      {699 * MB, "70% (699MB)", "Memory usage healthy: 699MB / 1000MB", MemoryMonitor::Level::Healthy},
      {700 * MB, "70% (700MB)", "Memory pressure elevated: 700MB / 1000MB\nConsider saving and reloading",
       MemoryMonitor::Level::Elevated},
      {850 * MB, "85% (850MB)", "Memory pressure CRITICAL: 850MB / 1000MB\nAutomatic cleanup will trigger",
       MemoryMonitor::Level::Critical},
  };
  for (const Case& c : cases) {
    const auto d = MemoryMonitor::displayFor(MemoryReading{c.used, c.used, 1000 * MB});
    EXPECT_EQ(d.text, c.text);
    EXPECT_EQ(d.tooltip, c.tooltip);
    EXPECT_EQ(d.level, c.level);
  }
  const auto none = MemoryMonitor::displayFor(std::nullopt);
  EXPECT_EQ(none.text, "N/A");
  EXPECT_EQ(none.tooltip, "Memory API not available in this browser");
}

TEST(MemoryMonitorTest, StartsHiddenShowsDashesThenChecksWhileEnabled) {
  ManualScheduler clock;
  StatusBarModel bar;
  std::optional<MemoryReading> reading = MemoryReading{860 * MB, 900 * MB, 1000 * MB};
  int drops = 0;
  // The last callback counts the clean-ups and reports success. At 860 of 1000 MB each check finds
  // critical pressure.
  MemoryMonitor monitor(bar, clock,
                        {[&] { return reading; }, [] { return false; }, [&](bool) { return ++drops > 0; }});
  InlineExecutor pool;
  CrashLogger logger(pool, {});
  CrashLogger::install(&logger);

  monitor.startAfterLaunch(false);
  clock.advanceBy(MemoryMonitor::DEBUG_START_DELAY_MS);
  EXPECT_FALSE(bar.memory) << "without DEBUG_SIMULATOR the item stays hidden";
  monitor.startAfterLaunch(true);
  clock.advanceBy(MemoryMonitor::DEBUG_START_DELAY_MS);
  ASSERT_TRUE(bar.memory);
  EXPECT_EQ(bar.memory->text, "--");

  clock.advanceBy(MemoryMonitor::CHECK_INTERVAL_MS);
  EXPECT_EQ(bar.memory->text, "86% (860MB)");
  EXPECT_TRUE(bar.memory->pulsing);
  EXPECT_EQ(drops, 1);
  clock.advanceBy(MemoryMonitor::CHECK_INTERVAL_MS);
  EXPECT_EQ(drops, 1) << "one clean-up per minute";
  std::vector<std::string> actions;
  for (const auto& e : logger.entries()) actions.push_back(e.action);
  // Both checks log the pressure, but only the first also cleans up, hence a single AutoCleanup.
  EXPECT_EQ(actions, (std::vector<std::string>{"AutoCleanup", "CriticalPressure", "CriticalPressure"}));

  monitor.toggle();  // a click on the value
  EXPECT_FALSE(bar.memory);
  clock.advanceBy(MemoryMonitor::CHECK_INTERVAL_MS);
  EXPECT_FALSE(bar.memory) << "no check runs while disabled";
  // The installed logger is a local object, so it is uninstalled before it goes out of scope.
  CrashLogger::install(nullptr);
}

TEST(MemoryMonitorTest, ReadsTheProcessResidentMemory) {
  // The second field counts resident pages and the sixth data and stack pages, so with 4096-byte
  // pages they give 250 and 400 times 4096 bytes.
  const auto parsed = parseStatm("1000 250 10 5 0 400 0\n", 4096, 8000 * MB);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->usedBytes, 250u * 4096);
  EXPECT_EQ(parsed->totalBytes, 400u * 4096);
  EXPECT_FALSE(parseStatm("garbage", 4096, 8000 * MB));
#ifdef __linux__
  const auto live = readProcessMemory();
  ASSERT_TRUE(live);
  EXPECT_GT(live->usedBytes, 0u);
  EXPECT_LT(live->ratio(), 1.0);
#endif
}

}  // namespace
}  // namespace tival
