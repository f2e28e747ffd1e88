#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace tival {

// Writes a WebM video (VP9, or VP8 where this FFmpeg has no VP9 encoder)
// with an optional Opus sound track, streaming the encoded packets to a
// temporary file beside the target; `finish` renames it to the target, so
// the target only ever holds a whole video (a previous file of that name
// survives a failure, and nothing half-written is left under it).
class WebmWriter {
 public:
  struct Settings {
    int width = 1920;
    int height = 1080;
    // Frame times are counted in 1/timeBase seconds: the frame rate for a
    // video of evenly spaced frames, 1000 for frames timed in milliseconds.
    int timeBase = 30;
    int frameRate = 30;  // the nominal rate the encoder plans for
    std::int64_t videoBitRate = 20'000'000;
    bool withAudio = true;
    int audioBitRate = 192'000;
  };

  // Nothing when the file or an encoder cannot be set up (`error` says why).
  static std::unique_ptr<WebmWriter> open(const std::string& target, const Settings& settings, std::string* error);
  ~WebmWriter();  // abandons an unfinished file

  // One frame of 0xffRRGGBB words (width × height, `stride` bytes per row)
  // shown from time `pts` (in 1/timeBase s) on; times must increase.
  bool addFrame(const std::uint32_t* pixels, int stride, std::int64_t pts, std::string* error);
  // Sound, appended after what came before: `frames` sample frames at
  // `rate` Hz of `channels` channels, planar (one array per channel) or
  // interleaved (`planes[0]` only). It is converted to 48 kHz stereo.
  bool addAudio(const float* const* planes, bool interleaved, int channels, int rate, int frames, std::string* error);
  // Sound samples written so far, at 48 kHz.
  std::int64_t audioSamplesWritten() const;

  // Flushes the encoders, closes the file and moves it to the target.
  bool finish(std::string* error);
  // Stops and removes the temporary file.
  void abandon();

  const char* videoCodecName() const;
  const std::string& temporaryPath() const;

  struct Impl;

 private:
  explicit WebmWriter(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace tival
