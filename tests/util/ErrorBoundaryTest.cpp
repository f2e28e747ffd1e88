/*
 * Runs throwing functions through the error boundary and looks at the traces they leave: error
 * lines in the log, breadcrumbs, messages shown to the user and requests for memory recovery. The
 * fixture collects all four. Hooks, sink and logger are global and refer to the fixture, so it
 * removes them after each test.
 */
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "ports/Executor.h"
#include "util/CrashLogger.h"
#include "util/ErrorBoundary.h"
#include "util/Log.h"

namespace tival {
namespace {

class ErrorBoundaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Which errors were already shown is remembered across tests; without this reset a repeated
    // text would not be shown again.
    ErrorBoundary::resetShown();
    ErrorBoundary::setHooks({[this](const std::string& text) { shown.push_back(text); },
                             [this] { ++memoryErrors; }});
    oldSink = Log::setSink([this](Log::Level level, std::string_view text) {
      if (level == Log::Level::Error) errors.emplace_back(text);
    });
    CrashLogger::install(&logger);
  }
  void TearDown() override {
    CrashLogger::install(nullptr);
    Log::setSink(oldSink);
    ErrorBoundary::setHooks({});
    ErrorBoundary::resetShown();
  }

  InlineExecutor pool;
  // Declared after the pool because it is built on it, and is therefore destroyed before it.
  CrashLogger logger{pool, {}};
  Log::Sink oldSink;
  std::vector<std::string> shown, errors;
  int memoryErrors = 0;
};

TEST_F(ErrorBoundaryTest, AnUncaughtErrorIsLoggedRecordedAndShownOnce) {
  for (int i = 0; i < 3; ++i)
    EXPECT_FALSE(ErrorBoundary::guard("timer", [] { throw std::runtime_error("bad column"); }));
  EXPECT_TRUE(ErrorBoundary::guard("timer", [] {}));
  ASSERT_EQ(errors.size(), 3u);
  // Searching backwards from position 0 can only match at the start, so this is a prefix test;
  // more text may follow.
  EXPECT_EQ(errors[0].rfind("\xF0\x9F\x9A\xA8 GLOBAL ERROR CAUGHT: bad column", 0), 0u) << errors[0];
  ASSERT_EQ(shown.size(), 1u) << "a repeating error is shown once";
  EXPECT_NE(shown[0].find("bad column"), std::string::npos);
  const auto crumbs = logger.entries();
  ASSERT_EQ(crumbs.size(), 3u);
  EXPECT_EQ(crumbs[0].category, "ERROR");
  EXPECT_EQ(crumbs[0].action, "GlobalError");
  EXPECT_EQ(crumbs[0].details["error"], "bad column");
  EXPECT_EQ(memoryErrors, 0);
}

TEST_F(ErrorBoundaryTest, ABackgroundFailureIsAnUnhandledRejection) {
  // An int carries no message, so the boundary has to put "unknown error" in its place.
  EXPECT_FALSE(ErrorBoundary::guardTask("song decoding", [] { throw 42; }));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind("\xF0\x9F\x9A\xA8 UNHANDLED PROMISE REJECTION: unknown error", 0), 0u) << errors[0];
  ASSERT_EQ(logger.entries().size(), 1u);
  EXPECT_EQ(logger.entries()[0].action, "UnhandledRejection");
  EXPECT_EQ(shown.size(), 1u);
}

// An error about memory stops what keeps allocating (the recovery autosave).
TEST_F(ErrorBoundaryTest, MemoryErrorsAskForRecovery) {
  // Memory errors are known by their type or by their text: the second case is a plain
  // runtime_error that only mentions memory.
  const std::pair<std::function<void()>, int> cases[] = {
      {[] { throw std::bad_alloc(); }, 1},
      {[] { throw std::runtime_error("Out of Memory while drawing"); }, 1},
      {[] { throw std::runtime_error("bad index"); }, 0},
  };
  for (const auto& [body, expected] : cases) {
    memoryErrors = 0;
    errors.clear();
    ErrorBoundary::guard("event handler", body);
    EXPECT_EQ(memoryErrors, expected);
    // A memory error logs two lines, the error itself and then the recovery notice; another error
    // logs one.
    EXPECT_EQ(errors.size(), 1u + expected);
    if (expected) {
      EXPECT_EQ(errors.back(), "\xF0\x9F\x92\xBE Memory error detected, attempting recovery...");
    }
  }
}

}  // namespace
}  // namespace tival
