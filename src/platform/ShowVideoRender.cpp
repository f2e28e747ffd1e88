/*
 * Renders a range of a show into a WebM video, or a single frame of it into a still image. The
 * file-based entry decodes the song, loads the show with the song's duration and hands both to the
 * in-memory renderer. That one checks the request, opens the writer and then, frame by frame,
 * advances the show, composes the picture, encodes it and adds the matching stretch of sound. The
 * still uses the same stepping and composition without a writer. Video errors come back as text in
 * the result, and `ok` turns true only after the writer has finished.
 */
#include "platform/ShowVideoRender.h"

#include <QPainter>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>

#include "cli/FountainCommands.h"
#include "document/State.h"
#include "document/TimeFormat.h"
#include "platform/FfmpegDecoder.h"
#include "platform/WebmWriter.h"
#include "simulator/FrameRenderer.h"
#include "util/AtomicFile.h"
#include "video/ShowFrames.h"
#include "audio/SongRules.h"

namespace tival {
namespace {

using Clock = std::chrono::steady_clock;
double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

}  // namespace

bool parseVideoSize(const std::string& text, int& width, int& height) {
  const std::size_t x = text.find('x');
  // Both sides of the first 'x' need at least one character, and a second 'x' fails the digit test
  // below. Eleven characters leave at most nine digits for one side, as in "1x123456789", so
  // std::stoi stays within an int. On failure the outputs are left untouched.
  if (x == std::string::npos || x == 0 || x + 1 >= text.size() || text.size() > 11) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (i != x && !std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  width = std::stoi(text.substr(0, x));
  height = std::stoi(text.substr(x + 1));
  return true;
}

std::string checkVideoSize(int width, int height) {
  if (width < MIN_VIDEO_WIDTH || width > MAX_VIDEO_WIDTH || height < MIN_VIDEO_HEIGHT || height > MAX_VIDEO_HEIGHT)
    return "the video size must be from " + std::to_string(MIN_VIDEO_WIDTH) + "x" + std::to_string(MIN_VIDEO_HEIGHT) +
           " to " + std::to_string(MAX_VIDEO_WIDTH) + "x" + std::to_string(MAX_VIDEO_HEIGHT);
  if (width % 2 || height % 2) return "the video size must be even in both directions";
  return "";
}

double videoViewScale(int width, int height) {
  // For 1920x1080 this is min(1920 / 1600, 1080 / 450) = min(1.2, 2.4) = 1.2, so the width
  // decides; 1280x720 gives 0.8.
  return std::min(width / static_cast<double>(FrameRenderer::VIEW_WIDTH),
                  height / static_cast<double>(FrameRenderer::VIEW_HEIGHT));
}

QImage composeVideoFrame(const FrameBuffer& view, int width, int height) {
  QImage picture(width, height, QImage::Format_RGB32);
  picture.fill(Qt::black);
  const double s = videoViewScale(width, height);
  // At 1920x1080 the scale 1.2 makes the view 1920x540, placed at x = 0 and y = 270. Rounding
  // instead of truncating keeps a tiny floating-point shortfall from costing a pixel, which would
  // also miss the direct copy below.
  const int w = static_cast<int>(std::lround(FrameRenderer::VIEW_WIDTH * s));
  const int h = static_cast<int>(std::lround(FrameRenderer::VIEW_HEIGHT * s));
  // Wraps the renderer's pixels without copying them, so `view` must stay unchanged until the
  // picture is filled.
  const QImage frame(reinterpret_cast<const uchar*>(view.pixels()), view.width(), view.height(), view.width() * 4,
                     QImage::Format_RGB32);
  const int x = (width - w) / 2, y = (height - h) / 2;
  // The sizes match when the view was drawn at the video's own scale. For 1280x720 the renderer
  // draws at 1, so a 1600x450 view is reduced to 1280x360 in the other branch.
  if (frame.width() == w && frame.height() == h) {
    // Drawn at the picture's scale: copied row by row.
    for (int row = 0; row < h; ++row)
      std::copy_n(reinterpret_cast<const std::uint32_t*>(frame.constScanLine(row)), w,
                  reinterpret_cast<std::uint32_t*>(picture.scanLine(y + row)) + x);
  } else {
    QPainter p(&picture);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRect(x, y, w, h), frame);
  }
  return picture;
}

namespace {

std::string loadShow(const std::string& path, std::optional<double> duration, State& state) {
  // The loader reports an error as an optional; here an empty string stands for success, as in
  // checkVideoSize.
  if (auto why = loadShowFile(path, duration, state)) return *why;
  return "";
}

}  // namespace

VideoRenderResult renderShowVideo(const VideoRenderRequest& r,
                                  const std::function<bool(double fraction)>& progress,
                                  const std::function<void(std::int64_t n, const QImage& picture)>& frameTap) {
  VideoRenderResult result;
  // Rate and size are checked before the song is read, so a bad request fails before the slow
  // decoding. renderStateVideo repeats the checks because it can be called directly.
  if (r.fps != 30 && r.fps != 60) {
    result.error = "the frame rate must be 30 or 60";
    return result;
  }
  if (auto why = checkVideoSize(r.width, r.height); !why.empty()) {
    result.error = why;
    return result;
  }
  // The song first: its length is the show's.
  std::optional<SampleBuffer> song;
  if (r.songPath) {
    std::string bytes, why;
    if (!readWholeFile(*r.songPath, MAX_SONG_FILE_BYTES, bytes, &why)) {
      result.error = "cannot read the song: " + why;
      return result;
    }
    // The whole song is decoded even for a short range, because its full duration is passed to the
    // show loader.
    DecodeResult decoded = FfmpegDecoder::decode(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    // A decode that gives no samples and one that gives zero length both count as failures; the
    // decoder's own text is used when there is one.
    if (!decoded.samples || decoded.samples->length() == 0) {
      result.error = "the song cannot be decoded: " + (decoded.error.empty() ? "no sound in it" : decoded.error);
      return result;
    }
    song = std::move(decoded.samples);
  }
  State show;
  const std::optional<double> songDuration = song ? std::optional<double>(song->durationSec()) : std::nullopt;
  if (auto why = loadShow(r.showPath, songDuration, show); !why.empty()) {
    result.error = why;
    return result;
  }
  // The renderer borrows the song through a plain pointer; the local optional keeps it alive until
  // the call returns.
  return renderStateVideo(show, song ? &*song : nullptr, r, progress, frameTap);
}

VideoRenderResult renderStateVideo(State& show, const SampleBuffer* song, const VideoRenderRequest& r,
                                   const std::function<bool(double fraction)>& progress,
                                   const std::function<void(std::int64_t n, const QImage& picture)>& frameTap) {
  const auto started = Clock::now();
  VideoRenderResult result;
  // Returns a copy of the result as it stands, so a failure after the writer was opened still
  // carries the codec name and the times measured so far.
  auto fail = [&result](std::string why) {
    result.error = std::move(why);
    return result;
  };
  if (r.fps != 30 && r.fps != 60) return fail("the frame rate must be 30 or 60");
  if (auto why = checkVideoSize(r.width, r.height); !why.empty()) return fail(why);
  if (!std::isfinite(r.fromSec) || r.fromSec < 0) return fail("the start time must be 0 or later");
  // Without an explicit end the range runs to the song's end, or for a silent video to the grid's
  // last column, converted to seconds by COLS_PER_SEC.
  const double end = r.toSec.value_or(song ? song->durationSec() : show.gridEls.cols() / double(COLS_PER_SEC));
  if (!std::isfinite(end) || end <= r.fromSec) return fail("the range to render is empty");
  // Rounds to the nearest whole frame: 10.01 s at 30 fps is 300.3 and gives 300 frames, while 0.01
  // s is 0.3 and gives 0, which is refused below.
  const std::int64_t frames = std::llround((end - r.fromSec) * r.fps);
  if (frames <= 0) return fail("the range to render is shorter than one frame");

  WebmWriter::Settings settings;
  settings.width = r.width;
  settings.height = r.height;
  // One time base unit is one frame, which is why the frame number `n` can be passed to addFrame
  // as it is.
  settings.timeBase = r.fps;
  settings.frameRate = r.fps;
  settings.withAudio = song != nullptr;
  std::string why;
  auto writer = WebmWriter::open(r.outputPath, settings, &why);
  if (!writer) return fail(why);
  result.codec = writer->videoCodecName();

  const double scale = videoViewScale(r.width, r.height);
  // The drawing scale does not go below 1; smaller pictures are shrunk afterwards in
  // composeVideoFrame.
  ShowFrames showFrames(show, r.fromSec, r.fps, std::max(1.0, scale));
  const std::int64_t firstSample = song ? std::llround(r.fromSec * song->sampleRate) : 0;
  std::vector<const float*> planes;
  for (std::int64_t n = 0; n < frames; ++n) {
    // Each call moves the show on by one frame, so it must run exactly once for each `n`.
    const FrameBuffer& view = showFrames.next();
    auto t = Clock::now();
    const QImage picture = composeVideoFrame(view, r.width, r.height);
    result.composeSec += since(t);
    if (frameTap) frameTap(n, picture);
    t = Clock::now();
    bool ok = writer->addFrame(reinterpret_cast<const std::uint32_t*>(picture.constBits()),
                               static_cast<int>(picture.bytesPerLine()), n, &why);
    if (ok && song) {
      // This frame's stretch of the song, counted from the range's start so
      // that rounding never accumulates.
      const std::int64_t a = firstSample + n * song->sampleRate / r.fps;
      // The end of one stretch is computed like the start of the next, so there is no gap or
      // overlap. At 22050 Hz and 60 fps a frame lasts 367.5 samples, and the stretches come out as
      // 0 to 367, then 367 to 735.
      const std::int64_t b = firstSample + (n + 1) * song->sampleRate / r.fps;
      const std::int64_t length = static_cast<std::int64_t>(song->length());
      // Past the song's end both limits become `length`, so nothing is added and the remaining
      // frames carry a picture only.
      const std::int64_t from = std::min(a, length), to = std::min(b, length);
      if (to > from) {
        planes.clear();
        // The pointers aim straight into the song's channels at the stretch's first sample, so the
        // song must not change during the call.
        for (const auto& channel : song->channels) planes.push_back(channel.data() + from);
        ok = writer->addAudio(planes.data(), false, song->channelCount(), song->sampleRate,
                              static_cast<int>(to - from), &why);
      }
    }
    result.encodeSec += since(t);
    if (!ok) return fail(why);
    // Counting n + 1 makes the last report exactly 1. Returning false cancels even then, because
    // the file has not been finished yet.
    if (progress && !progress(static_cast<double>(n + 1) / frames)) {
      writer->abandon();
      return fail("cancelled");
    }
  }
  // Finishing the file counts as encoding time, and `ok` must wait for it because it can still
  // fail.
  const auto t = Clock::now();
  if (!writer->finish(&why)) return fail(why);
  result.encodeSec += since(t);
  result.ok = true;
  result.frames = frames;
  // Comes from the whole frames written, not from the requested range: the 10.01 s example above
  // gives 10 s.
  result.videoSeconds = static_cast<double>(frames) / r.fps;
  result.stepSec = showFrames.stepSeconds();
  result.drawSec = showFrames.drawSeconds();
  result.totalSec = since(started);
  return result;
}

std::optional<QImage> renderShowStill(const std::string& showPath, double fromSec, int fps, std::int64_t n, int width,
                                      int height, std::string* error) {
  State show;
  if (auto why = loadShow(showPath, std::nullopt, show); !why.empty()) {
    if (error) *error = why;
    return std::nullopt;
  }
  ShowFrames frames(show, fromSec, fps, std::max(1.0, videoViewScale(width, height)));
  const FrameBuffer* view = nullptr;
  // Frames are reached only by stepping, so the cost grows with `n`: frame 300 takes 301 steps.
  // `n` must be 0 or more, since this loop is what sets `view`.
  for (std::int64_t i = 0; i <= n; ++i) view = &frames.next();
  return composeVideoFrame(*view, width, height);
}

}  // namespace tival
