// `tival render`: stills of the fountain without a display.
#include <gtest/gtest.h>

#include <QImage>
#include <QFile>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "cli/CliCommands.h"
#include "cli/RenderCommand.h"

namespace tival {
namespace {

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
  ASSERT_EQ(image.size(), QSize(1600, 450));
  // Red water in module 4's light around x = 800, nothing lit far from it
  // (the other modules are dark).
  const QImage centre = image.copy(760, 100, 80, 290);
  const QImage left = image.copy(200, 100, 80, 290);
  EXPECT_GT(brightPixels(centre, 150, 0, 0), 100);
  EXPECT_EQ(brightPixels(left, 100, 100, 100), 0);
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
  ASSERT_EQ(image.size(), QSize(3200, 900));
  // Curtain drops under the blue back-row wash.
  EXPECT_GT(brightPixels(image, 0, 0, 150), 200);
}

TEST(RenderCommand, RefusesBadArgumentsWithoutWritingAFile) {
  QTemporaryDir dir;
  const std::string out = dir.filePath("bad.png").toStdString();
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
    EXPECT_FALSE(QFile::exists(QString::fromStdString(out)));
  }
}

// A show previewed at a time: levels and lights set before that time are in
// force, those set later are not.
TEST(RenderCommand, PreviewsAShowAtTheGivenTime) {
  QTemporaryDir dir;
  const QString show = dir.filePath("show.fountain");
  {
    QFile f(show);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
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
  ASSERT_EQ(runRenderCommand({show.toStdString(), "--at", "2.0", "--settle", "1", "-o", after}), 0);
  const QImage dark(QString::fromStdString(before)), lit(QString::fromStdString(after));
  ASSERT_EQ(lit.size(), QSize(1600, 450));
  EXPECT_EQ(brightPixels(dark.copy(760, 100, 80, 290), 150, 0, 0), 0);
  EXPECT_GT(brightPixels(lit.copy(760, 100, 80, 290), 150, 0, 0), 100);

  const std::string out = dir.filePath("x.png").toStdString();
  const std::vector<std::vector<std::string>> bad = {
      {show.toStdString(), "-o", out},                                      // no --at
      {show.toStdString(), "--at", "10.0", "-o", out},                      // past the end
      {show.toStdString(), "--at", "1", "--commands", "005-021", "-o", out},
      {"--commands", "005-021", "--at", "1", "-o", out},                    // --at without a show
  };
  for (const auto& args : bad) EXPECT_EQ(runRenderCommand(args), 2) << args[1];
  EXPECT_EQ(runRenderCommand({dir.filePath("missing.fountain").toStdString(), "--at", "1", "-o", out}), 1);
  EXPECT_FALSE(QFile::exists(QString::fromStdString(out)));
}

TEST(RenderCommand, IsListedAmongTheCommandLineTools) {
  bool isListed = false;
  for (const CliCommand& c : cliCommands()) isListed = isListed || std::string(c.name) == "render";
  EXPECT_TRUE(isListed);
}

}  // namespace
}  // namespace tival
