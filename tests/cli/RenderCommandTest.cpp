// `tival render`: stills of the fountain without a display.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "cli/CliCommands.h"
#include "cli/RenderCommand.h"

namespace tival {
namespace {

// Counts pixels that reach all three minimums. A minimum of 0 lets any value of that channel pass,
// so (150, 0, 0) finds red water but would count white as well.
int brightPixels(const QImage& image, int minRed, int minGreen, int minBlue) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      n += qRed(p) >= minRed && qGreen(p) >= minGreen && qBlue(p) >= minBlue ? 1 : 0;
    }
  }
  return n;
}

TEST(RenderCommand, WritesAStillOfTheLitFountain) {
  QTemporaryDir dir;
  const std::string out = dir.filePath("still.png").toStdString();
  // Ring 5 of every module at level 5, module 4 lit red on both sides.
  const int status = runRenderCommand(
      {"--commands", "005-021 005-037 304-FF0000 312-FF0000", "--seconds", "1", "-o", out});
  ASSERT_EQ(status, 0);
  const QImage image(QString::fromStdString(out));
  // The frame size when no --scale is given.
  ASSERT_EQ(image.size(), QSize(1600, 450));
  // Red water in module 4's light around x = 800, nothing lit far from it
  // (the other modules are dark).
  const QImage centre = image.copy(760, 100, 80, 290);
  const QImage left = image.copy(200, 100, 80, 290);
  EXPECT_GT(brightPixels(centre, 150, 0, 0), 100);
  EXPECT_EQ(brightPixels(left, 100, 100, 100), 0);
  // The sky's grey is far below 100, so the background cannot be counted as lit.
  EXPECT_EQ(brightPixels(left, 100, 0, 0), 0);
  // The sky: grey 33 at the top.
  EXPECT_NEAR(qRed(image.pixel(5, 0)), 33, 1);
}

TEST(RenderCommand, ScaleMultipliesTheFrameAndLightsAndWavesApply) {
  QTemporaryDir dir;
  const std::string out = dir.filePath("wave.png").toStdString();
  const int status = runRenderCommand(
      {"--commands", "", "--light", "Back Row=#0000FF", "--wave",
       R"({"action1":{"modules":[],"group":"all","direction":"both","action":"wave"},)"
       R"("action2":{"modules":[],"group":null,"action":"wave"},"duration":5.3,"hold":0.2})",
       "--seconds", "1.5", "--scale", "2", "--lod", "240", "-o", out});
  ASSERT_EQ(status, 0);
  const QImage image(QString::fromStdString(out));
  // A scale of 2 doubles both sides of the 1600 × 450 frame.
  ASSERT_EQ(image.size(), QSize(3200, 900));
  // Curtain drops under the blue back-row wash.
  EXPECT_GT(brightPixels(image, 0, 0, 150), 200);
}

TEST(RenderCommand, RefusesBadArgumentsWithoutWritingAFile) {
  QTemporaryDir dir;
  const std::string out = dir.filePath("bad.png").toStdString();
  // Each of the rows with an output path has one fault, so the refusal can be traced to it. All
  // are argument errors with status 2, even the wave text that is not JSON.
  const std::vector<std::vector<std::string>> bad = {
      {"-o", out},                                        // no commands
      {"--commands", "005-021"},                          // no output
      {"--commands", "005-021", "--lod", "90", "-o", out},
      {"--commands", "005-021", "--lod", "abc", "-o", out},
      {"--commands", "005-021", "--seconds", "-1", "-o", out},
      {"--commands", "005-021", "--scale", "0.5", "-o", out},
      {"--commands", "005-021", "--wave", "{not json", "-o", out},
      {"--commands", "005-021", "--light", "Back Row", "-o", out},
      {"--commands", "005-021", "--frobnicate", "-o", out},
      {"--commands"},
  };
  for (const auto& args : bad) {
    EXPECT_EQ(runRenderCommand(args), 2) << args.size();
    // Checked after each run because all rows share one path: a file left by one would hide which
    // row wrote it.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(out)));
  }
}

