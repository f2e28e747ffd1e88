/*
 * Turns a song's bytes into float samples, one vector per channel. A Session reads the bytes
 * through MemoryReader and opens the demuxer and the decoder; probe() stops there and reports the
 * stream's properties. decode() goes on to send packets to the decoder, convert the frames it
 * gives back and append them to a SampleBuffer, which reaches the result only at the very end.
 * FFmpeg failures come back as text in the result's `error`. The caller's bytes are not copied, so
 * they must stay unchanged until the call returns.
 */
#include "platform/FfmpegDecoder.h"
#include "platform/MemoryAvio.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace tival {

// FFmpeg reports recoverable stream oddities on stderr; the program says
// what matters itself.
static const bool quietLibraryLogs = [] {
  // The level belongs to the whole process and is set during static initialization; errors are
  // still printed, warnings are not.
  av_log_set_level(AV_LOG_ERROR);
  return true;
}();
namespace {

std::string avError(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, buf, sizeof buf);
  return buf;
}

// Owns the demuxer, the decoder and the custom I/O of one song.
class Session {
 public:
  // The I/O context opened later keeps the address of reader_, so an open Session must not be
  // moved or copied.
  explicit Session(const std::vector<std::uint8_t>& bytes)
      : reader_{bytes.data(), static_cast<std::int64_t>(bytes.size())} {}
  // Also cleans up after an open() that failed halfway, since members not reached are still null.
  // The format goes before the I/O it reads through.
  ~Session() {
    avcodec_free_context(&codec_);
    if (format_) avformat_close_input(&format_);
    if (io_) {
      // FFmpeg may have replaced the buffer given to it, so the context's current pointer is
      // freed, not the one from open().
      av_freep(&io_->buffer);
      avio_context_free(&io_);
    }
  }

  // Opens the container and the best audio stream's decoder; "" on success.
  std::string open() {
    if (reader_.size == 0) return "the file is empty";
    constexpr int IO_BUFFER = 64 * 1024;
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(IO_BUFFER));
    if (!buffer) return "out of memory";
    io_ = avio_alloc_context(buffer, IO_BUFFER, 0, &reader_, &MemoryReader::read, nullptr, &MemoryReader::seek);
    // Until the context exists nothing else owns the buffer; afterwards the destructor frees both.
    if (!io_) {
      av_free(buffer);
      return "out of memory";
    }
    format_ = avformat_alloc_context();
    if (!format_) return "out of memory";
    format_->pb = io_;
    // Marks the I/O context as the caller's, so avformat_close_input() leaves it for the
    // destructor.
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    if (int err = avformat_open_input(&format_, nullptr, nullptr, nullptr); err < 0) {
      format_ = nullptr;  // freed by avformat_open_input on failure
      return "not a readable audio file (" + avError(err) + ")";
    }
    if (int err = avformat_find_stream_info(format_, nullptr); err < 0)
      return "could not read the stream information (" + avError(err) + ")";
    const AVCodec* decoder = nullptr;
    stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (stream_ < 0 || !decoder) return "the file has no audio stream";
    codec_ = avcodec_alloc_context3(decoder);
    if (!codec_) return "out of memory";
    if (int err = avcodec_parameters_to_context(codec_, format_->streams[stream_]->codecpar); err < 0)
      return avError(err);
    if (int err = avcodec_open2(codec_, decoder, nullptr); err < 0)
      return "could not open the audio decoder (" + avError(err) + ")";
    // decode() relies on this check: it uses channel 0 without asking whether there is one.
    if (codec_->sample_rate <= 0 || codec_->ch_layout.nb_channels <= 0) return "the audio stream has no sample rate";
    return {};
  }

  // Needs a successful open(). The stream's own length comes first, counted in its time base:
  // 441000 ticks of 1/44100 s are 10 s. The container's length, in microseconds, is the fallback,
  // and 0 means unknown.
  double durationSec() const {
    const AVStream* s = format_->streams[stream_];
    if (s->duration != AV_NOPTS_VALUE && s->duration > 0) return s->duration * av_q2d(s->time_base);
    if (format_->duration != AV_NOPTS_VALUE && format_->duration > 0)
      return static_cast<double>(format_->duration) / AV_TIME_BASE;
    return 0;
  }

  AVFormatContext* format() const { return format_; }
  AVCodecContext* codec() const { return codec_; }
  int stream() const { return stream_; }
  // The demuxer's read position, including what it has buffered ahead, and it can move back on a
  // seek; progress built on it is approximate.
  std::int64_t bytesRead() const { return reader_.pos; }
  std::int64_t size() const { return reader_.size; }

 private:
  MemoryReader reader_;
  AVIOContext* io_ = nullptr;
  AVFormatContext* format_ = nullptr;
  AVCodecContext* codec_ = nullptr;
  int stream_ = -1;
};

struct Resampler {
  SwrContext* swr = nullptr;
  ~Resampler() { swr_free(&swr); }
};

}  // namespace

SongProbe FfmpegDecoder::probe(const std::vector<std::uint8_t>& bytes) {
  SongProbe result;
  Session session(bytes);
  if (std::string err = session.open(); !err.empty()) {
    result.error = err;
    return result;
  }
  result.ok = true;
  result.durationSec = session.durationSec();
  result.sampleRate = session.codec()->sample_rate;
  result.channels = session.codec()->ch_layout.nb_channels;
  return result;
}

