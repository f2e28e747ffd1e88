// Frame-exact show videos: `tival render-video` and the still of one of
// its frames.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <fstream>
#include <sstream>

#include "cli/RenderVideoCommand.h"
#include "platform/FfmpegDecoder.h"
#include "platform/ShowVideoRender.h"
#include "simulator/CapsuleRasteriser.h"
#include "support/VideoProbe.h"
#include "support/WavWriter.h"
#include "util/AtomicFile.h"

namespace tival {
namespace {

const std::string SHOW = std::string(TIVAL_TEST_DATA) + "/golden/shows/random-1.fountain";

// Pixels of clearly coloured light (water lit by the show's lights).
int colouredPixels(const QImage& image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      n += std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 60;
    }
  return n;
}

std::string readAll(const std::string& path) {
  std::string text;
  readWholeFile(path, 1ull << 30, text);
  return text;
}

// Gives each test its own temporary folder with a fresh song in it; the folder goes when the
// fixture is destroyed. run() calls the command inside the test process and catches its output, so
// exit status and messages can be checked without starting a program.
class ShowVideoRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    // 3 s of a stereo tone at 44.1 kHz: the video is 90 frames at 30 fps.
    const auto wav = testing::makeWav(44100, 2, 3 * 44100, [](int c, std::size_t i) {
      return 0.3 * std::sin(2 * M_PI * (c ? 660.0 : 440.0) * static_cast<double>(i) / 44100.0);
    });
    song = path("song.wav");
    ASSERT_TRUE(writeFileAtomically(song, std::string(wav.begin(), wav.end())));
  }
  std::string path(const char* name) const { return dir.filePath(name).toStdString(); }
  int run(std::vector<std::string> args, std::string* err = nullptr) {
    std::ostringstream out, errors;
    const int status = runRenderVideo(args, out, errors);
    if (err) *err = errors.str();
    return status;
  }
  QTemporaryDir dir;
  std::string song;
};

TEST_F(ShowVideoRenderTest, EveryFrameIsTheShowAtItsTimeWithTheSongBesideIt) {
  VideoRenderRequest request;
  request.showPath = SHOW;
  request.songPath = song;
  request.width = 640;
  request.height = 360;
  request.outputPath = path("show.webm");
  QImage frame75;
  int tapped = 0;
  // The third argument is called with each finished picture and its number, which lets the test
  // keep one frame without decoding the video.
  const VideoRenderResult result = renderShowVideo(request, {}, [&](std::int64_t n, const QImage& picture) {
    ++tapped;
    // At 30 frames a second, frame 75 is the picture at 2.5 s.
    if (n == 75) frame75 = picture;
  });
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.frames, 90);
  EXPECT_EQ(tapped, 90);
  EXPECT_EQ(result.codec, "VP9");

  // Looks into the written file itself, so the frame count and codecs don't rest on what the
  // renderer reports.
  const test::VideoStreams facts = test::probeVideo(request.outputPath);
  EXPECT_EQ(facts.videoPackets, 90);
  EXPECT_EQ(facts.videoCodec, "vp9");
  EXPECT_EQ(facts.audioCodec, "opus");
  // The sound, decoded again, is the song's length to within a millisecond.
  const std::string bytes = readAll(request.outputPath);
  const DecodeResult sound = FfmpegDecoder::decode(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  ASSERT_TRUE(sound.samples) << sound.error;
  EXPECT_NEAR(sound.samples->durationSec(), 3.0, 0.001);

  // The still of that frame, made in a separate run, is the same picture.
  std::string error;
  const auto still = renderShowStill(SHOW, 0, 30, 75, 640, 360, &error);
  ASSERT_TRUE(still) << error;
  // The images must match pixel for pixel, so a frame may depend only on the show and its time.
  // Wall-clock time or unseeded randomness in the simulation would break this.
  EXPECT_TRUE(*still == frame75);
  // The show's lit water by then, letterboxed: black bars above and below.
  EXPECT_GT(colouredPixels(*still), 100);
  // The 1600 × 450 view scaled by 0.4 is 640 × 180, which leaves 90 black rows above and 90 below;
  // these two pixels are in the outermost rows.
  EXPECT_EQ(still->pixel(320, 0), qRgb(0, 0, 0));
  EXPECT_EQ(still->pixel(320, 359), qRgb(0, 0, 0));
}