// A show previewed at a time: levels and lights set before that time are in
// force, those set later are not.
TEST(RenderCommand, PreviewsAShowAtTheGivenTime) {
  QTemporaryDir dir;
  const QString show = dir.filePath("show.fountain");
  {
    // The braces around this file close it before rendering starts, so its buffered bytes are on
    // disk when the command reads it.
    QFile f(show);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Column 20 is 2.0 s at ten columns per second. Both sides of the ring get water and both
    // sides of the module get light.
    f.write(R"({"grid": {
      "Ring 5 -> A": {"20": {"water": 5}},
      "Ring 5 -> B": {"20": {"water": 5}},
      "Module 4 - Left Side": {"20": {"color": "#FF0000"}},
      "Module 4 - Right Side": {"20": {"color": "#FF0000"}}},
      "settings": {"durationSec": 10}})");
  }
  const std::string before = dir.filePath("before.png").toStdString();
  const std::string after = dir.filePath("after.png").toStdString();
  ASSERT_EQ(runRenderCommand({show.toStdString(), "--at", "1.5", "--settle", "1", "-o", before}), 0);
  // 2.0 s is exactly where the cells begin, so a cell counts from its own start; at 1.5 s (column
  // 15) it does not yet.
  ASSERT_EQ(runRenderCommand({show.toStdString(), "--at", "2.0", "--settle", "1", "-o", after}), 0);
  const QImage dark(QString::fromStdString(before)), lit(QString::fromStdString(after));
  ASSERT_EQ(lit.size(), QSize(1600, 450));
  EXPECT_EQ(brightPixels(dark.copy(760, 100, 80, 290), 150, 0, 0), 0);
  EXPECT_GT(brightPixels(lit.copy(760, 100, 80, 290), 150, 0, 0), 100);

  const std::string out = dir.filePath("x.png").toStdString();
  // A 10 s show has no column at 10.0, so the end is exclusive. 1e9 s would be column 10^10, above
  // the 2147483647 a 32-bit int can hold, so the range must be tested before any conversion to
  // int.
  const std::vector<std::vector<std::string>> bad = {
      {show.toStdString(), "-o", out},                                      // no --at
      {show.toStdString(), "--at", "10.0", "-o", out},                      // past the end
      {show.toStdString(), "--at", "1e9", "-o", out},                       // past any int column
      {show.toStdString(), "--at", "1e300", "-o", out},
      {show.toStdString(), "--at", "1", "--commands", "005-021", "-o", out},
      {"--commands", "005-021", "--at", "1", "-o", out},                    // --at without a show
  };
  for (const auto& args : bad) EXPECT_EQ(runRenderCommand(args), 2) << args[1];
  // A show that cannot be read is status 1, unlike the argument errors above.
  EXPECT_EQ(runRenderCommand({dir.filePath("missing.fountain").toStdString(), "--at", "1", "-o", out}), 1);
  EXPECT_FALSE(QFile::exists(QString::fromStdString(out)));
}

// Codes the simulator passes over still render (as in the editor) but each
// is named on standard error, so a typo shows.
TEST(RenderCommand, NamesEveryCommandTheSimulatorIgnores) {
  QTemporaryDir dir;
  const std::string out = dir.filePath("typo.png").toStdString();
  testing::internal::CaptureStderr();
  // 005-021 and 312-FF0000 are good commands around the bad ones, so the check also shows that
  // valid codes draw no message.
  const int status = runRenderCommand(
      {"--commands", "005-021 304-GGHHII 123-456 junk 033-999 099-001 701-x 312-FF0000", "--seconds", "0", "-o", out});
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 0);
  const char* lines[] = {
      "tival render: ignored \"304-GGHHII\": \"GGHHII\" is not a colour RRGGBB\n",
      "tival render: ignored \"123-456\": code 123 is not one the simulator knows\n",
      "tival render: ignored \"junk\" is not a command (CODE-VALUE)\n",
      "tival render: ignored \"033-999\": value \"999\" is not one its code takes\n",
      "tival render: ignored \"099-001\": value \"001\" is not one its code takes\n",
      "tival render: ignored \"701-x\": value \"x\" is not one its code takes\n",
  };
  std::string expected;
  for (const char* line : lines) expected += line;
  // The complete text is compared: one line for each ignored command, in the order given, and
  // nothing more.
  EXPECT_EQ(err, expected);
}

// The still is written whole: when the disk fills up (a file size limit
// here), the previous file stays as it was.
TEST(RenderCommand, AFailedWriteKeepsThePreviousStill) {
  QTemporaryDir dir;
  const std::string out = dir.filePath("still.png").toStdString();
  // Longer than the 512-byte limit set below and easy to recognise, so a truncated or partly
  // overwritten file would show.
  const QByteArray previous(20000, 'p');
  {
    QFile f(QString::fromStdString(out));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(previous);
  }
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  // Going over the limit raises SIGXFSZ, which ends the process by default. With the signal
  // ignored, the write fails with an error the command can report.
  const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  // Lowers just the soft limit; the hard one stays, so the old value can be put back without
  // privileges. The limit covers the whole process and is restored before the checks.
  small.rlim_cur = 512;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  testing::internal::CaptureStderr();
  const int status = runRenderCommand({"--commands", "005-021 304-FF0000", "--seconds", "0", "-o", out});
  const std::string err = testing::internal::GetCapturedStderr();
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(status, 1);
  EXPECT_NE(err.find("could not write"), std::string::npos) << err;
  QFile f(QString::fromStdString(out));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), previous);
  // Hidden files are listed too, since a temporary file may have a name that starts with a dot.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1) << "no temporary left";
}

TEST(RenderCommand, IsListedAmongTheCommandLineTools) {
  bool isListed = false;
  // Converting to std::string compares the text of the name rather than two pointers.
  for (const CliCommand& c : cliCommands()) isListed = isListed || std::string(c.name) == "render";
  EXPECT_TRUE(isListed);
}

}  // namespace
}  // namespace tival