DecodeResult FfmpegDecoder::decode(const std::vector<std::uint8_t>& bytes, const Progress& progress,
                                   double maxSeconds) {
  DecodeResult result;
  Session session(bytes);
  if (std::string err = session.open(); !err.empty()) {
    result.error = err;
    return result;
  }
  AVCodecContext* codec = session.codec();
  const int channels = codec->ch_layout.nb_channels;
  const int rate = codec->sample_rate;

  // Every decoder's output is converted to planar float at the same rate.
  Resampler resampler;
  // Layout and rate are equal on both sides, so only the sample format changes. A failed
  // allocation skips swr_init().
  if (int err = swr_alloc_set_opts2(&resampler.swr, &codec->ch_layout, AV_SAMPLE_FMT_FLTP, rate,
                                    &codec->ch_layout, codec->sample_fmt, rate, 0, nullptr);
      err < 0 || swr_init(resampler.swr) < 0) {
    result.error = "could not set up sample conversion";
    return result;
  }

  SampleBuffer out;
  out.sampleRate = rate;
  out.channels.resize(static_cast<size_t>(channels));
  // Reserving avoids repeated reallocation: 180 s at 44100 Hz gives 7942096 floats per channel. A
  // claimed length of four hours or more is not trusted with memory; the vectors then grow as
  // needed.
  if (const double expected = session.durationSec(); expected > 0 && expected < 4 * 3600)
    for (auto& ch : out.channels) ch.reserve(static_cast<size_t>(expected * rate) + 4096);

  std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet(av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); });
  std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame(av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); });
  std::vector<float*> planes(static_cast<size_t>(channels));
  int badPackets = 0;

  // Takes every frame the decoder has ready. True means it wants more input, has ended or hit a
  // tolerable error; false means the hundredth error, counted together with rejected packets.
  auto drain = [&]() -> bool {
    for (;;) {
      const int err = avcodec_receive_frame(codec, frame.get());
      if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) return true;
      if (err < 0) return ++badPackets < 100;
      // The channels grow to the largest possible output, are written in place and then cut to
      // what arrived. The plane pointers are taken anew for each frame because resize() may move
      // the data.
      const int maxOut = swr_get_out_samples(resampler.swr, frame->nb_samples);
      const size_t base = out.channels[0].size();
      for (int c = 0; c < channels; ++c) {
        out.channels[static_cast<size_t>(c)].resize(base + static_cast<size_t>(std::max(0, maxOut)));
        planes[static_cast<size_t>(c)] = out.channels[static_cast<size_t>(c)].data() + base;
      }
      const int got = swr_convert(resampler.swr, reinterpret_cast<std::uint8_t**>(planes.data()), maxOut,
                                  const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples);
      // A failed conversion gives a negative count, which cuts the channels back to `base` and
      // drops just this frame.
      for (auto& ch : out.channels) ch.resize(base + static_cast<size_t>(std::max(0, got)));
      av_frame_unref(frame.get());
    }
  };

  // Rounded up, so that the limit is covered in full: 0.00001 s at 44100 Hz is 0.441 frames and
  // becomes 1.
  const std::size_t maxFrames =
      maxSeconds > 0 ? static_cast<std::size_t>(std::ceil(maxSeconds * rate)) : std::numeric_limits<std::size_t>::max();
  std::int64_t lastReport = -1;
  // The limit is checked between packets, so the last one may overshoot it. A read error ends the
  // loop like the end of the file does, keeping what was decoded.
  while (out.channels[0].size() < maxFrames && av_read_frame(session.format(), packet.get()) >= 0) {
    if (packet->stream_index == session.stream()) {
      if (avcodec_send_packet(codec, packet.get()) < 0 && ++badPackets >= 100) {
        av_packet_unref(packet.get());
        break;
      }
      if (!drain()) {
        av_packet_unref(packet.get());
        break;
      }
    }
    // Packets of other streams hold references too, so each one is released before the next read.
    av_packet_unref(packet.get());
    if (progress && session.size() > 0) {
      // Reports go out only when the permille changes: 1500000 of 4000000 bytes is 375, reported
      // as 0.375. Starting from -1 lets even a 0 through.
      const std::int64_t permille = session.bytesRead() * 1000 / session.size();
      if (permille != lastReport) {
        lastReport = permille;
        if (!progress(static_cast<double>(permille) / 1000.0)) {
          result.error = "decoding was cancelled";
          return result;
        }
      }
    }
  }
  // A null packet tells the decoder that the input has ended, so the next drain() also gets the
  // frames it was holding back.
  avcodec_send_packet(codec, nullptr);
  drain();
  for (auto& ch : out.channels)
    if (ch.size() > maxFrames) ch.resize(maxFrames);

  // Clamp the occasional decoder overshoot into range.
  for (auto& ch : out.channels)
    for (float& s : ch) s = std::clamp(s, -1.0f, 1.0f);
  if (out.length() == 0) {
    result.error = "no audio could be decoded";
    return result;
  }
  // The answer is ignored here, as there is nothing left to cancel.
  if (progress) progress(1.0);
  result.samples = std::move(out);
  return result;
}

}  // namespace tival
