/*
 * Checks the texts of the CPU and GPU comparison and the GpuTestRun that logs them, without
 * needing a device. The text functions are compared with fixed lines. The runs get a scripted GPU
 * call, a log that collects lines and a clock that moves by known amounts, so that even the logged
 * times are exact. The order of the lines counts, since whole stretches of the log are compared.
 */
#include <gtest/gtest.h>

#include "gpu/GpuTestRun.h"

namespace tival {
namespace {

using gpu_test::LogKind;
using gpu_test::LogLine;

// The shorter rule frames the ready lines and a single test, the longer one the benchmark.
const std::string RULE51 = gpu_test::rule(51);
const std::string RULE60 = gpu_test::rule(60);

// A ratio of CPU time to GPU time, so above 1 the GPU is ahead, with the lines it must produce.
struct Verdict {
  double speedUp;
  std::vector<LogLine> lines;
};

class GpuVerdictTest : public ::testing::TestWithParam<Verdict> {};

TEST_P(GpuVerdictTest, NamesTheSpeedUp) { EXPECT_EQ(gpu_test::verdictLines(GetParam().speedUp), GetParam().lines); }

const LogLine SLOWER = {LogKind::Warning, "🐌 CPU is faster for this small count (GPU overhead)"};
const LogLine SLOWER_TIP = {LogKind::Info, "💡 GPU acceleration works best with 1,000+ particles"};
const LogLine SIMILAR = {LogKind::Warning, "⚖️  Similar performance (GPU overhead for small particle counts)"};
std::vector<LogLine> faster(const std::string& mark, const std::string& s, const std::string& percent) {
  return {{LogKind::Comparison, mark + " GPU is " + s + "x FASTER (" + percent + "% improvement)"},
          {LogKind::Success, "💡 That means you can handle " + s + "x more particles at the same speed!"}};
}

// The values sit on or near the limits between verdicts. 20 still earns three rockets, 1.5 already
// counts as faster, and 0.8 is slower while 0.81 is similar.
INSTANTIATE_TEST_SUITE_P(Table, GpuVerdictTest,
                         ::testing::Values(Verdict{25, faster("🚀🚀🚀", "25.0", "2400")},
                                           Verdict{20, faster("🚀🚀🚀", "20.0", "1900")},
                                           Verdict{12.34, faster("🚀🚀", "12.3", "1134")},
                                           Verdict{5, faster("🚀", "5.0", "400")},
                                           Verdict{2.5, faster("⚡", "2.5", "150")},
                                           Verdict{1.5, faster("✓", "1.5", "50")},
                                           Verdict{1.0, {SIMILAR}}, Verdict{0.81, {SIMILAR}},
                                           Verdict{0.8, {SLOWER, SLOWER_TIP}}, Verdict{0.1, {SLOWER, SLOWER_TIP}}));

TEST(GpuTestTextsTest, FormatsCountsLabelsAndMarks) {
  EXPECT_EQ(gpu_test::withThousands(10), "10");
  EXPECT_EQ(gpu_test::withThousands(1000), "1,000");
  EXPECT_EQ(gpu_test::withThousands(1234567), "1,234,567");
  EXPECT_EQ(gpu_test::testButtonLabel(10), "Test 10 Particles");
  EXPECT_EQ(gpu_test::testButtonLabel(1000), "Test 1,000");
  EXPECT_EQ(gpu_test::testButtonLabel(10000), "Test 10,000");
  // The mark has its own limits: 0.99 already gets the snail, although verdictLines calls even
  // 0.81 similar.
  EXPECT_EQ(gpu_test::speedMark(0.99), "🐌");
  EXPECT_EQ(gpu_test::speedMark(1), "✓");
  EXPECT_EQ(gpu_test::speedMark(10), "🚀🚀");
  EXPECT_EQ(gpu_test::colourOf(LogKind::Info), (gpu_test::LineColour{156, 220, 254, 0.9}));
  EXPECT_EQ(gpu_test::colourOf(LogKind::Comparison), (gpu_test::LineColour{0xfb, 0xbf, 0x24, 1}));
  EXPECT_EQ(gpu_test::readyLines(),
            (std::vector<LogLine>{{LogKind::Success, "🎮 GPU Acceleration Comparison Ready!"},
                                  {LogKind::Info, "Click a button to compare CPU vs GPU performance"},
                                  {LogKind::Warning, "💡 Tip: GPU works best with 1,000+ particles"},
                                  {LogKind::Comparison, RULE51}}));
  // size() counts bytes, and the line character takes three in UTF-8, so the rule is 153 bytes
  // long for 51 characters.
  EXPECT_EQ(RULE51.size(), 51 * std::string("━").size());
}

TEST(GpuTestTextsTest, BenchmarkLinesAlignTheirNumbers) {
  // 12.5 / 2.5 = 5.0, an improvement of 400%. The count is padded to six characters and the times
  // are padded as well, so that the blocks of a benchmark line up under each other.
  EXPECT_EQ(gpu_test::benchmarkLines(10000, 12.5, 2.5),
            (std::vector<LogLine>{{LogKind::Warning, "🚀 10,000 particles:"},
                                  {LogKind::Info, "     CPU:   12.50ms"},
                                  {LogKind::Success, "     GPU:    2.50ms"},
                                  {LogKind::Comparison, "     Result: 5.0x faster (400% improvement)"},
                                  {LogKind::Info, ""}}));
  // The ratio is 0.01 / 1.25 = 0.008, and the result line still speaks of similar speed: the
  // benchmark does not use the slower verdict of a single test here.
  EXPECT_EQ(gpu_test::benchmarkLines(100, 0.01, 1.25),
            (std::vector<LogLine>{{LogKind::Warning, "🐌    100 particles:"},
                                  {LogKind::Info, "     CPU:    0.01ms"},
                                  {LogKind::Success, "     GPU:    1.25ms"},
                                  {LogKind::Info, "     Result: Similar speed (GPU overhead)"},
                                  {LogKind::Info, ""}}));
  EXPECT_EQ(gpu_test::benchmarkFailureLines(500, "GPU compute not initialized"),
            (std::vector<LogLine>{{LogKind::Error, "     500 particles → ERROR: GPU compute not initialized"}}));
}

// A run against a scripted GPU call and a clock that moves 1 ms per reading
// (so the page step takes 1 ms and the GPU call `gpuMs`).
struct ScriptedRun {
  double now = 0;
  // May be below 1: if the reading before the call gives t, the call moves the clock to t - 0.75
  // and the next reading gives t + 0.25, a measured 0.25 ms.
  double gpuMs = 0.25;
  std::vector<CommandResult> answers;  // one per call, in order; then success
  std::vector<Json> calls;
  std::vector<LogLine> lines;
  // The callbacks capture `this`, so a ScriptedRun has to stay where it was built; a copy would go
  // on writing to the original's members.
  GpuTestRun run{[this](const Json& args, GpuTestRun::Completion done) {
                   calls.push_back(args);
                   now += gpuMs - 1;  // the reading after the call adds the other 1 ms
                   const std::size_t i = calls.size() - 1;
                   // Completes before the call returns, so a whole run is over when runTest or
                   // runBenchmark comes back. Calls beyond the scripted answers succeed and hand
                   // back their own particles.
                   done(i < answers.size() ? answers[i] : CommandResult::success(args["particlesData"]));
                 },
                 [this](const LogLine& line) { lines.push_back(line); }, [this] { return now += 1; }, 7};
};

TEST(GpuTestRunTest, ATestLogsBothTimesAndTheVerdict) {
  ScriptedRun s;
  bool finished = false;
  s.run.runTest(1000, [&] { finished = true; });
  // Can be checked without waiting, because the scripted call answers at once.
  EXPECT_TRUE(finished);
  EXPECT_FALSE(s.run.isRunning());
  ASSERT_EQ(s.calls.size(), 1u);
  EXPECT_EQ(particleDataFromJson(s.calls[0]["particlesData"]).size(), 1000u);
  // Compared as floats on purpose: 0.016f widened to double is not equal to the double 0.016.
  EXPECT_EQ(s.calls[0]["deltaTime"], 0.016f);
  EXPECT_EQ(s.calls[0]["gravity"], 800.0f);
  EXPECT_EQ(s.calls[0]["damping"], 0.99f);
  // The page step takes 1 ms and the call 0.25 ms, so the verdict is 1 / 0.25 = 4.0 times, or 300%
  // more.
  EXPECT_EQ(s.lines, (std::vector<LogLine>{
                         {LogKind::Info, RULE51},
                         {LogKind::Warning, "🧪 Testing 1,000 particles..."},
                         {LogKind::Info, "📊 CPU (current method):"},
                         {LogKind::Info, "   ⏱️  Time: 1.00ms"},
                         {LogKind::Info, "🎮 GPU Acceleration (Vulkan compute in the host):"},
                         {LogKind::Success, "   ⏱️  Time: 0.25ms"},
                         {LogKind::Info, ""},
                         {LogKind::Comparison, "⚡ GPU is 4.0x FASTER (300% improvement)"},
                         {LogKind::Success, "💡 That means you can handle 4.0x more particles at the same speed!"},
                         {LogKind::Info, RULE51},
                     }));
}

TEST(GpuTestRunTest, AFailedCallLogsTheError) {
  ScriptedRun s;
  s.answers = {CommandResult::failure("Failed to initialize GPU: Failed to find suitable GPU adapter")};
  s.run.runTest(10);
  // The rule, the title, the CPU heading and time, the GPU heading and then the error. After a
  // failure neither a verdict nor a closing rule follows.
  ASSERT_EQ(s.lines.size(), 6u);
  EXPECT_EQ(s.lines.back(),
            (LogLine{LogKind::Error, "❌ Error: Failed to initialize GPU: Failed to find suitable GPU adapter"}));
}

TEST(GpuTestRunTest, TheBenchmarkWarmsUpOnceAndGoesOnAfterAFailure) {
  ScriptedRun s;
  s.gpuMs = 2;
  // The warm-up answers, the 100-particle call fails, the rest succeed.
  s.answers = {CommandResult::success(Json::array()), CommandResult::failure("Failed to map buffer: device lost")};
  bool finished = false;
  s.run.runBenchmark([&] { finished = true; });
  EXPECT_TRUE(finished);
  // One warm-up and five measured sizes. The failure at 100 particles must not keep the later
  // sizes from being sent.
  ASSERT_EQ(s.calls.size(), 6u);
  EXPECT_EQ(particleDataFromJson(s.calls[0]["particlesData"]).size(), 10u);  // the warm-up
  const std::vector<std::size_t> sizes = {100, 500, 1000, 5000, 10000};
  for (std::size_t i = 0; i < sizes.size(); ++i) EXPECT_EQ(particleDataFromJson(s.calls[i + 1]["particlesData"]).size(), sizes[i]);

  // Four heading lines and then at once the failure of the 100-particle call: the warm-up leaves
  // no line in the log.
  const std::vector<LogLine> head(s.lines.begin(), s.lines.begin() + 5);
  EXPECT_EQ(head, (std::vector<LogLine>{{LogKind::Warning, "📊 PERFORMANCE COMPARISON: CPU vs GPU"},
                                        {LogKind::Info, RULE60},
                                        {LogKind::Info, "Testing different particle counts to show GPU advantages..."},
                                        {LogKind::Info, ""},
                                        {LogKind::Error, "     100 particles → ERROR: Failed to map buffer: device lost"}}));
  const std::vector<LogLine> next(s.lines.begin() + 5, s.lines.begin() + 10);
  // 1 ms is the page step on the scripted clock and 2 ms is gpuMs, so the block can be built with
  // the function tested above.
  EXPECT_EQ(next, gpu_test::benchmarkLines(500, 1, 2));
  const std::vector<LogLine> tail(s.lines.end() - 6, s.lines.end());
  EXPECT_EQ(tail, (std::vector<LogLine>{{LogKind::Info, RULE60},
                                        {LogKind::Warning, "💡 KEY TAKEAWAY:"},
                                        {LogKind::Info, "   • GPU is slower for small particle counts (< 500)"},
                                        {LogKind::Success, "   • GPU shines with 1,000+ particles (up to 20x faster!)"},
                                        {LogKind::Success, "   • More particles = bigger GPU advantage"},
                                        {LogKind::Info, RULE60}}));
  // Five lines up to the failure, four successful sizes with five lines each and six closing
  // lines: 31.
  EXPECT_EQ(s.lines.size(), 5u + 4 * 5 + 6);
}

// The lower limits of x, y, vx and life are included and the upper ones are not. For vy it is the
// other way round, from just above -200 up to and including 0, so no particle starts out falling.
TEST(GpuTestRunTest, TestParticlesStayInTheirRanges) {
  std::mt19937 random(3);
  for (const ParticleData& p : gpu_test::makeParticles(2000, random)) {
    EXPECT_TRUE(p.x >= 0 && p.x < 1000 && p.y >= 0 && p.y < 600) << p.x << "," << p.y;
    EXPECT_TRUE(p.vx >= -50 && p.vx < 50 && p.vy <= 0 && p.vy > -200) << p.vx << "," << p.vy;
    EXPECT_TRUE(p.life >= 0 && p.life < 3 && p.age == 0);
  }
}

}  // namespace
}  // namespace tival
