#pragma once
#include <QImage>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tival {

class FrameBuffer;

// Frame-exact show videos: a fountain file played frame by frame into the
// simulator (frame n at from + n / fps, however slow the machine), each
// frame drawn by the fountain view's renderer and placed on the video
// picture, the song's decoded sound written sample for sample alongside,
// into a WebM file (VP9 or VP8 with Opus).
struct VideoRenderRequest {
  std::string showPath;
  std::optional<std::string> songPath;  // none: a silent video of the show's length
  double fromSec = 0;
  std::optional<double> toSec;  // default: the song's (or the show's) end
  int fps = 30;
  int width = 1920;
  int height = 1080;
  std::string outputPath;
};

struct VideoRenderResult {
  bool ok = false;
  std::string error;
  std::int64_t frames = 0;
  double videoSeconds = 0;  // frames / fps
  std::string codec;
  // Where the time went (seconds): simulator and columns, drawing, placing
  // the picture, encoding and writing.
  double stepSec = 0, drawSec = 0, composeSec = 0, encodeSec = 0, totalSec = 0;
};

// "1920x1080" into its two numbers (digits only); false for anything else.
bool parseVideoSize(const std::string& text, int& width, int& height);
// The sizes and rates a video may have; "" when fine, else why not.
std::string checkVideoSize(int width, int height);
inline constexpr int MIN_VIDEO_WIDTH = 320, MAX_VIDEO_WIDTH = 7680;
inline constexpr int MIN_VIDEO_HEIGHT = 180, MAX_VIDEO_HEIGHT = 4320;

// The fountain view's picture on a video frame of width × height: scaled by
// s = min(width / 1600, height / 450), centred, black bars on two sides.
// The renderer draws at s (or 1 when s is smaller, then scaled down).
double videoViewScale(int width, int height);
QImage composeVideoFrame(const FrameBuffer& view, int width, int height);

// Renders the request. `progress` gets the fraction done after each frame
// and cancels by returning false. `frameTap` (tests) sees each picture as
// it goes to the encoder.
VideoRenderResult renderShowVideo(const VideoRenderRequest& request,
                                  const std::function<bool(double fraction)>& progress = {},
                                  const std::function<void(std::int64_t n, const QImage& picture)>& frameTap = {});

// The same for a show already in memory (played from a copy's grid) and a
// song already decoded (none: silent); the request's paths other than the
// output are not used.
struct State;
struct SampleBuffer;
VideoRenderResult renderStateVideo(State& show, const SampleBuffer* song, const VideoRenderRequest& request,
                                   const std::function<bool(double fraction)>& progress = {},
                                   const std::function<void(std::int64_t n, const QImage& picture)>& frameTap = {});

// The still of frame `n` of the same video, made the same way.
std::optional<QImage> renderShowStill(const std::string& showPath, double fromSec, int fps, std::int64_t n, int width,
                                      int height, std::string* error);

}  // namespace tival
