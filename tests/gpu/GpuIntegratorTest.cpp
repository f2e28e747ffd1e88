/*
 * Checks the Vulkan particle step from the command's JSON arguments to its JSON answer. Valid
 * calls run on a real device and are held against stepParticlesCpu or against numbers worked out
 * by hand. Empty, malformed and device-less calls must end before a pipeline exists, which
 * pipelineCreations() shows. The kernel tests share one GpuHost through a static pointer, while
 * the others build their own so that their counts start from zero.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <tuple>

#include "gpu/CpuParticleStep.h"
#include "gpu/GpuCommands.h"
#include "gpu/GpuCompute.h"
#include "gpu/GpuTestRun.h"
#include "host/HostCommands.h"
#include "ports/Executor.h"
#include "support/GpuHost.h"

namespace tival {
namespace {

// The records as named-field objects, or packed.
Json argsFor(const std::vector<ParticleData>& particles, float dt, float gravity, float damping, bool packed = false) {
  // Both forms travel under the same key, so the receiver has to tell them apart by JSON type: a
  // list of objects or a binary value.
  return {{"particlesData", packed ? packRecords(particles) : toJson(particles)},
          {"deltaTime", dt},
          {"gravity", gravity},
          {"damping", damping}};
}

// One Vulkan device for the whole suite: starting one costs about 100 ms.
// Without a device these tests fail; they never skip.
class GpuKernelTest : public ::testing::TestWithParam<std::tuple<int, bool>> {
 protected:
  // googletest treats the TEST_P and the TEST_F cases of this fixture as separate suites, so this
  // runs once for each of them. The tear-down frees the first host before the next one is made.
  static void SetUpTestSuite() { host = new GpuHost; }
  static void TearDownTestSuite() {
    delete host;
    host = nullptr;
  }
  static GpuHost* host;
};
GpuHost* GpuKernelTest::host = nullptr;

// Sizes around the 64-particle workgroup catch a wrong group count or a
// missing bounds check in the kernel.
TEST_P(GpuKernelTest, MatchesTheCpuStepOnRandomParticles) {
  const auto [count, packed] = GetParam();
  // Seeding with the count gives a size the same particles in every run and in both forms, so a
  // failure can be repeated.
  std::mt19937 random(static_cast<unsigned>(count));
  std::vector<ParticleData> particles = gpu_test::makeParticles(count, random);
  // Some dead particles among them (age at or past life).
  for (std::size_t i = 0; i < particles.size(); i += 5) particles[i].age = particles[i].life + (i % 2 ? 0.5f : 0.0f);

  const CommandResult r = host->call(argsFor(particles, 0.016f, 800, 0.99f, packed));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value.is_binary(), packed);  // the answer in the question's form
  const std::vector<ParticleData> gpu = particleDataFromJson(r.value);
  std::vector<ParticleData> cpu = particles;
  // The arguments sent above and stepParams() have to describe the same step. A constant changed
  // on one side alone would show up here as a kernel difference.
  stepParticlesCpu(cpu, gpu_test::stepParams());
  ASSERT_EQ(gpu.size(), particles.size());
  EXPECT_LE(maxRelativeDifference(gpu, cpu), gpu_test::TOLERANCE);
  // Dead particles are compared byte for byte with the input, without the tolerance. Those at even
  // indices have age equal to life, those at odd ones are 0.5 past it. With a count of 1 the only
  // particle is dead, so that size tests just this path.
  for (std::size_t i = 0; i < particles.size(); i += 5)
    EXPECT_EQ(std::memcmp(&gpu[i], &particles[i], sizeof(ParticleData)), 0) << "dead particle " << i << " changed";
}

// Seven sizes in two forms give 14 cases. 63 and 64 particles fit one workgroup and 65 needs a
// second; 1000 = 15 · 64 + 40 needs 16, the last one partly filled.
INSTANTIATE_TEST_SUITE_P(SizesAndForms, GpuKernelTest,
                         ::testing::Combine(::testing::Values(1, 10, 63, 64, 65, 1000, 10000), ::testing::Bool()));

TEST_F(GpuKernelTest, OneStepFromRestFallsByGravityTimesTheStep) {
  // Damping 1 and gravity 1800 for 0.033 s: vy = 59.4, y moves 59.4 · 0.033.
  const CommandResult r = host->call(argsFor({{5, 100, 0, 0, 2, 0}}, 0.033f, 1800, 1.0f));
  ASSERT_TRUE(r.ok) << r.error;
  const ParticleData p = particleDataFromJson(r.value).at(0);
  EXPECT_FLOAT_EQ(p.vy, 59.4f);
  // The velocity is updated before the position: 100 + 59.4 · 0.033 = 101.9602. Moving by the old
  // velocity first would leave y at 100.
  EXPECT_NEAR(p.y, 101.9602f, 1e-4);
  EXPECT_FLOAT_EQ(p.x, 5);
  EXPECT_FLOAT_EQ(p.age, 0.033f);
}

// The host is shared with the suite's other test, so the count of 1 covers that call as well as
// these three.
TEST_F(GpuKernelTest, ThePipelineIsBuiltOnceForManyCalls) {
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(host->call(argsFor({{1, 2, 3, 4, 5, 0}}, 0.016f, 800, 0.99f)).ok);
  EXPECT_EQ(host->integrator.pipelineCreations(), 1);
  EXPECT_FALSE(host->integrator.deviceName().empty());
}

// An empty request is still answered in the form it came in, a list or a binary value. The test
// needs a host of its own, because the shared one may already have started its device.
TEST(GpuCommandTest, AnEmptyListComesBackEmptyWithoutStartingTheGpu) {
  GpuHost host;
  const CommandResult r = host.call(argsFor({}, 0.016f, 800, 0.99f));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value, Json::array());
  const CommandResult packed = host.call(argsFor({}, 0.016f, 800, 0.99f, true));
  ASSERT_TRUE(packed.ok) << packed.error;
  EXPECT_EQ(packed.value, Json::binary({}));
  EXPECT_EQ(host.integrator.pipelineCreations(), 0);
  EXPECT_EQ(host.integrator.deviceName(), "");
}

// One bad call and the exact error it must give. Both arguments are kept as raw Json so that a
// case can hold values a ParticleData or a float could not, such as a missing field or text.
struct Refusal {
  // Becomes the suffix of the test's name, so it has to be unique and made of letters and digits.
  const char* name;
  Json particles;
  Json deltaTime;
  std::string error;
};

// As doubles inside Json these two print as null, since JSON has no text for them; hence "got
// null" in the expected errors below.
const double NaN = std::numeric_limits<double>::quiet_NaN();
const double INF = std::numeric_limits<double>::infinity();

class GpuRefusalTest : public ::testing::TestWithParam<Refusal> {};

// Refused by the command layer: the integrator never starts.
TEST_P(GpuRefusalTest, IsRefusedBeforeAnyGpuWork) {
  GpuHost host;
  const Refusal& c = GetParam();
  const CommandResult r =
      host.call({{"particlesData", c.particles}, {"deltaTime", c.deltaTime}, {"gravity", 800}, {"damping", 0.99}});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, c.error);
  EXPECT_EQ(host.integrator.pipelineCreations(), 0);
}

const std::string PARTICLES_ERROR = "invalid args `particlesData` for command `update_particles_gpu`: ";
// The valid record that with() and without() copy and change in one field, so the error can only
// come from that field.
const Json GOOD = {{"x", 1}, {"y", 2}, {"vx", 3}, {"vy", 4}, {"life", 5}, {"age", 0}};
Json with(const char* field, Json value) {
  Json r = GOOD;
  r[field] = std::move(value);
  return r;
}
Json without(const char* field) {
  Json r = GOOD;
  r.erase(field);
  return r;
}
// Packed records: the floats of each record one after another.
Json packed(const std::vector<float>& fields) {
  // The bytes keep the machine's own float layout, in the field order x, y, vx, vy, life, age.
  // Eight floats make 32 bytes, which is no multiple of the 24 a record takes.
  std::vector<std::uint8_t> bytes(fields.size() * sizeof(float));
  std::memcpy(bytes.data(), fields.data(), bytes.size());
  return Json::binary(std::move(bytes));
}
const float FNAN = std::numeric_limits<float>::quiet_NaN();
const float FINF = std::numeric_limits<float>::infinity();

// In packed input the record and field follow from the float's index: FNAN at 11 = 1 · 6 + 5 is
// `age` of record 1, and FINF at 13 = 2 · 6 + 1 is `y` of record 2. 1e300 is finite as a double
// but beyond the largest float, about 3.4e38.
INSTANTIATE_TEST_SUITE_P(
    Cases, GpuRefusalTest,
    ::testing::Values(
        Refusal{"MissingAge", Json::array({GOOD, without("age")}), 0.016,
                PARTICLES_ERROR + "record 1: missing field `age`"},
        Refusal{"TextX", Json::array({with("x", "1")}), 0.016,
                PARTICLES_ERROR + "record 0: field `x` expected a finite 32-bit number, got \"1\""},
        Refusal{"NaNVy", Json::array({with("vy", NaN)}), 0.016,
                PARTICLES_ERROR + "record 0: field `vy` expected a finite 32-bit number, got null"},
        Refusal{"InfiniteLife", Json::array({with("life", INF)}), 0.016,
                PARTICLES_ERROR + "record 0: field `life` expected a finite 32-bit number, got null"},
        Refusal{"BeyondFloat", Json::array({with("y", 1e300)}), 0.016,
                PARTICLES_ERROR + "record 0: field `y` expected a finite 32-bit number, got 1e+300"},
        Refusal{"NotARecord", Json::array({GOOD, 7}), 0.016, PARTICLES_ERROR + "record 1: expected an object, got 7"},
        Refusal{"NotAList", GOOD, 0.016, PARTICLES_ERROR + "expected an array of records, got " + GOOD.dump()},
        Refusal{"PackedShort", packed({1, 2, 3, 4, 5, 0, 1, 2}), 0.016,
                PARTICLES_ERROR + "expected packed records of 6 32-bit numbers, got 32 bytes"},
        Refusal{"PackedNaNAge", packed({1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5, FNAN}), 0.016,
                PARTICLES_ERROR + "record 1: field `age` expected a finite 32-bit number, got NaN"},
        // Long enough for the eight-number sweep: the fault sits in the
        // second half of its second step.
        Refusal{"PackedInfiniteYAmongMany", packed({1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5, 0, 1, FINF, 3, 4, 5, 0, 1, 2, 3, 4, 5, 0}),
                0.016, PARTICLES_ERROR + "record 2: field `y` expected a finite 32-bit number, got Infinity"},
        Refusal{"PackedInfiniteVx", packed({1, 2, -FINF, 4, 5, 0}), 0.016,
                PARTICLES_ERROR + "record 0: field `vx` expected a finite 32-bit number, got -Infinity"},
        Refusal{"NaNStep", Json::array({GOOD}), NaN,
                "invalid args `deltaTime` for command `update_particles_gpu`: expected a finite 32-bit number, got "
                "null"}),
    [](const auto& info) { return std::string(info.param.name); });

// Hides every device for one integrator's life.
struct NoDevices {
  // The variable belongs to the whole process, so it has to be gone again before a later test
  // looks for a device.
  NoDevices() { ::setenv("TIVAL_GPU_DISABLE", "1", 1); }
  ~NoDevices() { ::unsetenv("TIVAL_GPU_DISABLE"); }
};

TEST(GpuCommandTest, WithoutADeviceEveryCallFailsAndTriesAgain) {
  NoDevices hidden;
  GpuHost host;
  const Json args = argsFor({{1, 2, 3, 4, 5, 0}}, 0.016f, 800, 0.99f);
  // The second round shows that a failed start is not remembered: the start message is printed
  // again and the same error comes back.
  for (int attempt = 0; attempt < 2; ++attempt) {
    testing::internal::CaptureStdout();
    const CommandResult r = host.call(args);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "🚀 Initializing GPU compute...\n");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "Failed to initialize GPU: Failed to find suitable GPU adapter");
  }
  EXPECT_EQ(host.integrator.pipelineCreations(), 0);
  EXPECT_EQ(host.integrator.deviceName(), "");
}

}  // namespace
}  // namespace tival