TEST_F(ShowVideoRenderTest, ThePictureIsTheViewScaledAndCentred) {
  FrameBuffer view;
  view.resize(1600, 450, 1.2);  // the view drawn at 1.2: 1920 × 540
  // An opaque flat colour, so that each checked pixel is either exactly this or the black of the
  // bars.
  std::fill_n(view.pixels(), 1920 * 540, 0xff336699u);
  const QImage picture = composeVideoFrame(view, 1920, 1080);
  // The width decides the scale: 1920 / 1600 = 1.2.
  EXPECT_DOUBLE_EQ(videoViewScale(1920, 1080), 1.2);
  // The bars are (1080 − 540) / 2 = 270 rows high, so the view covers rows 270 to 809. Checking
  // both sides of each edge catches a shift by a single row.
  EXPECT_EQ(picture.pixel(960, 269), qRgb(0, 0, 0));
  EXPECT_EQ(picture.pixel(960, 270), qRgb(0x33, 0x66, 0x99));
  EXPECT_EQ(picture.pixel(960, 809), qRgb(0x33, 0x66, 0x99));
  EXPECT_EQ(picture.pixel(960, 810), qRgb(0, 0, 0));
}

TEST_F(ShowVideoRenderTest, BadRequestsSayWhyAndLeaveNoFileUnderTheName) {
  const std::string out = path("out.webm");
  // An earlier video stands under the output name, so the end of the test can show that no failed
  // request replaced or removed it.
  ASSERT_TRUE(writeFileAtomically(out, "previous video"));
  const std::string noise = path("noise.mp3");
  ASSERT_TRUE(writeFileAtomically(noise, std::string(5000, '\x5a')));
  // Status 2 is for arguments that are wrong in themselves, 1 for requests that fail once the
  // files or the show's length come into play. Only a part of the message is compared, as some
  // messages also hold a path that changes from run to run.
  const struct {
    std::vector<std::string> args;
    int status;
    const char* says;
  } cases[] = {
      {{SHOW, "--fps", "0", "-o", out}, 2, "--fps must be 30 or 60"},
      {{SHOW, "--size", "10x10", "-o", out}, 2, "--size: the video size must be from 320x180"},
      {{SHOW, "--size", "100000x100000", "-o", out}, 2, "--size"},
      {{SHOW, "--from", "2", "--to", "2", "-o", out}, 2, "--to must be after --from"},
      {{SHOW}, 2, "-o OUT.webm is required"},
      {{SHOW, "--song", path("missing.wav"), "-o", out}, 1, "cannot read the song"},
      {{SHOW, "--song", noise, "-o", out}, 1, "the song cannot be decoded"},
      {{path("missing.fountain"), "-o", out}, 1, "missing.fountain"},
      {{SHOW, "--from", "100000", "-o", out}, 1, "the range to render is empty"},
      {{SHOW, "--to", "0.5", "-o", "/nonexistent-folder/out.webm"}, 1, "cannot write"},
  };
  for (const auto& c : cases) {
    std::string err;
    EXPECT_EQ(run(c.args, &err), c.status) << c.args.back();
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
  }
  EXPECT_EQ(readAll(out), "previous video");
  // An exact count also catches temporary files left under any other name.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path().toStdString()),
                          std::filesystem::directory_iterator()),
            3);  // the song, the noise and the previous video
}

TEST_F(ShowVideoRenderTest, AFullDiskKeepsThePreviousVideo) {
  const std::string out = path("full.webm");
  ASSERT_TRUE(writeFileAtomically(out, "previous video"));
  // A child limited to 256 KiB per file stands for a disk filling up.
  const pid_t child = ::fork();
  // SIGXFSZ is ignored first: its default action would kill the child at the limit, while ignored
  // it lets the write fail with an error the renderer can report.
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{256 * 1024, 256 * 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    VideoRenderRequest request;
    request.showPath = SHOW;
    request.songPath = song;
    request.outputPath = out;
    // The child must leave through _exit: returning from the test would destroy the fixture and
    // with it the folder that the parent still has to inspect.
    const VideoRenderResult result = renderShowVideo(request);
    ::_exit(!result.ok && !result.error.empty() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A child killed by a signal has no exit status of its own, so a normal exit is checked first.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(readAll(out), "previous video");
  for (const auto& entry : std::filesystem::directory_iterator(dir.path().toStdString()))
    EXPECT_EQ(entry.path().filename().string().find(".part-"), std::string::npos) << entry.path();
}

}  // namespace
}  // namespace tival
