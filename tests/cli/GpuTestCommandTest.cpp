/*
 * Runs the GPU self-test command in process and checks its two ways to fail and its normal report.
 * Bad arguments give status 2 and a missing device gives status 1, each with an exact message. The
 * comparison test needs a usable adapter on the machine that runs it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "cli/GpuTestCommand.h"

namespace tival {
namespace {

struct GpuTestOutput {
  int status;
  std::string out;
  std::string err;
};

GpuTestOutput gpuTest(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int status = runGpuTest(args, out, err);
  return {status, out.str(), err.str()};
}

struct BadArguments {
  std::vector<std::string> args;
  std::string error;
};

class GpuTestArgumentsTest : public ::testing::TestWithParam<BadArguments> {};

TEST_P(GpuTestArgumentsTest, AreRefusedWithStatus2) {
  const GpuTestOutput r = gpuTest(GetParam().args);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, GetParam().error);
  EXPECT_EQ(r.out, "");
}

// \"12x\" shows that a number must be the whole argument, not just its start, and 1001 is the
// first value past the limit for runs.
INSTANTIATE_TEST_SUITE_P(
    Table, GpuTestArgumentsTest,
    ::testing::Values(BadArguments{{"--fast"}, "gpu-test: unknown argument --fast\n"},
                      BadArguments{{"--runs"}, "gpu-test: --runs needs a value\n"},
                      BadArguments{{"--particles", "0"},
                                   "gpu-test: --particles must be a whole number from 1 to 1,000,000, not \"0\"\n"},
                      BadArguments{{"--particles", "12x"},
                                   "gpu-test: --particles must be a whole number from 1 to 1,000,000, not \"12x\"\n"},
                      BadArguments{{"--runs", "1001"},
                                   "gpu-test: --runs must be a whole number from 1 to 1,000, not \"1001\"\n"}));

TEST(GpuTestCommandTest, ComparesTheGpuWithTheCpuAndNamesTheDevice) {
  const GpuTestOutput r = gpuTest({"--particles", "130", "--runs", "2"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The report must open with the device line. The measured difference varies between machines, so
  // only its label is checked.
  EXPECT_EQ(r.out.rfind("device: ", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("particles: 130, runs: 2\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("largest relative difference: "), std::string::npos) << r.out;
}

// The variable is set for the whole process, so it is removed right after the run; otherwise later
// tests would find no device either. The arguments are valid, which leaves the device as the cause
// of the failure.
TEST(GpuTestCommandTest, FailsWithStatus1WithoutADevice) {
  ::setenv("TIVAL_GPU_DISABLE", "1", 1);
  const GpuTestOutput r = gpuTest({"--particles", "10"});
  ::unsetenv("TIVAL_GPU_DISABLE");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "gpu-test: Failed to initialize GPU: Failed to find suitable GPU adapter\n");
}

}  // namespace
}  // namespace tival
