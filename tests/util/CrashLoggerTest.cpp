/*
 * Follows breadcrumbs from the call that records them to the text that is written, with the clock,
 * the memory reading and the writer replaced by lambdas. An executor decides when a flush runs,
 * which lets a test count the flushes a burst causes. The last test crashes a forked child and
 * reads the file its signal handler leaves. The installed logger and the log sink are global, so
 * tests that set them in this process also put them back.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ports/Executor.h"
#include "util/CrashLogger.h"
#include "util/Log.h"

namespace tival {
namespace {

// Holds the flushes until the test runs them, as the background pool would.
class QueuedExecutor final : public Executor {
 public:
  void run(std::function<void()> task) override { tasks.push_back(std::move(task)); }
  // Each task leaves the queue before it runs, so a task that queues another is handled too, and
  // the loop ends when none is left.
  void runAll() {
    while (!tasks.empty()) {
      auto t = std::move(tasks.front());
      tasks.pop_front();
      t();
    }
  }
  std::deque<std::function<void()>> tasks;
};

constexpr std::int64_t MAY_1_2026 = 1777638896789;  // 2026-05-01T12:34:56.789Z
constexpr std::uint64_t MB = 1024 * 1024;

// A line feed at the very end gives no extra empty line, so a test that cares about one must look
// at the text itself.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(CrashLoggerTest, TimestampsAreIsoUtcWithMilliseconds) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "1970-01-01T00:00:00.000Z"},
      {MAY_1_2026, "2026-05-01T12:34:56.789Z"},
      {951868799999, "2000-02-29T23:59:59.999Z"},  // leap day, last millisecond
      {4107542400001, "2100-03-01T00:00:00.001Z"},  // 2100 is no leap year
  };
  for (const auto& [ms, text] : cases) {
    // The caller supplies the buffer; the text takes 24 characters and the closing zero.
    char out[32];
    CrashLogger::isoTimestamp(ms, out);
    EXPECT_STREQ(out, text) << ms;
  }
}

TEST(CrashLoggerTest, LinesCarryCategoryActionDetailsAndMemory) {
  // Empty details and a missing memory reading drop their parts of the line, separators included.
  // Of the three memory figures the line shows the first and the last: 512 and 4096, not 600.
  Breadcrumb plain{MAY_1_2026, "AUDIO", "LoadStart", Json::object(), std::nullopt};
  Breadcrumb full{MAY_1_2026, "FILE", "SaveComplete", Json{{"file", "a b.fountain"}, {"cells", 3}},
                  MemoryReading{512 * MB, 600 * MB, 4096 * MB}};
  EXPECT_EQ(CrashLogger::formatLine(plain), "2026-05-01T12:34:56.789Z [AUDIO] LoadStart");
  EXPECT_EQ(CrashLogger::formatLine(full),
            "2026-05-01T12:34:56.789Z [FILE] SaveComplete | {\"file\":\"a b.fountain\",\"cells\":3} | Memory: "
            "512MB/4096MB");
}

// Guards against an unbounded list and against a file that grows past the
// newest 500 breadcrumbs.
TEST(CrashLoggerTest, KeepsTheNewest500AndWritesThemOldestFirstInOneFlush) {
  QueuedExecutor pool;
  std::vector<std::string> writes;
  // The clock moves one millisecond per reading, so a timestamp tells which breadcrumb it belongs
  // to. Tick0 gets .789 and is pushed out by the 501st entry; Tick1 has .790, and Tick500 is 500
  // ms after the start, at 57.289.
  std::int64_t now = MAY_1_2026;
  CrashLogger logger(
      pool, [&](const std::string& text, std::string*) { writes.push_back(text); return true; },
      [&] { return now++; }, [] { return std::nullopt; });
  for (int i = 0; i < 501; ++i) logger.log("PLAYBACK", "Tick" + std::to_string(i));
  ASSERT_EQ(pool.tasks.size(), 1u) << "a burst of breadcrumbs is one write";
  pool.runAll();
  ASSERT_EQ(writes.size(), 1u);
  const auto lines = linesOf(writes[0]);
  ASSERT_EQ(lines.size(), CrashLogger::MAX_LOG_SIZE);
  EXPECT_EQ(lines.front(), "2026-05-01T12:34:56.790Z [PLAYBACK] Tick1");
  EXPECT_EQ(lines.back(), "2026-05-01T12:34:57.289Z [PLAYBACK] Tick500");
  // Checked on the raw text, as splitting it into lines would hide a final line feed.
  EXPECT_NE(writes[0].back(), '\n');

  // After clearing, the next write holds the new breadcrumb alone, not the 500 before it.
  logger.clear();
  logger.log("APP", "Started");
  pool.runAll();
  EXPECT_EQ(linesOf(writes.back()).size(), 1u);
}

TEST(CrashLoggerTest, AFailedWriteIsLoggedAndIgnored) {
  InlineExecutor pool;
  std::vector<std::string> errors;
  const Log::Sink old = Log::setSink([&](Log::Level level, std::string_view text) {
    if (level == Log::Level::Error) errors.emplace_back(text);
  });
  CrashLogger logger(pool, [](const std::string&, std::string* error) {
    *error = "disk full";
    return false;
  });
  logger.log("FILE", "SaveStart");
  // The sink captures a local vector, so the old one returns before an assertion can leave the
  // test early.
  Log::setSink(old);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "Failed to write crash log: disk full");
  // The breadcrumb stays in memory although its write failed.
  EXPECT_EQ(logger.entries().size(), 1u);
}

TEST(CrashLoggerTest, WithoutALoggerABreadcrumbBuildsNothing) {
  ASSERT_EQ(CrashLogger::current(), nullptr);
  bool built = false;
  // The details come from a function, so that their cost arises only when a logger is there to
  // take them.
  breadcrumb("FILE", "SaveStart", [&] {
    built = true;
    return Json::object();
  });
  EXPECT_FALSE(built);

  InlineExecutor pool;
  CrashLogger logger(pool, {});
  CrashLogger::install(&logger);
  breadcrumb("FILE", "SaveStart", [&] {
    built = true;
    return Json{{"n", 1}};
  });
  // The logger is a local object; it is taken out before the assertions, any of which could end
  // the test and leave the global pointer dangling.
  CrashLogger::install(nullptr);
  EXPECT_TRUE(built);
  ASSERT_EQ(logger.entries().size(), 1u);
  EXPECT_EQ(logger.entries()[0].details, (Json{{"n", 1}}));
}

// A process that crashes leaves its last breadcrumbs and the signal in the
// crash log, written by the fatal-signal handler alone.
TEST(CrashLoggerTest, AChildThatCrashesLeavesItsBreadcrumbs) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("tival-crash-" + std::to_string(::getpid()) + ".txt");
  // A file left by an earlier process with the same id would otherwise be taken for this child's
  // output.
  std::filesystem::remove(path);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    InlineExecutor pool;
    CrashLogger logger(pool, {}, [] { return MAY_1_2026; }, [] { return std::nullopt; });
    CrashLogger::install(&logger);
    CrashLogger::installFatalSignalHandler(path.string());
    // Of the 502 breadcrumbs the last 500 remain, numbers 2 to 501. LoopError is number 501 and so
    // lands on line index 499, with the signal's line after it at index 500.
    for (int i = 0; i < 502; ++i) breadcrumb("PLAYBACK", i == 501 ? "LoopError" : "Tick");
    std::raise(SIGSEGV);
    ::_exit(0);  // not reached
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // The child must die of the signal itself; a normal exit would mean that the handler had
  // swallowed it.
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGSEGV) << "the signal still ends the process";
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  const auto lines = linesOf(text.str());
  std::filesystem::remove(path);
  ASSERT_EQ(lines.size(), CrashLogger::MAX_LOG_SIZE + 1);
  EXPECT_EQ(lines[0], "2026-05-01T12:34:56.789Z [PLAYBACK] Tick");
  EXPECT_EQ(lines[499], "2026-05-01T12:34:56.789Z [PLAYBACK] LoopError");
  EXPECT_NE(lines[500].find(" [FATAL] Signal SIGSEGV"), std::string::npos) << lines[500];
}

}  // namespace
}  // namespace tival
